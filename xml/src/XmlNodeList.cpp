#include "XmlNodeList.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "XmlArena.h"
#include "XmlMemory.h"
#include "XmlMessages.h"
#include "XmlNode.h"
#include "XmlRefCounts.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

namespace {
[[noreturn]] void ThrowIndexError() {
  ThrowXmlError(XmlErrorCode::ListIndexOutOfRange);
}

// Destroys a node whose count this list's release took to zero: the usual kinds go through
// their own class rather than the virtual destructor.
void DestroyNode(TXmlNode* node) noexcept {
  if (TXmlRefCounts::ArenaId(*node) != 0) return TXmlArena::DestroyObject(node);
  switch (node->Kind()) {
    case NODE_ELEMENT:
      delete static_cast<TXmlElement*>(node);
      break;
    case NODE_TEXT:
      delete static_cast<TXmlText*>(node);
      break;
    default:
      delete node;
  }
}

// Asks the cache for the lines of a node that its release touches: the usual nodes span two or
// three lines, with the count (in the interface part) at their end.
void PrefetchNode(const TXmlNode* node) noexcept {
  const char* bytes = reinterpret_cast<const char*>(node);
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + 64);
  __builtin_prefetch(bytes + 128);
}

// Where the release of a list stopped to descend into a child's list: the list and the index
// of the item released last.
struct ClearFrame {
  TXmlNodeList* List;
  int32_t Index;
};
// Descents kept on the stack; a subtree deeper than this goes through the release queue.
constexpr int32_t kClearDepth = 64;
}  // namespace

void TXmlNodeItems::resize(size_t capacity) {
  if (capacity <= FCapacity) return;
  if (capacity > kInline) {
    const size_t bytes = capacity * sizeof(TXmlNode*);
    TXmlNode** data;
    if (bytes > kMaxPooledSize && OnHeap()) {
      // A long list (a document's top level, say) grows in place where the heap allows, and
      // by remapping pages rather than copying them once it is large.
      data = static_cast<TXmlNode**>(XmlReallocate(FData, bytes));
      if (!data) throw std::bad_alloc();
    } else {
      data = static_cast<TXmlNode**>(bytes > kMaxPooledSize ? XmlAllocate(bytes)
                                                            : PoolAllocate(bytes));
      if (!data) throw std::bad_alloc();
      std::copy(FData, FData + FCapacity, data);
      Release();
    }
    std::fill(data + FCapacity, data + capacity, nullptr);
    FData = data;
  }
  FCapacity = capacity;
}

void TXmlNodeItems::Release() noexcept {
  if (FData == FInline) return;
  if (OnHeap())
    XmlFree(FData);
  else
    PoolFree(FData, FCapacity * sizeof(TXmlNode*));
}

TXmlNodeList::~TXmlNodeList() {
  Clear();
}

void TXmlNodeList::Grow() {
  const size_t capacity = FItems.size();
  size_t delta = capacity <= 8 ? 4 : capacity <= 64 ? 16 : capacity / 4;
  FItems.resize(capacity + delta);
}

void TXmlNodeList::Reserve(int32_t capacity) {
  if (capacity > 0 && static_cast<size_t>(capacity) > FItems.size())
    FItems.resize(static_cast<size_t>(capacity));
}

void TXmlNodeList::MoveToOwnersTable(TXmlNode* node) {
  if (FOwner && node->FNameTable != FOwner->FNameTable)
    node->SetNameTable(FOwner->FNameTable.get());
}

void TXmlNodeList::Insert(TXmlNode* node, int32_t index) {
  if (index == -1) index = FCount;
  if (index < 0 || index > FCount) ThrowIndexError();
  MakeRoomForOne();
  MoveToOwnersTable(node);
  for (int32_t i = FCount; i > index; --i) FItems[i] = FItems[i - 1];
  FItems[index] = node;
  ++FCount;
  Adopt(node);
}

void TXmlNodeList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) ThrowIndexError();
  TXmlNode* node = FItems[index];
  for (int32_t i = index + 1; i < FCount; ++i) FItems[i - 1] = FItems[i];
  --FCount;
  FItems[FCount] = nullptr;
  if (FOwner) node->FParent = nullptr;
  node->Release();
}

void TXmlNodeList::Replace(int32_t index, TXmlNode* node) {
  if (index < 0 || index >= FCount) ThrowIndexError();
  TXmlNode* old = FItems[index];
  if (old == node) return;
  MoveToOwnersTable(node);
  FItems[index] = node;
  Adopt(node);
  if (FOwner) old->FParent = nullptr;
  old->Release();
}

