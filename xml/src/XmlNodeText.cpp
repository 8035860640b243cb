#include "XmlNodeText.h"

#include "XmlNode.h"
#include "XmlTreeWalk.h"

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
  // Whether CDATA sections keep their white space is the same for the whole subtree; it is
  // asked once instead of walking up to the document for every section.
  const bool preserve = parent->PreservesWhiteSpace();
  WalkTree<TNoWalkData>(*parent, [&](TXmlNode& node, TOpenNode<TNoWalkData>* owner, TNoWalkData&) {
    if (!owner) return true;
    switch (node.Kind()) {
      case NODE_ELEMENT:
        if (node.ChildCount() > 0) return true;
        add(node.GetText());
        break;
      case NODE_CDATA_SECTION:
        if (node.FParent == owner->Node) {
          const std::string& data = static_cast<TXmlCharacterData&>(node).FData;
          add(preserve ? std::string_view(data) : TrimControlAndSpace(data));
        } else {
          add(node.GetText());  // held here but parented elsewhere: ask it
        }
        break;
      case NODE_TEXT:
        add(node.GetText());
        break;
      default:
        break;
    }
    return false;
  });
  return out;
}

void CloneChildrenDeep(TXmlNode* source, TXmlNode* copy) {
  // Each open node keeps its copy, which the copies of its children join.
  WalkTree<TXmlNode*>(*source, [&](TXmlNode& node, TOpenNode<TXmlNode*>* parent, TXmlNode*& to) {
    if (parent) {
      Ref<TXmlNode> nodeCopy = node.DoCloneNode(false);
      parent->Data->GetChildList()->Append(nodeCopy.get());
      const TXmlNodeType kind = node.Kind();
      if (kind == NODE_ELEMENT)
        static_cast<TXmlElement&>(node).CopyInlineTextTo(static_cast<TXmlElement&>(*nodeCopy));
      if (kind != NODE_ELEMENT && kind != NODE_DOCUMENT) return false;
      to = nodeCopy.get();
    } else {
      to = copy;
    }
    const int32_t count = node.ChildCount();
    if (count == 0) return false;
    TXmlNodeList* target = to->GetChildList();
    target->Reserve(target->FCount + count);
    return true;
  });
}

}  // namespace torvane::xml
