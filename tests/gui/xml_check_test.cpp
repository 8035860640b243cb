// The XML check the editor runs as the user types: positions, the lax-XML warnings, the hints
// Save config would give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LaxXmlScan.h"
#include "XmlFinding.h"
#include "XmlLiveCheck.h"

using namespace torvane::gui;
using Kind = XmlFinding::Kind;

namespace {

std::string Marked(const std::string& text, const XmlFinding& finding) {
  return text.substr(finding.offset, finding.length);
}

}  // namespace

TEST(XmlFinding, ReaderPositionsBecomeOffsetsWithEveryKindOfLineBreak) {
  struct Case {
    std::string text;
    int line, column;
    size_t offset;
  };
  const Case cases[] = {
      {"<a>", 0, 0, 0},        {"<a>", 0, 2, 2},         // the first line counts from 0
      {"<a>\r\n<b>", 1, 1, 5}, {"<a>\n<b>", 1, 2, 5},    // later lines from 1
      {"<a>\r<b>", 1, 3, 6},   {"a\r\n\r\nb", 2, 1, 5},  // CR LF, CR and LF are one break each
      {"a\n\rb", 2, 1, 3},     {"<a>\nxy", 1, 9, 6},     // past a line's end: that end
      {"<a>\nxy\n", 1, 9, 6},  {"<a>", 5, 1, 3},         // past the last line: the text's end
      {"<a>\nb", 1, 0, 4},     {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OffsetOfReaderPosition(c.text, c.line, c.column), c.offset)
        << c.text << " " << c.line << ":" << c.column;
  }
}

TEST(XmlFinding, OffsetsBecomeLinesAndColumnsCountedFromOne) {
  const std::string text = "ab\r\ncd\ref\ngh";
  TLineCounter lines(text);
  struct Case {
    size_t offset, line, column;
  };
  // In increasing order, then back to the start: the counter starts over.
  const Case cases[] = {{0, 1, 1},  {2, 1, 3},  {3, 1, 4},  {4, 2, 1}, {7, 3, 1},
                        {11, 4, 2}, {12, 4, 3}, {99, 4, 3}, {1, 1, 2}};
  for (const Case& c : cases) {
    const TextPosition position = lines.At(c.offset);
    EXPECT_EQ(position.line, c.line) << c.offset;
    EXPECT_EQ(position.column, c.column) << c.offset;
  }
}

TEST(XmlFinding, MarksTheTokenAtTheOffsetAndAlwaysSomethingVisible) {
  struct Case {
    std::string text;
    size_t offset;
    std::string marked;
  };
  const Case cases[] = {
      {"<r a=\"1\" abc=\"2\"/>", 9, "abc"},  // a name up to "="
      {"<r>x</r>\r\n  tail end", 12, "tail"},
      {"<r>\r\n", 5, ">"},  // at the text's end: the character before it
      {"<r>\r\n", 3, ">"},  // on a line break: the character before it
      {"\n\n", 2, "\n"},    // nothing but breaks: still one byte
  };
  for (const Case& c : cases) {
    TLineCounter lines(c.text);
    EXPECT_EQ(Marked(c.text, FindingAt(lines, Kind::Error, c.offset, "x")), c.marked) << c.text;
  }
  TLineCounter lines("<r>\r\n  <b/>");
  EXPECT_EQ(FindingAt(lines, Kind::Warning, 7, "what").message, "Line 2, column 3: what");
}

TEST(LaxXmlScan, WarnsAboutWhatStandardReadersRefuse) {
  struct Case {
    std::string text;
    std::vector<std::string> marked;  // what each warning marks, in order
    std::vector<std::string> says;    // a word of each message
  };
  const Case cases[] = {
      {"<r a=\"1\" b='2' a=\"3\"><config/></r>", {"a"}, {"\"a\" is repeated"}},
      {"<r><config/></r>\r\n<second/>", {"<second"}, {"second top-level"}},
      {"<r/><s/><t/>", {"<s", "<t"}, {"second", "second"}},
      {"<r><config/></r>\r\n tail", {"tail"}, {"text after"}},
      {"<r/>&amp;", {"&amp;"}, {"text after"}},
      {"<r><!-- a -- b --><config/></r>", {"--"}, {"\"--\" inside"}},
      {"<r><!-- a ---></r>", {"---"}, {"\"--\" inside"}},
      // Well-formed XML: nothing to say.
      {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e \"<x a='1' a='1'>\">]>\r\n"
       "<r a=\"x>y\" b=\"a=1 a=2\"><![CDATA[<s/> a=1 a=2]]><?pi <t/>?><!-- - --><config/></r>\r\n"
       "<!-- after -->\r\n<?pi after?>\r\n",
       {},
       {}},
      {"<r><a x='1'/><b x='1'/></r>", {}, {}},  // the same name on two elements
      // Names the reader tells apart, and a tag with many attributes.
      {"<r A='1' a='2' \xC3\xA9='3' \xC3\xA9='4'/>", {"\xC3\xA9"}, {"repeated"}},
  };
  for (const Case& c : cases) {
    const LaxXmlScan scan = ScanLaxXml(c.text, 100);
    ASSERT_EQ(scan.warnings.size(), c.marked.size()) << c.text;
    for (size_t i = 0; i < c.marked.size(); ++i) {
      EXPECT_EQ(scan.warnings[i].kind, Kind::Warning);
      EXPECT_EQ(Marked(c.text, scan.warnings[i]), c.marked[i]) << c.text;
      EXPECT_NE(scan.warnings[i].message.find(c.says[i]), std::string::npos)
          << scan.warnings[i].message;
    }
  }
}

