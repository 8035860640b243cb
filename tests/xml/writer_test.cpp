// The XML text writer: escaping, CDATA sections, both layouts, streams and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "TorvaneXml.h"
#include "XmlNode.h"

using namespace torvane::xml;

namespace {

// These tests build or load a tree, serialise it and compare the result byte for byte. The first
// group calls the two escaping functions directly. The next runs small trees through GetXmlText,
// where the document's white-space setting chooses the layout, and checks that reading the output
// back does not change it. Very deep chains check size and order. The last group sends the same
// text to streams and files, where the concern is which error comes out and what is left on disk.
// Expected strings spell out CR LF and TAB, as each line start counts.
struct TextCase {
  std::string_view input;
  std::string_view expected;
};

TEST(EscapeXmlText, ReplacesOnlyTheFourMarkupCharacters) {
  // The last case gives explicit lengths because a string_view made from a plain literal stops at
  // the first NUL: 3 letters, NUL and "<" make 5 bytes, and with "&lt;" they make 8. Control bytes
  // and bytes that are not valid UTF-8 are expected back unchanged.
  const TextCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a&b", "a&amp;b"},
      {"<tag>", "&lt;tag&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"'\"\"<>&'", "'&quot;&quot;&lt;&gt;&amp;'"},
      {"]]>", "]]&gt;"},
      {"&&&&&", "&amp;&amp;&amp;&amp;&amp;"},
      // Runs on both sides of a special byte, at lengths around the scanner's 4-byte stride.
      {"abc<defgh>ij", "abc&lt;defgh&gt;ij"},
      {"tab\tcr\rlf\n\x01 stay", "tab\tcr\rlf\n\x01 stay"},
      {"\xD0\x9F\xD1\x80\xD0\xB8 \xFF\x80", "\xD0\x9F\xD1\x80\xD0\xB8 \xFF\x80"},
      {std::string_view("nul\0<", 5), std::string_view("nul\0&lt;", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeXmlText(c.input), c.expected) << "input: " << c.input;
  }
}

// The cut falls after the first bracket of a terminator. For "x]]>y" the first body is "x]" and
// the second "]>y", so neither holds "]]>" itself. In "]]]>>" the terminator starts at the second
// bracket, so the first body is "]]" and the second "]>>".
TEST(CDataXmlText, SplitsEveryTerminatorBetweenTwoSections) {
  const TextCase cases[] = {
      {"", "<![CDATA[]]>"},
      {"a < b & c", "<![CDATA[a < b & c]]>"},
      {"x]]>y", "<![CDATA[x]]]><![CDATA[]>y]]>"},
      {"x]]>", "<![CDATA[x]]]><![CDATA[]>]]>"},
      {"]]>", "<![CDATA[]]]><![CDATA[]>]]>"},
      {"a]]>b]]>c", "<![CDATA[a]]]><![CDATA[]>b]]]><![CDATA[]>c]]>"},
      {"]]]>>", "<![CDATA[]]]]><![CDATA[]>>]]>"},
      {"]] >", "<![CDATA[]] >]]>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CDataXmlText(c.input), c.expected) << "input: " << c.input;
  }
}

// Joining the section bodies must give back the original data, however many terminators.
TEST(CDataXmlText, SectionsReadBackAsTheSameData) {
  std::string data;
  // A thousand terminators in a row give 1001 sections: the first body is "]", the inner ones
  // "]>]" and the last "]>".
  for (int i = 0; i < 1000; ++i) data += "]]>";
  const std::string written = CDataXmlText(data);
  std::string readBack;
  std::string_view rest = written;
  while (!rest.empty()) {
    ASSERT_EQ(rest.substr(0, 9), "<![CDATA[");
    // The opening mark is 9 bytes long, so the search starts at the body. For a body of "]" the
    // bytes are "]]]>", and the first match is at the second bracket, which leaves the body's own
    // bracket in place.
    const size_t end = rest.find("]]>", 9);
    ASSERT_NE(end, std::string_view::npos);
    readBack += rest.substr(9, end - 9);
    rest.remove_prefix(end + 3);
  }
  EXPECT_EQ(readBack, data);
}

// ---- Trees ----------------------------------------------------------------------------------

// The settings document, node by node: the declaration keeps version and encoding as attributes,
// as the reader stores a declaration it has parsed.
Ref<IXmlDocument> SettingsDocument() {
  Ref<IXmlDocument> doc = NewXmlDocument();
  // The data must be empty here: a processing instruction that has data writes that data and
  // leaves out its attributes.
  Ref<IXmlNode> declaration = doc->AppendProcessingInstruction("xml", "");
  declaration->SetAttr("version", "1.0");
  declaration->SetAttr("encoding", "UTF-8");
  Ref<IXmlNode> settings = doc->AppendElement("settings");
  settings->AppendComment(" main server ");
  Ref<IXmlNode> server = settings->AppendElement("server");
  server->SetAttr("name", "main");
  server->SetAttr("port", "8080");
  // AppendElement returns the new child, so the text goes into host and not into server.
  server->AppendElement("host")->AppendText("alpha & beta");
  server->AppendElement("note")->AppendCDATA("a < b");
  server->AppendElement("empty");
  return doc;
}

// An element starts a new line, while a comment, text or CDATA section stays where it falls, which
// is why the comment follows <settings> directly. An end tag gets its own line when the element
// holds child elements, as server does and host does not.
constexpr std::string_view kSettingsIndented =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<settings><!-- main server -->\r\n"
    "\t<server name=\"main\" port=\"8080\">\r\n"
    "\t\t<host>alpha &amp; beta</host>\r\n"
    "\t\t<note><![CDATA[a < b]]></note>\r\n"
    "\t\t<empty/>\r\n"
    "\t</server>\r\n"
    "</settings>";

constexpr std::string_view kSettingsCompact =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings><!-- main server -->"
    "<server name=\"main\" port=\"8080\"><host>alpha &amp; beta</host>"
    "<note><![CDATA[a < b]]></note><empty/></server></settings>";

TEST(XmlWriter, SettingsDocumentInBothLayouts) {
  Ref<IXmlDocument> doc = SettingsDocument();
  EXPECT_EQ(doc->GetXmlText(), kSettingsIndented);
  // The setting is looked at when the text is made, so one tree can be written in both layouts
  // without being rebuilt.
  doc->SetPreserveWhiteSpace(true);
  EXPECT_EQ(doc->GetXmlText(), kSettingsCompact);
}

// The same document read from an editor text: white space between the tags is dropped, the
// declaration's attributes come back in double quotes, with nothing before "?>".
TEST(XmlWriter, SettingsDocumentLoadedFromText) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->LoadXmlText(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<settings>\r\n"
      "  <!-- main server -->\r\n"
      "  <server name=\"main\" port='8080'>\r\n"
      "    <host>alpha &amp; beta</host>\r\n"
      "    <note><![CDATA[a < b]]></note>\r\n"
      "    <empty></empty>\r\n"
      "  </server>\r\n"
      "</settings>");
  EXPECT_EQ(doc->GetXmlText(), kSettingsIndented);
  // The switch comes after loading, so it affects the writing alone. The white space between the
  // tags was already dropped, and the compact text has no gaps.
  doc->SetPreserveWhiteSpace(true);
  EXPECT_EQ(doc->GetXmlText(), kSettingsCompact);
}

// Written text read back and written again gives the same bytes, in both layouts.
TEST(XmlWriter, WrittenTextReadsBackToTheSameText) {
  for (const bool compact : {false, true}) {
    Ref<IXmlDocument> doc = NewXmlDocument("r");
    // Both documents get the setting before any content goes in, so that building, reading and
    // writing all happen under the same layout.
    doc->SetPreserveWhiteSpace(compact);
    Ref<IXmlNode> r = doc->GetRootElement();
    r->SetAttr("q", "'\"<>&");
    // The terminator in plain text is harmless once ">" is escaped, while the same bytes in the
    // CDATA section below need a split. Both forms have to survive the reader.
    r->AppendText("a]]>b & <c>");
    r->AppendCDATA("x]]>y]]>");
    r->AppendElement("e")->AppendComment("c");
    r->AppendProcessingInstruction("pi", "a b ");
    const std::string first = doc->GetXmlText();
    Ref<IXmlDocument> again = NewXmlDocument();
    again->SetPreserveWhiteSpace(compact);
    again->LoadXmlText(first);
    EXPECT_EQ(again->GetXmlText(), first) << "compact " << compact;
  }
}

// Any text that loads, written, loaded again and written again, gives the same bytes: in both
// layouts, and from the tree after a trip through the binary form. The indented layout puts line
// starts next to text, which read back become part of it; they must not be added twice.
TEST(XmlWriter, LoadedTextWrittenAgainIsAFixedPoint) {
  // For example, "a\rb" in a top-level msg is first written with CR LF before the end tag. Reading
  // that back makes the CR LF part of the text, and the second writing must see that the line
  // start is already there and add nothing.
  const std::string_view texts[] = {
      // A PEM certificate and other multi-line text, at several depths.
      "<config><cert>-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n"
      "-----END CERTIFICATE-----\n</cert><deep><er><msg>\r\n  hello\r\n</msg></er></deep>"
      "</config>",
      "<msg>a\rb</msg>",
      "<r><msg>x\r\n\t\t</msg><msg>x\n\t</msg><msg>x\r\n\t</msg></r>",
      // Mixed content: elements after text, text after elements.
      "<a>x<b/>y</a>",
      "<r><a>x<b>y<c/>z</b>w<d/></a></r>",
      "<r><a>x\r\n<b/>\r\n\t\ty\r\n\t<c/></a></r>",
      "top<a/>\r\nmiddle\r\n<b/>tail\r\n",
      // Processing instructions, the declaration, comments, CDATA and a skipped declaration.
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<?pi  data  ?><?pi\t?><r><?go on?>t</r>",
      "<r>x<!--c-->y<![CDATA[z\r\n]]><!DOCTYPE d>w<e/></r>",
      "<!DOCTYPE x [<!ENTITY e \"v\">]>\r\n<x> <y/>  </x>",
      "<a>x<!DOCTYPE r>y</a>",
  };
  for (const std::string_view input : texts) {
    for (const bool compact : {false, true}) {
      // PrintToString shows CR, LF and TAB as escapes, so a failure message tells apart inputs
      // that differ in white space alone.
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(input))
                                      << (compact ? " compact" : " indented"));
      Ref<IXmlDocument> doc = NewXmlDocument();
      doc->SetPreserveWhiteSpace(compact);
      doc->LoadXmlText(input);
      const std::string first = doc->GetXmlText();

      Ref<IXmlDocument> again = NewXmlDocument();
      again->SetPreserveWhiteSpace(compact);
      again->LoadXmlText(first);
      EXPECT_EQ(again->GetXmlText(), first);

      // This copy comes from the tree of the first load, not from the written text. It must match
      // the first output, so the binary form has to carry the texts over exactly, line breaks
      // included.
      Ref<IXmlDocument> fromBinary = NewXmlDocument();
      fromBinary->SetPreserveWhiteSpace(compact);
      fromBinary->LoadBinaryXml(doc->GetBinaryXml());
      EXPECT_EQ(fromBinary->GetXmlText(), first);
    }
  }
}

