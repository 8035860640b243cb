#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "XmlErrors.h"
#include "XmlSource.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

namespace torvane::xml {
namespace {

struct Step {
  char c;
  int32_t line;
  int32_t column;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{" << int(static_cast<unsigned char>(s.c)) << ", " << s.line << ", " << s.column
            << "}";
}

std::vector<Step> WalkByNextChar(TXmlSource& source) {
  std::vector<Step> steps;
  while (!source.Eof()) {
    steps.push_back({source.CurChar(), source.Line(), source.Column()});
    source.NextChar();
  }
  return steps;
}

TEST(XmlSource, StringSourceStartsAtItsFirstCharacterAndTellsTheEndByPosition) {
  TXmlStrSource empty("");
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.CurChar(), '\0');
  EXPECT_FALSE(empty.NextChar());

  const std::string withZero("a\0b", 3);
  TXmlStrSource source(withZero);
  EXPECT_EQ(WalkByNextChar(source), (std::vector<Step>{{'a', 0, 0}, {'\0', 0, 1}, {'b', 0, 2}}));
  EXPECT_TRUE(source.Eof());
  EXPECT_FALSE(source.NextChar());
  EXPECT_EQ(source.Column(), 2);  // the end keeps the last position
}

TEST(XmlSource, CountsLinesAndColumnsForEveryKindOfLineBreak) {
  struct Case {
    std::string text;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"ab\r\ncd",
       {{'a', 0, 0}, {'b', 0, 1}, {'\r', 1, 0}, {'\n', 1, 0}, {'c', 1, 1}, {'d', 1, 2}}},
      {"a\rb", {{'a', 0, 0}, {'\r', 1, 0}, {'b', 1, 1}}},
      {"a\nb", {{'a', 0, 0}, {'\n', 1, 0}, {'b', 1, 1}}},
      {"a\n\nb", {{'a', 0, 0}, {'\n', 1, 0}, {'\n', 2, 0}, {'b', 2, 1}}},
      {"a\n\rb", {{'a', 0, 0}, {'\n', 1, 0}, {'\r', 2, 0}, {'b', 2, 1}}},
      {"a\r\rb", {{'a', 0, 0}, {'\r', 1, 0}, {'\r', 2, 0}, {'b', 2, 1}}},
      // The first character is shown without being counted, so it never starts a line, and
      // an LF after it is a line break of its own even when it was a CR.
      {"\r\nx", {{'\r', 0, 0}, {'\n', 1, 0}, {'x', 1, 1}}},
      {"\nx", {{'\n', 0, 0}, {'x', 0, 1}}},
  };
  for (const Case& c : cases) {
    TXmlStrSource source(c.text);
    EXPECT_EQ(WalkByNextChar(source), c.steps) << testing::PrintToString(c.text);
  }
}

// Collects into the open token up to the first of the three stops, or the end, as the reader
// does: in bulk up to what FindInBlock finds, line breaks one by one.
void CollectUntil(TXmlSource& source, std::string_view stops) {
  while (!source.Eof()) {
    const char c = source.CurChar();
    if (c == stops[0] || c == stops[1] || c == stops[2]) return;
    if (c == '\r' || c == '\n') {
      source.AppendChar(c);
      source.NextChar();
    } else {
      source.StepTo<true>(source.FindInBlock(stops[0], stops[1], stops[2]));
    }
  }
}

// Bulk steps must end where a NextChar loop ends, at the same position, having collected the
// same characters, whatever the block size of the stream (CR LF split across blocks included).
TEST(XmlSource, BulkStepsMatchCharacterByCharacterReading) {
  const std::string text =
      "ab\r\ncd<e\r\rf&g\n\nh<\r\n\r\n<i  j\r\n\"k'l\"\r<m\n\r\nnn nnnn\r\n<\r";
  for (std::string_view stops : {"<&<", "\"&<", "'&<", " \t<"}) {
    for (int32_t bufSize : {1, 2, 3, 5, 64}) {
      std::istringstream scannedStream(text);
      TXmlStmSource scanned(scannedStream, bufSize);
      TXmlStrSource stepped(text);
      while (!stepped.Eof()) {
        stepped.NewToken();
        while (!stepped.Eof() && stops.find(stepped.CurChar()) == std::string_view::npos) {
          stepped.AppendChar(stepped.CurChar());
          stepped.NextChar();
        }
        scanned.NewToken();
        CollectUntil(scanned, stops);
        const std::string where = "stops " + testing::PrintToString(std::string(stops)) +
                                  " buffer " + std::to_string(bufSize) + " at " +
                                  std::to_string(stepped.Line()) + ":" +
                                  std::to_string(stepped.Column());
        ASSERT_EQ(scanned.AcceptTokenView(), stepped.AcceptTokenView()) << where;
        ASSERT_EQ(scanned.Eof(), stepped.Eof()) << where;
        ASSERT_EQ(scanned.CurChar(), stepped.CurChar()) << where;
        ASSERT_EQ(scanned.Line(), stepped.Line()) << where;
        ASSERT_EQ(scanned.Column(), stepped.Column()) << where;
        stepped.NextChar();
        scanned.NextChar();
      }
      EXPECT_TRUE(scanned.Eof());
    }
  }
}

// The block search looks at sixteen bytes at a time: a stop must be found wherever it stands
// relative to those groups, and nothing past the end may count.
TEST(XmlSource, BlockSearchFindsTheFirstStopAtAnyOffset) {
  for (size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, 'x');
    const char* end = plain.data() + length;
    EXPECT_EQ(FindXmlStop(plain.data(), end, '<', '&', '"'), end);
    for (char stop : {'<', '&', '"', '\r', '\n'}) {
      for (size_t at = 0; at < length; ++at) {
        std::string text = plain;
        text[at] = stop;
        if (at + 1 < length) text[length - 1] = '<';  // a later stop must not win
        EXPECT_EQ(FindXmlStop(text.data(), text.data() + length, '<', '&', '"') - text.data(),
                  static_cast<std::ptrdiff_t>(at))
            << "length " << length << " stop " << int(stop) << " at " << at;
      }
    }
    // A stop just past the end is not seen.
    const std::string longer = plain + "<";
    EXPECT_EQ(FindXmlStop(longer.data(), longer.data() + length, '<', '<', '<'),
              longer.data() + length);
  }
}

