// The node classes of the tree. Internal header: fields are public so that the reader, the
// writer and the binary form work on them directly.
//
// Ownership: a node holds its name table and its child list (counted); a child list holds its
// items (counted); parent and owner links are plain pointers. A node that is destroyed detaches
// its child list (owner link and the children's parent links), so no caller can reach it later.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "TorvaneXml.h"
#include "XmlArena.h"
#include "XmlNameTable.h"
#include "XmlNodeList.h"
#include "XmlPool.h"
#include "XmlRefCounts.h"
#include "XmlTableRef.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

class TXmlDocument;

struct TXmlAttrData {
  int32_t NameID = -1;
  Variant Value;
};

// An element's attribute records: a pooled array with 32-bit size and capacity, so that a node
// carries 16 bytes for them instead of a std::vector's 24, and the records of a typical element
// come from the block pool. The members follow std::vector's for the few operations used: size()
// is the number of attributes, capacity() the records there is room for.
class TXmlAttrStore {
 public:
  TXmlAttrStore() noexcept = default;
  TXmlAttrStore(const TXmlAttrStore&) = delete;
  TXmlAttrStore& operator=(const TXmlAttrStore&) = delete;
  ~TXmlAttrStore() {
    if (MayHoldBlocks()) Truncate(0);
    if (FData && !InOwnersStorage()) PoolFree(FData, capacity() * sizeof(TXmlAttrData));
  }

  // Write access may store any value: the store then assumes that some record holds a shared
  // block. Read through a const store where nothing is written.
  TXmlAttrData& operator[](size_t index) noexcept {
    MarkMayHoldBlocks();
    return FData[index];
  }
  const TXmlAttrData& operator[](size_t index) const noexcept { return FData[index]; }
  TXmlAttrData* data() noexcept {
    MarkMayHoldBlocks();
    return FData;
  }
  const TXmlAttrData* data() const noexcept { return FData; }
  size_t size() const noexcept { return FSize; }
  size_t capacity() const noexcept { return FCapacityAndFlags & kCapacityMask; }
  // Whether dropping the records gives back anything outside a reader's arena: storage of their
  // own, or a value in a shared block of its own (texts in the arena go with it).
  bool HoldsOutsideArena() const noexcept {
    if (FData && !InOwnersStorage()) return true;
    if (!MayHoldBlocks()) return false;
    for (uint32_t i = 0; i < FSize; ++i)
      if (TVariantAccess::HoldsOwnBlock(FData[i].Value)) return true;
    return false;
  }

  // Room for exactly capacity records when there is less.
  void reserve(size_t capacity);
  // Takes storage for capacity records that the owner provides and keeps (an element's block has
  // room for them right after the element). The store must have no storage yet.
  void UseOwnersStorage(TXmlAttrData* storage, uint32_t capacity) noexcept {
    FData = storage;
    // An element's block has room for a few records; no record, so none holds a block.
    FCapacityAndFlags = (capacity & kCapacityMask) | kOwnersStorage;
  }
  // New records are empty (no name, no value); records past size are dropped.
  void resize(size_t size);
  void push_back(TXmlAttrData&& record) {
    if (FSize == capacity()) reserve(capacity() < 4 ? 4 : capacity() * 2);
    if (TVariantAccess::HoldsBlock(record.Value)) MarkMayHoldBlocks();
    new (FData + FSize) TXmlAttrData(std::move(record));
    ++FSize;
  }
  // Appends a record with that name and the value that makeValue gives, within the capacity,
  // which the caller made. The value is built in the record, not moved there; when makeValue
  // throws, no record is added. Write access, as above: SettleValues may clear the flag once the
  // records are filled.
  template <class MakeValue>
  TXmlAttrData& EmplaceBack(int32_t nameId, MakeValue&& makeValue) {
    MarkMayHoldBlocks();
    TXmlAttrData* record = new (FData + FSize) TXmlAttrData{nameId, makeValue()};
    ++FSize;
    return *record;
  }
  void assign(const TXmlAttrData* first, const TXmlAttrData* last);
  // Counts count records that the caller built in place right after the last one, within the
  // capacity, through data() (write access, as above).
  void CountWritten(size_t count) noexcept { FSize += static_cast<uint32_t>(count); }
  // Takes over count records from the caller, who gives them up without destroying them: a
  // value moves as its bytes. The store holds no records yet; mayHoldBlocks tells whether one of
  // the records may hold a shared block. When making room fails, the records stay the caller's.
  void TakeRecords(TXmlAttrData* records, size_t count, bool mayHoldBlocks) {
    if (count > capacity()) reserve(count);
    // Record by record, in moves of a fixed size that compile to plain loads and stores.
    for (size_t i = 0; i < count; ++i)
      std::memcpy(static_cast<void*>(FData + i), static_cast<const void*>(records + i),
                  sizeof(TXmlAttrData));
    FSize = static_cast<uint32_t>(count);
    SettleValues(mayHoldBlocks);
  }
  // After records were filled through write access: whether one of them holds a shared block,
  // as the caller who filled them knows.
  void SettleValues(bool mayHoldBlocks) noexcept {
    FCapacityAndFlags =
        (FCapacityAndFlags & ~kMayHoldBlocks) | (mayHoldBlocks ? kMayHoldBlocks : 0);
  }

