// Placeholders until XmlReader.cpp lands; its owner deletes this file.
#include <istream>

#include "XmlDocument.h"

namespace torvane::xml {

namespace {
[[noreturn]] void Pending() {
  throw EXmlError("not implemented");
}
}  // namespace

void TXmlDocument::LoadXmlText(std::string_view) {
  Pending();
}
void TXmlDocument::LoadXmlStream(std::istream&) {
  Pending();
}
void TXmlDocument::LoadXmlFile(const std::string&) {
  Pending();
}
void TXmlDocument::LoadXmlResource(std::string_view, std::string_view) {
  Pending();
}

}  // namespace torvane::xml
