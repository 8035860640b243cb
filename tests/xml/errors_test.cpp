// The library's errors as data: a code per message of the table, a Russian and an English text,
// and the same code for the same failure wherever it is met.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TorvaneXml.h"
#include "XmlMessages.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

namespace torvane::xml {
namespace {

using C = XmlErrorCode;

// Counts the argument places of a message text. The search resumes two characters on, past the
// slot just found, so "%s%s" gives 2.
size_t SlotCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", at + 2))
    ++count;
  return count;
}

bool HasCyrillic(std::string_view text) {
  // Cyrillic letters are U+0400..U+04FF: UTF-8 lead bytes D0..D3.
  for (char c : text) {
    // Where char is signed, 0xD0 would be negative and never fall in the range, hence the cast.
    // Continuation bytes are 0x80 to 0xBF and cannot be taken for a lead byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xD0 && byte <= 0xD3) return true;
  }
  return false;
}

TEST(XmlErrorTable, EveryCodeHasARussianAndAnEnglishTextWithTheSameSlots) {
  const std::span<const TXmlMessage> table = XmlMessageTable();
  ASSERT_FALSE(table.empty());
  for (size_t i = 0; i < table.size(); ++i) {
    const TXmlMessage& message = table[i];
    SCOPED_TRACE(message.English);
    // Codes count from 1 in table order, so the entry at index 0 has code 1. A message added to
    // the table needs its code at the same place in the enumeration, or every later entry fails
    // here.
    EXPECT_EQ(static_cast<size_t>(message.Code), i + 1);
    // Compares addresses: the lookup has to return the table's own entry, not an equal one.
    EXPECT_EQ(&XmlMessageOf(message.Code), &message);
    EXPECT_TRUE(HasCyrillic(message.Russian));
    EXPECT_FALSE(HasCyrillic(message.English));
    EXPECT_EQ(SlotCount(message.Russian), SlotCount(message.English));
    // Only the reader's texts name a position (all but the two element texts), at their end.
    const std::string_view russian = message.Russian;
    const bool positioned = russian.ends_with(kPositionSuffix);
    const std::string_view stem = russian.substr(
        0, russian.size() - (positioned ? std::string_view(kPositionSuffix).size() : 0));
    EXPECT_EQ(stem.find("%d"), std::string_view::npos);
    // Relies on the reader's codes being one unbroken run in the enumeration. A new reader code
    // belongs between these two, or its position suffix is reported as wrong.
    const bool readers = message.Code >= C::NameStartExpected && message.Code <= C::NestingTooDeep;
    EXPECT_EQ(positioned, readers && message.Code != C::ElementUnfinished &&
                              message.Code != C::ElementNameBadChar);
    EXPECT_EQ(std::string_view(message.English).find("%d"), std::string_view::npos);
  }
}

// what() is the Russian text with its arguments inserted as they are ("%s" in an argument stays).
TEST(XmlErrorTable, TheExceptionFormatsItsCodesTextsWithTheirArguments) {
  // The argument itself contains "%s", which shows that inserted text is not searched for slots
  // again.
  const EXmlError notSet(C::AttrNotSet, {"a%s"});
  EXPECT_STREQ(notSet.what(), "Не задан атрибут \"a%s\"");
  EXPECT_EQ(notSet.Text(XmlLanguage::English), "Attribute \"a%s\" is not set");
  EXPECT_EQ(notSet.Text(XmlLanguage::Russian), notSet.what());
  EXPECT_FALSE(notSet.HasPosition());
  // An error without a position has -1 for line and column. The display values are 0, which no
  // real position shows, as display lines count from 1.
  EXPECT_EQ(std::make_pair(notSet.Line(), notSet.Column()), std::make_pair(-1, -1));
  EXPECT_EQ(std::make_pair(notSet.DisplayLine(), notSet.DisplayColumn()), std::make_pair(0, 0));

  const EXmlError expected(C::TextExpected, {"/"}, 2, 7, 5);
  EXPECT_STREQ(expected.what(), "Ожидается \"/\" (стр. 2, поз. 7)");
  EXPECT_EQ(expected.Text(XmlLanguage::English), "\"/\" expected");
  EXPECT_EQ(expected.Text(XmlLanguage::Russian), "Ожидается \"/\"");
  EXPECT_EQ(std::make_pair(expected.DisplayLine(), expected.DisplayColumn()), std::make_pair(3, 5));

  // Built from an existing error: code, line and arguments carry over, and the file name is
  // appended after the position in what() and at the end of Text().
  const EXmlError inFile(expected, "/tmp/a.xml");
  EXPECT_STREQ(inFile.what(), "Ожидается \"/\" (стр. 2, поз. 7) (/tmp/a.xml)");
  EXPECT_EQ(inFile.Text(XmlLanguage::English), "\"/\" expected (/tmp/a.xml)");
  EXPECT_EQ(inFile.Code(), C::TextExpected);
  EXPECT_EQ(inFile.FileName(), "/tmp/a.xml");
  EXPECT_EQ(inFile.Line(), 2);
  EXPECT_EQ(XmlErrorText(C::BinaryReadError, XmlLanguage::English), "Error reading data.");
}

// The failures that are not the text reader's, each raised by an operation, with its code.
TEST(XmlErrorCodes, EachFailureGivesItsCode) {
  struct Case {
    const char* what;
    std::function<void(IXmlDocument&, IXmlNode&)> action;
    XmlErrorCode code;
  };
  // The actions count on the tree made in the loop below: a root r with the attribute a="z" and
  // one child c. So index 5 and index 3 are past the end, "none" is not found, and appending r to
  // its own child c would close a cycle.
  const Case cases[] = {
      {"list index", [](auto&, IXmlNode& r) { r.GetChildNodes()->Item(5); },
       C::ListIndexOutOfRange},
      {"attribute index", [](auto&, IXmlNode& r) { r.GetAttrName(3); }, C::AttrIndexOutOfRange},
      {"name id", [](auto&, IXmlNode& r) { r.GetAttr(1 << 30, ""); }, C::NameIdOutOfRange},
      {"bad name", [](auto&, IXmlNode& r) { r.AppendElement("1x"); }, C::InvalidName},
      {"attribute id -1", [](auto&, IXmlNode& r) { r.SetAttr(-1, "v"); }, C::AttrWithoutName},
      {"hex width", [](auto&, IXmlNode& r) { r.SetHexAttr("h", 1, 99); }, C::HexWidthTooLarge},
      {"comment", [](auto&, IXmlNode& r) { r.AppendComment("a-->b"); }, C::CommentHoldsEnd},
      {"PI data", [](auto&, IXmlNode& r) { r.AppendProcessingInstruction("p", "?>"); },
       C::PIHoldsEnd},
      {"declaration", [](auto&, IXmlNode& r) { r.AppendProcessingInstruction("xml", "v=1"); },
       C::DeclarationNotAttrs},
      {"cycle", [](auto&, IXmlNode& r) { r.FindChildElement("c")->AppendChild(Ref<IXmlNode>(&r)); },
       C::NodeCycle},
      {"require attribute", [](auto&, IXmlNode& r) { r.RequireAttr("none"); }, C::AttrNotSet},
      {"require enumeration", [](auto&, IXmlNode& r) { r.RequireEnumAttr("none", {"a"}); },
       C::AttrNotFound},
      {"enumeration value",
       [](auto&, IXmlNode& r) {
         // The attribute exists with the value "z", which is not in the list. The default of 0
         // does not cover that case, so the call must throw.
         r.GetEnumAttr("a", {"x", "y"}, 0);
       },
       C::AttrValueNotListed},
      {"require child", [](auto&, IXmlNode& r) { r.RequireChild("none"); }, C::ChildNotFound},
      {"search path", [](auto&, IXmlNode& r) { r.FindChildElement("a/b"); }, C::SearchNotSupported},
      {"binary data", [](IXmlDocument& d, auto&) { d.LoadBinaryXml(BinXmlSignature); },
       C::BinaryReadError},
      {"binary UTF-16",
       [](IXmlDocument& d, IXmlNode& r) {
         // The comment is accepted although 0xFE is not UTF-8. The error comes only when the save
         // has to turn it into UTF-16.
         r.AppendComment("\xfe");
         std::ostringstream out;
         d.SaveBinaryXmlStream(out, BinXmlWideStrings);
       },
       C::BinaryStringNotWide},
      {"stream load",
       [](IXmlDocument& d, auto&) {
         // The attribute value has no quotes. This is the one case raised by the text reader, and
         // so the one whose error has a position.
         std::istringstream text("<a x=1/>");
         d.LoadXmlStream(text);
       },
       C::QuotedValueExpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh document for each case, because an action may change the tree before it fails.
    Ref<IXmlDocument> doc = NewXmlDocument("r");
    Ref<IXmlNode> root = doc->GetRootElement();
    root->SetAttr("a", "z");
    root->AppendElement("c");
    try {
      c.action(*doc, *root);
      // Reached only when the action returned normally. It records a failure and lets the loop go
      // on to the remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const EXmlError& e) {
      EXPECT_EQ(e.Code(), c.code) << e.what();
      ExpectConsistent(e);
      EXPECT_EQ(e.HasPosition(), c.code == C::QuotedValueExpected);
    }
  }
}

}  // namespace
}  // namespace torvane::xml
