// The text read as a standard XML 1.0 reader reads it (libexpat, no namespaces, no external
// entities): where it refuses the text, and the character references whose sealed form it would
// read differently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::app {

// A place in the text and what is wrong there, in plain words.
struct StandardReaderNote {
  size_t offset = 0;
  std::string what;
  size_t length = 0;  // the bytes it is about, or 0 for the token starting there
};

struct StandardReading {
  bool refused = false;
  StandardReaderNote refusal;  // where the reader stopped and why, when it refused
  // `&#9;`, `&#10;` and `&#13;` in attribute values and `&#13;` in text, as far as the reader
  // got: our writer puts the raw character back, which a standard reader takes as a space
  // (attributes) or a line feed (text). The attributes of the root's first `config` child are
  // left out, since the save removes them. At most the number asked for.
  std::vector<StandardReaderNote> changedReferences;
  // The "<!" of a document type declaration with an internal subset, or npos.
  size_t internalSubset = std::string_view::npos;
};

// Any bytes, any length; the memory the reader needs stays bounded by its own limits (entity
// expansion included). An encoding the XML declaration names that the reader does not know
// itself is read through the system's converters when it is one byte per character.
StandardReading ReadAsStandardReader(std::string_view text, size_t maxChangedReferences);

}  // namespace torvane::app