// Indentation counts from the node the serialisation starts on, not from the document.
TEST(XmlWriter, InnerElementStartsAtDepthZero) {
  // In the whole document server stands one TAB deep. Written by itself it has none and its
  // children have one, but it still begins with CR LF.
  Ref<IXmlDocument> doc = SettingsDocument();
  Ref<IXmlNode> server = doc->GetRootElement()->FindChildElement("server");
  EXPECT_EQ(server->GetXmlText(),
            "\r\n<server name=\"main\" port=\"8080\">\r\n"
            "\t<host>alpha &amp; beta</host>\r\n"
            "\t<note><![CDATA[a < b]]></note>\r\n"
            "\t<empty/>\r\n"
            "</server>");
}

// Gives the tests access to the fields behind the interface. The cast is unchecked, so the node
// must be an element; the callers here pass what AppendElement returned.
TXmlElement* ElementOf(const Ref<IXmlNode>& node) {
  return static_cast<TXmlElement*>(TXmlNode::FromInterface(node));
}

// One row of the table below. The build function fills a fresh document and returns the node to
// serialise, which may be the document itself or a node that was never attached to it.
struct TreeCase {
  const char* what;
  bool compact;                                       // the document preserves white space
  std::function<Ref<IXmlNode>(IXmlDocument&)> build;  // the node to write
  std::string_view expected;
};

