// The XML text writer: serialises a node and everything below it into one output buffer.
// Internal header; the public entry points are GetXmlText, SaveXmlStream and SaveXmlFile.
#pragma once

#include <string>

namespace torvane::xml {

class TXmlNode;

// Appends the XML text of node and its subtree to out. Elements use the indented layout (CR LF
// and one TAB per level, counted from node) unless their document preserves white space, in
// which case they use the compact layout. The tree is walked with an explicit stack, so any
// depth costs heap, not stack.
void AppendNodeXml(std::string& out, TXmlNode* node);

}  // namespace torvane::xml
