// What the text reader learned about the names of a name table, kept with the table for the next
// read with it: a cache of names as bytes with their ids, and which name followed which. Both are
// facts about the table that stay true, as the table never changes an id it gave out (Assign,
// which replaces every name, drops them), so every read with the table uses and extends them. A
// small document read again and again (a configuration) then no longer meets each of its names
// for the first time on every read.
#pragma once

#include <cstdint>

#include "XmlNamePredictor.h"

namespace torvane::xml {

struct TXmlReaderNames {
  // An entry holds a name only where CacheLength gives its length.
  struct Entry {
    uint64_t Head;
    uint64_t Tail;
    int32_t Id;
  };
  static constexpr int kCacheBits = 6;

  Entry Cache[1 << kCacheBits];
  uint8_t CacheLength[1 << kCacheBits] = {};  // 0: the entry holds no name
  // The names of the usual constructs as they follow each other.
  TXmlNamePredictor Predictor;
};

}  // namespace torvane::xml
