// The check of a configuration's XML that the window runs as the user types and torvane check
// runs from a shell: positions, our reader's errors, and the warnings about what a standard XML
// reader refuses or reads differently once sealed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ConfigXmlCheck.h"
#include "TestFiles.h"
#include "WarningNoteSink.h"
#include "XmlFinding.h"

using namespace torvane::app;
using Kind = XmlFinding::Kind;

namespace {

std::string Marked(std::string_view text, const XmlFinding& finding) {
  return std::string(text.substr(finding.offset, finding.length));
}

std::vector<Kind> KindsOf(const std::vector<XmlFinding>& findings) {
  std::vector<Kind> kinds;
  for (const XmlFinding& finding : findings) kinds.push_back(finding.kind);
  return kinds;
}

// A configuration around `inside` (put in the root after its config child).
std::string Config(const std::string& inside) {
  return "<root>\n  <config a=\"1\"/>\n  " + inside + "\n</root>\n";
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

TEST(XmlFinding, OffsetsBecomeLinesAndColumnsInCharactersCountedFromOne) {
  // Cyrillic letters are two bytes each, the euro sign three, a stray byte counts as one.
  const std::string text = "ab\r\ncd\ref\ngh\n\xD0\xB4\xD0\xB0 \xE2\x82\xAC\xFFx";
  TLineCounter lines(text);
  struct Case {
    size_t offset, line, column;
  };
  // In increasing order, then back to the start: the counter starts over.
  const Case cases[] = {{0, 1, 1},  {2, 1, 3},  {3, 1, 4},  {4, 2, 1},  {7, 3, 1},
                        {11, 4, 2}, {12, 4, 3}, {14, 5, 2}, {17, 5, 3}, {18, 5, 4},
                        {21, 5, 5}, {22, 5, 6}, {99, 5, 7}, {1, 1, 2}};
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
      {"<r>\r\n", 5, ">"},             // at the text's end: the character before it
      {"<r>\r\n", 3, ">"},             // on a line break: the character before it
      {"\n\n", 2, "\n"},               // nothing but breaks: still one byte
      {"<r>\xD0\xB4", 5, "\xD0\xB4"},  // never half a character
  };
  for (const Case& c : cases) {
    TLineCounter lines(c.text);
    EXPECT_EQ(Marked(c.text, FindingAt(lines, Kind::Error, c.offset, "x")), c.marked) << c.text;
  }
  TLineCounter lines("<r>\r\n  <b/>");
  EXPECT_EQ(FindingText(FindingAt(lines, Kind::Warning, 7, "what")), "Line 2, column 3: what");
}

// Texts our reader takes and a standard XML reader refuses, or reads differently once sealed:
// one warning each, at the place a person would look, in plain words.
TEST(ConfigXmlCheck, WarnsWhereAStandardReaderRefusesOrReadsTheSealedTextDifferently) {
  struct Case {
    std::string text;
    std::string marked;  // the start of what the warning marks
    size_t line, column;
    std::string says;  // part of the message
  };
  const Case cases[] = {
      // Characters XML does not have.
      {Config("<v>a\x01z</v>"), "\x01", 3, 7, "control character U+0001"},
      {Config("<v>&#1;</v>"), "&#1;", 3, 6, "\"&#1;\" refers to a character"},
      {Config("<v>&#xFFFE;</v>"), "&#xFFFE;", 3, 6, "\"&#xFFFE;\" refers to a character"},
      {Config("<v>\xD0\xB4\xFF</v>"), "\xFF", 3, 7, "not UTF-8 (0xFF)"},
      {Config("<v>\xED\xA0\x80</v>"), "\xED\xA0\x80", 3, 6, "surrogate (U+D800)"},
      // Names and tags.
      {Config("<\xC2\xA0v/>"), "\xC2\xA0v", 3, 4, "cannot start with U+00A0"},
      {Config("<\xD9\xA1v/>"), "\xD9\xA1v", 3, 4, "cannot start with U+0661"},
      {Config("<v\fa='1'/>"), "\f", 3, 5, "control character U+000C"},
      // Outside the root element.
      {"text <root><config/></root>", "text", 1, 1, "text before the root element"},
      {"<root><config/></root><![CDATA[x]]>", "<![CDATA[x]]", 1, 23, "CDATA section after"},
      {"<root><config/></root></other>", "<", 1, 23, "end tag after the root"},
      {"<root><config/></root>\n<second/>", "<second", 2, 1, "second top-level element"},
      {"<root><config/></root>\r\n tail", "tail", 2, 2, "text after the root element"},
      {"<root><config/></root><", "<", 1, 23, "ends inside markup"},
      // XML declarations.
      {Config("<?xml version=\"1.0\"?>"), "<?xml", 3, 3, "not at the very start"},
      {"<!-- c --><?xml version=\"1.0\"?><root><config/></root>", "<?xml", 1, 11,
       "not at the very start"},
      {"<?xml encoding=\"UTF-8\"?><root><config/></root>", "encoding", 1, 7,
       "XML declaration is not well-formed"},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><root><config/></root>", "maybe", 1, 33,
       "XML declaration is not well-formed"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><root><config/></root>", "Shift_JIS", 1, 31,
       "encoding that not every standard XML reader knows"},
      {Config("<?pi+x?>"), "+x?", 3, 7, "followed by a blank"},
      // Markup our reader is lenient about.
      {Config("<v>a]]>b</v>"), "]]>", 3, 7, "\"]]>\" in text"},
      {Config("<!-- a -- b -->"), "--", 3, 10, "\"--\" inside a comment"},
      {Config("<v a='1' b='2' a='3'/>"), "a", 3, 18, "the attribute \"a\" is repeated"},
      {"<root><!DOCTYPE x><config/></root>", "<!DOCTYPE", 1, 7, "document type declaration"},
      // Character references that the sealed text holds as raw characters.
      {Config("<v a='x&#9;y'/>"), "&#9;", 3, 10, "\"&#9;\" in an attribute value"},
      {Config("<v a=\"&#10;\"/>"), "&#10;", 3, 9,
       "raw line feed there, which standard XML "
       "readers read as a space"},
      {Config("<v a='&#x0D;'/>"), "&#x0D;", 3, 9, "raw carriage return"},
      {Config("<v>a&#13;b</v>"), "&#13;", 3, 7, "read as a line feed"},
      // Our reader skips a declaration's internal subset only up to its first ">": the sealed
      // text then holds the rest as text before the root.
      {"<!DOCTYPE root [<!ENTITY e \"v\">]>\n<root><config/></root>", "[", 1, 16,
       "internal subset"},
  };
  for (const Case& c : cases) {
    const std::vector<XmlFinding> findings = CheckConfigXml(c.text);
    ASSERT_EQ(KindsOf(findings), std::vector<Kind>{Kind::Warning}) << c.text;
    const XmlFinding& warning = findings[0];
    EXPECT_EQ(Marked(c.text, warning).substr(0, c.marked.size()), c.marked) << c.text;
    EXPECT_EQ(warning.line, c.line) << c.text;
    EXPECT_EQ(warning.column, c.column) << c.text;
    EXPECT_NE(warning.what.find(c.says), std::string::npos) << c.text << "\n" << warning.what;
    EXPECT_NE(warning.what.find("standard XML reader"), std::string::npos) << warning.what;
  }
}

