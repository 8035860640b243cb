#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "TorvaneXml.h"
#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlNameTable.h"
#include "XmlReader.h"
#include "XmlResources.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

namespace torvane::xml {
namespace {

// ---- Helpers -----------------------------------------------------------------------------------

// A compact picture of a tree: <tag a="v">children</tag>, T"text", C"cdata", #"comment",
// ?target(attrs)"data"; with positions, each node is followed by @line:column.
void Dump(const Ref<IXmlNode>& node, bool positions, std::string& out) {
  std::string attrs;
  for (int32_t i = 0; i < node->GetAttrCount(); ++i) {
    const std::string name = node->GetAttrName(i);
    attrs += " " + name + "=\"" + node->GetAttr(name, "?") + "\"";
  }
  auto* object = TXmlNode::FromInterface(node);
  switch (node->GetNodeType()) {
    case NODE_ELEMENT:
      out += "<" + node->GetNodeName() + attrs + ">";
      break;
    case NODE_TEXT:
      out += "T\"" + node->GetText() + "\"";
      break;
    case NODE_CDATA_SECTION:
      out += "C\"" + static_cast<TXmlCharacterData*>(object)->FData + "\"";
      break;
    case NODE_COMMENT:
      out += "#\"" + static_cast<TXmlCharacterData*>(object)->FData + "\"";
      break;
    case NODE_PROCESSING_INSTRUCTION:
      out += "?" + node->GetNodeName() + "(" + attrs + ")\"" + node->GetText() + "\"";
      break;
    default:
      break;
  }
  if (positions && node->GetNodeType() != NODE_DOCUMENT)
    out += "@" + std::to_string(node->GetSourceLine()) + ":" + std::to_string(node->GetSourcePos());
  // An element's only text run is held inline until its children are asked for; asking here
  // also shows that the text node then made has the run's position.
  const bool inlineText =
      node->GetNodeType() == NODE_ELEMENT && static_cast<TXmlElement*>(object)->HasInlineText();
  if (object->ChildCount() > 0 || inlineText) {
    Ref<IXmlNodeList> children = node->GetChildNodes();
    for (int32_t i = 0; i < children->Count(); ++i) Dump(children->Item(i), positions, out);
  }
  if (node->GetNodeType() == NODE_ELEMENT) out += "</>";
}

std::string Dump(const Ref<IXmlDocument>& doc, bool positions = false) {
  std::string out;
  Dump(Ref<IXmlNode>(doc), positions, out);
  return out;
}

std::string ErrorOf(const std::string& text) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  try {
    doc->LoadXmlText(text);
  } catch (const EXmlError& e) {
    return e.what();
  }
  return "no error";
}

class TempDir {
 public:
  TempDir() {
    FPath = std::filesystem::temp_directory_path() /
            ("torvane_reader_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FPath);
  }
  ~TempDir() { std::filesystem::remove_all(FPath); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (FPath / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Path(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// ---- Trees -------------------------------------------------------------------------------------

struct TreeCase {
  std::string text;
  std::string tree;
  bool preserve = false;
};
const TreeCase kTreeCases[] = {
    {"", ""},
    {" \r\n\t ", ""},
    {" \r\n\t ", "T\" \r\n\t \"", true},
    {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<a/>",
     "?xml( version=\"1.0\" encoding=\"windows-1251\")\"\"<a></>"},
    {"<a> x </a>", "<a>T\" x \"</>"},
    {"<a><b/></a>", "T\"\"<a>T\"\"<b></>T\"\"</>", true},
    {"<a>&amp;&lt;&gt;&quot;&apos;</a>", "<a>T\"&<>\"'\"</>"},
    {"&#65;&#x41;&#x4a;", "T\"AAJ\""},
    {"<a>&#32;&#9;</a>", "<a></>"},  // references to white space count as white space
    {"<a><b/>&#32;\r\n&#9;<c/></a>", "<a><b></><c></></>"},
    {"<a v='x&amp;y&#x42;\nz&apos;' w=\"&#0065;&quot;\">p&lt;q&#x42;\r\nr&gt;<b/>s&amp;</a>",
     "<a v=\"x&yB\nz'\" w=\"A\"\">T\"p<qB\r\nr>\"<b></>T\"s&\"</>"},
    // Codes above 127 become UTF-8: two, three and four bytes.
    {"<a>&#1055;&#x20AC;&#x1F600;&#x10FFFF;</a>",
     "<a>T\"\xD0\x9F\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"</>"},
    {"<a x='1'y=\"2\"/>", "<a x=\"1\" y=\"2\"></>"},
    {"<a x=\"1\" y=\"3\" x=\"2\"/>", "<a x=\"2\" y=\"3\"></>"},
    // Past a handful of attributes, repeats are found through a table: same result.
    {"<a a0='0' a1='1' a2='2' a3='3' a4='4' a5='5' a6='6' a7='7' a8='8' a1='x' a8='y' a9='9'/>",
     "<a a0=\"0\" a1=\"x\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"y\" "
     "a9=\"9\"></>"},
    {"<a x = \"&lt;&#65;\tb\r\nc'\" y='\"'/>", "<a x=\"<A\tb\r\nc'\" y=\"\"\"></>"},
    {"<a x=\">\"/>", "<a x=\">\"></>"},
    {"<a></a >", "<a></>"},
    {"<a/></b>tail", "<a></>"},  // a top-level end tag ends the load
    {"<a/><", "<a></>"},
    {"<a/><!", "<a></>"},
    {"<!DOCTYPE x [<!ENTITY e \"v\">]><x/>", "T\"]>\"<x></>"},
    {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>",
     "T\"\xEF\xBB\xBF\"?xml( version=\"1.0\")\"\"<a></>"},
    {"<![CDATA[a]]]>", "C\"a]\""},
    {"<![CDATA[<&x;>]]>", "C\"<&x;>\""},
    {"<!-- a -- b -->", "#\" a -- b \""},
    {"<!--a--->", "#\"a-\""},
    // The white space between the target and the data belongs to neither.
    {"<?php echo 1 ?>", "?php()\"echo 1 \""},
    {"<?pi\r\n\t d\te ?>", "?pi()\"d\te \""},
    {"<?pi  ?><?pi?>", "?pi()\"\"?pi()\"\""},
    {"<?pi  ?>", "T\"\"?pi()\"\"", true},
    {"<?XML a ?>", "?XML()\"a \""},  // only the lower-case target is the declaration
    {"<r>t<!--c-->u<![CDATA[v]]><e/>w</r>", "<r>T\"t\"#\"c\"T\"u\"C\"v\"<e></>T\"w\"</>"},
    {"<a:b c:d=\"1\" _-.9=\"2\"/>", "<a:b c:d=\"1\" _-.9=\"2\"></>"},
    {"<имя атр=\"знач\">текст</имя>", "<имя атр=\"знач\">T\"текст\"</>"},
    {"x<a/>y<b/>", "T\"x\"<a></>T\"y\"<b></>"},
    // A document type declaration makes no node: the text runs on both sides of it are kept,
    // in an element as at the top level, with white space preserved or not.
    {"<a>x<!DOCTYPE r>y</a>", "<a>T\"x\"T\"y\"</>"},
    {"<a>x<!DOCTYPE r>y</a>", "T\"\"<a>T\"x\"T\"y\"</>", true},
    {"<a>x<!DOCTYPE r>y<b/></a>", "<a>T\"x\"T\"y\"<b></></>"},
    {"<a>x<!DOCTYPE r> <!DOCTYPE s>y</a>", "<a>T\"x\"T\"y\"</>"},
    {"<a>x<!DOCTYPE r> <!DOCTYPE s>y</a>", "T\"\"<a>T\"x\"T\" \"T\"y\"</>", true},
    {"<a>x<!DOCTYPE r>\r\n</a>", "<a>T\"x\"</>"},
    {"x<!DOCTYPE r>y", "T\"x\"T\"y\""},
    {"<a>x<!--c-->y<?p d?>z</a>", "<a>T\"x\"#\"c\"T\"y\"?p()\"d\"T\"z\"</>"},
    {"<a>x<!--c-->y<?p d?>z</a>", "T\"\"<a>T\"x\"#\"c\"T\"y\"?p()\"d\"T\"z\"</>", true},
    // Attributes separated by tabs, line breaks or nothing, and blank runs with line breaks.
    {"<a x=\"1\"\t\ty='2'\r\n z=\"3\"w='4'>v</a>\r\n\t<b/>\n",
     "<a x=\"1\" y=\"2\" z=\"3\" w=\"4\">T\"v\"</><b></>"},
    {std::string("<a>\0x</a>", 9), std::string("<a>T\"\0x\"</>", 11)},
    // The declaration however its pseudo-attributes are written, and a target that only starts
    // like it.
    {"<?xml?><a/>", "?xml()\"\"<a></>"},
    {"<?xml\r\n\tversion='1.0'  encoding=\"UTF-8\"\n?>\n<a/>",
     "?xml( version=\"1.0\" encoding=\"UTF-8\")\"\"<a></>"},
    {"<?xml a=\"1\" b='2'a=\"3\"?><a/>", "?xml( a=\"3\" b=\"2\")\"\"<a></>"},
    {"<?xml v=\"x&amp;y\" w = \"z\"?><a/>", "?xml( v=\"x&y\" w=\"z\")\"\"<a></>"},
    {"<r><?xml version=\"1.0\"?></r>", "<r>?xml( version=\"1.0\")\"\"</>"},
    {"<?xml a='1' b='2' c='3' d='4' e='5'?><a/>",
     "?xml( a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\")\"\"<a></>"},
    {"<?xml-stylesheet href='s'?><a/>", "?xml-stylesheet()\"href='s'\"<a></>"},
    // Tokens past the reader's own room for one (32 bytes), which then grow.
    {"<?" + std::string(33, 't') + " " + std::string(70, 'd') + "?>",
     "?" + std::string(33, 't') + "()\"" + std::string(70, 'd') + "\""},
    {"<![CDATA[" + std::string(32, 'c') + "]]><?" + std::string(32, 'p') + "?>",
     "C\"" + std::string(32, 'c') + "\"?" + std::string(32, 'p') + "()\"\""},
};

TEST(XmlReader, BuildsTheTreeOfEveryConstruct) {
  for (const TreeCase& c : kTreeCases) {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->SetPreserveWhiteSpace(c.preserve);
    doc->LoadXmlText(c.text);
    EXPECT_EQ(Dump(doc), c.tree) << testing::PrintToString(c.text);
  }
}

TEST(XmlReader, GivesEachNodeThePositionOfItsFirstCharacter) {
  const struct {
    std::string text;
    std::string tree;
  } cases[] = {
      {"ab\r\n<c/>", "T\"ab\r\n\"@0:0<c>@1:1</>"},
      {"<a>\n  <b x=\"1\"\r\n   y='2'>t</b><!--c-->\r<?p d?><![CDATA[e]]>\n</a>",
       "<a>@0:0<b x=\"1\" y=\"2\">@1:3T\"t\"@2:10</>#\"c\"@2:15?p()\"d\"@3:1C\"e\"@3:8</>"},
      {"\r\n<a/>", "<a>@1:1</>"},  // the first character is never counted as a line break
  };
  for (const auto& c : cases) {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->LoadXmlText(c.text);
    EXPECT_EQ(Dump(doc, true), c.tree) << testing::PrintToString(c.text);
  }
}

// The declaration's node keeps its pseudo-attributes with the tree; it takes more after the load
// and keeps them all when it outlives its document.
TEST(XmlReader, TheDeclarationsNodeTakesMoreAttributesAndOutlivesItsDocument) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n");
  Ref<IXmlNode> decl = doc->GetChildNodes()->Item(0);
  decl->SetAttr("standalone", "yes");
  decl->SetAttr("x", "1");
  decl->SetAttr("version", "1.1");
  doc = nullptr;
  ASSERT_EQ(decl->GetAttrCount(), 4);
  EXPECT_EQ(decl->GetAttr("version", "-"), "1.1");
  EXPECT_EQ(decl->GetAttr("encoding", "-"), "UTF-8");
  EXPECT_EQ(decl->GetAttr("standalone", "-"), "yes");
  EXPECT_EQ(decl->GetAttr("x", "-"), "1");
}

TEST(XmlReader, LoadReplacesTheContentAndKeepsTheNameTable) {
  Ref<IXmlDocument> doc = NewXmlDocument("old");
  doc->SetAttr("stale", "1");
  Ref<IXmlNameTable> table = doc->GetNameTable();
  doc->LoadXmlText("<new/>");
  EXPECT_EQ(Dump(doc), "<new></>");
  EXPECT_EQ(doc->GetAttrCount(), 0);
  EXPECT_EQ(doc->GetNameTable(), table);
  EXPECT_EQ(doc->GetRootElement()->GetNameID(), table->GetID("new"));
}

// More names than the reader's cache holds, short and long, met in the order the table added them,
// in another order, and mixed with names the table has not seen: every element gets the id the
// table gives its name. Each has an attribute whose name is now the last one's, now longer or
// shorter than it, so that a name expected after the element's is met, and missed by a byte. Each
// order is read with a table of its own, then all of them twice with one table, which keeps what
// the reader learned of its names from read to read: the second time every element has another
// attribute than the first.
TEST(XmlReader, ElementsGetTheTablesIdsWhateverTheOrderOfTheirNames) {
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i)
    names.push_back((i % 3 == 0 ? "a-rather-long-element-name-" : "n") + std::to_string(i));
  std::vector<std::vector<std::string>> orders = {names, {names.rbegin(), names.rend()}, {}};
  for (size_t i = 0; i < names.size(); ++i)
    orders[2].push_back(i % 4 == 1 ? "unseen" + std::to_string(i) : names[(i * 7) % names.size()]);
  const auto attr = [](size_t i) {
    return std::string(i % 5 < 3 ? "id" : i % 5 == 3 ? "idx" : "i");
  };
  const auto tableWithTheNames = [&names] {
    Ref<IXmlNameTable> table = NewXmlNameTable();
    for (const std::string& name : names) table->GetID(name);
    return table;
  };

  const Ref<IXmlNameTable> shared = tableWithTheNames();
  const struct {
    bool ownTable;
    size_t shift;
  } passes[] = {{true, 0}, {false, 0}, {false, 1}};
  for (const auto& [ownTable, shift] : passes) {
    for (const auto& order : orders) {
      const Ref<IXmlNameTable> table = ownTable ? tableWithTheNames() : shared;
      std::string text = "<root>";
      for (size_t i = 0; i < order.size(); ++i)
        text += "<" + order[i] + " " + attr(i + shift) + "='1'/>";
      text += "</root>";
      Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", table);
      doc->LoadXmlText(text);
      Ref<IXmlNodeList> children = doc->GetRootElement()->GetChildNodes();
      ASSERT_EQ(children->Count(), static_cast<int32_t>(order.size()));
      for (int32_t i = 0; i < children->Count(); ++i) {
        EXPECT_EQ(children->Item(i)->GetNodeName(), order[i]);
        EXPECT_EQ(children->Item(i)->GetNameID(), table->GetID(order[i]));
        EXPECT_EQ(children->Item(i)->GetAttrName(0), attr(static_cast<size_t>(i) + shift));
      }
    }
  }
}

// ---- Messages ----------------------------------------------------------------------------------

using C = XmlErrorCode;
struct ErrorCase {
  std::string text;
  std::string message;
  XmlErrorCode code;
};
const ErrorCase kErrorCases[] = {
    {"<abc></abd>", "Ожидается \"c\" (стр. 0, поз. 9)", C::TextExpected},
    {"<a></ a>", "Ожидается \"a\" (стр. 0, поз. 5)", C::TextExpected},
    {"<a>\r\n  <b>\n</a>", "Ожидается \"b\" (стр. 2, поз. 3)", C::TextExpected},
    {"<a>", "Ожидается \"/\" (стр. 0, поз. 2)", C::TextExpected},
    {"<a></a", "Ожидается \">\" (стр. 0, поз. 5)", C::TextExpected},
    {"<a/b>", "Ожидается \">\" (стр. 0, поз. 3)", C::TextExpected},
    {"<a x=\"1\"?>", "Ожидается \">\" (стр. 0, поз. 8)", C::TextExpected},
    {"<a x 1", "Ожидается \"=\" (стр. 0, поз. 5)", C::TextExpected},
    {"<a x=", "Ожидается значение атрибута (стр. 0, поз. 4)", C::AttrValueExpected},
    {"<a x=1/>", "Ожидается строковая константа (стр. 0, поз. 5)", C::QuotedValueExpected},
    {"<a x=\"<\"/>", "Символ \"<\" не может использоваться в значениях атрибутов (стр. 0, поз. 6)",
     C::LtInAttrValue},
    {"<a x=\"1", "Ожидается \"\"\" (стр. 0, поз. 6)", C::TextExpected},
    {"<a x='1", "Ожидается \"'\" (стр. 0, поз. 6)", C::TextExpected},
    {"<a", "Не завершено определение элемента", C::ElementUnfinished},
    {"<a*>", "Некорретный символ в имени элемента", C::ElementNameBadChar},
    {"<1>", "Имя должно начинаться с буквы или \"_\" (стр. 0, поз. 1)", C::NameStartExpected},
    {"<?", "Имя должно начинаться с буквы или \"_\" (стр. 0, поз. 1)", C::NameStartExpected},
    {"& x", "Имя должно начинаться с буквы или \"_\" (стр. 0, поз. 1)", C::NameStartExpected},
    {"&", "Ожидается \"#\" или имя упрамляющего символа (стр. 0, поз. 0)", C::ReferenceExpected},
    {"&#", "Ожидается число (стр. 0, поз. 1)", C::NumberExpected},
    {"&#X41;", "Ожидается число (стр. 0, поз. 2)", C::NumberExpected},
    {"&#x;", "Ожидается шестнадцатеричное число (стр. 0, поз. 3)", C::HexNumberExpected},
    {"&#65", "Ожидается \";\" (стр. 0, поз. 3)", C::TextExpected},
    {"&nbsp;x", "Некорректное имя управляющего символа (стр. 0, поз. 6)", C::UnknownEntity},
    {"&Amp;x", "Некорректное имя управляющего символа (стр. 0, поз. 5)", C::UnknownEntity},
    {"<a x=\"&bad;\"/>", "Некорректное имя управляющего символа (стр. 0, поз. 11)",
     C::UnknownEntity},
    {"<!ELEMENT x>", "Ожидается \"DOCTYPE\" (стр. 0, поз. 2)", C::TextExpected},
    {"<!-x-->", "Ожидается \"-\" (стр. 0, поз. 3)", C::TextExpected},
    {"<![CDAT[x]]>", "Ожидается \"A[\" (стр. 0, поз. 7)", C::TextExpected},
    {"<!-- x", "Ожидается \"-->\" (стр. 0, поз. 5)", C::TextExpected},
    {"<![CDATA[x]]", "Ожидается \"]]>\" (стр. 0, поз. 11)", C::TextExpected},
    {"<?pi x", "Ожидается \"?>\" (стр. 0, поз. 5)", C::TextExpected},
    {"<?xml version=\"1.0\">", "Ожидается \"?>\" (стр. 0, поз. 19)", C::TextExpected},
    {"<?xml version?><a/>", "Ожидается \"=\" (стр. 0, поз. 13)", C::TextExpected},
    {"<?xml version='1.0' ?a><a/>", "Ожидается \">\" (стр. 0, поз. 21)", C::TextExpected},
    {"<?xml v=\"<\"?><a/>",
     "Символ \"<\" не может использоваться в значениях атрибутов (стр. 0, поз. 9)",
     C::LtInAttrValue},
    {"<!DOCTYPE x", "Ожидается \">\" (стр. 0, поз. 10)", C::TextExpected},
    // References to codes that are no character point at their "&".
    {"a&#0;", "Некорректный код символа (стр. 0, поз. 1)", C::CharCodeInvalid},
    {"<a x='&#x00;'/>", "Некорректный код символа (стр. 0, поз. 6)", C::CharCodeInvalid},
    {"&#xD800;", "Некорректный код символа (стр. 0, поз. 0)", C::CharCodeInvalid},
    {"&#xDFFF;", "Некорректный код символа (стр. 0, поз. 0)", C::CharCodeInvalid},
    {"&#x110000;", "Некорректный код символа (стр. 0, поз. 0)", C::CharCodeInvalid},
    {"x\n<a x='&#99999999999999999999999;'/>", "Некорректный код символа (стр. 1, поз. 7)",
     C::CharCodeInvalid},
};

TEST(XmlReader, ReportsEveryFailureWithItsMessageAndPosition) {
  for (const ErrorCase& c : kErrorCases)
    EXPECT_EQ(ErrorOf(c.text), c.message) << testing::PrintToString(c.text);
}

// Each failure has its code, and the position as numbers is the one the message names. The two
// element messages name none, and the error still carries it.
TEST(XmlReader, ErrorsCarryTheirCodeAndThePositionTheirMessageNames) {
  for (const ErrorCase& c : kErrorCases) {
    try {
      NewXmlDocument()->LoadXmlText(c.text);
      ADD_FAILURE() << "no error: " << testing::PrintToString(c.text);
    } catch (const EXmlError& e) {
      SCOPED_TRACE(testing::PrintToString(c.text));
      EXPECT_EQ(e.Code(), c.code);
      ExpectConsistent(e);
      EXPECT_TRUE(e.HasPosition());
    }
  }
}

TEST(XmlReader, TheElementMessagesWithoutAPositionStillCarryIt) {
  const std::pair<std::string, std::pair<int, int>> cases[] = {
      {"<a", {0, 1}}, {"<a*>", {0, 2}}, {"<r>\n <ab", {1, 4}}, {"<r>\r\n<ab\"/>", {1, 4}}};
  for (const auto& [text, position] : cases) {
    try {
      NewXmlDocument()->LoadXmlText(text);
      ADD_FAILURE() << "no error: " << testing::PrintToString(text);
    } catch (const EXmlError& e) {
      EXPECT_EQ(std::make_pair(e.Line(), e.Column()), position) << testing::PrintToString(text);
    }
  }
}

// People count lines and columns from 1, and columns in characters: "я" is two bytes of UTF-8
// and one character. The reader's own column counts bytes, from 0 on the first line only.
TEST(XmlReader, ErrorsGiveThePositionAsPeopleCountIt) {
  struct Case {
    std::string text;
    int line, column;                // as the reader counts
    int displayLine, displayColumn;  // as people count
  };
  const Case cases[] = {
      {"<a x=1/>", 0, 5, 1, 6},
      {"<я x=1/>", 0, 6, 1, 6},
      {"<a>\r\n<b x=1/></a>", 1, 6, 2, 6},
      {"<a>\n<яяя x=1/></a>", 1, 11, 2, 8},
      {"<a>\nя<", 1, 3, 2, 2},         // at the end: the last character
      {"<a>\n", 1, 0, 2, 1},           // at the end, right after a line break
      {"<я>", 0, 3, 1, 3},             // the end of the text: the last character, ">"
      {"<яя x='&#0;'/>", 0, 9, 1, 8},  // a position taken before the failure: the "&"
      {"<r>\n<яяяя", 1, 9, 2, 5},      // an element message without a position of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    for (bool stream : {false, true}) {
      try {
        Ref<IXmlDocument> doc = NewXmlDocument();
        std::istringstream in(c.text);
        stream ? doc->LoadXmlStream(in) : doc->LoadXmlText(c.text);
        ADD_FAILURE() << "no error";
      } catch (const EXmlError& e) {
        EXPECT_EQ(std::make_pair(e.Line(), e.Column()), std::make_pair(c.line, c.column));
        EXPECT_EQ(std::make_pair(e.DisplayLine(), e.DisplayColumn()),
                  std::make_pair(c.displayLine, c.displayColumn));
      }
    }
  }
}

TEST(XmlReader, FailedLoadKeepsWhatWasReadSoFar) {
  Ref<IXmlDocument> doc = NewXmlDocument("old");
  EXPECT_THROW(doc->LoadXmlText("<a x=\"1\"><b>text<c y='2"), EXmlError);
  EXPECT_EQ(Dump(doc), "<a x=\"1\"><b>T\"text\"<c></></></>");
  EXPECT_THROW(doc->LoadXmlText("<a x=\"1\" y='2' x=\"3\" z="), EXmlError);
  EXPECT_EQ(Dump(doc), "<a x=\"3\" y=\"2\"></>");
}

TEST(XmlReader, WrittenTextReadsBackToTheSameTree) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- head -->\n<config>\n"
      "  <item a=\"&lt;&amp;&gt;&quot;'\" b='&#1055;&#x1F600;'>x &amp; y &lt; z</item>\n"
      "  <empty/><имя атр=\"знач\">текст</имя>\n"
      "  <raw><![CDATA[<not markup>]]></raw>\n</config>\n");
  const std::string written = doc->GetXmlText();
  Ref<IXmlDocument> again = NewXmlDocument();
  again->LoadXmlText(written);
  EXPECT_EQ(Dump(again), Dump(doc)) << written;
  EXPECT_EQ(again->GetXmlText(), written);
}

// ---- Nesting depth -----------------------------------------------------------------------------

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

int32_t DepthOf(const Ref<IXmlDocument>& doc) {
  int32_t depth = 0;
  for (Ref<IXmlNode> node = doc->GetRootElement(); node;
       node = node->GetChildNodes()->Count() ? node->GetChildNodes()->Item(0) : nullptr)
    ++depth;
  return depth;
}

TEST(XmlReader, LoadsNestingUpToTheLimitAndRefusesOneLevelMore) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText(Nested(MaxXmlDepth));
  EXPECT_EQ(DepthOf(doc), MaxXmlDepth);

