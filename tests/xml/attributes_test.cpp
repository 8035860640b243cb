/*
 * Checks the attribute operations of XML nodes: order and storage, the kinds of value held, how
 * texts are read back as typed values, and which names, ids and indexes are refused. All but one
 * of the tests use a fixture whose name table is open to them, so that a name and its id can be
 * used side by side. They typically set a value through one method and read it through another,
 * comparing kinds, texts or errors. Library errors are compared by message through MessageOf,
 * while texts that do not convert must raise EConvertError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// 3 March 2011 as an OLE date (days since 30 December 1899) and 14:25:36 as a fraction of a day.
constexpr double kMarch3rd2011 = 40605.0;
// 14:25:36 is 51936 seconds, which over 86400 gives about 0.6011 of a day.
constexpr double kAt142536 = (14 * 3600 + 25 * 60 + 36) / 86400.0;

// GoogleTest builds a new fixture for each test, so table counts and attribute lists start afresh.
// The members must stay in this order: doc is made on table, and root is taken from doc.
class Attributes : public ::testing::Test {
 protected:
  // Held as the library's class and not as the interface, because the tests also read Count() and
  // FTextID.
  Ref<TXmlNameTable> table = NewTableInside();
  Ref<IXmlDocument> doc = NewXmlDocument("root", "1.0", "", table);
  Ref<IXmlNode> root = doc->GetRootElement();

  // Reads the names by index from 0 up to the count, so a comparison checks order as well as
  // presence.
  std::vector<std::string> AttrNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < root->GetAttrCount(); ++i) names.push_back(root->GetAttrName(i));
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(Attributes, KeepFirstSetOrderReplaceInPlaceAndRemoveKeepingOrder) {
  root->SetAttr("a", "1");
  root->SetAttr("b", "2");
  root->SetAttr("c", "x");
  // Setting an existing name must change the value where it stands: "a" stays first and is not
  // moved behind "c".
  root->SetAttr("a", "3");
  EXPECT_EQ(AttrNames(), (Names{"a", "b", "c"}));
  EXPECT_EQ(root->GetAttr("a", ""), "3");

  root->RemoveAttr("a");
  EXPECT_EQ(AttrNames(), (Names{"b", "c"}));
  // Removing a name that is not set, or the id -1, does nothing and raises no error.
  root->RemoveAttr("missing");
  root->RemoveAttr(-1);
  EXPECT_EQ(AttrNames(), (Names{"b", "c"}));
  EXPECT_EQ(root->GetAttr("c", ""), "x");

  root->ClearAttrs();
  EXPECT_EQ(root->GetAttrCount(), 0);
  EXPECT_FALSE(root->HasAttr("b"));
  root->SetAttr("d", "4");
  EXPECT_EQ(AttrNames(), (Names{"d"}));
  EXPECT_EQ(root->GetAttr("d", ""), "4");
}

// Pins the growth steps of the record array: by 4 up to 12 records, by 16 from 12 up to 76, then
// by a quarter rounded down. So 76 grows by 19 to 95, and 95 by 23 to 118, which holds the hundred
// attributes set here. A change of the growth rule has to change this list.
TEST_F(Attributes, StorageGrowsByFourSixteenOrAQuarter) {
  TXmlNode* node = TXmlNode::FromInterface(root);
  std::vector<size_t> capacities;
  for (int i = 0; i < 100; ++i) {
    root->SetIntAttr("n" + std::to_string(i), i);
    // Notes a capacity only when it differs from the last one noted, so the list holds one entry
    // for each reallocation.
    if (capacities.empty() || capacities.back() != node->FAttrs.capacity()) {
      capacities.push_back(node->FAttrs.capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(root->GetAttrName(i), "n" + std::to_string(i));
  EXPECT_EQ(root->GetIntAttr("n99", -1), 99);

  root->RemoveAttr("n0");
  EXPECT_EQ(node->FAttrs.capacity(), 118u) << "removing never shrinks the storage";
  EXPECT_EQ(node->FAttrs.size(), 99u);
  EXPECT_EQ(root->GetAttrName(0), "n1");
}

// The readers make an element and its attribute records in one block (up to a size; past it the
// records have a block of their own). Such records behave as any: they grow out of the block,
// are removed and replaced, cleared, copied with the element, and released with it.
TEST(AttributesReadWithTheirElement, BehaveAsAnyAttributes) {
  std::string many = "<m";
  for (int i = 0; i < 30; ++i) many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  many += "/>";
  const std::string text = "<r><e a=\"1\" b=\"two, a longer value\"/><f x=\"1\"/>" + many + "</r>";
  Ref<IXmlDocument> fromText = NewXmlDocument();
  fromText->LoadXmlText(text);
  Ref<IXmlDocument> fromBinary = NewXmlDocument();
  // The second document is loaded from the first one's binary form, so the text reader and the
  // binary reader are held to the same expectations below.
  fromBinary->LoadBinaryXml(fromText->GetBinaryXml());

  for (const Ref<IXmlDocument>& doc : {fromText, fromBinary}) {
    Ref<IXmlNodeList> children = doc->GetRootElement()->GetChildNodes();
    Ref<IXmlNode> e = children->Item(0);
    // Copied before the element is changed. The check of its text below then shows that the copy
    // shares no records with the original: it keeps "a" and gains none of the new names.
    Ref<IXmlNode> copy = e->CloneNode(true);
    for (int i = 0; i < 12; ++i) e->SetIntAttr("n" + std::to_string(i), i);  // out of the block
    e->RemoveAttr("a");
    // Two attributes were read, twelve added and one removed, which leaves 13.
    EXPECT_EQ(e->GetAttrCount(), 13);
    EXPECT_EQ(e->GetAttr("b", ""), "two, a longer value");
    EXPECT_EQ(e->GetIntAttr("n11", -1), 11);
    EXPECT_EQ(copy->GetXmlText(), "\r\n<e a=\"1\" b=\"two, a longer value\"/>");

    Ref<IXmlNode> f = children->Item(1);
    f->ClearAttrs();
    f->SetAttr("y", "2");
    f->SetAttr("z", "3");
    EXPECT_EQ(f->GetXmlText(), "\r\n<f y=\"2\" z=\"3\"/>");

    Ref<IXmlNode> m = children->Item(2);
    EXPECT_EQ(m->GetAttrCount(), 30);
    EXPECT_EQ(m->GetAttr("a29", ""), "29");
    // A shallow copy is enough to compare the whole text here, since this element has attributes
    // but no children.
    EXPECT_EQ(m->CloneNode(false)->GetXmlText(), m->GetXmlText());
  }
  // Released, their blocks serve the next trees, which must not share any memory.
  fromText = nullptr;
  // The loop's list and its node references are gone by now, so dropping these two variables
  // releases both trees before the next ones are loaded.
  fromBinary = nullptr;
  // The four documents stay alive together and are checked only after the last is loaded, so a
  // block handed out twice would show as a damaged value in an earlier document.
  std::vector<Ref<IXmlDocument>> again;
  for (int i = 0; i < 4; ++i) {
    again.push_back(NewXmlDocument());
    again.back()->LoadXmlText(text);
    again.back()->GetRootElement()->SetAttr("extra", "an attribute array of its own");
  }
  for (const Ref<IXmlDocument>& doc : again)
    EXPECT_EQ(doc->GetRootElement()->GetChildNodes()->Item(0)->GetAttr("b", ""),
              "two, a longer value");
  EXPECT_EQ(again[0]->GetXmlText(), again[3]->GetXmlText());
}

// Covers the empty name, the id -1 and a path of a bare "@", which names an attribute with no
// name. The closing count shows that a refused setter leaves no half-made attribute behind.
TEST_F(Attributes, EverySetterRefusesTheEmptyName) {
  const std::vector<std::function<void()>> setters = {
      [&] { root->SetAttr("", "x"); },
      [&] { root->SetAttr(-1, "x"); },
      [&] { root->SetVarAttr("", Variant(1)); },
      [&] { root->SetBoolAttr("", true); },
      [&] { root->SetIntAttr("", 1); },
      [&] { root->SetFloatAttr("", 1.5); },
      [&] { root->SetDateTimeAttr("", kMarch3rd2011); },
      [&] { root->SetHexAttr("", 1, 2); },
      [&] { root->SetPathValue("@", Variant(1)); },
  };
  for (size_t i = 0; i < setters.size(); ++i) {
    EXPECT_EQ(MessageOf(setters[i]), msg::kAttrNoName) << "setter " << i;
  }
  EXPECT_EQ(root->GetAttrCount(), 0);
}

// An id the table does not hold, or a name the text reader would not read as one, would write
// a document that neither reader loads (<root ="7"/>, <root a="1" injected="x"/>): refused by
// every operation, the node unchanged. -1, the id of no name, still finds nothing.
TEST_F(Attributes, IdsTheTableDoesNotHoldAndInvalidNamesAreRefused) {
  const int32_t spaced = table->GetID("a b");  // a name only looked up, never a valid one
  // Pairs each call with the message it must raise. The ids lie on both sides of the valid range,
  // and table->Count() is the nearest one above it, as ids run from 0 to Count() - 1. The names
  // are held by the table or could be added to it, yet are not valid attribute names. Digit counts
  // above 16 are refused too.
  const std::vector<std::pair<std::function<void()>, std::string>> refused = {
      {[&] { root->SetIntAttr(123456, 7); }, msg::kNameId},
      {[&] { root->SetAttr(INT32_MIN, "x"); }, msg::kNameId},
      {[&] { root->SetVarAttr(-2, Variant(1)); }, msg::kNameId},
      {[&] { root->GetAttr(123456, "d"); }, msg::kNameId},
      {[&] { root->HasAttr(-2); }, msg::kNameId},
      {[&] { root->RemoveAttr(1 << 20); }, msg::kNameId},
      {[&] { root->GetAttrType(table->Count()); }, msg::kNameId},
      {[&] { root->GetVarAttr(1 << 20, Variant()); }, msg::kNameId},
      {[&] { root->RequireAttr(1 << 20); }, msg::kNameId},
      {[&] { root->GetIntAttr(1 << 20, 0); }, msg::kNameId},
      {[&] { root->GetBoolAttr(1 << 20, false); }, msg::kNameId},
      {[&] { root->GetFloatAttr(1 << 20, 0); }, msg::kNameId},
      {[&] { root->GetDateTimeAttr(1 << 20, 0); }, msg::kNameId},
      {[&] { root->GetHexAttr(1 << 20, 0); }, msg::kNameId},
      {[&] { root->GetEnumAttr(1 << 20, {"a"}, 0); }, msg::kNameId},
      {[&] { root->RequireEnumAttr(1 << 20, {"a"}); }, msg::kNameId},
      {[&] { root->SetAttr("a=\"1\" injected", "x"); }, "Некорректное имя: \"a=\"1\" injected\""},
      {[&] { root->SetBoolAttr(spaced, true); }, "Некорректное имя: \"a b\""},
      {[&] { root->SetAttr(table->FTextID, "x"); }, "Некорректное имя: \"#text\""},
      {[&] { root->SetPathValue("@1st", Variant(1)); }, "Некорректное имя: \"1st\""},
      {[&] { root->SetHexAttr("h", 1, INT32_MAX); }, msg::kHexDigits},
      {[&] { root->SetHexAttr("h", 1, 17); }, msg::kHexDigits},
  };
  // The text is compared as well as the count, so a refused call that altered the node in some
  // other way would also be noticed.
  const std::string before = doc->GetXmlText();
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(MessageOf(refused[i].first), refused[i].second) << "operation " << i;
  EXPECT_EQ(root->GetAttrCount(), 0);
  EXPECT_EQ(doc->GetXmlText(), before);

  EXPECT_EQ(root->GetAttr(-1, "d"), "d");
  EXPECT_FALSE(root->HasAttr(-1));
  root->SetHexAttr("h", 15, 16);  // the widest value's digits are still padded to
  EXPECT_EQ(root->GetAttr("h", ""), "000000000000000F");
}

// Lookups by name add the name to the table even when no attribute is found. "missing" adds one
// entry, then "other" and "third" add two more, hence before + 3. Code that reads many different
// names therefore makes the table grow.
TEST_F(Attributes, ReadingAMissingNameGivesTheDefaultAndInternsTheName) {
  const int32_t before = table->Count();
  EXPECT_EQ(root->GetAttr("missing", "dflt"), "dflt");
  EXPECT_EQ(table->Count(), before + 1);
  // New names take the next free id, so the first one added has the id that equalled the old
  // count.
  EXPECT_EQ(table->GetID("missing"), before) << "the name was added by the read";

  EXPECT_EQ(root->GetAttrType("other"), varString);
  EXPECT_FALSE(root->HasAttr("third"));
  EXPECT_EQ(table->Count(), before + 3);

  EXPECT_EQ(root->GetIntAttr("missing", 7), 7);
  EXPECT_TRUE(root->GetBoolAttr("missing", true));
  EXPECT_EQ(root->GetFloatAttr("missing", 2.5), 2.5);
  EXPECT_EQ(root->GetHexAttr("missing", 9), 9);
  EXPECT_EQ(root->GetDateTimeAttr("missing", 1.0), 1.0);
  // The default comes back as given: 3 is not checked against the one-entry list.
  EXPECT_EQ(root->GetEnumAttr("missing", {"a"}, 3), 3);
  EXPECT_EQ(root->GetVarAttr("missing", Variant::Null()).Type(), varNull);
}

TEST_F(Attributes, AnIndexOutsideTheAttributesIsRefused) {
  root->SetAttr("a", "1");
  root->SetAttr("b", "2");
  root->RemoveAttr("b");  // record 1 is spare now, not an attribute
  // Only index 0 is valid here. Index 1 is the important case: its record still exists in the
  // storage, so a check against the capacity instead of the count would let it through.
  for (int32_t index : {-1, 1, 2, 1000}) {
    EXPECT_EQ(MessageOf([&] { root->GetAttrNameID(index); }), msg::kAttrIndex) << index;
    EXPECT_EQ(MessageOf([&] { root->GetAttrName(index); }), msg::kAttrIndex) << index;
  }
  EXPECT_EQ(root->GetAttrNameID(0), table->GetID("a"));
}

// Typed setters keep the kind of the value, and the text form is made only when asked for. The
// hexadecimal setter is the exception: it stores a string, since the padding to four digits would
// be lost in a number.
TEST_F(Attributes, TypedSettersStoreTheirKindsAndWriteTheirTextForms) {
  root->SetBoolAttr("bool", true);
  root->SetIntAttr("int", -42);
  root->SetFloatAttr("float", 1.5);
  root->SetDateTimeAttr("date", kMarch3rd2011 + kAt142536);
  root->SetHexAttr("hex", 255, 4);
  root->SetVarAttr("var", Variant::Word(7));
  struct Case {
    const char* name;
    TVarType type;
    const char* written;
  };
  for (const Case& c :
       {Case{"bool", varBoolean, "1"}, Case{"int", varInteger, "-42"},
        Case{"float", varDouble, "1.5"}, Case{"date", varDate, "2011-03-03T14-25-36"},
        Case{"hex", varString, "00FF"}, Case{"var", varWord, "7"}}) {
    EXPECT_EQ(root->GetAttrType(c.name), c.type) << c.name;
    EXPECT_EQ(XmlValueToStr(root->GetVarAttr(c.name, {})), c.written) << c.name;
  }
  root->SetBoolAttr("bool", false);
  EXPECT_EQ(XmlValueToStr(root->GetVarAttr("bool", {})), "0");
}

TEST_F(Attributes, BooleansReadNumbersAndWords) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {{"1", true}, {"0", false}, {"-3", true}, {"true", true}, {"FALSE", false}};
  // The default passed is the opposite of the expected result, so a read that fell back to the
  // default would fail the check.
  for (const Case& c : cases) {
    root->SetAttr("b", c.text);
    EXPECT_EQ(root->GetBoolAttr("b", !c.expected), c.expected) << c.text;
  }
  root->SetBoolAttr("b", true);
  root->SetAttr("text", XmlValueToStr(root->GetVarAttr("b", {})));
  EXPECT_TRUE(root->GetBoolAttr("text", false)) << "the written form reads back";
  root->SetAttr("b", "maybe");
  // The default stands in for a missing attribute only. A text that is present but unreadable
  // raises an error.
  EXPECT_THROW(root->GetBoolAttr("b", false), EConvertError);
}

TEST_F(Attributes, IntegersAndFloatsReadTheirTexts) {
  root->SetAttr("i", "42");
  EXPECT_EQ(root->GetIntAttr("i", 0), 42);
  root->SetAttr("i", "4.2");
  EXPECT_THROW(root->GetIntAttr("i", 0), EConvertError);

  // Comma and point both serve as the decimal separator, and a leading space is skipped. A text
  // holding both, as "1,234.5" below, is refused and not taken as a grouped number.
  for (const char* text : {"2,5", "2.5", " 2.5"}) {
    root->SetAttr("f", text);
    EXPECT_EQ(root->GetFloatAttr("f", 0), 2.5) << text;
    EXPECT_EQ(root->RequireFloatAttr("f"), 2.5) << text;
  }
  root->SetAttr("f", "1,234.5");
  EXPECT_THROW(root->GetFloatAttr("f", 0), EConvertError);
  root->SetIntAttr("f", 3);
  EXPECT_EQ(root->GetFloatAttr("f", 0), 3.0);
  root->SetFloatAttr("f", 0.1);
  EXPECT_EQ(root->GetFloatAttr("f", 0), 0.1) << "a Double is taken as it is, not via its text";
}

TEST_F(Attributes, DateTimesReadTheirWrittenFormAndStopAtAColon) {
  root->SetAttr("d", "2011-03-03T14-25-36");
  EXPECT_NEAR(root->GetDateTimeAttr("d", 0), kMarch3rd2011 + kAt142536, 1e-9);
  root->SetAttr("d", "2011-03-03T14:25:36");
  // Reading ends at the first colon, so only the 14 hours count and the result is 14/24 of a day
  // past midnight. The lost 25:36 is about 0.018 of a day, far above the tolerance.
  EXPECT_NEAR(root->GetDateTimeAttr("d", 0), kMarch3rd2011 + 14 / 24.0, 1e-9);
  root->SetAttr("d", "2011-13-03");
  EXPECT_THROW(root->GetDateTimeAttr("d", 0), EConvertError);
  root->SetFloatAttr("d", kMarch3rd2011);
  EXPECT_EQ(root->GetDateTimeAttr("d", 0), kMarch3rd2011) << "a number counts as days";
}

TEST_F(Attributes, HexadecimalWritesUpperCasePaddedAndReadsEitherCase) {
  struct Case {
    int32_t value, digits;
    const char* text;
  } cases[] = {{255, 4, "00FF"},    {0x1A, 0, "1A"},     {0, 1, "0"},
               {-1, 2, "FFFFFFFF"}, {-2, 0, "FFFFFFFE"}, {255, 10, "00000000FF"}};
  // The digit count is a minimum width and never cuts the value. Negative numbers are written as
  // their 32-bit pattern, so -1 with two digits still gives eight F's and reads back as -1.
  for (const Case& c : cases) {
    root->SetHexAttr("h", c.value, c.digits);
    EXPECT_EQ(root->GetAttr("h", ""), c.text);
    EXPECT_EQ(root->GetHexAttr("h", 0), c.value) << c.text << " reads back";
  }
  root->SetAttr("h", "ff");
  EXPECT_EQ(root->GetHexAttr("h", 0), 255);
  // The nine-digit text fails because its value needs more than 32 bits, not because of its
  // length: the ten-digit "00000000FF" above reads back.
  for (const char* bad : {"", "0x1F", "xyz", "123456789"}) {
    root->SetAttr("h", bad);
    EXPECT_THROW(root->GetHexAttr("h", 0), EConvertError) << bad;
  }
  // A number set as a number is that number, not its decimal digits read as hexadecimal.
  root->SetIntAttr("h", 255);
  // Taken as hexadecimal digits, 255 would have come back as 597.
  EXPECT_EQ(root->GetHexAttr("h", 0), 255);
}

TEST_F(Attributes, EnumerationsMatchIgnoringCaseAndListTheTextsWhenInvalid) {
  const std::vector<std::string> list = {"one", "two"};
  root->SetAttr("mode", "TWO");
  // The result is the position in the list counted from 0, so "two" gives 1.
  EXPECT_EQ(root->GetEnumAttr("mode", list, 0), 1);
  EXPECT_EQ(root->RequireEnumAttr("mode", list), 1);
  root->SetAttr("mode", "ДА");
  // Case is ignored for Cyrillic letters too, so a comparison that folds only ASCII would not do.
  EXPECT_EQ(root->GetEnumAttr("mode", {"нет", "да"}, 0), 1);

  root->SetAttr("mode", "three");
  const std::string invalid =
      "Неверное значение атрибута \"mode\" элемента \"root\".\r\nДопустимые значения:\r\n"
      "one\r\ntwo";
  EXPECT_EQ(MessageOf([&] { root->GetEnumAttr("mode", list, 0); }), invalid);
  EXPECT_EQ(MessageOf([&] { root->RequireEnumAttr(table->GetID("mode"), list); }), invalid);
  // With an empty list no text can match, and the message ends after its heading line.
  EXPECT_EQ(MessageOf([&] { root->GetEnumAttr("mode", {}, 0); }),
            "Неверное значение атрибута \"mode\" элемента \"root\".\r\nДопустимые значения:\r\n");
}

TEST_F(Attributes, MissingAttributesRaiseTheirTwoMessages) {
  const std::string notSet = "Не задан атрибут \"gone\"";
  // Looking the name up gives it an id although no attribute has it, so the calls by id must find
  // the name for their message through the table.
  const int32_t id = table->GetID("gone");
  EXPECT_EQ(MessageOf([&] { root->RequireAttr("gone"); }), notSet);
  EXPECT_EQ(MessageOf([&] { root->RequireAttr(id); }), notSet);
  EXPECT_EQ(MessageOf([&] { root->RequireVarAttr("gone"); }), notSet);
  EXPECT_EQ(MessageOf([&] { root->RequireVarAttr(id); }), notSet);
  EXPECT_EQ(MessageOf([&] { root->RequireFloatAttr("gone"); }), notSet);
  EXPECT_EQ(MessageOf([&] { root->RequireEnumAttr("gone", {"a"}); }), "Не найден атрибут \"gone\"");
  // A name is inserted as text, never read as a format.
  EXPECT_EQ(MessageOf([&] { root->RequireAttr("%s%d%n"); }), "Не задан атрибут \"%s%d%n\"");
}

// The two overloads differ in more than their key: by id the stored integer comes back with its
// kind, by name the same value comes back as the string "5". Swapping one for the other changes
// what callers receive.
TEST_F(Attributes, RequireVarAttrKeepsTheKindByIdAndGivesTextByName) {
  root->SetIntAttr("n", 5);
  const Variant byId = root->RequireVarAttr(table->GetID("n"));
  EXPECT_EQ(byId.Type(), varInteger);
  EXPECT_EQ(byId.IntPayload(), 5);
  const Variant byName = root->RequireVarAttr("n");
  EXPECT_EQ(byName.Type(), varString);
  EXPECT_EQ(byName.TextPayload(), "5");
  EXPECT_EQ(root->RequireAttr("n"), "5");
}

TEST_F(Attributes, WorkOnEveryNodeKind) {
  // The document is converted explicitly so that the list has a single element type. The list
  // holds a reference to each node while the loop runs.
  for (const Ref<IXmlNode>& node :
       {Ref<IXmlNode>(doc), root->AppendText("t"), root->AppendComment("c"), root->AppendCDATA("d"),
        root->AppendProcessingInstruction("pi", "x")}) {
    node->SetAttr("a", "1");
    node->SetIntAttr("b", 2);
    EXPECT_EQ(node->GetAttrCount(), 2);
    EXPECT_EQ(node->GetAttr("a", ""), "1");
    EXPECT_EQ(node->GetIntAttr("b", 0), 2);
  }
}

}  // namespace