// Each row gets its own document, so rows cannot affect each other and can be added in any order.
// The rows on line breaks belong together: they fix when a line start is added, completed or left
// out.
TEST(XmlWriter, EdgeCases) {
  const TreeCase cases[] = {
      {"empty document", false, [](IXmlDocument& d) { return Ref<IXmlNode>(&d); }, ""},
      {"no declaration starts with CR LF", false,
       [](IXmlDocument& d) {
         // A document made without a root name has no declaration, so the line start of the
         // element becomes the first output.
         d.AppendElement("a");
         return Ref<IXmlNode>(&d);
       },
       "\r\n<a/>"},
      {"empty element with attributes", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         a->SetAttr("x", "1");
         a->SetAttr("y", "2");
         return a;
       },
       "\r\n<a x=\"1\" y=\"2\"/>"},
      {"compact empty element, with and without attributes", true,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         a->AppendElement("b")->SetAttr("x", "1");
         a->AppendElement("c");
         return a;
       },
       "<a><b x=\"1\"/><c/></a>"},
      {"empty child list, simple value", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // Asking for the children creates the list although it stays empty. The check below
         // confirms that it is still there after SetText, so the writer really meets an empty list
         // beside a value and must write the value.
         a->GetChildNodes();
         a->SetText("v");
         EXPECT_NE(ElementOf(a)->FChildList, nullptr);
         return a;
       },
       "\r\n<a>v</a>"},
      {"children win over a simple value", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         a->AppendElement("b");
         // The value is put straight into the field so that child and value exist at the same
         // time.
         ElementOf(a)->FValue = Variant::String("ignored");
         return a;
       },
       "\r\n<a>\r\n\t<b/>\r\n</a>"},
      {"Null value", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // Null has a written form of its own, which keeps it apart from an element without a
         // value, written as <a/>.
         a->SetValue(Variant::Null());
         return a;
       },
       "\r\n<a>{{null}}</a>"},
      {"typed values go through their text form", true,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // The attributes keep the order in which they were set. True is written as 1, not as a
         // word.
         a->SetIntAttr("n", -42);
         a->SetBoolAttr("b", true);
         a->SetValue(Variant::Double(1.5));
         return a;
       },
       "<a n=\"-42\" b=\"1\">1.5</a>"},
      {"attribute escaping, always double quotes", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // The single quote needs no escape because the value is enclosed in double quotes.
         a->SetAttr("v", "'\"\"<>&");
         return a;
       },
       "\r\n<a v=\"'&quot;&quot;&lt;&gt;&amp;\"/>"},
      {"text holding a CDATA terminator", false,
       [](IXmlDocument& d) { return d.AppendText("]]>"); }, "]]&gt;"},
      {"CDATA section split in the tree", true,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         a->AppendCDATA("x]]>y");
         return a;
       },
       "<a><![CDATA[x]]]><![CDATA[]>y]]></a>"},
      {"PI without data or attributes", false,
       [](IXmlDocument& d) { return d.AppendProcessingInstruction("pi", ""); }, "<?pi?>"},
      {"PI with data", false,
       [](IXmlDocument& d) { return d.AppendProcessingInstruction("pi", "a b"); }, "<?pi a b?>"},
      {"PI data wins over its attributes", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> pi = d.AppendProcessingInstruction("pi", "data");
         pi->SetAttr("x", "1");
         return pi;
       },
       "<?pi data?>"},
      {"multi-line text ending in CR LF at depth 1", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> r = d.AppendElement("r");
         // The end tag of msg needs CR LF and one TAB. The text already ends in CR LF, so just the
         // TAB is added.
         r->AppendElement("msg")->AppendText("\r\n  hello\r\n");
         return r;
       },
       "\r\n<r>\r\n\t<msg>\r\n  hello\r\n\t</msg>\r\n</r>"},
      {"multi-line text not ending in CR LF at depth 1", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> r = d.AppendElement("r");
         // A bare LF at the end does not count as the start of a CR LF line, so the whole CR LF
         // and TAB are added after it.
         r->AppendElement("msg")->AppendText("a\nb\n");
         return r;
       },
       "\r\n<r>\r\n\t<msg>a\nb\n\r\n\t</msg>\r\n</r>"},
      {"multi-line simple value at depth 0", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> msg = d.AppendElement("msg");
         // At depth 0 the closing line start is CR LF without TABs, which the value already ends
         // with, so nothing is added.
         msg->SetText("x\r\n");
         return msg;
       },
       "\r\n<msg>x\r\n</msg>"},
      {"lone CR counts as a line break", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> msg = d.AppendElement("msg");
         msg->SetText("a\rb");
         return msg;
       },
       "\r\n<msg>a\rb\r\n</msg>"},
      {"text that already ends with the multi-line text's closing line start", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> r = d.AppendElement("r");
         // The text ends with exactly the CR LF and TAB that the end tag needs at depth 1, so it
         // is written unchanged.
         r->AppendElement("msg")->AppendText("\r\n  hello\r\n\t");
         return r;
       },
       "\r\n<r>\r\n\t<msg>\r\n  hello\r\n\t</msg>\r\n</r>"},
      {"text ending in a line break and other TABs gets the closing line start", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> r = d.AppendElement("r");
         // Two TABs do not match the single TAB wanted at this depth, and in the next msg the
         // break is LF without CR. Neither ending is trimmed or completed; both get a full line
         // start after them.
         r->AppendElement("msg")->AppendText("a\r\n\t\t");
         r->AppendElement("msg")->AppendText("a\n\t");
         return r;
       },
       "\r\n<r>\r\n\t<msg>a\r\n\t\t\r\n\t</msg>\r\n\t<msg>a\n\t\r\n\t</msg>\r\n</r>"},
      {"mixed content", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // Text after an element follows it on the same line, so "y" comes right after <b/>. The
         // end tag moves to a new line because there is a child element.
         a->AppendText("x");
         a->AppendElement("b");
         a->AppendText("y");
         return a;
       },
       "\r\n<a>x\r\n\t<b/>y\r\n</a>"},
      {"mixed content whose texts already end with the line starts", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // Each text ends with the line start of whatever follows: CR LF and a TAB for b, CR LF
         // alone for the end tag of a.
         a->AppendText("x\r\n\t");
         a->AppendElement("b");
         a->AppendText("y\r\n");
         return a;
       },
       "\r\n<a>x\r\n\t<b/>y\r\n</a>"},
      {"text ending in CR LF at another depth gets the element's line start", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // Before a start tag a partial match is not completed: the text lacks the TAB, so all of
         // CR LF and TAB is added and an empty line appears. Compare the end tag of a multi-line
         // text, where the TAB alone is added.
         a->AppendText("x\r\n");
         a->AppendElement("b");
         return a;
       },
       "\r\n<a>x\r\n\r\n\t<b/>\r\n</a>"},
      {"top-level text ending in CR LF", false,
       [](IXmlDocument& d) {
         // At the top level a line start is just CR LF, so the text already supplies the one for
         // a.
         d.AppendText("x\r\n");
         d.AppendElement("a");
         return Ref<IXmlNode>(&d);
       },
       "x\r\n<a/>"},
      {"compact layout keeps text as it is", true,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // The setting turns off added line starts, and text made of white space alone is still
         // written.
         a->AppendText("\r\n  ");
         a->AppendElement("b")->AppendText("x");
         a->AppendText("\r\n");
         return a;
       },
       "<a>\r\n  <b>x</b>\r\n</a>"},
      {"children that write nothing give an empty-element tag (indented)", false,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         // The child list is not empty here, but its one text writes no bytes. The tag form must
         // follow from what is written, not from the number of children.
         a->AppendText("");
         return a;
       },
       "\r\n<a/>"},
      {"children that write nothing give an empty-element tag (compact)", true,
       [](IXmlDocument& d) {
         Ref<IXmlNode> a = d.AppendElement("a");
         a->AppendText("");
         return a;
       },
       "<a/>"},
      {"comment alone, data unchanged", false,
       [](IXmlDocument& d) { return d.AppendComment(" a -- b "); }, "<!-- a -- b -->"},
      {"detached element uses the indented layout", true,
       [](IXmlDocument& d) {
         // CreateElement does not put the element into the tree, so the document's setting does
         // not reach it even though this row turns it on.
         Ref<IXmlNode> a = d.CreateElement("a");
         a->AppendElement("b");
         return a;
       },
       "\r\n<a>\r\n\t<b/>\r\n</a>"},
      {"bytes above 127 pass through", false,
       [](IXmlDocument& d) {
         // Names, values and data are treated as bytes: the attribute value is not valid UTF-8 and
         // still comes out as it went in. There is neither a line break nor a child element, so
         // the end tag stays on the same line.
         Ref<IXmlNode> e = d.AppendElement("\xD0\xB8\xD0\xBC\xD1\x8F");
         e->SetAttr("\xD0\xB0", "\xFF\x80");
         e->AppendText("\xD1\x82");
         e->AppendCDATA("\xE2\x82\xAC");
         e->AppendComment("\xC3\xA9");
         return e;
       },
       "\r\n<\xD0\xB8\xD0\xBC\xD1\x8F \xD0\xB0=\"\xFF\x80\">\xD1\x82"
       "<![CDATA[\xE2\x82\xAC]]><!--\xC3\xA9--></\xD0\xB8\xD0\xBC\xD1\x8F>"},
  };
  for (const auto& c : cases) {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->SetPreserveWhiteSpace(c.compact);
    EXPECT_EQ(c.build(*doc)->GetXmlText(), c.expected) << c.what;
  }
}