  // The element that would go too deep is refused at its "<"; the open ones stay.
  const std::string expected = "Превышена допустимая глубина вложенности элементов (стр. 0, поз. " +
                               std::to_string(3 * MaxXmlDepth) + ")";
  EXPECT_EQ(ErrorOf(Nested(MaxXmlDepth + 1)), expected);
  try {
    doc->LoadXmlText(Nested(MaxXmlDepth + 1));
    FAIL() << "no error";
  } catch (const EXmlError&) {
  }
  EXPECT_EQ(DepthOf(doc), MaxXmlDepth);
  // A self-closing element past the limit is refused as well.
  std::string selfClosing;
  for (int i = 0; i < MaxXmlDepth; ++i) selfClosing += "<a>";
  EXPECT_EQ(ErrorOf(selfClosing + "<a/>"), expected);
  doc = nullptr;  // the deep tree is released without recursion
}

// ---- Streams -----------------------------------------------------------------------------------

// A document of about 300 KB whose constructs fall at every offset of the 65,536-byte blocks,
// with all three kinds of line break.
std::string LargeDocument() {
  std::string text = "<?xml version=\"1.0\"?>\r\n<root>\n";
  const char* breaks[] = {"\r\n", "\n", "\r"};
  for (int i = 0; text.size() < 300000; ++i) {
    const std::string n = std::to_string(i);
    const std::string br = breaks[i % 3];
    text += "  <item id=\"" + n + "\" name='n&amp;" + n + "'" + br + "    kind=\"k\">" + "text " +
            std::string(i % 17, 'x') + " &lt;&#1055;" + br + "</item>" + br;
    if (i % 5 == 0) text += "<!-- comment " + n + " -->" + br;
    if (i % 7 == 0) text += "<![CDATA[raw " + n + "]]><?pi " + n + "?>" + br;
    if (i % 11 == 0) text += "<e" + n + "/>";
  }
  return text + "</root>\n";
}

TEST(XmlReader, StreamLoadGivesTheSameTreeAndPositionsAsTheStringLoad) {
  const std::string text = LargeDocument();
  Ref<IXmlDocument> fromText = NewXmlDocument();
  fromText->LoadXmlText(text);
  const std::string expected = Dump(fromText, true);
  ASSERT_GT(fromText->GetRootElement()->GetChildNodes()->Count(), 5000);

  Ref<IXmlDocument> fromStream = NewXmlDocument();
  std::istringstream stream(text);
  fromStream->LoadXmlStream(stream);
  EXPECT_EQ(Dump(fromStream, true), expected);

  PipeBuf pipe(text);
  std::istream pipeStream(&pipe);
  Ref<IXmlDocument> fromPipe = NewXmlDocument();
  fromPipe->LoadXmlStream(pipeStream);
  EXPECT_EQ(Dump(fromPipe, true), expected);

  // A failure far into the stream reports the same position as the string load.
  const std::string broken = text.substr(0, text.size() - 3);
  std::istringstream brokenStream(broken);
  std::string streamError;
  try {
    NewXmlDocument()->LoadXmlStream(brokenStream);
  } catch (const EXmlError& e) {
    streamError = e.what();
  }
  EXPECT_EQ(streamError, ErrorOf(broken));
  EXPECT_NE(streamError, "no error");
}

// The tree with positions that a parse leaves in a fresh document, then its failure message.
std::string OutcomeOf(TXmlSource& source, bool preserve) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  auto* document = dynamic_cast<TXmlDocument*>(TXmlNode::FromInterface(Ref<IXmlNode>(doc)));
  std::string failure;
  try {
    ParseXml(document, source, document->FNameTable.get(), preserve);
  } catch (const EXmlError& e) {
    failure =
        std::string(e.what()) + " @" + std::to_string(e.Line()) + ":" + std::to_string(e.Column());
  }
  return Dump(doc, true) + " | " + failure;
}

