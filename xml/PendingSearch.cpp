// Placeholders until XmlSearch.cpp lands; its owner deletes this file.
#include "XmlNode.h"

namespace torvane::xml {

namespace {
// Gives the child lookup, selection, text and path methods of TXmlNode, and IsValidName, bodies
// that link. Each passes straight to Pending and so ends in EXmlError, with the tree unchanged.
[[noreturn]] void Pending() {
  throw EXmlError("not implemented");
}
}  // namespace

// Throws for any input instead of returning false, so a caller cannot take the result as a
// rejected name.
bool IsValidName(std::string_view) {
  Pending();
}
TXmlNode* TXmlNode::FindChild(int32_t) {
  Pending();
}
std::string TXmlNode::GetChildText(std::string_view, std::string_view) {
  Pending();
}
std::string TXmlNode::GetChildText(int32_t, std::string_view) {
  Pending();
}
void TXmlNode::SetChildText(std::string_view, std::string_view) {
  Pending();
}
void TXmlNode::SetChildText(int32_t, std::string_view) {
  Pending();
}
Ref<IXmlNode> TXmlNode::RequireChild(int32_t) {
  Pending();
}
Ref<IXmlNode> TXmlNode::RequireChild(std::string_view) {
  Pending();
}
// No child is added before the throw.
Ref<IXmlNode> TXmlNode::GetOrAddChild(int32_t) {
  Pending();
}
Ref<IXmlNode> TXmlNode::GetOrAddChild(std::string_view) {
  Pending();
}
Ref<IXmlNodeList> TXmlNode::SelectChildElements(std::string_view) {
  Pending();
}
Ref<IXmlNodeList> TXmlNode::SelectChildNodes(int32_t) {
  Pending();
}
// A search ends in the exception too, not in an empty reference, so a caller's test for "not
// found" is not reached.
Ref<IXmlNode> TXmlNode::FindChildElement(std::string_view) {
  Pending();
}
Ref<IXmlNode> TXmlNode::FindElementByAttr(std::string_view, std::string_view, const Variant&) {
  Pending();
}
Ref<IXmlNodeList> TXmlNode::FindElementsByAttr(std::string_view, std::string_view, const Variant&) {
  Pending();
}
void TXmlNode::SetCDATAText(std::string_view) {
  Pending();
}
void TXmlNode::SetBinaryText(const void*, int32_t, int32_t) {
  Pending();
}
std::string TXmlNode::GetBinaryText() {
  Pending();
}
std::string TXmlNode::GetChildrenText() {
  Pending();
}
Variant TXmlNode::GetPathValue(std::string_view) {
  Pending();
}
void TXmlNode::SetPathValue(std::string_view, const Variant&) {
  Pending();
}

}  // namespace torvane::xml