TEST(XmlWriter, NodeListWritesItsItemsEachInItsOwnLayout) {
  Ref<IXmlDocument> doc = NewXmlDocument("root");
  Ref<IXmlNode> root = doc->GetRootElement();
  root->AppendElement("b")->SetText("1");
  root->AppendElement("c");
  root->AppendElement("b")->SetText("2");
  // Each item is written as its own starting node, at depth 0 with its own CR LF, although both
  // are children of root.
  EXPECT_EQ(root->SelectChildElements("b")->GetXmlText(), "\r\n<b>1</b>\r\n<b>2</b>");

  Ref<IXmlDocument> compact = NewXmlDocument("other");
  compact->SetPreserveWhiteSpace(true);
  Ref<IXmlNodeList> mixed = root->SelectChildElements("c");
  // The added item belongs to another document. Its layout comes from there, so it gets no CR LF
  // while the item before it does.
  mixed->Add(compact->GetRootElement());
  EXPECT_EQ(mixed->GetXmlText(), "\r\n<c/><other/>");
}

// A failing value conversion ends the serialisation with the conversion's error.
TEST(XmlWriter, ValueConversionErrorsPassThrough) {
  Ref<IXmlDocument> doc = NewXmlDocument("root");
  // SetValue takes the out-of-range date without converting it. The error appears when the writer
  // asks for its text form.
  doc->GetRootElement()->AppendText("x")->SetValue(Variant::Date(1e12));
  EXPECT_THROW(doc->GetXmlText(), EConvertError);
}

