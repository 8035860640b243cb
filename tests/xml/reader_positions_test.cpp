// The reader counts lines and columns only where it needs them, in bulk. These tests hold every
// position it reports, of nodes and of errors, against a plain count of the text character by
// character, over the fuzz seeds and over generated documents full of line breaks of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TorvaneXml.h"
#include "XmlNode.h"
#include "XmlReader.h"
#include "XmlSource.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;
namespace fs = std::filesystem;

namespace torvane::xml {
namespace {

using Position = std::pair<int32_t, int32_t>;

// The position of every character, counted one by one: the first character is (0, 0) and is not
// counted; each later one starts a line when it is a CR or an LF that does not follow a CR
// (the character before the second one being #0), else adds one to the column, except an LF
// right after a CR.
std::vector<Position> PlainPositions(const std::string& text) {
  std::vector<Position> positions;
  int32_t line = 0, column = 0;
  char prev = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i > 0) {
      if (c == '\r' || (c == '\n' && prev != '\r')) {
        ++line;
        column = 0;
      } else if (c != '\n') {
        ++column;
      }
      prev = c;
    }
    positions.emplace_back(line, column);
  }
  return positions;
}

// What the text must hold where a node of that kind and name begins.
std::string ExpectedStart(IXmlNode& node) {
  switch (node.GetNodeType()) {
    case NODE_ELEMENT:
      return "<" + node.GetNodeName();
    case NODE_PROCESSING_INSTRUCTION:
      return "<?" + node.GetNodeName();
    case NODE_COMMENT:
      return "<!--";
    case NODE_CDATA_SECTION:
      return "<![CDATA[";
    default:
      return "";
  }
}

// The nodes of the tree in document order, without recursion.
std::vector<Ref<IXmlNode>> NodesInOrder(const Ref<IXmlNode>& root) {
  std::vector<Ref<IXmlNode>> nodes, pending{root};
  while (!pending.empty()) {
    Ref<IXmlNode> node = pending.back();
    pending.pop_back();
    if (node != root) nodes.push_back(node);
    Ref<IXmlNodeList> children = node->GetChildNodes();
    for (int32_t i = children->Count() - 1; i >= 0; --i) pending.push_back(children->Item(i));
  }
  return nodes;
}

struct Outcome {
  std::vector<Position> nodes;
  std::string error;
  Position errorAt{-1, -1};
  std::string written;             // the tree read, as the writer gives it
  std::vector<std::string> names;  // the names of the table, in the order they were met
};

// Loads the text through a stream source with blocks of bufSize bytes (0: a string source).
Outcome Load(const std::string& text, bool preserve, int32_t bufSize,
             std::vector<Ref<IXmlNode>>* nodes = nullptr) {
  Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  doc->SetPreserveWhiteSpace(preserve);
  Outcome outcome;
  try {
    if (bufSize == 0) {
      doc->LoadXmlText(text);
    } else {
      std::istringstream stream(text);
      TXmlStmSource source(stream, bufSize);
      TXmlNode* owner = TXmlNode::FromInterface(doc.get());
      ParseXml(owner, source, owner->FNameTable.get(), preserve);
    }
  } catch (const EXmlError& e) {
    outcome.error = e.what();
    outcome.errorAt = {e.Line(), e.Column()};
  }
  outcome.written = doc->GetXmlText();
  Ref<IXmlNameTable> table = doc->GetNameTable();
  for (int32_t id = 0; !table->GetName(id).empty(); ++id)
    outcome.names.push_back(table->GetName(id));
  std::vector<Ref<IXmlNode>> inOrder = NodesInOrder(doc);
  for (const Ref<IXmlNode>& node : inOrder)
    outcome.nodes.emplace_back(node->GetSourceLine(), node->GetSourcePos());
  if (nodes) *nodes = std::move(inOrder);
  return outcome;
}

