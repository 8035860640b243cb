// Placeholders until XmlBinary.cpp lands; its owner deletes this file.
#include <istream>
#include <ostream>

#include "XmlDocument.h"

namespace torvane::xml {

namespace {
// Gives the document's binary load and save methods and IsBinaryXml bodies that link. Each call
// ends in EXmlError through Pending, before a stream or file is touched or the document is
// changed.
[[noreturn]] void Pending() {
  throw EXmlError("not implemented");
}
}  // namespace

std::string TXmlDocument::GetBinaryXml() {
  Pending();
}
void TXmlDocument::LoadBinaryXml(std::string_view) {
  Pending();
}
void TXmlDocument::SaveBinaryXmlStream(std::ostream&, uint32_t) {
  Pending();
}
void TXmlDocument::SaveBinaryXmlFile(const std::string&, uint32_t) {
  Pending();
}
void TXmlDocument::LoadBinaryXmlStream(std::istream&) {
  Pending();
}
bool IsBinaryXml(std::string_view) {
  Pending();
}

}  // namespace torvane::xml