// ---- Depth ----------------------------------------------------------------------------------

// Builds a chain of `depth` elements named e under a document, top down.
Ref<IXmlDocument> Chain(int32_t depth, bool compact) {
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->SetPreserveWhiteSpace(compact);
  Ref<IXmlNode> node = doc->AppendElement("e");
  // The first element is already in place, so the count starts at 1. A depth below 1 still gives
  // one element.
  for (int32_t i = 1; i < depth; ++i) node = node->AppendElement("e");
  return doc;
}

TEST(XmlWriter, ChainOfMaxDepthIndented) {
  const std::string text = Chain(MaxXmlDepth, false)->GetXmlText();
  // Every inner element: CR LF, d TABs, <e> and CR LF, d TABs, </e>; the leaf: CR LF, TABs, <e/>.
  const size_t n = MaxXmlDepth;
  size_t leafAt = 0;  // the start tags above the leaf
  // A start tag at depth d takes 2 bytes for CR LF, d for TABs and 3 for <e>. With n = 3 that is 5
  // + 6 = 11 bytes before the leaf, the leaf takes 8, and the end tags take 6 + 7 = 13, or 32 in
  // all.
  for (size_t d = 0; d + 1 < n; ++d) leafAt += 2 + d + 3;
  const std::string leaf = "\r\n" + std::string(n - 1, '\t') + "<e/>";
  EXPECT_EQ(text.size(), 2 * leafAt + leaf.size() + (n - 1));  // end tags are one byte longer
  EXPECT_EQ(text.compare(leafAt, leaf.size(), leaf), 0);
  EXPECT_TRUE(text.starts_with("\r\n<e>\r\n\t<e>\r\n\t\t<e>"));
  EXPECT_TRUE(text.ends_with("\t\t</e>\r\n\t</e>\r\n</e>"));
}

