// The text writer against a plain reference: the layouts written the simple way, element by
// element into fresh strings with byte-by-byte escaping, as they are defined. The library's
// writer (one buffer, block-wise escaping, line breaks noted on the way) must give the same
// bytes for every tree: those of the fuzz corpus and generated ones full of the cases its fast
// paths treat apart (texts around 16 bytes, markup and line breaks at every offset, long names,
// typed values, line starts already in the text).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "TorvaneXml.h"
#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlTestSupport.h"

using namespace torvane::xml;
using torvane::xml::test_support::Sequence;

namespace {

namespace fs = std::filesystem;

class ReferenceWriter {
 public:
  // The text of node as GetXmlText gives it.
  static std::string TextOf(TXmlNode& node) {
    const TXmlDocument* document = node.OwnerDocumentOf();
    ReferenceWriter writer(document ? document->FPreserveWhiteSpace : DefaultPreserveWhiteSpace);
    std::string out;
    writer.Write(node, 0, out);
    return out;
  }

 private:
  explicit ReferenceWriter(bool compact) : FCompact(compact) {}

  static std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
      switch (c) {
        case '"':
          out += "&quot;";
          break;
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        default:
          out += c;
      }
    }
    return out;
  }
  static std::string ValueText(const Variant& value) { return Escape(XmlValueToStr(value)); }
  static std::string CData(std::string_view text) {
    std::string out;
    for (;;) {
      const size_t end = text.find("]]>");
      if (end == std::string_view::npos) return out + "<![CDATA[" + std::string(text) + "]]>";
      out += "<![CDATA[" + std::string(text.substr(0, end + 1)) + "]]>";
      text.remove_prefix(end + 1);
    }
  }
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  static std::string LineStart(int depth) { return "\r\n" + std::string(depth, '\t'); }

  static std::string Name(TXmlNode& node, int32_t id) {
    return std::string(node.FNameTable->NameView(id));
  }
  static std::string Attrs(TXmlNode& node) {
    std::string out;
    for (size_t i = 0; i < node.FAttrs.size(); ++i) {
      const TXmlAttrData& attr = std::as_const(node.FAttrs)[i];
      out += " " + Name(node, attr.NameID) + "=\"" + ValueText(attr.Value) + "\"";
    }
    return out;
  }

  void Write(TXmlNode& node, int depth, std::string& out) {
    switch (node.Kind()) {
      case NODE_ELEMENT:
        WriteElement(static_cast<TXmlElement&>(node), depth, out);
        break;
      case NODE_TEXT:
        out += ValueText(static_cast<TXmlText&>(node).FValue);
        break;
      case NODE_CDATA_SECTION:
        out += CData(static_cast<TXmlCDATASection&>(node).FData);
        break;
      case NODE_COMMENT:
        out += "<!--" + static_cast<TXmlComment&>(node).FData + "-->";
        break;
      case NODE_PROCESSING_INSTRUCTION: {
        auto& pi = static_cast<TXmlProcessingInstruction&>(node);
        out += "<?" + Name(pi, pi.FTargetID);
        out += pi.FData.empty() ? Attrs(pi) : " " + pi.FData;
        out += "?>";
        break;
      }
      case NODE_DOCUMENT:
        for (int32_t i = 0; i < node.ChildCount(); ++i)
          Write(*node.FChildList->ItemAt(i), depth, out);
        break;
    }
  }

  void WriteElement(TXmlElement& element, int depth, std::string& out) {
    std::string content;
    if (element.ChildCount() > 0) {
      for (int32_t i = 0; i < element.ChildCount(); ++i)
        Write(*element.FChildList->ItemAt(i), depth + 1, content);
    } else if (!element.FValue.IsEmpty()) {
      content = ValueText(element.FValue);  // a simple value or the inline text child
    }
    const std::string name = Name(element, element.FNameID);
    // A line start is not written twice: the text before may already end with it.
    if (!FCompact && !EndsWith(out, LineStart(depth))) out += LineStart(depth);
    out += "<" + name + Attrs(element);
    if (content.empty()) {
      out += "/>";
      return;
    }
    out += ">" + content;
    if (!FCompact && content.find_first_of("\r\n") != std::string::npos) {
      if (EndsWith(content, "\r\n")) {
        out += std::string(depth, '\t');
      } else if (!EndsWith(content, LineStart(depth))) {
        out += LineStart(depth);
      }
    }
    out += "</" + name + ">";
  }

  const bool FCompact;
};

// Every element of the tree below node (itself included), in document order; the deepest
// nesting below node.
int CollectElements(TXmlNode& node, std::vector<TXmlNode*>& out) {
  if (node.Kind() == NODE_ELEMENT) out.push_back(&node);
  int depth = 0;
  for (int32_t i = 0; i < node.ChildCount(); ++i)
    depth = std::max(depth, 1 + CollectElements(*node.FChildList->ItemAt(i), out));
  return depth;
}

// The reference copies each element's content into its parent: its cost grows with the depth
// times the size, too much for the corpus's deepest trees (which its round-trip test covers).
constexpr int kReferenceDepth = 200;

