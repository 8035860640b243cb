// The readers keep an element's only text run inline instead of making a text node. Whatever a
// caller does, such an element must behave exactly like one that holds a real text child.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TorvaneXml.h"
#include "XmlNode.h"

namespace torvane::xml {
namespace {

constexpr const char* kLoaded = "<r><a x=\"1\">v w</a><b/></r>";

// The same tree with the text as a real child node.
Ref<IXmlDocument> BuiltDoc() {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText("<r><a x=\"1\"/><b/></r>");
  doc->GetRootElement()->FindChildElement("a")->AppendText("v w");
  return doc;
}

Ref<IXmlDocument> LoadedDoc(bool throughBinaryForm) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText(kLoaded);
  if (!throughBinaryForm) return doc;
  Ref<IXmlDocument> copy = NewXmlDocument();
  copy->LoadBinaryXml(doc->GetBinaryXml());
  return copy;
}

struct Operation {
  const char* name;
  // Acts on element a of doc and describes what it sees.
  std::function<std::string(const Ref<IXmlDocument>& doc, const Ref<IXmlNode>& a)> run;
};

int32_t TextId(const Ref<IXmlNode>& node) {
  return node->GetNameTable()->GetID("#text");
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"nothing", [](auto&, auto&) { return std::string(); }},
      {"read text and value",
       [](auto&, const Ref<IXmlNode>& a) {
         return a->GetText() + "|" + std::to_string(a->GetDataType()) + "|" +
                XmlValueToStr(a->GetValue()) + "|" + a->GetChildrenText();
       }},
      {"child nodes",
       [](auto&, const Ref<IXmlNode>& a) {
         Ref<IXmlNodeList> children = a->GetChildNodes();
         return std::to_string(children->Count()) + children->Item(0)->GetNodeName() +
                children->Item(0)->GetText();
       }},
      {"remove all children",
       [](auto&, const Ref<IXmlNode>& a) {
         a->RemoveAllChildren();
         return a->GetText();
       }},
      {"set CDATA text",
       [](auto&, const Ref<IXmlNode>& a) {
         a->SetCDATAText("c");
         return a->GetText();
       }},
      {"set binary text",
       [](auto&, const Ref<IXmlNode>& a) {
         a->SetBinaryText("zz", 2, 0);
         return a->GetBinaryText();
       }},
      {"set text",
       [](auto&, const Ref<IXmlNode>& a) {
         a->SetText("new");
         return a->GetText();
       }},
      {"append an element",
       [](auto&, const Ref<IXmlNode>& a) {
         a->AppendElement("c")->SetText("d");
         return a->GetText();
       }},
      {"shallow clone",
       [](auto&, const Ref<IXmlNode>& a) { return a->CloneNode(false)->GetXmlText(); }},
      {"deep clone of the root",
       [](const Ref<IXmlDocument>& doc, auto&) {
         Ref<IXmlNode> copy = doc->GetRootElement()->CloneNode(true);
         return copy->GetXmlText() + "|" + copy->FindChildElement("a")->GetText();
       }},
      {"find the text child by id",
       [](auto&, const Ref<IXmlNode>& a) {
         return a->RequireChild(TextId(a))->GetText() + "|" +
                std::to_string(a->SelectChildNodes(TextId(a))->Count());
       }},
      {"move to another document",
       [](auto&, const Ref<IXmlNode>& a) {
         Ref<IXmlDocument> other = NewXmlDocument();
         other->AppendChild(a);
         return other->GetXmlText();
       }},
  };
  return operations;
}

TEST(InlineText, BehavesAsARealTextChild) {
  for (const bool binary : {false, true})
    for (const Operation& op : Operations()) {
      SCOPED_TRACE(std::string(op.name) + (binary ? ", loaded from the binary form" : ""));
      Ref<IXmlDocument> loaded = LoadedDoc(binary);
      Ref<IXmlDocument> built = BuiltDoc();
      Ref<IXmlNode> loadedA = loaded->GetRootElement()->FindChildElement("a");
      Ref<IXmlNode> builtA = built->GetRootElement()->FindChildElement("a");
      ASSERT_TRUE(static_cast<TXmlElement*>(TXmlNode::FromInterface(loadedA))->HasInlineText());

      EXPECT_EQ(op.run(loaded, loadedA), op.run(built, builtA));
      EXPECT_EQ(loaded->GetXmlText(), built->GetXmlText());
      EXPECT_EQ(loaded->GetBinaryXml(), built->GetBinaryXml());
    }
}

TEST(InlineText, OnlyALoneNonEmptyRunIsKeptInline) {
  // Text before other content becomes a node ahead of it; blank runs stay dropped.
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText("<r>t<x/>u</r>");
  Ref<IXmlNodeList> children = doc->GetRootElement()->GetChildNodes();
  ASSERT_EQ(children->Count(), 3);
  EXPECT_EQ(children->Item(0)->GetText(), "t");
  EXPECT_EQ(children->Item(0)->GetSourcePos(), 3);
  EXPECT_EQ(children->Item(1)->GetNodeName(), "x");
  EXPECT_EQ(children->Item(2)->GetText(), "u");

  doc->SetPreserveWhiteSpace(true);
  doc->LoadXmlText("<r></r>");
  EXPECT_EQ(doc->GetRootElement()->GetChildNodes()->Count(), 1);  // the empty run, as a node
}

// Each way an element comes to hold its text inline gives the text node it stands for, with the
// source position only where the text was read from text.
TEST(InlineText, EveryWayInGivesTheSameTextNodeWithItsPosition) {
  struct Case {
    const char* way;
    std::function<Ref<IXmlNode>()> element;
    int32_t line, pos;
  };
  std::vector<Ref<IXmlDocument>> docs;  // a fresh document for each case, alive to its end
  const auto loadedRoot = [&] {
    docs.push_back(NewXmlDocument());
    docs.back()->LoadXmlText("<r>\n <a>v w</a></r>");
    return docs.back()->GetRootElement();
  };
  const auto loadedA = [&] { return loadedRoot()->FindChildElement("a"); };
  const Case cases[] = {
      {"the text reader", loadedA, 1, 5},
      {"the binary reader", [] { return LoadedDoc(true)->GetRootElement()->FindChildElement("a"); },
       0, 0},
      {"a shallow copy", [&] { return loadedA()->CloneNode(false); }, 0, 0},
      {"a deep copy of the parent",
       [&] { return loadedRoot()->CloneNode(true)->FindChildElement("a"); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    const Ref<IXmlNode> a = c.element();
    const bool inlineText = static_cast<TXmlElement*>(TXmlNode::FromInterface(a))->HasInlineText();
    EXPECT_EQ(inlineText, std::string(c.way) != "a shallow copy");
    if (!inlineText) continue;  // a shallow copy has no children
    const Ref<IXmlNodeList> children = a->GetChildNodes();
    ASSERT_EQ(children->Count(), 1);
    EXPECT_EQ(children->Item(0)->GetNodeType(), NODE_TEXT);
    EXPECT_EQ(children->Item(0)->GetText(), "v w");
    EXPECT_EQ(children->Item(0)->GetSourceLine(), c.line);
    EXPECT_EQ(children->Item(0)->GetSourcePos(), c.pos);
  }
}

}  // namespace
}  // namespace torvane::xml