// Once elements repeat a shape, the reader expects their names again; names that differ from the
// expected one only after its bytes, or only in their length, or that are longer than it can
// expect, are read whole. Small blocks leave no room to expect a name, so they read everything
// the plain way.
TEST(XmlReader, NamesLikeTheExpectedOnesAreReadWhole) {
  const std::string shape = "<item key='1' value='2'/>";
  const std::string text = "<r>" + shape + shape + shape + "<itemx keys='1' value2='2'/>" + shape +
                           "<item key\xC3\xA9='1' value.='2'/>" + shape + "<ite ke='1' valu='2'/>" +
                           shape +
                           "<item key='1' v='2'/><item key='1' v='2'/><item key='1' value='2'/>"
                           "<sixteen-bytes-ab a='1'/><sixteen-bytes-ab a='1'/>"
                           "<sixteen-bytes-abc a='1'/><sixteen-bytes-ab a='1'/>"
                           "<a-name-of-twenty-bytes a='1'/><a-name-of-twenty-bytes a='1'/>" +
                           shape + "</r>";
  TXmlStrSource whole(text);
  const std::string outcome = OutcomeOf(whole, false);
  for (const char* name :
       {"<itemx keys=\"1\" value2=\"2\">", "<item key\xC3\xA9=\"1\" value.=\"2\">",
        "<ite ke=\"1\" valu=\"2\">", "<item key=\"1\" v=\"2\">", "<sixteen-bytes-abc a=\"1\">",
        "<a-name-of-twenty-bytes a=\"1\">"})
    EXPECT_NE(outcome.find(name), std::string::npos) << name;
  std::istringstream stream(text);
  TXmlStmSource blocks(stream, 7);
  EXPECT_EQ(OutcomeOf(blocks, false), outcome);
}