 private:
  void Truncate(size_t size) noexcept;

  // The capacity and two flags, in one word so that a new element's store is set in one write.
  // kMayHoldBlocks: whether a record may hold a value in a shared block. When none does, dropping
  // the records needs no look at them: releasing a large tree then never touches its attribute
  // records. kOwnersStorage: FData is the owner's to free (UseOwnersStorage).
  static constexpr uint32_t kCapacityMask = (uint32_t{1} << 30) - 1;
  static constexpr uint32_t kMayHoldBlocks = uint32_t{1} << 30;
  static constexpr uint32_t kOwnersStorage = uint32_t{1} << 31;
  bool MayHoldBlocks() const noexcept { return FCapacityAndFlags & kMayHoldBlocks; }
  void MarkMayHoldBlocks() noexcept { FCapacityAndFlags |= kMayHoldBlocks; }
  bool InOwnersStorage() const noexcept { return FCapacityAndFlags & kOwnersStorage; }

  TXmlAttrData* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacityAndFlags = 0;
};

class TXmlNode : public virtual IXmlNode, public TXmlPooled {
 public:
  TXmlNode(TXmlNameTable* nameTable, TXmlNodeType kind) noexcept
      : FNameTable(nameTable), FKind(static_cast<uint8_t>(kind)) {}
  // Inline: releasing a tree destroys every node, most of them without a child list.
  ~TXmlNode() override {
    if (FChildList) DetachChildList();
  }

  // The library's own node behind an interface; EInvalidCast for a foreign or empty one.
  static TXmlNode* FromInterface(IXmlNode* node);
  static TXmlNode* FromInterface(const Ref<IXmlNode>& node) { return FromInterface(node.get()); }