void TXmlNodeList::Clear() {
  // Detach first, then release: a release may destroy nodes, and this list must not be
  // looked at half-cleared meanwhile.
  //
  // A subtree that nobody else holds is released depth first, right here: a node and its child
  // list are destroyed while they are in the cache, instead of being queued behind the rest of
  // this list and touched again after it (TXmlBase::Destroy), which for a large tree means every
  // element twice from memory. Anything held elsewhere only loses this list's count.
  //
  // Items go from the last to the first: blocks are then given back in the reverse order of their
  // allocation. The nodes are reached through their pointers, which the processor cannot foresee:
  // each is asked for a few steps ahead, so that its cache line is there when it is released, and
  // the block of its value half as many steps ahead, once the node is there to tell where.
  constexpr int32_t kAhead = 16;
  ClearFrame stack[kClearDepth];
  int32_t depth = 0;
  TXmlNodeList* list = this;
  int32_t i = std::exchange(FCount, 0);
  for (;;) {
    while (--i >= 0) {
      if (i >= kAhead) PrefetchNode(list->FItems[i - kAhead]);
      if (i >= kAhead / 2) PrefetchValueBlock(list->FItems[i - kAhead / 2]);
      TXmlNode* node = list->FItems[i];
      list->FItems[i] = nullptr;
      if (list->FOwner) node->FParent = nullptr;
      if (!TXmlRefCounts::ReleaseLast(*node)) continue;
      TXmlNodeList* children = node->FChildList.get();
      if (!children) {
        DestroyNode(node);
      } else if (depth < kClearDepth && children->RefCount() == 1) {
        // The node's list goes with the node: its items are released next, then the list.
        TXmlRefCounts::ReleaseLast(*children);
        node->FChildList.Detach();
        DestroyNode(node);
        stack[depth++] = {list, i};
        list = children;
        i = std::exchange(children->FCount, 0);
      } else {
        // A list held elsewhere stays with its holder; past the stack's depth the subtree is
        // queued, so that no release nests in another.
        TXmlRefCounts::DestroyReleased(*node);
      }
    }
    if (list == this) return;
    if (TXmlRefCounts::ArenaId(*list) != 0)
      TXmlArena::DestroyObject(list);
    else
      delete list;
    --depth;
    list = stack[depth].List;
    i = stack[depth].Index;
  }
}

int32_t TXmlNodeList::IndexOf(const TXmlNode* node) noexcept {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[i] == node) return i;
  return -1;
}

int32_t TXmlNodeList::Remove(TXmlNode* node) {
  const int32_t index = IndexOf(node);
  if (index >= 0) Delete(index);
  return index;
}

Ref<IXmlNode> TXmlNodeList::Item(int32_t index) {
  if (index < 0 || index >= FCount) ThrowIndexError();
  return Ref<IXmlNode>(FItems[index]);
}

void TXmlNodeList::Sort(TXmlNodeCompare compare) {
  if (FCount <= 0) return;
  // The library's quicksort (middle pivot, not stable). Left ranges wait on an explicit stack
  // instead of the call stack; the scans stop at the range's ends, so an inconsistent compare
  // function cannot lead them outside the items.
  std::vector<std::pair<int32_t, int32_t>> ranges{{0, FCount - 1}};
  while (!ranges.empty()) {
    auto [l, r] = ranges.back();
    ranges.pop_back();
    for (;;) {
      int32_t i = l, j = r;
      TXmlNode* pivot = FItems[l + (r - l) / 2];
      do {
        while (i < r && compare(FItems[i], pivot) < 0) ++i;
        while (j > l && compare(FItems[j], pivot) > 0) --j;
        if (i <= j) {
          std::swap(FItems[i], FItems[j]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) ranges.emplace_back(l, j);
      if (i >= r) break;
      l = i;
    }
  }
}

int32_t TXmlNodeList::IndexOf(const Ref<IXmlNode>& node) {
  return IndexOf(TXmlNode::FromInterface(node));
}

void TXmlNodeList::Add(const Ref<IXmlNode>& node) {
  Insert(node, -1);
}

void TXmlNodeList::Insert(const Ref<IXmlNode>& node, int32_t index) {
  TXmlNode* object = TXmlNode::FromInterface(node);
  if (FOwner) TXmlNode::CheckPlacement(object, FOwner);
  Insert(object, index);
}

int32_t TXmlNodeList::Remove(const Ref<IXmlNode>& node) {
  return Remove(TXmlNode::FromInterface(node));
}

}  // namespace torvane::xml