// Texts that standard readers take as they are, and that seal into what they take as well.
TEST(ConfigXmlCheck, SaysNothingAboutTextsStandardReadersTake) {
  const std::string texts[] = {
      Config(""),
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<!-- settings -->\r\n<?xml-stylesheet href=\"a.xsl\" type=\"text/xsl\"?>\r\n"
      "<root xmlns:x=\"urn:x\"><config x:a=\"1\">\r\n"
      "<![CDATA[<not markup> & ]] > a=1 a=2]]><?pi data?><!-- - a - -->"
      "&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#160;&#x20AC;&#9;&#10;</config>"
      "<v a=\"&#65;&#x26;&lt;'\" b='\"' c=\"x>y\">\xD0\xB4\xD0\xB0 \xE2\x82\xAC</v></root>\r\n"
      "<!-- after -->\r\n<?pi after?>\r\n",
      // A declared one-byte encoding is read in it.
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><root><config/>\xE4\xE0</root>",
      "<?xml version='1.0' encoding='ISO-8859-1'?><root><config/>\xE9</root>",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root><config/></root>",  // a byte order mark
      // As the system's own files come: an external document type, namespaces.
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig><config/><match target=\"font\"><edit name=\"rgba\" mode=\"assign\">"
      "<const>rgb</const></edit></match></fontconfig>\n",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info "
      "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\"><config/>"
      "<mime-type type=\"text/xml\"><comment xml:lang=\"ru\">\xD0\x94\xD0\xBE\xD0\xBA"
      "</comment><glob pattern=\"*.xml\"/></mime-type></mime-info>\n",
      // Characters at the edges of what XML allows; a raw TAB, LF or CR in a value.
      "<root><config/><v a=\"\t\n\r\">&#xD7FF;&#xE000;&#xFFFD;&#x10FFFF;\xF4\x8F\xBF\xBF</v>"
      "</root>",
      // The config child's own attributes are removed by the save.
      "<root><config a=\"&#9;&#10;&#13;\"/></root>",
  };
  for (const std::string& text : texts) {
    const std::vector<XmlFinding> findings = CheckConfigXml(text);
    EXPECT_TRUE(findings.empty()) << text << "\n" << FindingText(findings.at(0));
  }
}

