// The XML text writer: serialises a node and everything below it into one output buffer.
// Internal header; the public entry points are GetXmlText, SaveXmlStream and SaveXmlFile.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::xml {

class TXmlNode;

// Appends the XML text of node and its subtree to out. Elements use the indented layout (CR LF
// and one TAB per level, counted from node, left out where the text just written already ends
// with them) unless their document preserves white space, in which case they use the compact
// layout. The tree is walked with an explicit stack, so any depth costs heap, not stack.
void AppendNodeXml(std::string& out, TXmlNode* node);

// Whether the elements written from node use the compact layout: their document preserves white
// space (an element outside any document takes the library default).
bool WritesCompact(TXmlNode* node);

// A length close to the XML text of node, computed from the stored lengths of a sample of its
// nodes (32 children of each node): usually a little above it (end tags are
// counted on lines of their own), below it by the entities that escaping adds, by typed values
// with long texts, and where the children left out are larger than those looked at.
size_t EstimateNodeXmlSize(TXmlNode* node);

inline constexpr size_t kLineBreakLength = 2;  // CR LF

}  // namespace torvane::xml
