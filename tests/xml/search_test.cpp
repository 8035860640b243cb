/*
 * Checks how an XML node finds children by name, id or attribute, and how it reads and replaces
 * text, CDATA, binary content and path values. A new fixture is built for each test, so tests
 * start from a bare root element and share no nodes. They build a small tree through the node
 * interface, call a lookup or setter, then compare node identity, list counts or the whole child
 * list. Expected failures are compared by message text, and name table counts reveal which
 * searches intern a name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TorvaneXml.h"
#include "XmlMessages.h"
#include "XmlNameTable.h"
#include "XmlNode.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

using namespace torvane::xml;

namespace {

class Search : public ::testing::Test {
 protected:
  // Declaration order matters: members are initialised top to bottom, the document takes the
  // table, and root comes from the document. Tests keep the table to count names and turn them
  // into ids.
  Ref<TXmlNameTable> table = NewTableInside();
  Ref<IXmlDocument> doc = NewXmlDocument("root", "1.0", "", table);
  Ref<IXmlNode> root = doc->GetRootElement();

  // Kind and text of every child, to compare whole child lists at once.
  static std::vector<std::string> Children(const Ref<IXmlNode>& node) {
    std::vector<std::string> out;
    Ref<IXmlNodeList> list = node->GetChildNodes();
    for (int32_t i = 0; i < list->Count(); ++i) {
      Ref<IXmlNode> child = list->Item(i);
      // A child without text yields a bare colon, so an empty element x becomes "x:".
      out.push_back(child->GetNodeName() + ":" + child->GetText());
    }
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(Search, FindChildElementSkipsOtherKindsAndTakesTheFirstMatch) {
  root->AppendComment("config");
  root->AppendText("config");
  root->AppendProcessingInstruction("config", "pi");
  Ref<IXmlNode> first = root->AppendElement("config");
  root->AppendElement("config");
  EXPECT_EQ(root->FindChildElement("config"), first);

  Ref<IXmlNode> other = root->AppendElement("other");
  // Counted after "other" is appended, so the difference of one can only come from looking up
  // "absent", even though that lookup finds nothing.
  const int32_t before = table->Count();
  EXPECT_FALSE(other->FindChildElement("absent"));
  EXPECT_EQ(table->Count(), before + 1) << "the searched name is interned";
  // The first "config" has a sibling of the same name but no children, so a hit here would mean
  // the search left its own level.
  EXPECT_FALSE(root->FindChildElement("config")->FindChildElement("config")) << "one level only";
}

TEST_F(Search, InvalidNamesAreRefusedWithoutTouchingTheNameTable) {
  root->AppendElement("x");
  const int32_t before = table->Count();
  for (const char* name : {"", "1abc", "a b", "-a", ".a", ":a", "a<b", "a/b", "@a", "a\tb"}) {
    EXPECT_EQ(MessageOf([&] { root->FindChildElement(name); }), msg::kNotSupported) << name;
    EXPECT_EQ(MessageOf([&] { root->SelectChildElements(name); }), msg::kNotSupported) << name;
    // The empty name and the one starting with '@' are skipped because a path gives them a
    // meaning: the node itself and an attribute.
    if (name[0] != '\0' && name[0] != '@') {
      EXPECT_EQ(MessageOf([&] { root->GetPathValue(name); }), msg::kNotSupported) << name;
    }
  }
  EXPECT_EQ(table->Count(), before);
  EXPECT_EQ(Children(root), Texts{"x:"});

  // Bytes above 0x7F count as name characters whatever the encoding; the last name is not valid
  // UTF-8.
  for (const char* name : {"_x", "a-b.c:d", "x1", "ДАнные", "\xE9t\xE9"}) {
    EXPECT_TRUE(IsValidName(name)) << name;
    EXPECT_NO_THROW(root->FindChildElement(name)) << name;
  }
}

TEST_F(Search, SelectionsAreDetachedListsInChildOrder) {
  Ref<IXmlNode> a = root->AppendElement("item");
  root->AppendElement("other");
  // Shares its name id with the elements, which is why the lookup by id gives 3 and the element
  // lookup gives 2.
  root->AppendProcessingInstruction("item", "pi");
  Ref<IXmlNode> b = root->AppendElement("item");

  Ref<IXmlNodeList> elements = root->SelectChildElements("item");
  ASSERT_EQ(elements->Count(), 2);
  EXPECT_EQ(elements->Item(0), a);
  EXPECT_EQ(elements->Item(1), b);
  EXPECT_EQ(root->SelectChildNodes(table->GetID("item"))->Count(), 3) << "every kind by id";
  EXPECT_EQ(root->SelectChildElements("none")->Count(), 0);

  elements->Clear();
  EXPECT_EQ(a->GetParentNode(), root) << "a detached list leaves parents alone";
  EXPECT_EQ(root->GetChildNodes()->Count(), 4);
}

TEST_F(Search, FindElementByAttrComparesValuesAndTreatsConversionErrorsAsMismatch) {
  EXPECT_FALSE(root->FindElementByAttr("item", "id", Variant(1)));
  EXPECT_EQ(root->FindElementsByAttr("item", "id", Variant(1))->Count(), 0);

  // Placed first so the search must get past the failed conversion to reach the real match.
  root->AppendElement("item")->SetAttr("id", "abc");  // "abc" cannot be compared with 2
  root->AppendElement("other")->SetAttr("id", "2");
  // A missing attribute must not equal an empty Variant; the later count of 1 for Variant()
  // depends on this element being passed over.
  root->AppendElement("item");  // no id
  Ref<IXmlNode> two = root->AppendElement("item");
  two->SetAttr("id", "2");
  Ref<IXmlNode> twoAsNumber = root->AppendElement("item");
  // Text "2" and integer 2 both match Variant(2), so values are compared after conversion, not by
  // stored type.
  twoAsNumber->SetIntAttr("id", 2);
  Ref<IXmlNode> empty = root->AppendElement("item");
  empty->SetVarAttr("id", Variant());
  Ref<IXmlNode> null = root->AppendElement("item");
  null->SetVarAttr("id", Variant::Null());

  EXPECT_EQ(root->FindElementByAttr("item", "id", Variant(2)), two);
  Ref<IXmlNodeList> twos = root->FindElementsByAttr("item", "id", Variant(2));
  ASSERT_EQ(twos->Count(), 2);
  EXPECT_EQ(twos->Item(0), two);
  EXPECT_EQ(twos->Item(1), twoAsNumber);

  // Empty and null are distinct search values, each finding only its own element.
  EXPECT_EQ(root->FindElementByAttr("item", "id", Variant()), empty);
  EXPECT_EQ(root->FindElementByAttr("item", "id", Variant::Null()), null);
  EXPECT_EQ(root->FindElementsByAttr("item", "id", Variant())->Count(), 1);
  EXPECT_FALSE(root->FindElementByAttr("item", "id", Variant("zzz")));
  EXPECT_EQ(two->GetParentNode(), root);
}

TEST_F(Search, ChildTextRequireAndGetOrAdd) {
  root->AppendComment("note");
  root->AppendElement("name")->SetText("first");
  EXPECT_EQ(root->GetChildText("name", "dflt"), "first");
  EXPECT_EQ(root->GetChildText("missing", "dflt"), "dflt");
  EXPECT_EQ(root->GetChildText(table->FCommentID, ""), "note") << "children of any kind";

  root->SetChildText("name", "second");
  root->SetChildText("added", "new");
  EXPECT_EQ(Children(root), (Texts{"#comment:note", "name:second", "added:new"}));

  EXPECT_EQ(MessageOf([&] { root->RequireChild("absent"); }),
            "Ошибка: не найден дочерний элемент \"absent\".");
  // A name that looks like a format specifier must reach the message literally.
  EXPECT_EQ(MessageOf([&] { root->RequireChild(table->GetID("%s")); }),
            "Ошибка: не найден дочерний элемент \"%s\".");
  EXPECT_EQ(root->RequireChild("added")->GetText(), "new");

  Ref<IXmlNode> created = root->GetOrAddChild("absent");
  EXPECT_EQ(created->GetNodeType(), NODE_ELEMENT);
  EXPECT_EQ(created->GetParentNode(), root);
  EXPECT_EQ(root->GetOrAddChild("absent"), created);
  EXPECT_EQ(root->RequireChild("absent"), created);
  // Comment, "name", "added" and "absent": the second GetOrAddChild call returned the existing
  // node and appended nothing.
  EXPECT_EQ(root->GetChildNodes()->Count(), 4);
}

TEST_F(Search, ChildrenTextJoinsTextAndCDataOnly) {
  root->AppendText("a");
  root->AppendElement("x")->SetText("b");
  root->AppendComment("c");
  root->AppendCDATA("d");
  EXPECT_EQ(root->GetChildrenText(), "ad");
  // Unlike GetChildrenText, GetText also takes in the nested element's text and puts spaces
  // between the parts; both leave out the comment.
  EXPECT_EQ(root->GetText(), "a b d");
}

// The cut falls after the first bracket of each "]]>", so one section ends in "]" and the next
// opens with "]>". For "]]>]]>" this gives "]", "]>]" and "]>". Empty text still produces one
// empty section.
TEST_F(Search, CDataTextIsSplitSoNoSectionHoldsTheEndMarker) {
  struct Case {
    const char* text;
    Texts sections;
  } cases[] = {
      {"a]]>b", {"a]", "]>b"}},
      {"", {""}},
      {"plain", {"plain"}},
      {"]]>", {"]", "]>"}},
      {"]]]>", {"]]", "]>"}},
      {"]]>]]>", {"]", "]>]", "]>"}},
      {"x]]>y]]>z", {"x]", "]>y]", "]>z"}},
  };
  for (const Case& c : cases) {
    Ref<IXmlNode> node = root->AppendElement("n");
    node->SetCDATAText(c.text);
    Texts sections;
    Ref<IXmlNodeList> list = node->GetChildNodes();
    for (int32_t i = 0; i < list->Count(); ++i) {
      // Must stop the test before the cast below, which would give a null pointer for any other
      // node kind.
      ASSERT_EQ(list->Item(i)->GetNodeType(), NODE_CDATA_SECTION);
      sections.push_back(
          dynamic_cast<TXmlCDATASection*>(TXmlNode::FromInterface(list->Item(i)))->FData);
    }
    EXPECT_EQ(sections, c.sections) << c.text;
  }
}

TEST_F(Search, SettingCDataOrBinaryTextReplacesOnlyTextChildren) {
  root->AppendText("old");
  root->AppendElement("keep");
  root->AppendCDATA("old");
  root->AppendComment("kept");
  root->AppendText("old");
  root->SetCDATAText("new");
  EXPECT_EQ(Children(root), (Texts{"keep:", "#comment:kept", "#cdata-section:new"}));

  // The explicit length keeps the leading zero byte, which would otherwise end the string. The
  // bytes 00 01 FE 7A 7A encode to "AAH+eno=".
  const std::string bytes("\x00\x01\xFEzz", 5);
  root->SetBinaryText(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  EXPECT_EQ(Children(root), (Texts{"keep:", "#comment:kept", "#text:AAH+eno="}));
  EXPECT_EQ(root->GetBinaryText(), bytes);

  // An element's simple value becomes its first text child and stays ahead of the new content.
  Ref<IXmlNode> simple = root->AppendElement("simple");
  simple->SetText("v");
  simple->SetCDATAText("c");
  EXPECT_EQ(Children(simple), (Texts{"#text:v", "#cdata-section:c"}));
}

TEST_F(Search, BinaryTextRoundTripsEveryByteWithLineBreaks) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  root->SetBinaryText(bytes.data(), static_cast<int32_t>(bytes.size()), 76);
  const std::string text = root->GetChildrenText();
  // 256 bytes become 344 Base64 characters, so the first break falls after 76 of them, and
  // decoding has to skip the breaks.
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(root->GetBinaryText(), bytes);
}

TEST_F(Search, PathValuesAddressTheNodeAnAttributeOrAChild) {
  EXPECT_EQ(root->GetPathValue("@x").Type(), varString);
  // Reading an absent attribute gives an empty string value, not an error or a null.
  EXPECT_EQ(root->GetPathValue("@x").TextPayload(), "");
  root->SetPathValue("@x", Variant(5));
  EXPECT_EQ(root->GetAttrType("x"), varInteger);
  EXPECT_EQ(root->GetPathValue("@x").IntPayload(), 5);

  EXPECT_EQ(root->GetPathValue("item").TextPayload(), "");
  root->SetPathValue("item", Variant("v"));
  root->SetPathValue("item", Variant("w"));
  EXPECT_EQ(Children(root), Texts{"item:w"}) << "appended once, then set";
  EXPECT_EQ(root->GetPathValue("item").TextPayload(), "w");

  Ref<IXmlNode> leaf = root->AppendElement("leaf");
  // An empty path addresses the node's own value, which keeps its type; 1.5 is exact in binary, so
  // equality holds.
  leaf->SetPathValue("", Variant(1.5));
  EXPECT_EQ(leaf->GetDataType(), varDouble);
  EXPECT_EQ(leaf->GetPathValue("").FloatPayload(), 1.5);

  EXPECT_EQ(MessageOf([&] { root->SetPathValue("@", Variant(1)); }), msg::kAttrNoName);
  // A path is a single step, so the slash is refused as an invalid name character.
  EXPECT_EQ(MessageOf([&] { root->SetPathValue("a/b", Variant(1)); }), msg::kNotSupported);
}

}  // namespace
