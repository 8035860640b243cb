// Placeholders until XmlAttributes.cpp lands; its owner deletes this file.
#include "XmlNode.h"

namespace torvane::xml {

namespace {
// Gives TXmlNode's attribute methods bodies so that code calling them can link. Two of them
// answer: FindAttrData reports that nothing was found and GetAttrCount returns the stored count.
// The others go through Pending, which throws EXmlError before arguments are looked at or the node
// is changed. As Pending is marked noreturn, methods with a result need no return statement after
// it.
[[noreturn]] void Pending() {
  throw EXmlError("not implemented");
}
}  // namespace

// Returns null for any id without throwing, so a caller sees an attribute that is not there, even
// when GetAttrCount is above zero.
TXmlAttrData* TXmlNode::FindAttrData(int32_t) {
  return nullptr;
}
// Reads the field directly and so keeps working whatever the lookup above answers.
int32_t TXmlNode::GetAttrCount() {
  return FAttrCount;
}
int32_t TXmlNode::GetAttrNameID(int32_t) {
  Pending();
}
std::string TXmlNode::GetAttrName(int32_t) {
  Pending();
}
void TXmlNode::RemoveAttr(std::string_view) {
  Pending();
}
void TXmlNode::RemoveAttr(int32_t) {
  Pending();
}
// Throws instead of answering false, so it does not agree with FindAttrData on a missing
// attribute.
bool TXmlNode::HasAttr(int32_t) {
  Pending();
}
bool TXmlNode::HasAttr(std::string_view) {
  Pending();
}
TVarType TXmlNode::GetAttrType(int32_t) {
  Pending();
}
TVarType TXmlNode::GetAttrType(std::string_view) {
  Pending();
}
Variant TXmlNode::GetVarAttr(int32_t, const Variant&) {
  Pending();
}
Variant TXmlNode::GetVarAttr(std::string_view, const Variant&) {
  Pending();
}
void TXmlNode::SetVarAttr(int32_t, const Variant&) {
  Pending();
}
void TXmlNode::SetVarAttr(std::string_view, const Variant&) {
  Pending();
}
Variant TXmlNode::RequireVarAttr(int32_t) {
  Pending();
}
Variant TXmlNode::RequireVarAttr(std::string_view) {
  Pending();
}
std::string TXmlNode::RequireAttr(int32_t) {
  Pending();
}
std::string TXmlNode::RequireAttr(std::string_view) {
  Pending();
}
// The second argument is not handed back as a fallback; the call ends in the exception, as in the
// other getters that take one.
std::string TXmlNode::GetAttr(int32_t, std::string_view) {
  Pending();
}
std::string TXmlNode::GetAttr(std::string_view, std::string_view) {
  Pending();
}
// Nothing is stored before the throw, so the attributes stay as they were.
void TXmlNode::SetAttr(int32_t, std::string_view) {
  Pending();
}
void TXmlNode::SetAttr(std::string_view, std::string_view) {
  Pending();
}
bool TXmlNode::GetBoolAttr(int32_t, bool) {
  Pending();
}
bool TXmlNode::GetBoolAttr(std::string_view, bool) {
  Pending();
}
void TXmlNode::SetBoolAttr(int32_t, bool) {
  Pending();
}
void TXmlNode::SetBoolAttr(std::string_view, bool) {
  Pending();
}
int32_t TXmlNode::GetIntAttr(int32_t, int32_t) {
  Pending();
}
int32_t TXmlNode::GetIntAttr(std::string_view, int32_t) {
  Pending();
}
void TXmlNode::SetIntAttr(int32_t, int32_t) {
  Pending();
}
void TXmlNode::SetIntAttr(std::string_view, int32_t) {
  Pending();
}
TDateTime TXmlNode::GetDateTimeAttr(int32_t, TDateTime) {
  Pending();
}
TDateTime TXmlNode::GetDateTimeAttr(std::string_view, TDateTime) {
  Pending();
}
void TXmlNode::SetDateTimeAttr(int32_t, TDateTime) {
  Pending();
}
void TXmlNode::SetDateTimeAttr(std::string_view, TDateTime) {
  Pending();
}
double TXmlNode::GetFloatAttr(int32_t, double) {
  Pending();
}
double TXmlNode::GetFloatAttr(std::string_view, double) {
  Pending();
}
double TXmlNode::RequireFloatAttr(int32_t) {
  Pending();
}
double TXmlNode::RequireFloatAttr(std::string_view) {
  Pending();
}
void TXmlNode::SetFloatAttr(int32_t, double) {
  Pending();
}
void TXmlNode::SetFloatAttr(std::string_view, double) {
  Pending();
}
int32_t TXmlNode::GetHexAttr(std::string_view, int32_t) {
  Pending();
}
int32_t TXmlNode::GetHexAttr(int32_t, int32_t) {
  Pending();
}
void TXmlNode::SetHexAttr(std::string_view, int32_t, int32_t) {
  Pending();
}
void TXmlNode::SetHexAttr(int32_t, int32_t, int32_t) {
  Pending();
}
int32_t TXmlNode::GetEnumAttr(std::string_view, const std::vector<std::string>&, int32_t) {
  Pending();
}
int32_t TXmlNode::GetEnumAttr(int32_t, const std::vector<std::string>&, int32_t) {
  Pending();
}
int32_t TXmlNode::RequireEnumAttr(std::string_view, const std::vector<std::string>&) {
  Pending();
}
int32_t TXmlNode::RequireEnumAttr(int32_t, const std::vector<std::string>&) {
  Pending();
}

}  // namespace torvane::xml
