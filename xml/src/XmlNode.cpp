// The structural operations of every node: navigation, children, cloning, table moves.
#include "XmlNode.h"

#include <cassert>
#include <cstdint>
#include <new>
#include <unordered_set>
#include <utility>

#include "XmlArgChecks.h"
#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlNodeText.h"
#include "XmlTreeWalk.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

// ---- Attribute records ----

void TXmlAttrStore::Truncate(size_t size) noexcept {
  if (FSize <= size) return;
  if (!MayHoldBlocks()) {
    FSize = static_cast<uint32_t>(size);  // records without a block need no destruction
    return;
  }
  while (FSize > size) FData[--FSize].~TXmlAttrData();
}

void TXmlAttrStore::reserve(size_t capacity) {
  if (capacity <= this->capacity()) return;
  if (capacity > kCapacityMask) throw std::bad_alloc();
  auto* data = static_cast<TXmlAttrData*>(PoolAllocate(capacity * sizeof(TXmlAttrData)));
  for (uint32_t i = 0; i < FSize; ++i) {
    new (data + i) TXmlAttrData(std::move(FData[i]));
    FData[i].~TXmlAttrData();
  }
  if (FData && !InOwnersStorage()) PoolFree(FData, this->capacity() * sizeof(TXmlAttrData));
  FData = data;
  FCapacityAndFlags = (FCapacityAndFlags & kMayHoldBlocks) | static_cast<uint32_t>(capacity);
}

void TXmlAttrStore::resize(size_t size) {
  reserve(size);
  Truncate(size);
  while (FSize < size) new (FData + FSize++) TXmlAttrData();
}

void TXmlAttrStore::assign(const TXmlAttrData* first, const TXmlAttrData* last) {
  Truncate(0);
  reserve(static_cast<size_t>(last - first));
  for (; first != last; ++first) {
    if (TVariantAccess::HoldsBlock(first->Value)) MarkMayHoldBlocks();
    new (FData + FSize) TXmlAttrData(*first);
    ++FSize;
  }
}

// ---- Nodes ----

void TXmlNode::DetachChildList() noexcept {
  // A list held by this node alone dies with it and lets its items go itself.
  TXmlNodeList* list = FChildList.get();
  if (list->RefCount() > 1) {
    list->FOwner = nullptr;
    for (int32_t i = 0; i < list->FCount; ++i)
      if (list->FItems[i]->FParent == this) list->FItems[i]->FParent = nullptr;
  }
}

TXmlNode* TXmlNode::FromInterface(IXmlNode* node) {
  auto* object = node ? dynamic_cast<TXmlNode*>(node->GetObject()) : nullptr;
  if (!object) throw EInvalidCast();
  return object;
}

TXmlNodeList* TXmlNode::GetChildList() {
  if (!FChildList) {
    // A list made after a load is not the arena's: its tree must go node by node.
    TXmlRefCounts::NoteChanged(*this);
    FChildList = new TXmlNodeList(this);
  }
  return FChildList.get();
}

void TXmlNode::SetNameID(int32_t) {}

TXmlDocument* TXmlNode::OwnerDocumentOf() noexcept {
  for (TXmlNode* node = this; node; node = node->FParent)
    if (node->GetNodeType() == NODE_DOCUMENT) return static_cast<TXmlDocument*>(node);
  return nullptr;
}

bool TXmlNode::PreservesWhiteSpace() noexcept {
  const TXmlDocument* document = OwnerDocumentOf();
  return document ? document->FPreserveWhiteSpace : DefaultPreserveWhiteSpace;
}

namespace {

// The levels a node takes, as the readers count nesting: a child of a document or a node without
// a parent is at level 1, and each parent above that adds one. A document takes none.
int32_t LevelOf(const TXmlNode* node) noexcept {
  int32_t level = 0;
  for (; node && node->Kind() != NODE_DOCUMENT; node = node->FParent) ++level;
  return level;
}

// Elements and processing instructions are the nodes whose records the readers nest.
bool Nests(const TXmlNode& node) noexcept {
  return node.Kind() == NODE_ELEMENT || node.Kind() == NODE_PROCESSING_INSTRUCTION;
}

}  // namespace

void TXmlNode::CheckRoomForLevel(const TXmlNode* owner) {
  if (LevelOf(owner) >= MaxXmlDepth) ThrowXmlError(XmlErrorCode::TreeTooDeep);
}

void TXmlNode::CheckPlacement(TXmlNode* node, TXmlNode* owner) {
  if (node == owner) ThrowXmlError(XmlErrorCode::NodeCycle);
  const int32_t room = MaxXmlDepth - LevelOf(owner);  // the levels left below owner
  if (node->ChildCount() == 0) {
    if (room < 1 && Nests(*node)) ThrowXmlError(XmlErrorCode::TreeTooDeep);
    return;
  }
  // Walk node's subtree through the child lists (a node may sit in several lists, so parent
  // links alone do not show every path); each node is opened once, at the level it is first
  // met.
  std::unordered_set<TXmlNode*> entered;
  WalkTree<int32_t>(*node, [&](TXmlNode& next, TOpenNode<int32_t>* parent, int32_t& level) {
    if (&next == owner) ThrowXmlError(XmlErrorCode::NodeCycle);
    level = parent ? parent->Data + 1 : 1;
    if (level > room && Nests(next)) ThrowXmlError(XmlErrorCode::TreeTooDeep);
    return next.ChildCount() > 0 && entered.insert(&next).second;
  });
}