  // ---- Internal operations ----
  // For the destructor: a caller may still hold the child list, which must not lead back to
  // this node then.
  void DetachChildList() noexcept;
  // The child list, created on first use (an element first moves its simple value into it).
  virtual TXmlNodeList* GetChildList();
  // Elements take the new tag id, processing instructions the new target id; others ignore it.
  virtual void SetNameID(int32_t id);
  // A copy with the same table, no parent and no source position (children only when deep, and
  // only for elements and documents).
  virtual Ref<TXmlNode> DoCloneNode(bool deep) = 0;
  // The document this node belongs to (itself for a document), or nullptr.
  TXmlDocument* OwnerDocumentOf() noexcept;
  // Moves this node and its subtree onto another table, re-interning the names it uses there.
  // Nothing happens, and the subtree is not visited, when the node already uses the table. When
  // it fails for lack of memory no node has moved (the new table may hold some of the names).
  void SetNameTable(TXmlNameTable* table);
  // The first child of any kind with that name id; none created (XmlSearch.cpp), except the
  // text node an element holds inline, when text nodes are asked for.
  TXmlNode* FindChild(int32_t id);
  // Drops the text child an element holds inline (TXmlElement), as removing that child would.
  virtual void DropInlineText() noexcept {}
  // The first attribute record with that name id, or nullptr (XmlAttributes.cpp).
  const TXmlAttrData* FindAttrData(int32_t id) const noexcept;
  // Its position among the attributes, or -1.
  int32_t FindAttrIndex(int32_t id) const noexcept;
  // The node's kind without a virtual call, for the walks over whole trees.
  TXmlNodeType Kind() const noexcept { return static_cast<TXmlNodeType>(FKind); }
  // Number of attributes, as GetAttrCount gives it, without a virtual call.
  int32_t AttrCount() const noexcept { return static_cast<int32_t>(FAttrs.size()); }
  // Number of children without creating a child list.
  int32_t ChildCount() const noexcept { return FChildList ? FChildList->FCount : 0; }
  // Whether white space of character data is kept as it is (the document's flag, or the default).
  bool PreservesWhiteSpace() noexcept;
  // Refuses to put node under owner when owner is node itself or lies in node's subtree
  // (NodeCycle: the tree would hold itself and never be released), or when an element or a
  // processing instruction of node's subtree would nest deeper than MaxXmlDepth (TreeTooDeep:
  // no reader would take the tree back).
  static void CheckPlacement(TXmlNode* node, TXmlNode* owner);
  // Refuses (TreeTooDeep) a new element or processing instruction under owner past MaxXmlDepth.
  static void CheckRoomForLevel(const TXmlNode* owner);

