// Placeholders until XmlWriter.cpp lands; its owner deletes this file.
#include <ostream>

#include "XmlDocument.h"

namespace torvane::xml {

namespace {
[[noreturn]] void Pending() {
  throw EXmlError("not implemented");
}
}  // namespace

std::string TXmlNode::GetXmlText() {
  Pending();
}
std::string TXmlNodeList::GetXmlText() {
  Pending();
}
void TXmlDocument::SaveXmlStream(std::ostream&) {
  Pending();
}
void TXmlDocument::SaveXmlFile(const std::string&) {
  Pending();
}
std::string EscapeXmlText(std::string_view) {
  Pending();
}
std::string CDataXmlText(std::string_view) {
  Pending();
}

}  // namespace torvane::xml