void TXmlNode::SetNameTable(TXmlNameTable* table) {
  if (FNameTable.get() == table) return;
  // One map per source table, filled as names are met: only the names the subtree uses are
  // added to the new table, however large the old one is. Normally the whole subtree shares this
  // node's table, but a node inserted into several lists may use another. Every id is mapped
  // before any node moves, as mapping may fail for lack of memory; moving then only asks the
  // maps for ids they hold, which allocates nothing.
  TNameMaps maps(*table);
  std::vector<TXmlNode*> moving;
  std::unordered_set<TXmlNode*> entered;  // nodes with children, which may sit in several lists
  WalkTree<TNoWalkData>(*this, [&](TXmlNode& node, TOpenNode<TNoWalkData>*, TNoWalkData&) {
    if (node.FNameTable.get() == table) return false;
    if (node.ChildCount() > 0 && !entered.insert(&node).second) return false;
    TXmlNameTable& source = *node.FNameTable;
    maps.IdIn(source, node.GetNameID());
    for (int32_t i = 0; i < node.AttrCount(); ++i)
      maps.IdIn(source, std::as_const(node.FAttrs)[i].NameID);
    moving.push_back(&node);
    return true;
  });
  for (TXmlNode* node : moving) {
    if (node->FNameTable.get() == table) continue;  // a leaf met in two lists
    TXmlNameTable& source = *node->FNameTable;
    node->SetNameID(maps.IdIn(source, node->GetNameID()));
    for (int32_t i = 0; i < node->AttrCount(); ++i)
      node->FAttrs[i].NameID = maps.IdIn(source, node->FAttrs[i].NameID);
    // The old table's trees may still hold the node (it may sit in several lists): their binary
    // form must now look for nodes on other tables.
    source.NoteNodeMovedAway();
    // A node of a reader's arena no longer counts on the table its arena gives back counts on.
    TXmlRefCounts::NoteChanged(*node);
    node->FNameTable = table;
  }
}

Ref<IXmlNameTable> TXmlNode::GetNameTable() {
  return Ref<IXmlNameTable>(FNameTable.get());
}

std::string TXmlNode::GetNodeName() {
  return std::string(FNameTable->NameView(GetNameID()));
}

TVarType TXmlNode::GetDataType() {
  return varString;
}

Variant TXmlNode::GetValue() {
  return Variant::String(GetText());
}

void TXmlNode::SetValue(const Variant& value) {
  SetText(VarToStr(value));
}

Ref<IXmlNode> TXmlNode::CloneNode(bool deep) {
  return DoCloneNode(deep);
}

Ref<IXmlNode> TXmlNode::GetParentNode() {
  return Ref<IXmlNode>(FParent);
}

Ref<IXmlDocument> TXmlNode::GetOwnerDocument() {
  return Ref<IXmlDocument>(OwnerDocumentOf());
}

Ref<IXmlNode> TXmlNode::GetNextSibling() {
  if (!FParent) return nullptr;
  TXmlNodeList* siblings = FParent->GetChildList();
  const int32_t position = siblings->IndexOf(this);
  if (position >= 0 && position < siblings->FCount - 1)
    return Ref<IXmlNode>(siblings->ItemAt(position + 1));
  return nullptr;
}

Ref<IXmlNodeList> TXmlNode::GetChildNodes() {
  return Ref<IXmlNodeList>(GetChildList());
}

void TXmlNode::AppendChild(const Ref<IXmlNode>& node) {
  TXmlNode* child = FromInterface(node);
  CheckPlacement(child, this);
  GetChildList()->Insert(child, -1);
}

void TXmlNode::InsertBefore(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& refChild) {
  TXmlNode* child = FromInterface(newChild);
  TXmlNode* before = refChild ? FromInterface(refChild) : nullptr;
  CheckPlacement(child, this);
  TXmlNodeList* list = GetChildList();
  // A reference node that is not a child gives -1: the end.
  list->Insert(child, before ? list->IndexOf(before) : list->FCount);
}

void TXmlNode::ReplaceChild(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& oldChild) {
  TXmlNode* child = FromInterface(newChild);
  TXmlNode* old = FromInterface(oldChild);
  TXmlNodeList* list = GetChildList();
  const int32_t position = list->IndexOf(old);
  if (position < 0) return;
  CheckPlacement(child, this);
  list->Replace(position, child);
}

int32_t TXmlNode::RemoveChild(const Ref<IXmlNode>& node) {
  return GetChildList()->Remove(FromInterface(node));
}

namespace {
Ref<IXmlNode> AppendNew(TXmlNode* parent, TXmlNode* created) {
  Ref<IXmlNode> result(created);
  parent->GetChildList()->Append(created);
  return result;
}
}  // namespace