// Blocks of any size, cutting names, references, terminators and CR LF pairs anywhere, give the
// same trees, positions and messages as the string.
TEST(XmlReader, StreamBlocksOfAnySizeGiveTheSameOutcomeAsTheString) {
  std::vector<std::pair<std::string, bool>> inputs;
  for (const TreeCase& c : kTreeCases) inputs.emplace_back(c.text, c.preserve);
  for (const ErrorCase& c : kErrorCases) inputs.emplace_back(c.text, false);
  inputs.emplace_back("<a\r\n x='1'\r\n>\r\n<b>\r\n&#65;\r\n</b\r\n>\r\n</a>\r\n", true);
  for (const auto& [text, preserve] : inputs) {
    TXmlStrSource whole(text);
    const std::string expected = OutcomeOf(whole, preserve);
    for (int32_t bufSize : {1, 2, 3, 4, 7}) {
      std::istringstream stream(text);
      TXmlStmSource blocks(stream, bufSize);
      EXPECT_EQ(OutcomeOf(blocks, preserve), expected)
          << testing::PrintToString(text) << " in blocks of " << bufSize;
    }
  }
}

// A stream that gives its text a few bytes at a time and reads another document through the
// library before each piece, on the same thread, as a stream that reads through it would.
class ReadingStreamBuf : public std::streambuf {
 public:
  ReadingStreamBuf(std::string text, std::string inner)
      : FText(std::move(text)), FInner(std::move(inner)) {}
  std::vector<std::string> FInnerOutcomes;