  // ---- IXmlNode ----
  // The name forms are IXmlNode's own inline calls of the id forms.
  using IXmlNode::AppendElement;
  using IXmlNode::AppendProcessingInstruction;
  using IXmlNode::GetAttr;
  using IXmlNode::GetAttrType;
  using IXmlNode::GetBoolAttr;
  using IXmlNode::GetChildText;
  using IXmlNode::GetDateTimeAttr;
  using IXmlNode::GetEnumAttr;
  using IXmlNode::GetFloatAttr;
  using IXmlNode::GetHexAttr;
  using IXmlNode::GetIntAttr;
  using IXmlNode::GetOrAddChild;
  using IXmlNode::GetVarAttr;
  using IXmlNode::HasAttr;
  using IXmlNode::RemoveAttr;
  using IXmlNode::RequireAttr;
  using IXmlNode::RequireChild;
  using IXmlNode::RequireEnumAttr;
  using IXmlNode::RequireFloatAttr;
  using IXmlNode::RequireVarAttr;
  using IXmlNode::SetAttr;
  using IXmlNode::SetBoolAttr;
  using IXmlNode::SetChildText;
  using IXmlNode::SetDateTimeAttr;
  using IXmlNode::SetFloatAttr;
  using IXmlNode::SetHexAttr;
  using IXmlNode::SetIntAttr;
  using IXmlNode::SetVarAttr;
  int32_t InternName(std::string_view name) override { return FNameTable->GetID(name); }
  int32_t GetSourceLine() const override { return FSourceLine; }
  int32_t GetSourcePos() const override { return FSourcePos; }
  Ref<IXmlNameTable> GetNameTable() override;
  std::string GetNodeName() override;
  int32_t GetNameID() const override = 0;
  TXmlNodeType GetNodeType() const override = 0;
  std::string GetText() override = 0;
  void SetText(std::string_view text) override = 0;
  TVarType GetDataType() override;
  Variant GetValue() override;
  void SetValue(const Variant& value) override;
  std::string GetXmlText() override;  // the writer
  Ref<IXmlNode> CloneNode(bool deep) override;
  Ref<IXmlNode> GetParentNode() override;
  Ref<IXmlDocument> GetOwnerDocument() override;
  Ref<IXmlNode> GetNextSibling() override;
  Ref<IXmlNodeList> GetChildNodes() override;
  void AppendChild(const Ref<IXmlNode>& node) override;
  void InsertBefore(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& refChild) override;
  void ReplaceChild(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& oldChild) override;
  int32_t RemoveChild(const Ref<IXmlNode>& node) override;
  Ref<IXmlNode> AppendElement(int32_t nameId) override;
  Ref<IXmlNode> AppendText(std::string_view text) override;
  Ref<IXmlNode> AppendCDATA(std::string_view text) override;
  Ref<IXmlNode> AppendComment(std::string_view text) override;
  Ref<IXmlNode> AppendProcessingInstruction(int32_t targetId, std::string_view data) override;
  // Searches (XmlSearch.cpp).
  std::string GetChildText(int32_t nameId, std::string_view def) override;
  void SetChildText(int32_t nameId, std::string_view text) override;
  Ref<IXmlNode> RequireChild(int32_t nameId) override;
  Ref<IXmlNode> GetOrAddChild(int32_t nameId) override;
  void RemoveAllChildren() override;
  Ref<IXmlNodeList> SelectChildElements(std::string_view name) override;
  Ref<IXmlNodeList> SelectChildNodes(int32_t nameId) override;
  Ref<IXmlNode> FindChildElement(std::string_view name) override;
  Ref<IXmlNode> FindElementByAttr(std::string_view elementName, std::string_view attrName,
                                  const Variant& value) override;
  Ref<IXmlNodeList> FindElementsByAttr(std::string_view elementName, std::string_view attrName,
                                       const Variant& value) override;
  // Attributes (XmlAttributes.cpp), except ClearAttrs.
  int32_t GetAttrCount() const override;
  int32_t GetAttrNameID(int32_t index) override;
  std::string GetAttrName(int32_t index) override;
  void RemoveAttr(int32_t nameId) override;
  void ClearAttrs() override;
  bool HasAttr(int32_t nameId) override;
  TVarType GetAttrType(int32_t nameId) override;
  Variant GetVarAttr(int32_t nameId, const Variant& def) override;
  void SetVarAttr(int32_t nameId, const Variant& value) override;
  Variant RequireVarAttr(int32_t nameId) override;
  std::string RequireAttr(int32_t nameId) override;
  std::string GetAttr(int32_t nameId, std::string_view def) override;
  void SetAttr(int32_t nameId, std::string_view value) override;
  bool GetBoolAttr(int32_t nameId, bool def) override;
  void SetBoolAttr(int32_t nameId, bool value) override;
  int32_t GetIntAttr(int32_t nameId, int32_t def) override;
  void SetIntAttr(int32_t nameId, int32_t value) override;
  TDateTime GetDateTimeAttr(int32_t nameId, TDateTime def) override;
  void SetDateTimeAttr(int32_t nameId, TDateTime value) override;
  double GetFloatAttr(int32_t nameId, double def) override;
  double RequireFloatAttr(int32_t nameId) override;
  void SetFloatAttr(int32_t nameId, double value) override;
  int32_t GetHexAttr(int32_t nameId, int32_t def) override;
  void SetHexAttr(int32_t nameId, int32_t value, int32_t digits) override;
  int32_t GetEnumAttr(int32_t nameId, const std::vector<std::string>& values, int32_t def) override;
  int32_t RequireEnumAttr(int32_t nameId, const std::vector<std::string>& values) override;
  // Content helpers (XmlSearch.cpp).
  void SetCDATAText(std::string_view text) override;
  void SetBinaryText(const void* data, int32_t count, int32_t lineLength) override;
  std::string GetBinaryText() override;
  std::string GetChildrenText() override;
  Variant GetPathValue(std::string_view path) override;
  void SetPathValue(std::string_view path, const Variant& value) override;
  // Kind checks: the node itself when it is of that kind.
  Ref<IXmlNode> AsElement() override { return nullptr; }
  Ref<IXmlNode> AsText() override { return nullptr; }
  Ref<IXmlNode> AsCDATASection() override { return nullptr; }
  Ref<IXmlNode> AsComment() override { return nullptr; }
  Ref<IXmlNode> AsProcessingInstruction() override { return nullptr; }