// The interface refuses to build a tree deeper than the readers accept; one made inside the
// library all the same is written without recursion.
TEST(XmlWriter, ChainTenTimesMaxDepthCompact) {
  const size_t n = 10 * MaxXmlDepth;
  std::string expected;
  // The leaf has the short form, so there are n - 1 start tags and as many end tags around it.
  for (size_t i = 1; i < n; ++i) expected += "<e>";
  expected += "<e/>";
  for (size_t i = 1; i < n; ++i) expected += "</e>";
  Ref<IXmlDocument> doc = NewXmlDocument();
  doc->SetPreserveWhiteSpace(true);
  const int32_t e = doc->GetNameTable()->GetID("e");
  TXmlNode* node = TXmlNode::FromInterface(Ref<IXmlNode>(doc));
  for (size_t i = 0; i < n; ++i) {
    // Nothing here holds a reference to the child, so the tree must keep it alive once it is
    // appended; the next turn goes on from the plain pointer.
    TXmlElement* child = TXmlElement::New(node->FNameTable.get(), e);
    node->GetChildList()->Append(child);
    node = child;
  }
  EXPECT_EQ(doc->GetXmlText(), expected);
}

// ---- Streams and files ----------------------------------------------------------------------

TEST(SaveXmlStream, WritesTheTextAtTheStreamPosition) {
  std::ostringstream out;
  out << "head:";
  SettingsDocument()->SaveXmlStream(out);
  EXPECT_EQ(out.str(), "head:" + std::string(kSettingsIndented));

  std::ostringstream empty;
  NewXmlDocument()->SaveXmlStream(empty);
  EXPECT_EQ(empty.str(), "");
}