 private:
  int_type underflow() override {
    if (FAt == FText.size()) return traits_type::eof();
    TXmlStrSource inner(FInner);
    FInnerOutcomes.push_back(OutcomeOf(inner, false));
    const size_t n = std::min<size_t>(5, FText.size() - FAt);
    setg(FText.data() + FAt, FText.data() + FAt, FText.data() + FAt + n);
    FAt += n;
    return traits_type::to_int_type(*gptr());
  }
  std::string FText, FInner;
  size_t FAt = 0;
};

// Every read gives what it gives alone on a thread of its own, whatever the reads before it on
// its thread met (failures half-way through attributes, deep nesting, many attributes), and also
// when it runs inside another read.
TEST(XmlReader, AReadAfterOthersOrInsideAnotherGivesWhatItGivesAlone) {
  std::vector<std::pair<std::string, bool>> inputs;
  for (const TreeCase& c : kTreeCases) inputs.emplace_back(c.text, c.preserve);
  for (const ErrorCase& c : kErrorCases) inputs.emplace_back(c.text, false);
  inputs.emplace_back(Nested(2000), false);
  std::string manyAttrs = "<a";
  for (int i = 0; i < 100; ++i)
    manyAttrs += " a" + std::to_string(i) + "='" + std::string(20, 'v') + "'";
  inputs.emplace_back(manyAttrs + "/>", false);
  inputs.emplace_back(manyAttrs + " b=", false);
  const auto outcome = [](const std::pair<std::string, bool>& input) {
    TXmlStrSource source(input.first);
    return OutcomeOf(source, input.second);
  };
  std::vector<std::string> alone;
  for (const auto& input : inputs) std::thread([&] { alone.push_back(outcome(input)); }).join();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(outcome(inputs[i]), alone[i]) << testing::PrintToString(inputs[i].first);

  const std::string outer = "<r><a x='1' y='2'><b>t</b></a>" + manyAttrs + "/><c/></r>";
  ReadingStreamBuf buf(outer, manyAttrs + "><d><e f='g'>h</e></d></a>");
  std::istream stream(&buf);
  TXmlStmSource source(stream, 7);
  EXPECT_EQ(OutcomeOf(source, false), outcome({outer, false}));
  ASSERT_FALSE(buf.FInnerOutcomes.empty());
  for (const std::string& inner : buf.FInnerOutcomes) EXPECT_EQ(inner, buf.FInnerOutcomes.front());
  EXPECT_EQ(buf.FInnerOutcomes.front(), outcome({manyAttrs + "><d><e f='g'>h</e></d></a>", false}));
}