TEST(LaxXmlScan, ManyAttributesAndManyWarningsStayBounded) {
  std::string tag = "<r";
  for (int i = 0; i < 5000; ++i) tag += " n" + std::to_string(i) + "='v'";
  const std::string text = tag + " n4999='again'/>" + std::string(1000, 'x');
  const LaxXmlScan scan = ScanLaxXml(text, 3);
  ASSERT_EQ(scan.warnings.size(), 2u);  // the repeat, and the text after the root
  EXPECT_EQ(Marked(text, scan.warnings[0]), "n4999");
  EXPECT_EQ(scan.rootOffset, 0u);

  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<e a='1' a='2'/>";
  EXPECT_EQ(ScanLaxXml(many, 7).warnings.size(), 7u);
}

TEST(LaxXmlScan, AnyBytesGiveAResult) {
  const std::string texts[] = {
      "<",         "<!--", "<r a", "<r a=\"", "<!DOCTYPE [\"",
      "</",        "<?",   "<r =", "<r/",     std::string("<r\0a='1'\0a='1'/>", 16),
      "<![CDATA[", "a<b"};
  for (const std::string& text : texts) ScanLaxXml(text, 10);
}

TEST(XmlLiveCheck, FindsWhatSaveConfigRefusesAndWarnsAboutTheRest) {
  struct Case {
    std::string text;
    std::vector<Kind> kinds;
    std::string firstSays;  // part of the first finding's message
  };
  const Case cases[] = {
      {"", {}, ""},
      {" \r\n\t", {}, ""},  // nothing typed yet: nothing to point at
      {"<r>\r\n  <config a=\"1\"/>\r\n</r>", {}, ""},
      {"<!-- only a comment -->", {Kind::Error}, "no root element"},
      {"<r>\r\n  <other/>\r\n</r>", {Kind::Error}, "no \"config\" child"},
      {"<r><config/></r><r2/>", {Kind::Warning}, "second top-level"},
      {"<r a='1' a='2'><x/></r>", {Kind::Error, Kind::Warning}, "no \"config\""},
      // The reader refuses it: its one error, and no warnings.
      {"<r a='1' a='2'>\r\n<config>\r\n</r>", {Kind::Error}, ""},
  };
  for (const Case& c : cases) {
    const std::vector<XmlFinding> findings = CheckXmlText(c.text);
    std::vector<Kind> kinds;
    for (const XmlFinding& finding : findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    if (!findings.empty()) {
      EXPECT_NE(findings[0].message.find(c.firstSays), std::string::npos) << findings[0].message;
    }
  }
}

TEST(XmlLiveCheck, MarksTheReadersFirstMistakeWhereItSaysItIs) {
  setenv("LC_ALL", "C", 1);
  const std::string text = "<r>\r\n  <config a=\"1\">\r\n</r>";
  const std::vector<XmlFinding> findings = CheckXmlText(text);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, Kind::Error);
  // The end tag on the third line does not close <config>: marked there, with the reader's words
  // in the user's language and no second position.
  EXPECT_EQ(findings[0].message, "Line 3, column 3: \"config\" expected");
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  EXPECT_EQ(CheckXmlText(text).at(0).message, "Line 3, column 3: Ожидается \"config\"");
  setenv("LC_ALL", "C", 1);
  EXPECT_GE(findings[0].offset, text.find("</r>"));
  EXPECT_GT(findings[0].length, 0u);
}

TEST(XmlLiveCheck, MarksTheRootWhenItHasNoConfigChild) {
  const std::string text = "<?xml version=\"1.0\"?>\r\n<root>\r\n</root>";
  const std::vector<XmlFinding> findings = CheckXmlText(text);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(Marked(text, findings[0]), "<root");
  EXPECT_EQ(findings[0].message.rfind("Line 2, column 1: ", 0), 0u) << findings[0].message;
}