TEST(XmlSource, StreamLongerThanOneBlockGivesTheSameCharactersAndPositions) {
  std::string text;
  for (int i = 0; text.size() < 3 * 65536 + 100; ++i)
    text += (i % 3 == 0) ? "line\r\n" : (i % 3 == 1) ? "x\r" : "yy\n";
  std::istringstream stream(text);
  TXmlStmSource fromStream(stream);
  TXmlStrSource fromString(text);
  EXPECT_EQ(WalkByNextChar(fromStream), WalkByNextChar(fromString));
}

TEST(XmlSource, StreamIsReadFromItsCurrentPosition) {
  std::istringstream stream("skip<a/>");
  stream.seekg(4);
  TXmlStmSource source(stream, 3);
  std::string seen;
  for (const Step& s : WalkByNextChar(source)) seen += s.c;
  EXPECT_EQ(seen, "<a/>");
}

TEST(XmlSource, StreamThatCannotSeekIsReadToItsEndAfterTheGivenPrefix) {
  PipeBuf pipe(std::string(70000, 'p') + "end");
  std::istream stream(&pipe);
  ASSERT_EQ(TXmlStmSource::RemainingSize(stream), -1);
  TXmlStmSource source(stream, TXmlStmSource::kDefaultBufSize, "pre");
  source.NewToken();
  CollectUntil(source, "<<<");
  EXPECT_EQ(source.AcceptTokenView(), "pre" + std::string(70000, 'p') + "end");
  EXPECT_TRUE(source.Eof());
}

// Sizes are 64-bit: a stream announcing 4 GiB and 4 bytes is not taken for one of 4 bytes.
TEST(XmlSource, StreamDeliveringFewerBytesThanAnnouncedIsAReadError) {
  for (std::streamoff announced : {std::streamoff(100), (std::streamoff(1) << 32) + 4}) {
    ShortBuf shortBuf("<a/>", announced);
    std::istream stream(&shortBuf);
    ASSERT_EQ(TXmlStmSource::RemainingSize(stream), announced);
    try {
      TXmlStmSource source(stream, TXmlStmSource::kDefaultBufSize);
      while (source.NextChar()) {
      }
      ADD_FAILURE() << "no error for " << announced;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
}

// A run across several blocks is collected whole, in storage that grows no further than the
// input: a stream of blanks as long as the input takes its length once, not twice.
TEST(XmlSource, TokenOfARunAcrossBlocksGrowsNoFurtherThanTheInput) {
  const size_t length = 3 * TXmlStmSource::kDefaultBufSize + 5;
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable);
    std::istringstream sized(std::string(length, ' '));
    PipeBuf pipe(std::string(length, ' '));
    std::istream unsized(&pipe);
    TXmlStmSource source(seekable ? static_cast<std::istream&>(sized) : unsized);
    source.NewToken();
    CollectUntil(source, "<<<");
    EXPECT_TRUE(source.Eof());
    EXPECT_EQ(source.OpenToken()->Length(), length);
    // A stream that cannot tell its size grows by doubling, as before.
    if (seekable) {
      EXPECT_EQ(source.OpenToken()->Capacity(), length);
    }
  }
}

TEST(XmlSource, InnerTokenLeavesTheOuterOneUnchanged) {
  TXmlStrSource source("");
  source.NewToken();
  source.AppendChars("outer", 5);
  source.NewToken();
  source.AppendChar('i');
  EXPECT_EQ(source.AcceptTokenView(), "i");
  source.AppendChar('!');
  EXPECT_EQ(source.AcceptTokenView(), "outer!");
  EXPECT_EQ(source.OpenToken(), nullptr);
  // The buffers stay for reuse: a new inner token starts empty.
  source.NewToken();
  source.NewToken();
  EXPECT_EQ(source.AcceptTokenView(), "");
  EXPECT_EQ(source.AcceptTokenView(), "");
}

}  // namespace
}  // namespace torvane::xml