TEST(XmlReader, BinarySignatureHandsOverOnlyWithDataAfterIt) {
  Ref<IXmlDocument> source = NewXmlDocument();
  source->LoadXmlText("<r a=\"1\"><c>t</c></r>");
  const std::string binary = source->GetBinaryXml();
  ASSERT_EQ(binary.substr(0, 14), BinXmlSignature);

  Ref<IXmlDocument> fromText = NewXmlDocument();
  fromText->LoadXmlText(binary);
  EXPECT_EQ(Dump(fromText), "<r a=\"1\"><c>T\"t\"</></>");

  std::istringstream stream(binary);
  Ref<IXmlDocument> fromStream = NewXmlDocument();
  fromStream->LoadXmlStream(stream);
  EXPECT_EQ(Dump(fromStream), "<r a=\"1\"><c>T\"t\"</></>");

  PipeBuf pipe(binary);
  std::istream pipeStream(&pipe);
  Ref<IXmlDocument> fromPipe = NewXmlDocument();
  fromPipe->LoadXmlStream(pipeStream);
  EXPECT_EQ(Dump(fromPipe), "<r a=\"1\"><c>T\"t\"</></>");

  // The signature alone is no binary document for a stream: it is parsed as text.
  for (bool seekable : {true, false}) {
    std::istringstream exact(BinXmlSignature);
    PipeBuf exactPipe(BinXmlSignature);
    std::istream exactPipeStream(&exactPipe);
    try {
      NewXmlDocument()->LoadXmlStream(seekable ? static_cast<std::istream&>(exact)
                                               : exactPipeStream);
      ADD_FAILURE() << "no error";
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), "Имя должно начинаться с буквы или \"_\" (стр. 0, поз. 1)");
    }
  }
  // A text load with the signature alone goes to the binary loader, which finds no data.
  EXPECT_NE(ErrorOf(BinXmlSignature), "Имя должно начинаться с буквы или \"_\" (стр. 0, поз. 1)");
}

