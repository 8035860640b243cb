#include "XmlBinarySize.h"

#include <utility>
#include <vector>

#include "XmlBinaryIO.h"
#include "XmlNameTable.h"
#include "XmlNode.h"

namespace torvane::xml {

namespace {

// Bytes of a compact integer.
size_t IntBytes(int64_t value) {
  return value >= 0 && value <= 127 ? 1 : value >= 128 && value <= 32511 ? 2 : 5;
}

size_t StrBytes(size_t length) {
  return IntBytes(static_cast<int64_t>(length)) + length;
}

size_t ValueBytes(const Variant& value) {
  size_t payload;
  switch (value.Type()) {
    case varEmpty:
    case varNull:
      payload = 0;
      break;
    case varShortInt:
    case varByte:
      payload = 1;
      break;
    case varSmallint:
    case varBoolean:
    case varWord:
      payload = 2;
      break;
    case varInteger:
    case varLongWord:
    case varSingle:
      payload = 4;
      break;
    case varString:
    case varByteArray:
      payload = StrBytes(value.TextPayload().size());
      break;
    case varOleStr:
      payload = StrBytes(value.WideTextPayload().size() * 2);
      break;
    default:
      payload = 8;  // the 8-byte kinds; a kind the writer refuses never gets written
      break;
  }
  return IntBytes(value.Type()) + payload;
}

size_t HeadBytes(TXmlNode& node) {
  size_t bytes = IntBytes(node.FAttrCount) + 5;  // the child count: at most 5 bytes
  for (int32_t i = 0; i < node.FAttrCount; ++i) {
    const TXmlAttrData& attr = std::as_const(node.FAttrs)[static_cast<size_t>(i)];
    bytes += IntBytes(attr.NameID) + ValueBytes(attr.Value);
  }
  return bytes;
}

size_t NodeBytes(TXmlNode& node) {
  size_t bytes = 1;  // the kind
  switch (node.Kind()) {
    case NODE_ELEMENT: {
      auto& element = static_cast<TXmlElement&>(node);
      // The simple value, or an empty one before children; an inline text child comes after the
      // head as a text record. Either way the value is written once, and an empty one is 1 byte.
      bytes += IntBytes(element.FNameID) + 1 + ValueBytes(element.FValue) + HeadBytes(node) + 1;
      break;
    }
    case NODE_TEXT:
      bytes += ValueBytes(static_cast<TXmlText&>(node).FValue);
      break;
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
      bytes += StrBytes(static_cast<TXmlCharacterData&>(node).FData.size());
      break;
    case NODE_PROCESSING_INSTRUCTION: {
      auto& pi = static_cast<TXmlProcessingInstruction&>(node);
      bytes += IntBytes(pi.FTargetID) + StrBytes(pi.FData.size()) + HeadBytes(node);
      break;
    }
    default:
      break;
  }
  return bytes;
}

}  // namespace

size_t BinaryFormSizeBound(const TXmlNameTable& table, TXmlNode& node) {
  size_t bytes = BinXmlSignatureSize + 4 + 15;  // header; name, bucket and record counts
  for (const std::string& name : table.FNames) bytes += StrBytes(name.size());
  for (const std::vector<int32_t>& ids : table.FBuckets)
    if (!ids.empty()) bytes += 10 + ids.size() * sizeof(int32_t);

  // The top node's head (its own value is not part of its record), then every node below it.
  bytes += HeadBytes(node) + 1 + 8;
  struct Frame {
    const TXmlNodeList* List;
    int32_t Next;
  };
  std::vector<Frame> stack;
  if (node.ChildCount() > 0) stack.push_back({node.FChildList.get(), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next == frame.List->FCount) {
      stack.pop_back();
      continue;
    }
    TXmlNode* child = frame.List->ItemAt(frame.Next++);
    bytes += NodeBytes(*child);
    if (child->ChildCount() > 0) stack.push_back({child->FChildList.get(), 0});
  }
  return bytes;
}

}  // namespace torvane::xml
