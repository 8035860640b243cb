#include "XmlNodeText.h"

#include <utility>
#include <vector>

#include "XmlNode.h"

namespace torvane::xml {

std::string_view TrimControlAndSpace(std::string_view text) noexcept {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

std::string JoinChildTexts(TXmlNode* parent) {
  // Joining the children's joined texts equals joining the non-empty leaf texts in document
  // order, which a flat walk produces without recursion.
  std::string out;
  auto add = [&out](std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
  };
  struct Frame {
    TXmlNode* Owner;
    int32_t Next;
  };
  std::vector<Frame> stack{{parent, 0}};
  // Whether CDATA sections keep their white space is the same for the whole subtree; it is
  // asked once instead of walking up to the document for every section.
  const bool preserve = parent->PreservesWhiteSpace();
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const TXmlNodeList* list = frame.Owner->FChildList.get();
    if (frame.Next >= list->FCount) {
      stack.pop_back();
      continue;
    }
    TXmlNode* child = list->FItems[frame.Next++];
    switch (child->Kind()) {
      case NODE_ELEMENT:
        if (child->ChildCount() > 0)
          stack.push_back({child, 0});
        else
          add(child->GetText());
        break;
      case NODE_CDATA_SECTION:
        if (child->FParent == frame.Owner) {
          const std::string& data = static_cast<TXmlCharacterData*>(child)->FData;
          add(preserve ? std::string_view(data) : TrimControlAndSpace(data));
        } else {
          add(child->GetText());  // held here but parented elsewhere: ask it
        }
        break;
      case NODE_TEXT:
        add(child->GetText());
        break;
      default:
        break;
    }
  }
  return out;
}

void CloneChildrenDeep(TXmlNode* source, TXmlNode* copy) {
  // Breadth of the work list, not depth of the call stack, grows with the tree.
  std::vector<std::pair<TXmlNode*, TXmlNode*>> pending{{source, copy}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    const TXmlNodeList* children = from->FChildList.get();
    if (!children || children->FCount == 0) continue;
    TXmlNodeList* target = to->GetChildList();
    target->Reserve(target->FCount + children->FCount);
    for (int32_t i = 0; i < children->FCount; ++i) {
      TXmlNode* child = children->FItems[i];
      Ref<TXmlNode> childCopy = child->DoCloneNode(false);
      target->Append(childCopy.get());
      const TXmlNodeType kind = child->Kind();
      if (kind == NODE_ELEMENT) {
        static_cast<TXmlElement*>(child)->CopyInlineTextTo(static_cast<TXmlElement&>(*childCopy));
      }
      if ((kind == NODE_ELEMENT || kind == NODE_DOCUMENT) && child->ChildCount() > 0)
        pending.emplace_back(child, childCopy.get());
    }
  }
}

}  // namespace torvane::xml