// ---- Files and resources -----------------------------------------------------------------------

TEST(XmlReader, FileLoadWrapsParserErrorsButNotOpenFailures) {
  TempDir dir;
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlFile(dir.Write("good.xml", "<a>\r\n<b/></a>"));
  EXPECT_EQ(Dump(doc, true), "<a>@0:0<b>@1:1</></>");

  const std::string bad = dir.Write("bad.xml", "<a>\n<b></a>");
  try {
    doc->LoadXmlFile(bad);
    FAIL() << "no error";
  } catch (const EXmlError& e) {
    EXPECT_EQ(std::string(e.what()), "Ожидается \"b\" (стр. 1, поз. 6) (" + bad + ")");
    EXPECT_EQ(e.Line(), 1);
    EXPECT_EQ(e.Column(), 6);
  }

  const std::string missing = dir.Path("missing.xml");
  try {
    doc->LoadXmlFile(missing);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(doc->LoadXmlFile(dir.Path("")), EFOpenError);  // a folder
}

const TXmlResourceRegistrar kTestResource("XML", "READER_TEST", "<res v=\"1\"/>");
const TXmlResourceRegistrar kEmptyResource("XML", "EMPTY", "");

TEST(XmlReader, ResourceLoadReadsARegisteredResourceAndIgnoresAMissingOne) {
  Ref<IXmlDocument> doc = NewXmlDocument("kept");
  doc->LoadXmlResource("XML", "MISSING");
  doc->LoadXmlResource("OTHER", "READER_TEST");
  doc->LoadXmlResource("XML", "EMPTY");
  EXPECT_EQ(doc->GetRootElement()->GetNodeName(), "kept");

  doc->LoadXmlResource("XML", "READER_TEST");
  EXPECT_EQ(Dump(doc), "<res v=\"1\"></>");
}

}  // namespace
}  // namespace torvane::xml
