// Internal helpers shared by the element and the document: text joining and deep copies.
#pragma once

#include <string>
#include <string_view>

namespace torvane::xml {

class TXmlNode;

// The text of a node with children: the texts of its element, text and CDATA children, empty
// ones skipped, joined by single spaces. Nested elements are walked with a work list, so any
// depth is fine.
std::string JoinChildTexts(TXmlNode* parent);

// The text without the bytes 0-32 at either end.
std::string_view TrimControlAndSpace(std::string_view text) noexcept;

// Appends deep copies of source's children to copy, in order; only elements and documents
// pass their children on. Uses a work list instead of recursion.
void CloneChildrenDeep(TXmlNode* source, TXmlNode* copy);

}  // namespace torvane::xml
