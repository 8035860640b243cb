// The public header on its own: this program sees only the library's public include folder, so
// it fails to build when TorvaneXml.h needs anything from the library's inside.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