TEST(ConfigXmlCheck, WhatTheSaveRefusesIsAnErrorAndNothingElseIsSaidThen) {
  struct Case {
    std::string text;
    std::vector<Kind> kinds;
    std::string firstSays;  // part of the first finding's message
    size_t line, column;
  };
  const Case cases[] = {
      {"", {}, "", 0, 0},
      {" \r\n\t", {}, "", 0, 0},  // nothing typed yet: nothing to point at
      {"<!-- only a comment -->", {Kind::Error}, "no root element", 1, 1},
      {"<?xml version=\"1.0\"?>\r\n<r>\r\n  <other/>\r\n</r>",
       {Kind::Error},
       "no \"config\"",
       2,
       1},
      {"<r a='1' a='2'><x/></r>", {Kind::Error, Kind::Warning}, "no \"config\"", 1, 1},
      // Our reader refuses these: its one error at its place, and no warning.
      {"<r a='1' a='2'>\r\n<config>\r\n</r>", {Kind::Error}, "", 3, 3},
      {"<root><config/><1a/></root>", {Kind::Error}, "", 1, 17},
      {"<root>\n<", {Kind::Error}, "", 2, 1},
      // At the very end of the text, after a line break: a column people count, from 1.
      {"<root><config/>\r\n", {Kind::Error}, "", 2, 1},
      {"<r>\xD0\xB4\xD0\xB4<config>", {Kind::Error}, "", 1, 13},  // columns in characters
  };
  for (const Case& c : cases) {
    const std::vector<XmlFinding> findings = CheckConfigXml(c.text);
    EXPECT_EQ(KindsOf(findings), c.kinds) << c.text;
    if (findings.empty()) continue;
    EXPECT_NE(findings[0].what.find(c.firstSays), std::string::npos) << findings[0].what;
    EXPECT_EQ(findings[0].line, c.line) << c.text;
    EXPECT_EQ(findings[0].column, c.column) << c.text;
    EXPECT_GT(findings[0].length, 0u) << c.text;
  }
}

TEST(ConfigXmlCheck, SaysTheReadersMistakeInTheUsersLanguageWithOnePosition) {
  const std::string text = "<r>\r\n  <config a=\"1\">\r\n</r>";
  struct Case {
    const char* locale;
    std::string what;
  };
  for (const Case& c :
       {Case{"C", "\"config\" expected"},
        Case{"ru_RU.UTF-8", "\u041e\u0436\u0438\u0434\u0430\u0435\u0442\u0441\u044f \"config\""}}) {
    setenv("LC_ALL", c.locale, 1);
    const std::vector<XmlFinding> findings = CheckConfigXml(text);
    ASSERT_EQ(findings.size(), 1u);
    // The end tag on the third line does not close <config>: marked there.
    EXPECT_EQ(FindingText(findings[0]), "Line 3, column 3: " + c.what);
    EXPECT_EQ(Marked(text, findings[0]), "r");
  }
  unsetenv("LC_ALL");
}

TEST(ConfigXmlCheck, NamesEveryChangedReferenceAndKeepsTheCountBounded) {
  const std::string text = Config("<v a='&#9;' b='&#10;'>&#13;</v><w c='&#xD;'/>");
  std::vector<std::string> marked;
  for (const XmlFinding& finding : CheckConfigXml(text)) marked.push_back(Marked(text, finding));
  EXPECT_EQ(marked, (std::vector<std::string>{"&#9;", "&#10;", "&#13;", "&#xD;"}));

  std::string many = "<root><config/>";
  for (int i = 0; i < 1000; ++i) many += "<v a='&#9;'/>";
  many += "</root>";
  EXPECT_EQ(CheckConfigXml(many, 7).size(), 7u);
  EXPECT_EQ(CountXmlWarnings(many), 1000u);
}

TEST(ConfigXmlCheck, AnyBytesGiveAResult) {
  std::string texts[] = {
      "<",
      "<!--",
      "<r a",
      "<r a=\"",
      "<!DOCTYPE [\"",
      "</",
      "<?",
      "<r =",
      "<r/",
      std::string("<r\0a='1'\0a='1'/>", 16),
      "<![CDATA[",
      "a<b",
      "<?xml version=\"1.0\" encoding=\"\"?><r><config/></r>",
      "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r><config/></r>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><config/></r>",
  };
  for (const std::string& text : texts) CheckConfigXml(text);
  // Entities that expand without measure are refused by the standard reader's own limits.
  std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
  }
  CheckConfigXml(laughs + "]><r><config/></r>");
}

TEST(WarningNoteSink, TheSavedMessageCountsTheWarningsOfTheSealedText) {
  torvane::app::testing::RecordingSink shown;
  const std::string clean = Config("");
  const std::string twoWarnings = Config("<v a='&#9;'>&#13;</v>");
  for (const std::string* text : {&clean, &twoWarnings}) {
    TWarningNoteSink messages(shown, *text);
    messages.ShowMessage("The files have been saved.\n\nThe attribute a of <config> is dropped.");
    messages.ShowMessage("Please insert the password.");
  }
  EXPECT_EQ(shown.FShown,
            (std::vector<std::string>{
                "The files have been saved.\n\nThe attribute a of <config> is dropped.",
                "Please insert the password.",
                "The files have been saved.\n\nThe attribute a of <config> is dropped.\n\nThe "
                "sealed XML carries 2 warnings: a program that reads it with a standard XML reader "
                "may refuse it or read other values.",
                "Please insert the password."}));
  EXPECT_NE(WarningsNote(1).find("carries 1 warning:"), std::string::npos);
}
