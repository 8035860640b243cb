// Appending escaped text and CDATA sections straight into an output buffer, so that the writer
// never builds a temporary string per value.
#pragma once

#include <string>
#include <string_view>

namespace torvane::xml {

// Appends text with the four markup characters (" & < >) replaced by their entities; every
// other byte (apostrophe, control characters, bytes above 127) is copied unchanged.
void AppendEscapedXml(std::string& out, std::string_view text);

// Appends text as one or more CDATA sections: every "]]>" is split between two sections so that
// the sections read back as the same text.
void AppendCDataXml(std::string& out, std::string_view text);

}  // namespace torvane::xml
