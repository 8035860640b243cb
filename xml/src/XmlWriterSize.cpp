// The writer's size estimate: a walk over the tree that adds up lengths without touching text
// bytes, so that the output buffer is allocated once instead of being regrown (and copied, and
// faulted in afresh) a couple of dozen times on a large document. It looks at a sample of the
// children of each node: walking every node of a large tree costs a fifth of writing it.
#include <utility>
#include <vector>

#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlNodeList.h"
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
  for (int32_t i = 0; i < node->AttrCount(); ++i) {
    const TXmlAttrData& attr = std::as_const(node->FAttrs)[i];
    length += 4 + NameLength(node, attr.NameID) + ValueLength(attr.Value);  // ' name="value"'
  }
  return length;
}

// Children of one node whose sizes are added up, spread evenly over all of them; the others are
// taken to be like them.
constexpr int32_t kSampledChildren = 32;

// The length of node's own text (tags, attributes, value; not its children), and whether its
// children are to be counted.
size_t OwnLength(TXmlNode& node, size_t depth, bool compact, bool& withChildren) {
  withChildren = false;
  switch (node.Kind()) {
    case NODE_ELEMENT: {
      auto& element = static_cast<TXmlElement&>(node);
      const size_t name = NameLength(&element, element.FNameID);
      const size_t lineStart = compact ? 0 : kLineBreakLength + depth;
      // Start tag, and an end tag on a line of its own: an upper bound for either layout.
      size_t length = lineStart + 2 + name + AttrsLength(&element) + lineStart + 3 + name;
      if (element.ChildCount() > 0) {
        withChildren = true;
      } else {
        length += ValueLength(element.FValue);
      }
      return length;
    }
    case NODE_TEXT:
      return ValueLength(static_cast<TXmlText&>(node).FValue);
    case NODE_CDATA_SECTION:
      return 12 + static_cast<TXmlCDATASection&>(node).FData.size();
    case NODE_COMMENT:
      return 7 + static_cast<TXmlComment&>(node).FData.size();
    case NODE_PROCESSING_INSTRUCTION: {
      auto& pi = static_cast<TXmlProcessingInstruction&>(node);
      return 5 + NameLength(&pi, pi.FTargetID) + pi.FData.size() + AttrsLength(&pi);
    }
    case NODE_DOCUMENT:
      withChildren = node.ChildCount() > 0;
      return 0;
  }
  return 0;
}

}  // namespace

bool WritesCompact(TXmlNode* node) {
  const TXmlDocument* document = node->OwnerDocumentOf();
  return document ? document->FPreserveWhiteSpace : DefaultPreserveWhiteSpace;
}

// A walk with a stack of its own, like WalkTree, that visits at most kSampledChildren children
// of each node and counts each of them for its share of all: a node with a hundred thousand
// children costs as much as one with 32, and only trees that branch little (deep ones) are
// walked whole. A wrong guess costs little: too low, the output grows by doubling; too high,
// room is reserved that is never touched.
size_t EstimateNodeXmlSize(TXmlNode* start) {
  struct Frame {
    const TXmlNodeList* Children;
    int32_t Next;
    int32_t Sampled;
    size_t Depth;   // of the children
    double Weight;  // how many nodes each of the children stands for
  };
  const bool compact = WritesCompact(start);
  double total = 0;
  std::vector<Frame> stack;
  const auto open = [&](TXmlNode& node, size_t depth, double weight) {
    const int32_t count = node.ChildCount();
    const int32_t sampled = count < kSampledChildren ? count : kSampledChildren;
    // A document passes its own depth on to its children.
    const size_t childDepth = node.Kind() == NODE_DOCUMENT ? depth : depth + 1;
    stack.push_back({node.FChildList.get(), 0, sampled, childDepth, weight * count / sampled});
  };
  bool withChildren = false;
  total += static_cast<double>(OwnLength(*start, 0, compact, withChildren));
  if (withChildren) open(*start, 0, 1.0);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next == frame.Sampled) {
      stack.pop_back();
      continue;
    }
    // Sample i of n lies in the i-th n-th of the children, at a place that varies from one n-th
    // to the next: samples at the same place in each would see only one kind of child in lists
    // that alternate (a comment before each record, say). Short lists are walked whole.
    const int64_t count = frame.Children->FCount;
    const int64_t sample = frame.Next++;
    int64_t index = sample;
    if (count > frame.Sampled) {
      const int64_t stride = count / frame.Sampled;
      index = sample * count / frame.Sampled + (sample * int64_t{2654435761} >> 7) % stride;
    }
    TXmlNode& child = *frame.Children->FItems[index];
    const size_t depth = frame.Depth;
    const double weight = frame.Weight;
    total += weight * static_cast<double>(OwnLength(child, depth, compact, withChildren));
    // Pushing may move the stack: frame is not used after this.
    if (withChildren) open(child, depth, weight);
  }
  return static_cast<size_t>(total);
}

}  // namespace torvane::xml