  // ---- Fields ----
  int32_t FSourceLine = 0;
  int32_t FSourcePos = 0;
  TXmlNode* FParent = nullptr;
  TXmlTableRef FNameTable;
  TXmlAttrStore FAttrs;          // one record per attribute; capacity stays when they go
  Ref<TXmlNodeList> FChildList;  // created on first use; never replaced (Clear it instead)
  const uint8_t FKind;           // the TXmlNodeType, as GetNodeType gives it
  uint8_t FAttrRoom = 0;  // attribute records made in the node's own block (TXmlElement::New)

 protected:
  // An element's mark of a text child held inline (TXmlElement::HasInlineText). It lies here,
  // next to the other small fields, so that the element has no padding of its own before its
  // value: an element is 8 bytes smaller than with the mark among its own fields.
  bool FHasInlineText = false;
};

class TXmlElement final : public TXmlNode {
 public:
  // A new element, with room for attrRoom attribute records in its own block when that block
  // stays within the pool's sizes: the readers know how many attributes an element has before
  // they make it, and one block instead of two is cheaper to make and to release.
  static TXmlElement* New(TXmlNameTable* nameTable, int32_t nameId, size_t attrRoom = 0) {
    if (BlockSize(attrRoom) > kMaxPooledSize) attrRoom = 0;
    return Place(PoolAllocate(BlockSize(attrRoom), PoolLane::Element), nameTable, nameId, attrRoom);
  }
  // The same in a reader's arena.
  static TXmlElement* NewIn(TXmlArena& arena, TXmlNameTable* nameTable, int32_t nameId,
                            size_t attrRoom = 0) {
    if (BlockSize(attrRoom) > kMaxPooledSize) attrRoom = 0;
    TXmlElement* element = Place(arena.RoomForNode(BlockSize(attrRoom)), nullptr, nameId, attrRoom);
    arena.CommitNode(*element, BlockSize(attrRoom), nameTable);
    return element;
  }
  static TXmlElement* Place(void* block, TXmlNameTable* nameTable, int32_t nameId,
                            size_t attrRoom) noexcept {
    auto* element = new (block) TXmlElement(nameTable, nameId);
    if (attrRoom > 0) {
      auto* records =
          reinterpret_cast<TXmlAttrData*>(static_cast<char*>(block) + sizeof(TXmlElement));
      element->FAttrs.UseOwnersStorage(records, static_cast<uint32_t>(attrRoom));
      element->FAttrRoom = static_cast<uint8_t>(attrRoom);
    }
    return element;
  }
  // Elements are made by New only; deleting one gives back its block with the records' room.
  static void* operator new(size_t, void* block) noexcept { return block; }
  static void operator delete(TXmlElement* element, std::destroying_delete_t) noexcept {
    const size_t size = BlockSize(element->FAttrRoom);
    element->~TXmlElement();
    PoolFree(element, size, PoolLane::Element);
  }

  TXmlElement(TXmlNameTable* nameTable, int32_t nameId) noexcept
      : TXmlNode(nameTable, NODE_ELEMENT), FNameID(nameId) {}

  TXmlNodeList* GetChildList() override;
  // The child list that a reader makes in its arena, where this element is too: the inline text
  // becomes its first node there.
  TXmlNodeList* MakeChildListIn(TXmlArena& arena);
  void SetNameID(int32_t id) override { FNameID = id; }
  Ref<TXmlNode> DoCloneNode(bool deep) override;
  void DropInlineText() noexcept override {
    if (!FHasInlineText) return;
    FValue = Variant();
    FHasInlineText = false;
  }
  int32_t GetNameID() const override { return FNameID; }
  TXmlNodeType GetNodeType() const override { return NODE_ELEMENT; }
  std::string GetText() override;
  void SetText(std::string_view text) override;
  TVarType GetDataType() override;
  Variant GetValue() override;
  void SetValue(const Variant& value) override;
  Ref<IXmlNode> AsElement() override { return Ref<IXmlNode>(this); }

