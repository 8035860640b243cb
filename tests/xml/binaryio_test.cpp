// The byte-level pieces of the binary form: compact integers, strings, value records, and the
// block behaviour of the stream reader and writer.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "TorvaneXml.h"
#include "XmlBinaryIO.h"
#include "XmlMessages.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

namespace torvane::xml {
namespace {

// The low byte of options is the first byte of a four-byte options word whose other bytes stay
// zero, so options above 255 cannot be expressed here. With the 14-byte signature the header takes
// 18 bytes, the length Written cuts off.
std::string Header(uint32_t options = 0) {
  return std::string(BinXmlSignature) + Bytes({static_cast<int>(options & 0xFF), 0, 0, 0});
}

// The bytes a writer produces after its header.
template <class Fn>
std::string Written(Fn&& write, uint32_t options = 0) {
  TStrXmlWriter writer(options);
  write(writer);
  // FData is examined only after the flush, so bytes the writer still held are part of the result.
  // The header is checked on every call, which lets callers compare the body alone.
  writer.Flush();
  EXPECT_EQ(writer.FData.substr(0, 18), Header(options));
  return writer.FData.substr(18);
}

TEST(BinaryIoTest, CompactIntegersEncodeAndDecode) {
  struct Case {
    int32_t value;
    std::string bytes;
  };
  // The first byte selects the form. Up to 127 the value is that byte. Up to 32511 it takes two
  // bytes, high byte first with the top bit set: 4096 is 0x1000, written as 0x90 0x00. A first
  // byte of 0xFF announces four little-endian bytes, so the two-byte form must stop at 0x7EFF,
  // which is 32511, and 32512 (0x7F00) already needs five bytes. Negative values take five as
  // well.
  const Case cases[] = {
      {0, Bytes({0x00})},
      {127, Bytes({0x7F})},
      {128, Bytes({0x80, 0x80})},
      {4096, Bytes({0x90, 0x00})},
      {32511, Bytes({0xFE, 0xFF})},
      {32512, Bytes({0xFF, 0x00, 0x7F, 0x00, 0x00})},
      {-1, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {INT32_MIN, Bytes({0xFF, 0x00, 0x00, 0x00, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](TBinXmlWriter& w) { w.WriteInt(c.value); }), c.bytes);
    // Decoded alone (slow path, near the end of the input) and followed by padding (fast path).
    std::string form = Header() + c.bytes;
    TStrXmlReader tight(form);
    EXPECT_EQ(tight.ReadInt(), c.value);
    std::string padded = form + std::string(8, '\0');
    TStrXmlReader loose(padded);
    EXPECT_EQ(loose.ReadInt(), c.value);
    // Exactly the padding must be left: the fast path may not consume bytes beyond the integer.
    EXPECT_EQ(loose.Remaining(), 8u);
  }
}

TEST(BinaryIoTest, TwoByteFormAboveTheWrittenRangeStillReads) {
  // 0xFE 0xFF is 0x7EFF with the top bit set. The last 0xFE again announces a second byte, but the
  // input ends there, so the second read must fail instead of returning a partial value.
  std::string form = Header() + Bytes({0xFE, 0xFF, 0xFE});
  TStrXmlReader reader(form);
  EXPECT_EQ(reader.ReadInt(), 32511);
  ExpectXmlError([&] { reader.ReadInt(); }, msg::kBinRead);  // second byte missing
}

TEST(BinaryIoTest, StringFormsFollowOptionsBitZero) {
  // The length prefix counts code units, not bytes: "xml" has length 3 in both forms, followed by
  // three bytes or by six. An empty string is its zero length alone.
  EXPECT_EQ(Written([](TBinXmlWriter& w) { w.WriteStr("xml"); }), Bytes({3, 'x', 'm', 'l'}));
  EXPECT_EQ(Written([](TBinXmlWriter& w) { w.WriteStr("xml"); }, BinXmlWideStrings),
            Bytes({3, 'x', 0, 'm', 0, 'l', 0}));
  EXPECT_EQ(Written([](TBinXmlWriter& w) { w.WriteStr(""); }), Bytes({0}));
  EXPECT_EQ(Written([](TBinXmlWriter& w) { w.WriteStr(""); }, BinXmlWideStrings), Bytes({0}));

  // Cyrillic and a character outside the BMP: UTF-8 in, UTF-16 code units on disk, UTF-8 out.
  const std::string text = "Жук \xF0\x9F\x98\x80";
  std::string wide = Written([&](TBinXmlWriter& w) { w.WriteStr(text); }, BinXmlWideStrings);
  // The length is 6 because the three letters and the space take one unit each and U+1F600 takes a
  // surrogate pair, 0xD83D 0xDE00, stored low byte first.
  EXPECT_EQ(wide, Bytes({6, 0x16, 0x04, 0x43, 0x04, 0x3A, 0x04, 0x20, 0, 0x3D, 0xD8, 0x00, 0xDE}));
  // The reader takes no options argument, so the header has to carry the wide flag for ReadStr to
  // decode UTF-16.
  std::string form = Header(BinXmlWideStrings) + wide;
  TStrXmlReader reader(form);
  EXPECT_EQ(reader.ReadStr(), text);
}

TEST(BinaryIoTest, TextThatIsNotUtf8IsRefusedInUtf16Form) {
  // In order: a byte that never occurs in UTF-8, an overlong zero, an encoded surrogate (U+D800),
  // a code point above U+10FFFF, and a three-byte sequence cut after two.
  for (const char* text : {"a\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
    ExpectXmlError([&] { Written([&](TBinXmlWriter& w) { w.WriteStr(text); }, BinXmlWideStrings); },
                   msg::kBinWriteWide);
  }
  // U+FFFD written as such is text like any other.
  EXPECT_EQ(Written([](TBinXmlWriter& w) { w.WriteStr("\xEF\xBF\xBD"); }, BinXmlWideStrings),
            Bytes({1, 0xFD, 0xFF}));
}

TEST(BinaryIoTest, EveryValueKindKeepsTypeAndPayload) {
  // Several values sit where a wrong width or sign would show: 4000000000 does not fit a signed
  // 32-bit integer, -5000000000 needs 64 bits, and the raw boolean 1 must not turn into the 0xFFFF
  // that Boolean(true) is written as.
  const Variant values[] = {
      Variant(),
      Variant::Null(),
      Variant::Smallint(-2),
      Variant::Integer(-100000),
      Variant::Single(1.5f),
      Variant::Double(-2.25),
      Variant::Currency(125000),
      Variant::Date(40605.6),
      Variant::OleStr(u"Жx"),
      Variant::BooleanRaw(1),
      Variant::Boolean(true),
      Variant::ShortInt(-5),
      Variant::Byte(200),
      Variant::Word(65535),
      Variant::LongWord(4000000000u),
      Variant::Int64(-5000000000LL),
      Variant::String("текст"),
      Variant::String(""),
      Variant::ByteArray(std::string("\0\x01\xFF", 3)),
      Variant::ByteArray(""),
  };
  // The records follow each other without separators, so one read with the wrong length shifts all
  // later ones. The closing Remaining check catches an error in the last record too.
  std::string body = Written([&](TBinXmlWriter& w) {
    for (const Variant& v : values) w.WriteValue(v);
  });
  std::string form = Header() + body;
  TStrXmlReader reader(form);
  for (const Variant& expected : values) {
    SCOPED_TRACE(expected.Type());
    const Variant got = reader.ReadValue();
    // Stops the test on a wrong type, because the payload accessor below is picked by the expected
    // type.
    ASSERT_EQ(got.Type(), expected.Type());
    switch (expected.Type()) {
      case varString:
      case varByteArray:
        EXPECT_EQ(got.TextPayload(), expected.TextPayload());
        break;
      case varOleStr:
        EXPECT_EQ(got.WideTextPayload(), expected.WideTextPayload());
        break;
      case varSingle:
      case varDouble:
      case varDate:
        EXPECT_EQ(got.FloatPayload(), expected.FloatPayload());
        break;
      default:
        EXPECT_EQ(got.IntPayload(), expected.IntPayload());
    }
  }
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(BinaryIoTest, ValueRecordBytes) {
  struct Case {
    Variant value;
    std::string bytes;
  };
  // A record is the kind as a compact integer, then the payload. Kind 0x100 (String) becomes 0x81
  // 0x00 and 0x2011 (ByteArray) becomes 0xA0 0x11. Integer and Boolean payloads have a fixed
  // width, and OleStr is UTF-16 even with options 0.
  const Case cases[] = {
      {Variant(), Bytes({0x00})},
      {Variant::Null(), Bytes({0x01})},
      {Variant::String("1"), Bytes({0x81, 0x00, 0x01, '1'})},
      {Variant::ByteArray(""), Bytes({0xA0, 0x11, 0x00})},
      {Variant::Integer(3), Bytes({0x03, 3, 0, 0, 0})},
      {Variant::Boolean(true), Bytes({0x0B, 0xFF, 0xFF})},
      {Variant::OleStr(u"hi"), Bytes({0x08, 2, 'h', 0, 'i', 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.Type());
    EXPECT_EQ(Written([&](TBinXmlWriter& w) { w.WriteValue(c.value); }), c.bytes);
  }
}

TEST(BinaryIoTest, ValueErrors) {
  ExpectXmlError(
      [] { Written([](TBinXmlWriter& w) { w.WriteValue(Variant::OfType(varUnknown)); }); },
      msg::kBinWriteValue);

  struct Case {
    const char* what;
    std::string body;
    const char* message;
  };
  // An unknown kind gives kBinReadValue, while data that is missing or has an impossible length
  // gives kBinRead. The negative String length decodes to -2. The OleStr length is 0x7FFFFFFF
  // units, whose size in bytes no longer fits 32 bits, and the byte array claims 0x40000000 bytes.
  const Case cases[] = {
      {"kind 9", Bytes({0x09}), msg::kBinReadValue},
      {"kind 12", Bytes({0x0C}), msg::kBinReadValue},
      {"negative kind", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), msg::kBinReadValue},
      {"no kind", "", msg::kBinRead},
      {"Integer cut short", Bytes({0x03, 1, 2}), msg::kBinRead},
      {"String length past the end", Bytes({0x81, 0x00, 0x05, 'a'}), msg::kBinRead},
      {"String of negative length", Bytes({0x81, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}),
       msg::kBinRead},
      {"huge OleStr length", Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), msg::kBinRead},
      {"OleStr with an odd byte", Bytes({0x08, 0x01, 'a'}), msg::kBinRead},
      {"huge byte array", Bytes({0xA0, 0x11, 0xFF, 0x00, 0x00, 0x00, 0x40}), msg::kBinRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string form = Header() + c.body;
    TStrXmlReader reader(form);
    Variant value = Variant::Integer(1);
    ExpectXmlError([&] { value = reader.ReadValue(); }, c.message);
    EXPECT_EQ(value.Type(), varInteger);  // a read that fails gives nothing to assign
  }
}

TEST(BinaryIoTest, StringReaderSkipsSignatureWithoutComparingAndNeedsTheHeader) {
  std::string form = std::string(14, 'z') + Bytes({1, 0, 0, 0, 0x05});
  TStrXmlReader reader(form);
  EXPECT_EQ(reader.FOptions, 1u);
  EXPECT_EQ(reader.ReadInt(), 5);

  // The lengths are an empty form, a signature one byte short, a signature without options, and
  // options one byte short.
  for (size_t length : {0, 13, 14, 17}) {
    SCOPED_TRACE(length);
    ExpectXmlError([&] { TStrXmlReader short_reader(form.substr(0, length)); }, msg::kBinRead);
  }
}

// ---- Streams ------------------------------------------------------------------------------------

// A body mixing small records with blocks larger than the 65,536-byte block, so that reads and
// writes cross the block boundary in every way.
std::vector<std::string> MixedStrings() {
  std::vector<std::string> strings;
  // These strings, empty ones included, take 58,500 bytes of text plus 3,000 length bytes. With
  // the header that leaves about 4,000 bytes of the first block free when the block-sized string
  // arrives.
  for (int i = 0; i < 3000; ++i)
    strings.push_back(std::string(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26)));
  strings.push_back(std::string(BinXmlBufSize, 'B'));
  strings.push_back(std::string(BinXmlBufSize * 2 + 7, 'C'));
  for (int i = 0; i < 2000; ++i) strings.push_back(std::string(static_cast<size_t>(i % 300), 'd'));
  // The five-byte length brings this record to two bytes more than a block.
  strings.push_back(std::string(BinXmlBufSize - 3, 'E'));
  strings.push_back("end");
  return strings;
}

TEST(BinaryIoTest, StreamWriterMatchesStringWriterAcrossBlockBoundaries) {
  const auto strings = MixedStrings();
  TStrXmlWriter strWriter(0);
  std::ostringstream out;
  {
    // Nothing flushes this writer by hand. It has to be destroyed at the end of the scope before
    // out is read, since its destructor sends the last partial block.
    TStmXmlWriter stmWriter(out, BinXmlBufSize, 0);
    for (const auto& s : strings) {
      strWriter.WriteStr(s);
      stmWriter.WriteStr(s);
    }
  }
  strWriter.Flush();
  EXPECT_EQ(out.str(), strWriter.FData);

  // Read back through the stream reader after the signature, as a stream load does.
  std::istringstream in(out.str());
  // Unlike TStrXmlReader, the stream reader starts at the options word, so the caller consumes the
  // signature first.
  in.ignore(14);
  TStmXmlReader reader(in, BinXmlBufSize);
  for (const auto& s : strings) ASSERT_EQ(reader.ReadStr(), s);
  EXPECT_EQ(reader.Remaining(), 0u);
  ExpectXmlError([&] { reader.ReadByte(); }, msg::kBinRead);
}

TEST(BinaryIoTest, StreamReaderOnUnseekableStreamChecksAgainstWhatIsThere) {
  // Four bytes are the options, which leaves three. 0x81 0x00 then announces 256 characters where
  // a single one follows.
  PipeBuf buf(Bytes({0, 0, 0, 0, 0x81, 0x00, 'x'}));
  std::istream in(&buf);
  TStmXmlReader reader(in, BinXmlBufSize);
  EXPECT_EQ(reader.Remaining(), 3u);
  ExpectXmlError([&] { reader.ReadAnsiStr(); }, msg::kBinRead);
}

TEST(BinaryIoTest, StreamDeliveringLessThanItsSizeIsAReadError) {
  ShortBuf buf(Bytes({0, 0, 0, 0, 5, 'a', 'b'}), 1000);
  std::istream in(&buf);
  // The refill after the options word already finds the stream short.
  EXPECT_THROW(TStmXmlReader(in, BinXmlBufSize), EReadError);
}

TEST(BinaryIoTest, StreamWriterFailureIsAWriteErrorAndBufferedBytesStillGoOut) {
  std::ostringstream refused;
  refused.setstate(std::ios::badbit);
  EXPECT_THROW(
      {
        TStmXmlWriter writer(refused, BinXmlBufSize, 0);
        writer.WriteStr(std::string(BinXmlBufSize, 'x'));  // does not fit: goes to the stream
      },
      EWriteError);

  std::ostringstream out;
  try {
    // The writer lives inside the try block, so unwinding destroys it, and its buffer reaches out
    // before the comparison below.
    TStmXmlWriter writer(out, BinXmlBufSize, 0);
    writer.WriteInt(5);
    writer.WriteValue(Variant::OfType(varUnknown));
  } catch (const EXmlError&) {
  }
  // The 13 is the kind of varUnknown: WriteValue puts the kind out before it refuses the payload,
  // and that byte is not taken back.
  EXPECT_EQ(out.str(), Header() + Bytes({5, 13}));
}

}  // namespace
}  // namespace torvane::xml
