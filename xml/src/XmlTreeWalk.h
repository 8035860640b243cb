// The one walk over whole subtrees, shared by the text writer and its size estimate, the binary
// writer, deep copying, moving onto another name table, text joining and the ancestor check.
//
// The open nodes live on a stack of the walk's own, on the heap: a tree built through the API
// may be far deeper than the call stack could follow. Each open node carries the data its
// walker keeps for it (where its content began, the copy made of it, ...).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "XmlNode.h"
#include "XmlNodeList.h"

namespace torvane::xml {

// A node whose children are being walked, and what the walker keeps for it meanwhile.
template <class TData>
struct TOpenNode {
  TXmlNode* Node;
  TData Data;
};

// For walkers that keep nothing per open node.
struct TNoWalkData {};

// Walks top and the nodes below it in document order, without recursion.
//
//   bool enter(TXmlNode& node, TOpenNode<TData>* parent, TData& data)
// is called for top (parent nullptr) and for every child of an opened node (parent is that open
// node, with its data). It returns true to open node: its children, if any, are walked next,
// with data kept for it, and
//   void leave(TOpenNode<TData>& open)
// follows once they are done. A node that is not opened gets no leave. The child lists are read
// as the walk goes: enter and leave must not change the lists of the nodes still open.
//
// The nodes of a large tree lie all over memory. While a node is entered, the walk asks for the
// first bytes of the sibling kPrefetchAhead places further, so that their cache misses overlap
// with the work on the nodes between, and
//   void ahead(TXmlNode& node)
// is called for the sibling half as far ahead, whose first bytes are there by then: a walker
// asks there for what it will read beyond the node (a text kept apart, say).
inline constexpr int32_t kPrefetchAhead = 8;

struct TNoLookAhead {
  void operator()(TXmlNode&) const noexcept {}
};

template <class TData, class Enter, class Leave, class Ahead = TNoLookAhead>
void WalkTree(TXmlNode& top, Enter&& enter, Leave&& leave, Ahead&& ahead = {}) {
  struct Frame {
    TOpenNode<TData> Open;
    const TXmlNodeList* Children;  // nullptr when the node has no child list
    int32_t Next;
  };
  std::vector<Frame> stack;
  {
    TData data{};
    if (!enter(top, static_cast<TOpenNode<TData>*>(nullptr), data)) return;
    stack.push_back({{&top, std::move(data)}, top.FChildList.get(), 0});
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.Children || frame.Next == frame.Children->FCount) {
      leave(frame.Open);
      stack.pop_back();
      continue;
    }
    if (frame.Next + kPrefetchAhead < frame.Children->FCount) {
      const char* far =
          reinterpret_cast<const char*>(frame.Children->FItems[frame.Next + kPrefetchAhead]);
      __builtin_prefetch(far);
      __builtin_prefetch(far + 64);
    }
    if (frame.Next + kPrefetchAhead / 2 < frame.Children->FCount)
      ahead(*frame.Children->FItems[frame.Next + kPrefetchAhead / 2]);
    TXmlNode& child = *frame.Children->FItems[frame.Next++];
    TData data{};
    if (enter(child, &frame.Open, data)) {
      // Pushing may move the stack: frame is not used after this.
      stack.push_back({{&child, std::move(data)}, child.FChildList.get(), 0});
    }
  }
}

// The same for walkers that need no leave.
template <class TData, class Enter>
void WalkTree(TXmlNode& top, Enter&& enter) {
  WalkTree<TData>(top, std::forward<Enter>(enter), [](TOpenNode<TData>&) {});
}

}  // namespace torvane::xml