  // ---- Inline text: the state below is this class's alone ----
  // Whether FValue stands for a text child rather than a simple value (see FHasInlineText).
  bool HasInlineText() const noexcept { return FHasInlineText; }
  // Makes text the element's one text child, held inline, read at (line, pos) of the source (0
  // and 0 when not read from text). The element has no children and no simple value yet.
  void SetInlineText(Variant&& text, int32_t line, int32_t pos) noexcept {
    // Built over the empty value, which holds nothing to let go of.
    assert(FValue.IsEmpty());
    ::new (&FValue) Variant(std::move(text));
    FHasInlineText = true;
    FTextLine = line;
    FTextPos = pos;
  }
  // Gives the copy of this element the same inline text child (a copy has no source position).
  void CopyInlineTextTo(TXmlElement& copy) const {
    if (!FHasInlineText) return;
    copy.SetInlineText(Variant(FValue), 0, 0);
  }

  static constexpr size_t BlockSize(size_t attrRoom) noexcept {
    return sizeof(TXmlElement) + attrRoom * sizeof(TXmlAttrData);
  }

  int32_t FNameID;

 private:
  // An element whose whole content is one text run is read without a child list: the run waits
  // in FValue as an inline text child, made a text node (with the run's source position
  // FTextLine, FTextPos) only when the child list is asked for. Every operation that looks at
  // children treats it as that text node. Without the flag (FHasInlineText, in the node) FValue
  // is a simple value. Only the members above set the flag and the position.

 public:
  Variant FValue;  // the simple value, until the child list is first asked for

 private:
  int32_t FTextLine = 0;
  int32_t FTextPos = 0;
};

class TXmlCharacterData : public TXmlNode {
 public:
  TXmlCharacterData(TXmlNameTable* nameTable, std::string_view data, TXmlNodeType kind)
      : TXmlNode(nameTable, kind), FData(data) {}

  // FData, trimmed of bytes 0-32 at both ends unless white space is preserved.
  std::string GetText() override;
  void SetText(std::string_view text) override { FData.assign(text); }

  std::string FData;
};

class TXmlCDATASection final : public TXmlCharacterData {
 public:
  TXmlCDATASection(TXmlNameTable* nameTable, std::string_view data)
      : TXmlCharacterData(nameTable, data, NODE_CDATA_SECTION) {}
  Ref<TXmlNode> DoCloneNode(bool deep) override;
  int32_t GetNameID() const override { return FNameTable->FCDataSectionID; }
  TXmlNodeType GetNodeType() const override { return NODE_CDATA_SECTION; }
  Ref<IXmlNode> AsCDATASection() override { return Ref<IXmlNode>(this); }
};

class TXmlComment final : public TXmlCharacterData {
 public:
  TXmlComment(TXmlNameTable* nameTable, std::string_view data)
      : TXmlCharacterData(nameTable, data, NODE_COMMENT) {}
  Ref<TXmlNode> DoCloneNode(bool deep) override;
  int32_t GetNameID() const override { return FNameTable->FCommentID; }
  void SetText(std::string_view text) override;  // refuses "-->"
  TXmlNodeType GetNodeType() const override { return NODE_COMMENT; }
  Ref<IXmlNode> AsComment() override { return Ref<IXmlNode>(this); }
};

class TXmlText final : public TXmlNode {
 public:
  static void* operator new(size_t size) { return PoolAllocate(size, PoolLane::Text); }
  static void operator delete(void* block, size_t size) noexcept {
    PoolFree(block, size, PoolLane::Text);
  }

  TXmlText(TXmlNameTable* nameTable, Variant value) noexcept
      : TXmlNode(nameTable, NODE_TEXT), FValue(std::move(value)) {}

  Ref<TXmlNode> DoCloneNode(bool deep) override;
  int32_t GetNameID() const override { return FNameTable->FTextID; }
  TXmlNodeType GetNodeType() const override { return NODE_TEXT; }
  std::string GetText() override;
  void SetText(std::string_view text) override;
  TVarType GetDataType() override { return FValue.Type(); }
  Variant GetValue() override { return FValue; }
  void SetValue(const Variant& value) override { FValue = value; }
  Ref<IXmlNode> AsText() override { return Ref<IXmlNode>(this); }

  Variant FValue;
};

class TXmlProcessingInstruction final : public TXmlNode {
 public:
  TXmlProcessingInstruction(TXmlNameTable* nameTable, int32_t targetId, std::string_view data)
      : TXmlNode(nameTable, NODE_PROCESSING_INSTRUCTION), FTargetID(targetId), FData(data) {}