Ref<IXmlNode> TXmlNode::AppendElement(int32_t nameId) {
  CheckNewNameId(*FNameTable, nameId);
  CheckRoomForLevel(this);
  return AppendNew(this, TXmlElement::New(FNameTable.get(), nameId));
}

Ref<IXmlNode> TXmlNode::AppendText(std::string_view text) {
  return AppendNew(this, new TXmlText(FNameTable.get(), Variant::String(text)));
}

Ref<IXmlNode> TXmlNode::AppendCDATA(std::string_view text) {
  return AppendNew(this, new TXmlCDATASection(FNameTable.get(), text));
}

Ref<IXmlNode> TXmlNode::AppendComment(std::string_view text) {
  CheckCommentData(text);
  return AppendNew(this, new TXmlComment(FNameTable.get(), text));
}

Ref<IXmlNode> TXmlNode::AppendProcessingInstruction(int32_t targetId, std::string_view data) {
  CheckNewNameId(*FNameTable, targetId);
  CheckPIData(*FNameTable, targetId, data);
  CheckRoomForLevel(this);
  return AppendNew(this, new TXmlProcessingInstruction(FNameTable.get(), targetId, data));
}

void TXmlNode::RemoveAllChildren() {
  DropInlineText();
  if (FChildList) FChildList->Clear();
}

void TXmlNode::ClearAttrs() {
  FAttrs.resize(0);  // the room stays for the next attributes
}

// ---- Cloning ----

Ref<TXmlNode> TXmlElement::DoCloneNode(bool deep) {
  Ref<TXmlElement> copy(TXmlElement::New(FNameTable.get(), FNameID, FAttrs.size()));
  copy->FAttrs.assign(std::as_const(FAttrs).data(), std::as_const(FAttrs).data() + FAttrs.size());
  if (!HasInlineText()) {
    copy->FValue = FValue;
  } else if (deep) {
    CopyInlineTextTo(*copy);
  }
  if (deep) CloneChildrenDeep(this, copy.get());
  return copy;
}

Ref<TXmlNode> TXmlText::DoCloneNode(bool) {
  return new TXmlText(FNameTable.get(), FValue);
}

Ref<TXmlNode> TXmlCDATASection::DoCloneNode(bool) {
  return new TXmlCDATASection(FNameTable.get(), FData);
}

Ref<TXmlNode> TXmlComment::DoCloneNode(bool) {
  return new TXmlComment(FNameTable.get(), FData);
}

Ref<TXmlNode> TXmlProcessingInstruction::DoCloneNode(bool) {
  return new TXmlProcessingInstruction(FNameTable.get(), FTargetID, FData);
}

// ---- Text and value by kind ----

TXmlNodeList* TXmlElement::GetChildList() {
  TXmlNodeList* list = TXmlNode::GetChildList();
  if (HasInlineText()) {
    // The text child read inline becomes the node it stands for, with its source position.
    list->MakeRoomForOne();
    auto* text = new TXmlText(FNameTable.get(), std::move(FValue));
    text->FSourceLine = FTextLine;
    text->FSourcePos = FTextPos;
    FValue = Variant();
    FHasInlineText = false;
    list->AppendMade(text);
  } else if (!FValue.IsEmptyOrNull()) {
    // The value goes only once its text node is in the list: a failure keeps it.
    const std::string text = XmlValueToStr(FValue);
    if (!text.empty()) {
      list->MakeRoomForOne();
      list->Append(new TXmlText(FNameTable.get(), Variant::String(text)));
    }
    FValue = Variant();
  }
  return list;
}

std::string TXmlElement::GetText() {
  if (ChildCount() > 0) return JoinChildTexts(this);
  return FValue.IsEmpty() ? std::string() : XmlValueToStr(FValue);
}

void TXmlElement::SetText(std::string_view text) {
  Variant value = Variant::String(text);  // first: a failure keeps the children
  RemoveAllChildren();
  FValue = std::move(value);
}

TVarType TXmlElement::GetDataType() {
  if (ChildCount() > 0 || HasInlineText() || FValue.IsEmpty()) return varString;
  return FValue.Type();
}

Variant TXmlElement::GetValue() {
  if (ChildCount() > 0) return Variant::String(JoinChildTexts(this));
  // An inline text child reads as the text it stands for, whatever kind its value has.
  if (HasInlineText() && FValue.Type() != varString) return Variant::String(XmlValueToStr(FValue));
  return FValue;
}

void TXmlElement::SetValue(const Variant& value) {
  RemoveAllChildren();
  FValue = value;
}

std::string TXmlCharacterData::GetText() {
  return PreservesWhiteSpace() ? FData : std::string(TrimControlAndSpace(FData));
}

std::string TXmlText::GetText() {
  return XmlValueToStr(FValue);
}

void TXmlComment::SetText(std::string_view text) {
  CheckCommentData(text);
  FData.assign(text);
}

void TXmlProcessingInstruction::SetText(std::string_view text) {
  CheckPIData(*FNameTable, FTargetID, text);
  FData.assign(text);
}

void TXmlText::SetText(std::string_view text) {
  FValue = Variant::String(text);
}

}  // namespace torvane::xml
