// Searches among a node's direct children (by name, name id or attribute value) and the content
// helpers: child text, CDATA sections, base64 text and values addressed by a short path.
// Every search looks at one level only, so none of them depends on the depth of the tree.
#include <string>
#include <string_view>
#include <vector>

#include "XmlArgChecks.h"
#include "XmlMessages.h"
#include "XmlNode.h"
#include "XmlValues.h"

namespace torvane::xml {

namespace {

bool IsNameLetter(unsigned char c) noexcept {
  // Bytes from 0x80 on belong to names written in other scripts (UTF-8 or an 8-bit code page).
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool IsNameChar(unsigned char c) noexcept {
  return IsNameLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

bool IsTextOrCData(TXmlNode* node) {
  const TXmlNodeType type = node->GetNodeType();
  return type == NODE_TEXT || type == NODE_CDATA_SECTION;
}

void RequireValidName(std::string_view name) {
  if (!IsValidName(name)) ThrowXmlError(XmlErrorCode::SearchNotSupported);
}

// The same value for the attribute searches: empty only matches empty, null only null; other
// values compare as the variant type does, and a value that cannot be compared is no match.
bool SameValue(const Variant& stored, const Variant& wanted) {
  if (stored.IsEmpty() || wanted.IsEmpty()) return stored.IsEmpty() && wanted.IsEmpty();
  if (stored.IsNull() || wanted.IsNull()) return stored.IsNull() && wanted.IsNull();
  try {
    return stored.Equals(wanted);
  } catch (const EConvertError&) {
    return false;
  }
}

bool MatchesAttr(TXmlNode* child, int32_t elementId, int32_t attrId, const Variant& value) {
  if (child->GetNodeType() != NODE_ELEMENT || child->GetNameID() != elementId) return false;
  const TXmlAttrData* attr = child->FindAttrData(attrId);
  return attr && SameValue(attr->Value, value);
}

// Removes every text and CDATA child in one pass (an owned list clears their parent links),
// keeping the other children in order. A child list of any length costs linear time.
void RemoveTextChildren(TXmlNodeList* list) {
  int32_t textCount = 0;
  for (int32_t i = 0; i < list->FCount; ++i) textCount += IsTextOrCData(list->FItems[i]);
  if (textCount == 0) return;
  std::vector<TXmlNode*> removed;
  removed.reserve(static_cast<size_t>(textCount));  // may fail; the list is still untouched
  int32_t kept = 0;
  for (int32_t i = 0; i < list->FCount; ++i) {
    TXmlNode* child = list->FItems[i];
    if (IsTextOrCData(child)) {
      removed.push_back(child);
    } else {
      list->FItems[kept++] = child;
    }
  }
  for (int32_t i = kept; i < list->FCount; ++i) list->FItems[i] = nullptr;
  list->FCount = kept;
  // The list is consistent before any node goes, as releasing may destroy whole subtrees.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    if (list->FOwner) (*it)->FParent = nullptr;
    (*it)->Release();
  }
}

}  // namespace

bool IsValidName(std::string_view name) {
  if (name.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(name.front());
  if (first != '_' && !IsNameLetter(first)) return false;
  for (const char c : name.substr(1)) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// ---- Children by name ---------------------------------------------------------------------------

TXmlNode* TXmlNode::FindChild(int32_t id) {
  if (id == FNameTable->FTextID && GetNodeType() == NODE_ELEMENT &&
      static_cast<TXmlElement*>(this)->HasInlineText()) {
    GetChildList();  // the text node asked for must exist to be returned
  }
  if (!FChildList) return nullptr;
  for (int32_t i = 0; i < FChildList->FCount; ++i) {
    TXmlNode* child = FChildList->FItems[i];
    if (child->GetNameID() == id) return child;
  }
  return nullptr;
}

std::string TXmlNode::GetChildText(std::string_view name, std::string_view def) {
  return GetChildText(FNameTable->GetID(name), def);
}

std::string TXmlNode::GetChildText(int32_t nameId, std::string_view def) {
  CheckLookupId(*FNameTable, nameId);
  TXmlNode* child = FindChild(nameId);
  return child ? child->GetText() : std::string(def);
}

void TXmlNode::SetChildText(std::string_view name, std::string_view text) {
  SetChildText(FNameTable->GetID(name), text);
}

void TXmlNode::SetChildText(int32_t nameId, std::string_view text) {
  CheckLookupId(*FNameTable, nameId);
  Ref<IXmlNode> child(FindChild(nameId));
  if (!child) child = AppendElement(nameId);
  child->SetText(text);
}

Ref<IXmlNode> TXmlNode::RequireChild(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  TXmlNode* child = FindChild(nameId);
  if (!child) ThrowXmlError(XmlErrorCode::ChildNotFound, {FNameTable->GetName(nameId)});
  return Ref<IXmlNode>(child);
}

Ref<IXmlNode> TXmlNode::RequireChild(std::string_view name) {
  return RequireChild(FNameTable->GetID(name));
}

Ref<IXmlNode> TXmlNode::GetOrAddChild(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  if (TXmlNode* child = FindChild(nameId)) return Ref<IXmlNode>(child);
  return AppendElement(nameId);
}

Ref<IXmlNode> TXmlNode::GetOrAddChild(std::string_view name) {
  return GetOrAddChild(FNameTable->GetID(name));
}

Ref<IXmlNodeList> TXmlNode::SelectChildElements(std::string_view name) {
  RequireValidName(name);
  const int32_t id = FNameTable->GetID(name);
  Ref<TXmlNodeList> selected(new TXmlNodeList(nullptr));
  TXmlNodeList* children = GetChildList();
  for (int32_t i = 0; i < children->FCount; ++i) {
    TXmlNode* child = children->FItems[i];
    if (child->GetNodeType() == NODE_ELEMENT && child->GetNameID() == id) selected->Append(child);
  }
  return selected;
}

Ref<IXmlNodeList> TXmlNode::SelectChildNodes(int32_t nameId) {
  CheckLookupId(*FNameTable, nameId);
  Ref<TXmlNodeList> selected(new TXmlNodeList(nullptr));
  TXmlNodeList* children = GetChildList();
  for (int32_t i = 0; i < children->FCount; ++i) {
    TXmlNode* child = children->FItems[i];
    if (child->GetNameID() == nameId) selected->Append(child);
  }
  return selected;
}

Ref<IXmlNode> TXmlNode::FindChildElement(std::string_view name) {
  RequireValidName(name);
  const int32_t id = FNameTable->GetID(name);
  TXmlNodeList* children = GetChildList();
  for (int32_t i = 0; i < children->FCount; ++i) {
    TXmlNode* child = children->FItems[i];
    if (child->GetNodeType() == NODE_ELEMENT && child->GetNameID() == id) {
      return Ref<IXmlNode>(child);
    }
  }
  return nullptr;
}

// ---- Children by attribute value ----------------------------------------------------------------

Ref<IXmlNode> TXmlNode::FindElementByAttr(std::string_view elementName, std::string_view attrName,
                                          const Variant& value) {
  if (!FChildList) return nullptr;
  const int32_t elementId = FNameTable->GetID(elementName);
  const int32_t attrId = FNameTable->GetID(attrName);
  for (int32_t i = 0; i < FChildList->FCount; ++i) {
    TXmlNode* child = FChildList->FItems[i];
    if (MatchesAttr(child, elementId, attrId, value)) return Ref<IXmlNode>(child);
  }
  return nullptr;
}

Ref<IXmlNodeList> TXmlNode::FindElementsByAttr(std::string_view elementName,
                                               std::string_view attrName, const Variant& value) {
  Ref<TXmlNodeList> found(new TXmlNodeList(nullptr));
  if (!FChildList) return found;
  const int32_t elementId = FNameTable->GetID(elementName);
  const int32_t attrId = FNameTable->GetID(attrName);
  for (int32_t i = 0; i < FChildList->FCount; ++i) {
    TXmlNode* child = FChildList->FItems[i];
    if (MatchesAttr(child, elementId, attrId, value)) found->Append(child);
  }
  return found;
}

// ---- Text content -------------------------------------------------------------------------------

std::string TXmlNode::GetChildrenText() {
  std::string text;
  TXmlNodeList* children = GetChildList();
  for (int32_t i = 0; i < children->FCount; ++i) {
    TXmlNode* child = children->FItems[i];
    if (IsTextOrCData(child)) text += child->GetText();
  }
  return text;
}

// A CDATA section cannot hold "]]>", so the text is cut after each "]]" that starts one: the
// sections joined give back the text exactly ("a]]>b" becomes "a]" and "]>b").
void TXmlNode::SetCDATAText(std::string_view text) {
  DropInlineText();
  if (FChildList) RemoveTextChildren(FChildList.get());
  size_t start = 0;
  for (size_t end; (end = text.find("]]>", start)) != std::string_view::npos; start = end + 1) {
    AppendCDATA(text.substr(start, end + 1 - start));
  }
  AppendCDATA(text.substr(start));
}

void TXmlNode::SetBinaryText(const void* data, int32_t count, int32_t lineLength) {
  DropInlineText();
  if (FChildList) RemoveTextChildren(FChildList.get());
  AppendText(BinToBase64(data, count, lineLength));
}

std::string TXmlNode::GetBinaryText() {
  return Base64ToBin(GetText());
}

// ---- Path values --------------------------------------------------------------------------------

// A path is empty (the node itself), "@name" (an attribute) or a child element's name.
Variant TXmlNode::GetPathValue(std::string_view path) {
  if (path.empty()) return GetValue();
  if (path.front() == '@') return GetVarAttr(path.substr(1), Variant::String(""));
  Ref<IXmlNode> child = FindChildElement(path);
  return child ? child->GetValue() : Variant::String("");
}

void TXmlNode::SetPathValue(std::string_view path, const Variant& value) {
  if (path.empty()) return SetValue(value);
  if (path.front() == '@') return SetVarAttr(path.substr(1), value);
  Ref<IXmlNode> child = FindChildElement(path);
  if (!child) child = AppendElement(path);
  child->SetValue(value);
}

}  // namespace torvane::xml