  void SetNameID(int32_t id) override { FTargetID = id; }
  Ref<TXmlNode> DoCloneNode(bool deep) override;
  int32_t GetNameID() const override { return FTargetID; }
  TXmlNodeType GetNodeType() const override { return NODE_PROCESSING_INSTRUCTION; }
  std::string GetText() override { return FData; }
  void SetText(std::string_view text) override;  // refuses "?>"
  Ref<IXmlNode> AsProcessingInstruction() override { return Ref<IXmlNode>(this); }

  int32_t FTargetID;
  std::string FData;
};

// Asks the cache for the shared block of a node's value (a long text), which its release
// touches, without waiting for it.
inline void PrefetchValueBlock(const TXmlNode* node) noexcept {
  const void* block = nullptr;
  if (node->Kind() == NODE_TEXT)
    block = TVariantAccess::BlockAddress(static_cast<const TXmlText*>(node)->FValue);
  else if (node->Kind() == NODE_ELEMENT)
    block = TVariantAccess::BlockAddress(static_cast<const TXmlElement*>(node)->FValue);
  if (block) __builtin_prefetch(block);
}

// A new node of class T for the readers: an element through TXmlElement::New (the arguments
// after its name id give the room for its attributes), any other kind through new.
template <class T, class... Args>
T* MakeNode(Args&&... args) {
  if constexpr (std::is_same_v<T, TXmlElement>)
    return TXmlElement::New(std::forward<Args>(args)...);
  else
    return new T(std::forward<Args>(args)...);
}

// A new node of class T, any but TXmlElement (TXmlElement::NewIn), in a reader's arena; inline,
// for the callers that make many. A text, a comment or a CDATA section is whole once made, and its
// value is noted there; the reader notes the parts of a processing instruction.
template <class T, class... Args>
[[gnu::always_inline]] inline T* MakeNodeInArena(TXmlArena& arena, TXmlNameTable* nameTable,
                                                 Args&&... args) {
  static_assert(sizeof(T) % 8 == 0, "the next object in the arena stays aligned");
  T* node = ::new (arena.RoomForNode(sizeof(T))) T(nullptr, std::forward<Args>(args)...);
  arena.CommitNode(*node, sizeof(T), nameTable);
  if constexpr (!std::is_same_v<T, TXmlProcessingInstruction>) arena.NoteValueOf(*node);
  return node;
}

// The same as MakeNode in a reader's arena, when it has one; the reader notes the parts of an
// element.
template <class T, class... Args>
T* MakeNodeIn(TXmlArena* arena, TXmlNameTable* nameTable, Args&&... args) {
  if (!arena) return MakeNode<T>(nameTable, std::forward<Args>(args)...);
  if constexpr (std::is_same_v<T, TXmlElement>)
    return TXmlElement::NewIn(*arena, nameTable, std::forward<Args>(args)...);
  else
    return MakeNodeInArena<T>(*arena, nameTable, std::forward<Args>(args)...);
}

// Whether a string's characters lie inside the string object, so that it holds no storage.
inline bool IsShortString(const std::string& text) noexcept {
  const auto data = reinterpret_cast<uintptr_t>(text.data());
  const auto self = reinterpret_cast<uintptr_t>(&text);
  return data >= self && data < self + sizeof(text);
}

inline void TXmlArena::CommitNode(TXmlNode& node, size_t size, TXmlNameTable* table) noexcept {
  FNodes.Commit(size);
  Join(node);
  if (table == FTable) [[likely]] {
    node.FNameTable.BindCountedElsewhere(table);
    ++FNodeCount;
  } else {
    node.FNameTable = table;
    FChanged.store(true, std::memory_order_relaxed);
  }
}

