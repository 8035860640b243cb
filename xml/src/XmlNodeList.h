// The ordered node list: a node's child list (with an owner) or a detached list (searches).
// Internal header: fields are public so that the reader, writer and binary form use them directly.
#pragma once

#include <cstdint>
#include <vector>

#include "TorvaneXml.h"
#include "XmlPool.h"

namespace torvane::xml {

class TXmlNode;

// The item slots of a node list. Most lists are short, so the first kInline slots live in the
// list object itself; a larger capacity takes one pooled array, or a heap array for long lists.
// size() is the capacity the list grew to, whichever storage holds it.
class TXmlNodeItems {
 public:
  static constexpr size_t kInline = 4;

  TXmlNodeItems() noexcept = default;
  TXmlNodeItems(const TXmlNodeItems&) = delete;
  TXmlNodeItems& operator=(const TXmlNodeItems&) = delete;
  ~TXmlNodeItems() { Release(); }

  TXmlNode*& operator[](size_t index) noexcept { return FData[index]; }
  TXmlNode* operator[](size_t index) const noexcept { return FData[index]; }
  size_t size() const noexcept { return FCapacity; }
  // Whether the items are in the slots inside the list object.
  bool InOwnSlots() const noexcept { return FData == FInline; }
  // Grows the capacity to at least capacity, keeping the items; new slots are empty.
  void resize(size_t capacity);

 private:
  // Storage beyond the pool's sizes comes from XmlAllocate, so that it can grow with XmlReallocate.
  bool OnHeap() const noexcept {
    return FData != FInline && FCapacity * sizeof(TXmlNode*) > kMaxPooledSize;
  }
  void Release() noexcept;

  TXmlNode** FData = FInline;
  size_t FCapacity = kInline;  // the inline slots are there from the start
  TXmlNode* FInline[kInline] = {};
};

class TXmlNodeList final : public IXmlNodeList, public TXmlPooledIn<PoolLane::List> {
 public:
  explicit TXmlNodeList(TXmlNode* owner) noexcept : FOwner(owner) {}
  ~TXmlNodeList() override;

  // ---- Internal operations (no cycle check; indexes out of range raise msg::kListIndex) ----
  // Index -1 is the end. In an owned list the node gets the owner as parent and moves onto the
  // owner's name table. Insert, Append and Replace change nothing when they fail (for lack of
  // memory, while making room or moving the node's names): room and names come first.
  void Insert(TXmlNode* node, int32_t index);
  // Insert at the end, for the readers (inline, in XmlNode.h).
  void Append(TXmlNode* node);
  // Appends a node that a reader just made, with the list's name table, after MakeRoomForOne
  // (inline, in XmlNode.h).
  template <class T>
  void AppendMade(T* node) noexcept;
  void Delete(int32_t index) override;
  void Replace(int32_t index, TXmlNode* node);
  void Clear() override;
  int32_t IndexOf(const TXmlNode* node) noexcept;
  int32_t Remove(TXmlNode* node);
  // Enlarges the storage: +4 up to 8, +16 up to 64, then +25%.
  void Grow();
  // Room for one more item. Appending then cannot fail, so a caller that makes the node after
  // this never holds a node it could not put in the list.
  void MakeRoomForOne() {
    if (static_cast<size_t>(FCount) == FItems.size()) Grow();
  }
  // Makes room for at least capacity items without changing the items.
  void Reserve(int32_t capacity);
  TXmlNode* ItemAt(int32_t index) const noexcept { return FItems[index]; }

  // ---- IXmlNodeList ----
  int32_t Count() const override { return FCount; }
  Ref<IXmlNode> Item(int32_t index) override;
  std::string GetXmlText() override;  // the writer
  void Sort(TXmlNodeCompare compare) override;
  int32_t IndexOf(const Ref<IXmlNode>& node) override;
  void Add(const Ref<IXmlNode>& node) override;
  void Insert(const Ref<IXmlNode>& node, int32_t index) override;
  int32_t Remove(const Ref<IXmlNode>& node) override;

  TXmlNode* FOwner;      // not counted; nullptr for a detached list
  TXmlNodeItems FItems;  // size is the capacity; each item is counted
  int32_t FCount = 0;

 private:
  // Moves a node bound for an owned list onto the owner's table (SetNameTable).
  void MoveToOwnersTable(TXmlNode* node);
  // Counts the node and links it to the owner (inline, in XmlNode.h).
  void Adopt(TXmlNode* node) noexcept;
};

}  // namespace torvane::xml
