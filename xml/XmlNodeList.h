// The ordered node list: a node's child list (with an owner) or a detached list (searches).
// Internal header: fields are public so that the reader, writer and binary form use them directly.
#pragma once

#include <cstdint>
#include <vector>

#include "TorvaneXml.h"

namespace torvane::xml {

class TXmlNode;

class TXmlNodeList final : public IXmlNodeList {
 public:
  explicit TXmlNodeList(TXmlNode* owner) noexcept : FOwner(owner) {}
  ~TXmlNodeList() override;

  // ---- Internal operations (no cycle check; indexes out of range raise msg::kListIndex) ----
  // Index -1 is the end. In an owned list the node gets the owner as parent and moves onto the
  // owner's name table.
  void Insert(TXmlNode* node, int32_t index);
  // Insert at the end, for the readers.
  void Append(TXmlNode* node);
  void Delete(int32_t index) override;
  void Replace(int32_t index, TXmlNode* node);
  void Clear() override;
  int32_t IndexOf(const TXmlNode* node) noexcept;
  int32_t Remove(TXmlNode* node);
  // Enlarges the storage: +4 up to 8, +16 up to 64, then +25%.
  void Grow();
  // Makes room for at least capacity items without changing the items.
  void Reserve(int32_t capacity);
  TXmlNode* ItemAt(int32_t index) const noexcept { return FItems[index]; }

  // ---- IXmlNodeList ----
  int32_t Count() override { return FCount; }
  Ref<IXmlNode> Item(int32_t index) override;
  std::string GetXmlText() override;  // the writer
  void Sort(TXmlNodeCompare compare) override;
  int32_t IndexOf(const Ref<IXmlNode>& node) override;
  void Add(const Ref<IXmlNode>& node) override;
  void Insert(const Ref<IXmlNode>& node, int32_t index) override;
  int32_t Remove(const Ref<IXmlNode>& node) override;

  TXmlNode* FOwner;               // not counted; nullptr for a detached list
  std::vector<TXmlNode*> FItems;  // size is the capacity; each item is counted
  int32_t FCount = 0;

 private:
  void Adopt(TXmlNode* node);  // counts the node and links it to the owner
};

}  // namespace torvane::xml
