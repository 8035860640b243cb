// Attribute storage of every node and the typed accessors built on it. Attributes are kept in
// the order they were first set; setting an existing name replaces the value in place.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "XmlArgChecks.h"
#include "XmlMessages.h"
#include "XmlNode.h"
#include "XmlValues.h"

namespace torvane::xml {

namespace {

constexpr int32_t kMaxHexDigits = 16;

// Growth of the attribute storage: small nodes grow by a few records, large ones by a quarter.
size_t GrowthFor(int32_t count) noexcept {
  if (count > 64) return static_cast<size_t>(count / 4);
  if (count > 8) return 16;
  return 4;
}

bool IsNumericKind(TVarType type) noexcept {
  switch (type) {
    case varSmallint:
    case varInteger:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varSingle:
    case varDouble:
    case varCurrency:
      return true;
    default:
      return false;
  }
}

bool IsTextKind(TVarType type) noexcept {
  return type == varString || type == varOleStr;
}

// Reads hexadecimal digits; leading zeros do not count, so text padded to any width by
// SetHexAttr reads back.
int32_t ReadHexText(std::string_view text) {
  const size_t firstSignificant = text.find_first_not_of('0');
  if (!text.empty() && firstSignificant == std::string_view::npos) return 0;
  if (firstSignificant != std::string_view::npos && firstSignificant > 0) {
    return HexTextToInt32(text.substr(firstSignificant));
  }
  return HexTextToInt32(text);
}

// Upper-case digits, zero-padded on the left to at least digits of them. A width past the 16
// digits of the widest value is refused rather than padded: a caller's mistake must not cost
// memory.
std::string HexDigits(int32_t value, int32_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (digits > kMaxHexDigits) ThrowXmlError(XmlErrorCode::HexWidthTooLarge);
  uint32_t number = static_cast<uint32_t>(value);  // negative values: the two's complement
  std::string text;
  do {
    text.insert(text.begin(), kDigits[number & 0xF]);
    number >>= 4;
  } while (number != 0);
  if (digits > 0 && text.size() < static_cast<size_t>(digits)) {
    text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  }
  return text;
}

std::string JoinLines(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += texts[i];
  }
  return joined;
}

}  // namespace

// ---- Storage ------------------------------------------------------------------------------------

int32_t TXmlNode::FindAttrIndex(int32_t id) const noexcept {
  for (int32_t i = 0; i < AttrCount(); ++i) {
    if (FAttrs[static_cast<size_t>(i)].NameID == id) return i;
  }
  return -1;
}

const TXmlAttrData* TXmlNode::FindAttrData(int32_t id) const noexcept {
  const int32_t index = FindAttrIndex(id);
  return index >= 0 ? &std::as_const(FAttrs)[static_cast<size_t>(index)] : nullptr;
}

int32_t TXmlNode::GetAttrCount() const {
  return AttrCount();
}

int32_t TXmlNode::GetAttrNameID(int32_t index) {
  if (index < 0 || index >= AttrCount()) ThrowXmlError(XmlErrorCode::AttrIndexOutOfRange);
  return std::as_const(FAttrs)[static_cast<size_t>(index)].NameID;
}

std::string TXmlNode::GetAttrName(int32_t index) {
  return FNameTable->GetName(GetAttrNameID(index));
}

void TXmlNode::RemoveAttr(std::string_view name) {
  RemoveAttr(FNameTable->GetID(name));
}

void TXmlNode::RemoveAttr(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  const int32_t found = FindAttrIndex(nameId);
  if (found < 0) return;
  const int32_t last = AttrCount() - 1;
  for (int32_t i = found; i < last; ++i) {
    FAttrs[i] = std::move(FAttrs[i + 1]);
  }
  FAttrs.resize(static_cast<size_t>(last));  // drops the last record; the room stays
}

bool TXmlNode::HasAttr(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  return FindAttrData(nameId) != nullptr;
}

bool TXmlNode::HasAttr(std::string_view name) {
  return HasAttr(FNameTable->GetID(name));
}