// A stream buffer that takes no bytes.
struct RefusingBuffer : std::streambuf {
  // Without a put area single bytes arrive here and blocks arrive in xsputn. Both have to refuse,
  // or the test would depend on how the text is handed over.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(SaveXmlStream, RefusedWriteIsAWriteError) {
  // A plain stream merely sets an error bit, which has to be checked, while a throwing one raises
  // the standard library's own exception. Callers must get the same error either way.
  for (const bool throwing : {false, true}) {
    RefusingBuffer buffer;
    std::ostream out(&buffer);
    if (throwing) out.exceptions(std::ios::badbit | std::ios::failbit);
    try {
      SettingsDocument()->SaveXmlStream(out);
      ADD_FAILURE() << "no error, throwing " << throwing;
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
  }
}

// Gives each test an empty folder of its own and removes it with its content afterwards, so tests
// can count directory entries and need not clean up.
class SaveXmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is an array because mkdtemp writes the final name over the X's; a pointer to a literal
    // would not be writable.
    char pattern[] = "/tmp/writer_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  // Reads in binary mode so that CR LF is compared as stored. A file that cannot be opened reads
  // as an empty string.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path FFolder;
};

TEST_F(SaveXmlFileTest, ReplacesTheFileWithTheText) {
  const std::string path = FFolder / "out.xml";
  // The old content is longer than the new, so a file overwritten without being cut would show its
  // tail. The temporary stream closes at the end of the statement, before the save begins.
  std::ofstream(path) << "an older and much longer content than the new one will be";
  Ref<IXmlDocument> doc = NewXmlDocument("r");
  doc->SaveXmlFile(path);
  EXPECT_EQ(Read(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>");
  SettingsDocument()->SaveXmlFile(path);
  EXPECT_EQ(Read(path), kSettingsIndented);
}

TEST_F(SaveXmlFileTest, UncreatableFileIsACreateError) {
  // The parent folder does not exist, so creation fails with the system's text for that case,
  // which the message must carry after the path.
  const std::string path = FFolder / "missing" / "out.xml";
  try {
    SettingsDocument()->SaveXmlFile(path);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + path + "\". No such file or directory");
  }
}

// A device that takes no bytes: the file opens, the write fails.
TEST_F(SaveXmlFileTest, RefusedWriteIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  try {
    SettingsDocument()->SaveXmlFile("/dev/full");
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST_F(SaveXmlFileTest, FailureWhileBuildingLeavesTheOldFileAlone) {
  const std::string path = FFolder / "out.xml";
  std::ofstream(path) << "old";
  Ref<IXmlDocument> doc = NewXmlDocument("root");
  doc->GetRootElement()->AppendText("x")->SetValue(Variant::Date(1e12));
  // The conversion fails while the text is being made, so the existing file must not have been
  // touched by then.
  EXPECT_THROW(doc->SaveXmlFile(path), EConvertError);
  EXPECT_EQ(Read(path), "old");
}

// The file is replaced whole or not at all: the new text goes to a file beside it, which takes
// the old file's permission bits and is renamed over it; a link stays a link to the new file.
TEST_F(SaveXmlFileTest, ReplacesTheFileWholeKeepingItsModeAndLinks) {
  namespace fs = std::filesystem;
  const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>";
  struct Case {
    const char* what;
    bool exists;
    mode_t mode;      // of the old file
    mode_t expected;  // of the saved one
    bool throughLink;
  };
  // New files get their mode from the mask, so it is fixed for the test: 0666 without 022 gives
  // 0644. The previous mask is put back at the end.
  const mode_t mask = umask(022);
  const Case cases[] = {
      {"a new file", false, 0, 0644, false},
      {"owner only", true, 0600, 0600, false},
      {"group readable", true, 0640, 0640, false},
      {"executable", true, 0755, 0755, false},
      {"setuid is not kept", true, 04750, 0750, false},
      {"through a link", true, 0640, 0640, true},
      {"a new file through a dangling link", false, 0, 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(FFolder);
    fs::create_directories(FFolder / "real");
    const fs::path file = FFolder / "real" / "out.xml";
    if (c.exists) {
      std::ofstream(file) << "old";
      // The mode is set separately because creating the file applies the mask, and the setuid row
      // needs its exact bits.
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    }
    const fs::path link = FFolder / "link.xml";
    // The target is relative to the folder of the link. In the dangling row it does not exist yet,
    // and the save has to create it there instead of replacing the link.
    if (c.throughLink) fs::create_symlink("real/out.xml", link);
    NewXmlDocument("r")->SaveXmlFile((c.throughLink ? link : file).string());
    EXPECT_EQ(Read(file), expected);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask 07777 includes setuid, setgid and sticky, so the row with 04750 would fail if the
    // setuid bit were carried over.
    EXPECT_EQ(info.st_mode & 07777, c.expected);
    EXPECT_EQ(fs::is_symlink(link), c.throughLink);
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder / "real"), {}), 1);  // no leftovers
  }
  umask(mask);
}

// A failure while writing leaves the old file as it was, and no temporary file behind.
TEST_F(SaveXmlFileTest, AFailedSaveLeavesTheOldFile) {
  namespace fs = std::filesystem;
  const fs::path file = FFolder / "out.bin";
  std::ofstream(file) << "old";
  Ref<IXmlDocument> doc = NewXmlDocument("r");
  // The binary form refuses this value when it reaches it, after it has written the start.
  TXmlNode* root = TXmlNode::FromInterface(doc->GetRootElement());
  root->SetAttr("v", "x");
  // SetAttr has made the entry at index 0; its value is then swapped for a type that the binary
  // form does not accept.
  root->FAttrs[0].Value = Variant::OfType(varUnknown);
  EXPECT_THROW(doc->SaveBinaryXmlFile(file.string(), 0), EXmlError);
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), {}), 1);

  // A folder of that name cannot be replaced.
  fs::create_directory(FFolder / "folder");
  EXPECT_THROW(NewXmlDocument("r")->SaveXmlFile((FFolder / "folder").string()), EFCreateError);
  EXPECT_TRUE(fs::is_directory(FFolder / "folder"));
}

}  // namespace
