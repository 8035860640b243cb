// The writer's size estimate: a walk over the tree that adds up lengths without touching text
// bytes, so that the output buffer is allocated once instead of being regrown (and copied, and
// faulted in afresh) a couple of dozen times on a large document.
#include <utility>

#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlNodeList.h"
#include "XmlTreeWalk.h"
#include "XmlWriter.h"

namespace torvane::xml {

namespace {

// Values other than String are converted while writing; most of their texts are short.
constexpr size_t kTypedValueGuess = 24;

size_t ValueLength(const Variant& value) {
  if (value.Type() == varString) return value.TextPayload().size();
  return value.IsEmpty() ? 0 : kTypedValueGuess;
}

size_t NameLength(TXmlNode* node, int32_t id) {
  return node->FNameTable->NameView(id).size();
}

size_t AttrsLength(TXmlNode* node) {
  size_t length = 0;
  for (int32_t i = 0; i < node->FAttrCount; ++i) {
    const TXmlAttrData& attr = std::as_const(node->FAttrs)[i];
    length += 4 + NameLength(node, attr.NameID) + ValueLength(attr.Value);  // ' name="value"'
  }
  return length;
}

// The layout of an open element's (or document's) children.
struct ChildLayout {
  int32_t Depth;
  bool Compact;
};

}  // namespace

bool WritesCompact(TXmlNode* node) {
  const TXmlDocument* document = node->OwnerDocumentOf();
  return document ? document->FPreserveWhiteSpace : DefaultPreserveWhiteSpace;
}

size_t EstimateNodeXmlSize(TXmlNode* start) {
  size_t total = 0;
  const bool topCompact = WritesCompact(start);
  WalkTree<ChildLayout>(
      *start, [&](TXmlNode& node, TOpenNode<ChildLayout>* parent, ChildLayout& children) {
        const int32_t depth = parent ? parent->Data.Depth : 0;
        const bool compact = parent ? parent->Data.Compact : topCompact;
        switch (node.Kind()) {
          case NODE_ELEMENT: {
            auto& element = static_cast<TXmlElement&>(node);
            const size_t name = NameLength(&element, element.FNameID);
            const size_t lineStart = compact ? 0 : kLineBreakLength + static_cast<size_t>(depth);
            // Start tag, and an end tag on a line of its own: an upper bound for either layout.
            total += lineStart + 2 + name + AttrsLength(&element) + lineStart + 3 + name;
            if (element.ChildCount() > 0) {
              children = {depth + 1, compact};
              return true;
            }
            total += ValueLength(element.FValue);
            return false;
          }
          case NODE_TEXT:
            total += ValueLength(static_cast<TXmlText&>(node).FValue);
            return false;
          case NODE_CDATA_SECTION:
            total += 12 + static_cast<TXmlCDATASection&>(node).FData.size();
            return false;
          case NODE_COMMENT:
            total += 7 + static_cast<TXmlComment&>(node).FData.size();
            return false;
          case NODE_PROCESSING_INSTRUCTION: {
            auto& pi = static_cast<TXmlProcessingInstruction&>(node);
            total += 5 + NameLength(&pi, pi.FTargetID) + pi.FData.size() + AttrsLength(&pi);
            return false;
          }
          case NODE_DOCUMENT: {
            // A document passes its own depth on to its children.
            auto& document = static_cast<TXmlDocument&>(node);
            children = {depth, document.FPreserveWhiteSpace};
            return document.ChildCount() > 0;
          }
        }
        return false;
      });
  return total;
}

}  // namespace torvane::xml
