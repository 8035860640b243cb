// Deterministic XML documents for the benchmarks, generated in memory so that no large file is
// committed. Every generator gives the same bytes on every run and machine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torvane::bench {

struct BenchDoc {
  std::string name;
  std::string text;
  size_t elements = 0;  // element count, for per-element figures
};

// A small configuration like the ones users protect (about 4 KB).
BenchDoc MakeConfigDoc();
// Many small elements with two attributes and a short text each.
BenchDoc MakeFlatDoc(size_t targetBytes);
// Few elements with long paragraphs of text, a few entity references among them.
BenchDoc MakeTextHeavyDoc(size_t targetBytes);
// Elements carrying eight attributes each, some values with entity references.
BenchDoc MakeAttrHeavyDoc(size_t targetBytes);
// Elements nested depth levels deep, with an attribute and a text at every level.
BenchDoc MakeDeepDoc(size_t depth);
// The flat document's elements, each with a tag name of its own.
BenchDoc MakeDistinctNamesDoc(size_t names);

// The distinct names used by MakeDistinctNamesDoc, in document order.
std::vector<std::string> MakeDistinctNames(size_t count);

}  // namespace torvane::bench
