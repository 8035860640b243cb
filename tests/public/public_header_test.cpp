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

}  // namespace