inline void TXmlArena::NoteAttrsOf(const TXmlNode& node) noexcept {
  assert(TXmlRefCounts::ArenaId(node) == FId);
  if (node.FAttrs.HoldsOutsideArena()) NoteHeld(node, kHeldAttrs);
}
template <class T>
inline void TXmlArena::NoteValueOf(const T& node) noexcept {
  assert(TXmlRefCounts::ArenaId(node) == FId);
  bool holds;
  if constexpr (std::is_same_v<T, TXmlElement> || std::is_same_v<T, TXmlText>)
    holds = TVariantAccess::HoldsOwnBlock(node.FValue);
  else
    holds = !IsShortString(node.FData);
  if (holds) NoteHeld(node, kHeldValue);
}

// A list of the reader's arena whose items left its own slots as it grew (own: they were in them
// before) tells the arena, which gives their storage back with the tree.
inline void NoteItemsLeftOwnSlots(TXmlArena* arena, const TXmlNodeList& list, bool own) noexcept {
  if (arena && own && !list.FItems.InOwnSlots() && TXmlRefCounts::ArenaId(list) == arena->Id())
    arena->NoteItemStorage(list);
}

// Room for one more item in a list that a reader fills.
inline void MakeRoomForOneIn(TXmlArena* arena, TXmlNodeList& list) {
  if (static_cast<size_t>(list.FCount) != list.FItems.size()) return;
  const bool own = list.FItems.InOwnSlots();
  list.Grow();
  NoteItemsLeftOwnSlots(arena, list, own);
}

// The same for room for capacity items.
inline void ReserveIn(TXmlArena* arena, TXmlNodeList& list, int32_t capacity) {
  const bool own = list.FItems.InOwnSlots();
  list.Reserve(capacity);
  NoteItemsLeftOwnSlots(arena, list, own);
}

// Inline: a reader makes one for every element that has more than a text, right before the
// node that needs it.
inline TXmlNodeList* TXmlElement::MakeChildListIn(TXmlArena& arena) {
  auto* list = ::new (arena.RoomForList(sizeof(TXmlNodeList))) TXmlNodeList(this);
  arena.CommitList(*list, sizeof(TXmlNodeList));
  // The element, which has no list yet, is the new list's first holder.
  assert(!FChildList);
  TXmlRefCounts::TakeFirstRef(*list);
  FChildList = Ref<TXmlNodeList>::Adopt(list);
  if (HasInlineText()) {
    MakeRoomForOneIn(&arena, *list);
    // Moving the value out leaves it empty.
    TXmlText* text = MakeNodeInArena<TXmlText>(arena, FNameTable.get(), std::move(FValue));
    text->FSourceLine = FTextLine;
    text->FSourcePos = FTextPos;
    FHasInlineText = false;
    list->AppendMade(text);
  }
  return list;
}

// The child list of a node that a reader fills: an element of the reader's arena without one
// gets it in the arena too. Out of line: inlined into the reader's scan, which calls it for every
// element with more than a text, it would take the scan's registers.
[[gnu::noinline]] inline TXmlNodeList* ChildListIn(TXmlArena* arena, TXmlNode& node) {
  if (arena && !node.FChildList && node.Kind() == NODE_ELEMENT &&
      TXmlRefCounts::ArenaId(node) == arena->Id())
    return static_cast<TXmlElement&>(node).MakeChildListIn(*arena);
  return node.GetChildList();
}

inline void TXmlNodeList::Adopt(TXmlNode* node) noexcept {
  TXmlRefCounts::NoteChanged(*this);  // a list of a reader's arena no longer holds its nodes only
  node->AddRef();
  if (FOwner) node->FParent = FOwner;
}

// Appending is the readers' inner loop, so it is inline; only a node of another name table
// takes the call that moves it onto the list's table.
inline void TXmlNodeList::Append(TXmlNode* node) {
  MakeRoomForOne();
  if (FOwner && node->FNameTable != FOwner->FNameTable) MoveToOwnersTable(node);
  FItems[FCount++] = node;
  Adopt(node);
}

// The node needs no move between tables and the room is there, and the list is its first holder;
// its count is set through its own class, so that a final class reaches it without looking up
// where its base lies.
template <class T>
inline void TXmlNodeList::AppendMade(T* node) noexcept {
  FItems[FCount++] = node;
  TXmlRefCounts::TakeFirstRef(*node);
  node->FParent = FOwner;
}

}  // namespace torvane::xml