// The document and a few of its elements (the writer's depth counts from the node it starts on)
// give the reference's bytes, in both layouts.
void ExpectSameAsReference(const Ref<IXmlDocument>& document) {
  TXmlNode& top = *TXmlNode::FromInterface(document.get());
  std::vector<TXmlNode*> elements;
  if (CollectElements(top, elements) > kReferenceDepth) return;
  for (const bool compact : {false, true}) {
    document->SetPreserveWhiteSpace(compact);
    SCOPED_TRACE(compact ? "compact" : "indented");
    EXPECT_EQ(top.GetXmlText(), ReferenceWriter::TextOf(top));
    for (size_t i = 0; i < elements.size(); i += 1 + elements.size() / 8)
      EXPECT_EQ(elements[i]->GetXmlText(), ReferenceWriter::TextOf(*elements[i]));
    // A node list writes its items one after the other, each on its own.
    if (top.ChildCount() > 0) {
      std::string joined;
      for (int32_t i = 0; i < top.ChildCount(); ++i)
        joined += ReferenceWriter::TextOf(*top.FChildList->ItemAt(i));
      EXPECT_EQ(document->GetChildNodes()->GetXmlText(), joined);
    }
  }
}

// Texts that the writer's block-wise paths treat apart: markup and line breaks at every offset
// around the 16-byte block, runs of markup, the writer's own line starts, bytes above 127.
std::string PickText(Sequence& seq) {
  static const char* const kPieces[] = {
      "a",  "plain words", "&",      "<",        ">",   "\"",       "'",       "\r\n",
      "\n", "\r",          "\t",     "\r\n\t\t", "]]>", "\xD0\x96", "\xFF",    "0123456789abcdef",
      " ",  "x&y<z>\"w",   "\r\n\t", "&amp;",    "--",  "?>",       "\r\n\r\n"};
  std::string text;
  const uint32_t pieces = seq.Below(8);
  for (uint32_t i = 0; i < pieces; ++i) {
    text += kPieces[seq.Below(sizeof kPieces / sizeof kPieces[0])];
    if (seq.Below(3) == 0) text += std::string(seq.Below(40), 'p');
  }
  return text;
}

std::string PickName(Sequence& seq) {
  static const char* const kNames[] = {"a",
                                       "item",
                                       "b.c",
                                       "x-y_z",
                                       "n0123456789abcde",
                                       "n0123456789abcdef",
                                       "a_rather_long_element_name_of_forty_bytes_"};
  return kNames[seq.Below(sizeof kNames / sizeof kNames[0])];
}

void FillElement(Sequence& seq, const Ref<IXmlNode>& element, int depthLeft) {
  const uint32_t attrs = seq.Below(4);
  for (uint32_t i = 0; i < attrs; ++i) {
    const std::string name = "at" + std::to_string(i) + (seq.Below(2) ? "" : "_long_attribute");
    switch (seq.Below(5)) {
      case 0:
        element->SetIntAttr(name, static_cast<int32_t>(seq.Below(100000)) - 50000);
        break;
      case 1:
        element->SetFloatAttr(name, seq.Below(1000) / 8.0);
        break;
      case 2:
        element->SetVarAttr(name, Variant::Null());
        break;
      default:
        element->SetAttr(name, PickText(seq));
    }
  }
  const uint32_t children = depthLeft > 0 ? seq.Below(6) : 0;
  if (children == 0 && seq.Below(2)) {
    element->SetText(PickText(seq));  // a simple value
    return;
  }
  for (uint32_t i = 0; i < children; ++i) {
    switch (seq.Below(8)) {
      case 0:
        element->AppendCDATA(PickText(seq));
        break;
      case 1:
        element->AppendComment("c" + std::to_string(seq.Below(10)) + (seq.Below(2) ? "\r\n" : ""));
        break;
      case 2:
        element->AppendProcessingInstruction("pi", seq.Below(2) ? "data\n" : "");
        break;
      case 3:
      case 4:
        element->AppendText(PickText(seq));
        break;
      default:
        FillElement(seq, element->AppendElement(PickName(seq)), depthLeft - 1);
    }
  }
}

TEST(WriterReference, GeneratedTreesGiveTheSameBytes) {
  Sequence seq;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Ref<IXmlDocument> document = NewXmlDocument();
    if (seq.Below(2)) document->AppendProcessingInstruction("xml", "version=\"1.0\"");
    FillElement(seq, document->AppendElement(PickName(seq)), 1 + static_cast<int>(seq.Below(6)));
    if (seq.Below(3) == 0) document->AppendComment("after");
    ExpectSameAsReference(document);
    // Read back, its line starts become parts of texts, which the writer must not double.
    document->SetPreserveWhiteSpace(false);
    const std::string written = document->GetXmlText();
    for (const bool compact : {false, true}) {
      Ref<IXmlDocument> again = NewXmlDocument();
      again->SetPreserveWhiteSpace(compact);
      again->LoadXmlText(written);
      ExpectSameAsReference(again);
    }
  }
}

TEST(WriterReference, FuzzCorpusGivesTheSameBytes) {
  const fs::path dir = fs::path(TORVANE_FUZZ_CORPUS_DIR) / "text";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const bool preserve : {false, true}) {
      Ref<IXmlDocument> document = NewXmlDocument();
      document->SetPreserveWhiteSpace(preserve);
      try {
        document->LoadXmlText(text);
      } catch (const EXmlError&) {
        continue;  // refused input: nothing to write
      }
      ExpectSameAsReference(document);
    }
  }
}

}  // namespace