TVarType TXmlNode::GetAttrType(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? found->Value.Type() : TVarType{varString};
}

TVarType TXmlNode::GetAttrType(std::string_view name) {
  return GetAttrType(FNameTable->GetID(name));
}

// ---- Variant values -----------------------------------------------------------------------------

Variant TXmlNode::GetVarAttr(int32_t nameId, const Variant& def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? found->Value : def;
}

Variant TXmlNode::GetVarAttr(std::string_view name, const Variant& def) {
  return GetVarAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetVarAttr(int32_t nameId, const Variant& value) {
  if (nameId == -1) ThrowXmlError(XmlErrorCode::AttrWithoutName);
  CheckNewNameId(*FNameTable, nameId);
  if (const int32_t found = FindAttrIndex(nameId); found >= 0) {
    FAttrs[static_cast<size_t>(found)].Value = value;
    return;
  }
  // The record is made before the room, so that a failure leaves the attributes as they were.
  TXmlAttrData record{nameId, value};
  const int32_t count = AttrCount();
  if (FAttrs.size() == FAttrs.capacity()) FAttrs.reserve(FAttrs.size() + GrowthFor(count));
  FAttrs.push_back(std::move(record));
}

void TXmlNode::SetVarAttr(std::string_view name, const Variant& value) {
  SetVarAttr(FNameTable->GetID(name), value);
}

Variant TXmlNode::RequireVarAttr(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  if (!found) ThrowXmlError(XmlErrorCode::AttrNotSet, {FNameTable->GetName(nameId)});
  return found->Value;
}

Variant TXmlNode::RequireVarAttr(std::string_view name) {
  return Variant::String(RequireAttr(name));
}

// ---- Text ---------------------------------------------------------------------------------------

std::string TXmlNode::RequireAttr(int32_t nameId) {
  return VarToStr(RequireVarAttr(nameId));
}

std::string TXmlNode::RequireAttr(std::string_view name) {
  return RequireAttr(FNameTable->GetID(name));
}

std::string TXmlNode::GetAttr(int32_t nameId, std::string_view def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? VarToStr(found->Value) : std::string(def);
}

std::string TXmlNode::GetAttr(std::string_view name, std::string_view def) {
  return GetAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetAttr(int32_t nameId, std::string_view value) {
  SetVarAttr(nameId, Variant::String(value));
}

void TXmlNode::SetAttr(std::string_view name, std::string_view value) {
  SetAttr(FNameTable->GetID(name), value);
}

// ---- Booleans and integers ----------------------------------------------------------------------

bool TXmlNode::GetBoolAttr(int32_t nameId, bool def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? VarToBool(found->Value) : def;
}

bool TXmlNode::GetBoolAttr(std::string_view name, bool def) {
  return GetBoolAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetBoolAttr(int32_t nameId, bool value) {
  SetVarAttr(nameId, Variant::Boolean(value));
}

void TXmlNode::SetBoolAttr(std::string_view name, bool value) {
  SetBoolAttr(FNameTable->GetID(name), value);
}

int32_t TXmlNode::GetIntAttr(int32_t nameId, int32_t def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? VarToInt32(found->Value) : def;
}

int32_t TXmlNode::GetIntAttr(std::string_view name, int32_t def) {
  return GetIntAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetIntAttr(int32_t nameId, int32_t value) {
  SetVarAttr(nameId, Variant::Integer(value));
}

void TXmlNode::SetIntAttr(std::string_view name, int32_t value) {
  SetIntAttr(FNameTable->GetID(name), value);
}

// ---- Date-times ---------------------------------------------------------------------------------

TDateTime TXmlNode::GetDateTimeAttr(int32_t nameId, TDateTime def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? VarToDateTime(found->Value) : def;
}

TDateTime TXmlNode::GetDateTimeAttr(std::string_view name, TDateTime def) {
  return GetDateTimeAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetDateTimeAttr(int32_t nameId, TDateTime value) {
  SetVarAttr(nameId, Variant::Date(value));
}

void TXmlNode::SetDateTimeAttr(std::string_view name, TDateTime value) {
  SetDateTimeAttr(FNameTable->GetID(name), value);
}

// ---- Floating point -----------------------------------------------------------------------------

namespace {

// Numbers are taken as they are; every other kind (texts, dates, ...) is read from its text, so
// that "2,5" and "2.5" both give 2.5.
double FloatOf(const Variant& value) {
  if (IsNumericKind(value.Type())) return VarToFloat(value);
  return XmlStrToFloat(VarToStr(value));
}

}  // namespace

double TXmlNode::GetFloatAttr(int32_t nameId, double def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? FloatOf(found->Value) : def;
}

double TXmlNode::GetFloatAttr(std::string_view name, double def) {
  return GetFloatAttr(FNameTable->GetID(name), def);
}

double TXmlNode::RequireFloatAttr(int32_t nameId) {
  return FloatOf(RequireVarAttr(nameId));
}

double TXmlNode::RequireFloatAttr(std::string_view name) {
  return RequireFloatAttr(FNameTable->GetID(name));
}

void TXmlNode::SetFloatAttr(int32_t nameId, double value) {
  SetVarAttr(nameId, Variant::Double(value));
}

void TXmlNode::SetFloatAttr(std::string_view name, double value) {
  SetFloatAttr(FNameTable->GetID(name), value);
}

// ---- Hexadecimal --------------------------------------------------------------------------------

// Text is read as hexadecimal digits. A value of another kind already holds a number (it was
// set with SetIntAttr, say), so it is taken as that number, as GetIntAttr would, rather than
// having its decimal digits misread as hexadecimal ones.
int32_t TXmlNode::GetHexAttr(int32_t nameId, int32_t def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  if (!found) return def;
  if (IsTextKind(found->Value.Type())) return ReadHexText(VarToStr(found->Value));
  return VarToInt32(found->Value);
}

int32_t TXmlNode::GetHexAttr(std::string_view name, int32_t def) {
  return GetHexAttr(FNameTable->GetID(name), def);
}

void TXmlNode::SetHexAttr(int32_t nameId, int32_t value, int32_t digits) {
  SetVarAttr(nameId, Variant::String(HexDigits(value, digits)));
}

void TXmlNode::SetHexAttr(std::string_view name, int32_t value, int32_t digits) {
  SetHexAttr(FNameTable->GetID(name), value, digits);
}

// ---- Enumerations -------------------------------------------------------------------------------

namespace {

// The index of the first listed text that equals the value's text, ignoring letter case.
int32_t EnumIndexOf(TXmlNode& node, int32_t nameId, const Variant& value,
                    const std::vector<std::string>& values) {
  const std::string text = VarToStr(value);
  for (size_t i = 0; i < values.size(); ++i) {
    if (SameTextIgnoringCase(text, values[i])) return static_cast<int32_t>(i);
  }
  ThrowXmlError(XmlErrorCode::AttrValueNotListed,
                {node.FNameTable->GetName(nameId), node.GetNodeName(), JoinLines(values)});
}

}  // namespace

int32_t TXmlNode::GetEnumAttr(int32_t nameId, const std::vector<std::string>& values, int32_t def) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  return found ? EnumIndexOf(*this, nameId, found->Value, values) : def;
}

int32_t TXmlNode::GetEnumAttr(std::string_view name, const std::vector<std::string>& values,
                              int32_t def) {
  return GetEnumAttr(FNameTable->GetID(name), values, def);
}

int32_t TXmlNode::RequireEnumAttr(int32_t nameId, const std::vector<std::string>& values) {
  CheckLookupId(*FNameTable, nameId);
  const TXmlAttrData* found = FindAttrData(nameId);
  if (!found) ThrowXmlError(XmlErrorCode::AttrNotFound, {FNameTable->GetName(nameId)});
  return EnumIndexOf(*this, nameId, found->Value, values);
}

int32_t TXmlNode::RequireEnumAttr(std::string_view name, const std::vector<std::string>& values) {
  return RequireEnumAttr(FNameTable->GetID(name), values);
}

}  // namespace torvane::xml