// Checks the positions of one load of text against the plain count, and those of loads through
// blocks of the sizes given against it.
void CheckPositions(const std::string& text, bool preserve,
                    std::initializer_list<int32_t> blockSizes = {1, 2, 3, 16, 17}) {
  SCOPED_TRACE(testing::PrintToString(text.substr(0, 200)) + (preserve ? " preserved" : ""));
  // Positions never go back along the text, so the offsets at a position are a range of it.
  const std::vector<Position> plain = PlainPositions(text);
  const auto offsetsAt = [&plain](Position at) {
    const auto [first, last] = std::equal_range(plain.begin(), plain.end(), at);
    std::vector<size_t> offsets;
    for (auto it = first; it != last; ++it)
      offsets.push_back(static_cast<size_t>(it - plain.begin()));
    return offsets;
  };

  std::vector<Ref<IXmlNode>> nodes;
  const Outcome outcome = Load(text, preserve, 0, &nodes);
  // Every node stands where the text holds its start, none before the one before it.
  size_t previous = 0;
  for (size_t n = 0; n < nodes.size(); ++n) {
    IXmlNode& node = *nodes[n];
    const Position at = outcome.nodes[n];
    const std::string start = ExpectedStart(node);
    const std::string textOfNode = node.GetNodeType() == NODE_TEXT ? node.GetText() : "";
    bool found = false;
    for (size_t offset : offsetsAt(at)) {
      // An empty run shares its position with the construct after it.
      if (offset < previous) continue;
      bool fits;
      if (node.GetNodeType() == NODE_TEXT) {
        // A run begins the text or follows a ">"; its first character is the value's, unless
        // that is a reference.
        fits = (offset == 0 || text[offset - 1] == '>') &&
               (textOfNode.empty() || text[offset] == '&' || text[offset] == textOfNode[0]);
      } else {
        fits = text.compare(offset, start.size(), start) == 0;
      }
      if (fits) {
        previous = offset;
        found = true;
        break;
      }
    }
    // An empty run at the end of the text stands at the last character's position.
    if (!found && node.GetNodeType() == NODE_TEXT && textOfNode.empty() && !plain.empty() &&
        at == plain.back())
      found = true;
    EXPECT_TRUE(found) << "node " << n << " (" << node.GetNodeName() << ") at " << at.first << ":"
                       << at.second;
  }
  // An error stands at a character of the text (at the end: the last one).
  if (!outcome.error.empty() && outcome.errorAt != Position{-1, -1}) {
    const bool known =
        !offsetsAt(outcome.errorAt).empty() || (plain.empty() && outcome.errorAt == Position{0, 0});
    EXPECT_TRUE(known) << outcome.error;
  }
  // Blocks of any size give the same tree, names, errors and positions: the whole text in one
  // block is read mostly by the scan of usual constructs, single bytes by the general path.
  for (int32_t bufSize : blockSizes) {
    const Outcome streamed = Load(text, preserve, bufSize);
    EXPECT_EQ(streamed.nodes, outcome.nodes) << "blocks of " << bufSize;
    EXPECT_EQ(streamed.error, outcome.error) << "blocks of " << bufSize;
    EXPECT_EQ(streamed.errorAt, outcome.errorAt) << "blocks of " << bufSize;
    EXPECT_EQ(streamed.written, outcome.written) << "blocks of " << bufSize;
    EXPECT_EQ(streamed.names, outcome.names) << "blocks of " << bufSize;
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path CorpusFolder(const char* target) {
  return fs::path(TORVANE_FUZZ_CORPUS_DIR) / target;
}

TEST(XmlReaderPositions, FuzzSeedsAndEveryPrefixOfThemMatchThePlainCount) {
  for (const char* target : {"text", "stream"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(CorpusFolder(target))) {
      const std::string text = ReadFile(entry.path());
      SCOPED_TRACE(entry.path().filename().string());
      for (bool preserve : {false, true}) CheckPositions(text, preserve);
      // Prefixes fail at every kind of place; the large seeds are cut at fewer points.
      const size_t step = text.size() > 1000 ? text.size() / 23 : 1;
      for (size_t length = 0; length < text.size(); length += step)
        CheckPositions(text.substr(0, length), length % 2 == 1, {5});
    }
  }
}

// A document of the reader's constructs with line breaks of every kind between and inside them,
// and runs longer than the sixteen bytes counted at a time.
std::string GeneratedDocument(Sequence& seq) {
  static const char* const kBreaks[] = {"\n",     "\r\n",    "\r",        "\n\r",
                                        "\r\r\n", "\n\n",    "\n\t\t",    "\r\n    ",
                                        "\r \t",  "\n \n  ", "\r\n\r\n\t"};
  static const char* const kPieces[] = {"<a>",
                                        "</a>",
                                        "<b x='1'\r\ny=\"2\n3\"/>",
                                        "text &amp; more",
                                        "<!-- c\r-->",
                                        "<?pi d\n?>",
                                        "<![CDATA[x\r\ny]]>",
                                        "<?xml version='1.0'?>",
                                        "&#10;",
                                        "<c/>",
                                        "<!DOCTYPE d>",
                                        "0123456789abcdefghij",
                                        "\t  ",
                                        "<e  z = 'v' >",
                                        "</e >",
                                        "<f a=\"1\"\r\n b='x&lt;y' c=\"2\">",
                                        "</f>",
                                        "<g p=\"1\" q=\"2\" / >",
                                        "<h a=\"1\" a=\"2\" n:m='3'\n/>",
                                        "<i a=\"1\" b=\"<\"/>",
                                        "<!--->",
                                        "<!-- a -- b --->",
                                        "\r\n&lt;x&#x41;\n",
                                        "< j>",
                                        "<k a=\"1\"b=\"2\">",
                                        "<l v='a&amp;\r\nb&#x42;\n&quot;' w=\"&#65;\"/>",
                                        "p&lt;\nq&#65;\r\nr&gt;",
                                        "s&lt;t&nbsp;u"};
  std::string text;
  const uint32_t pieces = 5 + seq.Below(40);
  for (uint32_t i = 0; i < pieces; ++i) {
    if (seq.Below(3) == 0) text += kBreaks[seq.Below(std::size(kBreaks))];
    text += kPieces[seq.Below(std::size(kPieces))];
    if (seq.Below(5) == 0) text += std::string(seq.Below(40), ' ');
  }
  return text;
}

TEST(XmlReaderPositions, GeneratedDocumentsMatchThePlainCount) {
  Sequence seq;
  for (int i = 0; i < 400; ++i) {
    const std::string text = GeneratedDocument(seq);
    CheckPositions(text, i % 2 == 0);
    // The same text starting with a line break of each kind: the first character is not counted.
    CheckPositions("\r\n" + text, false);
    CheckPositions("\n" + text, true);
  }
}

}  // namespace
}  // namespace torvane::xml
