// The public header on its own: this program sees only the library's public include folder, so
// it fails to build when TorvaneXml.h needs anything from the library's inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TorvaneXml.h"

namespace {

using namespace torvane::xml;

TEST(PublicHeader, IsEnoughToLoadEditAndWriteADocument) {
  Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  doc->LoadXmlText("<root><config a=\"1\">x</config></root>");
  Ref<IXmlNode> config = doc->GetRootElement()->FindChildElement("config");
  ASSERT_TRUE(config);
  config->ClearAttrs();
  EXPECT_EQ(doc->GetXmlText(), "\r\n<root>\r\n\t<config>x</config>\r\n</root>");
}

TEST(PublicHeader, NewNameTablesAreSeparateAndHoldTheFixedNames) {
  Ref<IXmlNameTable> first = NewXmlNameTable(), second = NewXmlNameTable();
  EXPECT_NE(first, second);
  EXPECT_NE(first, DefaultNameTable());
  EXPECT_EQ(first->GetName(4), "xml");
  EXPECT_EQ(first->GetID("a"), 5);
  EXPECT_EQ(second->GetName(5), "");
}

TEST(PublicHeader, RangeForWalksChildrenListsAndAttributes) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText("<r b=\"2\" a=\"x\"><p/>t<q/></r>");
  Ref<IXmlNode> root = doc->GetRootElement();
  std::vector<std::string> names;
  for (Ref<IXmlNode> child : root->GetChildNodes()) names.push_back(child->GetNodeName());
  EXPECT_EQ(names, (std::vector<std::string>{"p", "#text", "q"}));

  // The end is read at every step: removing the node just visited does not skip the next.
  Ref<IXmlNodeList> list = root->GetChildNodes();
  int visited = 0;
  for (Ref<IXmlNode> child : *list) {
    ++visited;
    if (child->GetNodeName() == "#text") root->AppendElement("added");
  }
  EXPECT_EQ(visited, 4);

  std::vector<std::string> attrs;
  for (const TXmlAttribute& a : XmlAttributes(root)) {
    EXPECT_EQ(a.NameID, doc->GetNameTable()->GetID(a.Name));
    attrs.push_back(a.Name + "=" + VarToStr(a.Value));
  }
  EXPECT_EQ(attrs, (std::vector<std::string>{"b=2", "a=x"}));
  for (const TXmlAttribute& a : XmlAttributes(doc->CreateElement("empty"))) ADD_FAILURE() << a.Name;
}

TEST(PublicHeader, TypedReadingsOfValuesAndConstObservers) {
  EXPECT_EQ(VarToInt32(Variant("42")), 42);
  EXPECT_TRUE(VarToBool(Variant("TRUE")));
  EXPECT_DOUBLE_EQ(VarToFloat(Variant(2)), 2.0);
  EXPECT_THROW(VarToInt32(Variant("x")), EConvertError);

  Ref<IXmlDocument> doc = NewXmlDocument("root");
  const IXmlNode& root = *doc->GetRootElement();
  EXPECT_EQ(root.GetNodeType(), NODE_ELEMENT);
  EXPECT_EQ(root.GetAttrCount(), 0);
  const IXmlNameTable& table = *doc->GetNameTable();
  EXPECT_EQ(table.GetName(root.GetNameID()), "root");
}

// What the header says of nodes not read from text, absent attributes and the name forms.
TEST(PublicHeader, SaysWhatTheCodeDoes) {
  Ref<IXmlDocument> doc = NewXmlDocument("r", "1.0", "", NewXmlNameTable());
  Ref<IXmlNode> root = doc->GetRootElement();
  const Ref<IXmlNode> made[] = {doc,
                                root,
                                root->AppendText("t"),
                                root->AppendComment("c"),
                                root->AppendCDATA("d"),
                                root->AppendProcessingInstruction("pi", "x"),
                                doc->CreateElement("e")};
  for (const Ref<IXmlNode>& node : made) {
    EXPECT_EQ(node->GetSourceLine(), 0) << node->GetNodeName();
    EXPECT_EQ(node->GetSourcePos(), 0) << node->GetNodeName();
  }
  doc->LoadXmlText("<r>\n <a/></r>");
  EXPECT_EQ(doc->GetRootElement()->FindChildElement("a")->GetSourceLine(), 1);
  EXPECT_EQ(doc->GetRootElement()->FindChildElement("a")->GetSourcePos(), 2);

  root = doc->GetRootElement();
  EXPECT_EQ(root->GetAttrType("absent"), varString);
  EXPECT_EQ(root->GetAttrType(root->GetNameTable()->GetID("absent")), varString);
  EXPECT_EQ(int32_t{varString}, 256);

  // RequireVarAttr: the stored value by id, its text as a String by name.
  root->SetIntAttr("n", 42);
  const int32_t n = root->GetNameTable()->GetID("n");
  EXPECT_EQ(root->RequireVarAttr(n).Type(), varInteger);
  EXPECT_EQ(root->RequireVarAttr("n").Type(), varString);
  EXPECT_EQ(VarToStr(root->RequireVarAttr("n")), "42");

  // A name form acts as the id form of the interned name.
  EXPECT_EQ(root->GetAttr("new-name", "def"), "def");
  const int32_t added = root->GetNameTable()->GetID("new-name");
  root->SetAttr("new-name", "v");
  EXPECT_EQ(root->GetAttr(added, ""), "v");
  EXPECT_EQ(doc->CreateElement("made")->GetNameID(), root->GetNameTable()->GetID("made"));
}

}  // namespace
