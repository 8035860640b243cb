// Variant: storage of every kind, inline and shared payloads, and equality across kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlValues.h"
#include "XmlVariant.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {
namespace {

TEST(VariantStorage, EachKindKeepsItsCodeAndPayload) {
  EXPECT_EQ(Variant().Type(), varEmpty);
  EXPECT_EQ(Variant::Null().Type(), varNull);
  EXPECT_EQ(Variant::Smallint(-32768).IntPayload(), -32768);
  EXPECT_EQ(Variant::ShortInt(-128).IntPayload(), -128);
  EXPECT_EQ(Variant::Byte(255).IntPayload(), 255);
  EXPECT_EQ(Variant::Word(65535).IntPayload(), 65535);
  EXPECT_EQ(Variant::LongWord(4294967295u).Type(), varLongWord);
  EXPECT_EQ(Variant::Int64(INT64_MIN).IntPayload(), INT64_MIN);
  EXPECT_EQ(Variant::Currency(125000).Type(), varCurrency);
  EXPECT_EQ(Variant::Date(-1.25).FloatPayload(), -1.25);
  EXPECT_EQ(Variant(int32_t{7}).Type(), varInteger);
  EXPECT_EQ(Variant(int64_t{7}).Type(), varInt64);
  EXPECT_EQ(Variant(2.5).Type(), varDouble);
  EXPECT_EQ(Variant("abc").Type(), varString);
  EXPECT_EQ(Variant(std::string("abc")).TextPayload(), "abc");
  EXPECT_EQ(Variant::ByteArray(std::string("a\0b", 3)).TextPayload(), std::string("a\0b", 3));
  EXPECT_EQ(Variant::ByteArray("x").Type(), varByteArray);
  EXPECT_EQ(Variant::OleStr(u"Да").WideTextPayload(), u"Да");
  EXPECT_EQ(Variant::String("").TextPayload(), "");
}

TEST(VariantStorage, BooleanIsMinusOneOrZeroLikeOle) {
  EXPECT_EQ(Variant(true).Type(), varBoolean);
  EXPECT_EQ(Variant(true).IntPayload(), -1);
  EXPECT_EQ(Variant::Boolean(true).IntPayload(), -1);
  EXPECT_EQ(Variant::Boolean(false).IntPayload(), 0);
  EXPECT_EQ(Variant::BooleanRaw(5).IntPayload(), 5);  // raw payloads from the binary form stay
}

TEST(VariantStorage, SingleNarrowsBackToTheSameFloat) {
  for (float value : {0.1f, -3.4e38f, 1.17549435e-38f, 1e-45f}) {
    const Variant single = Variant::Single(value);
    EXPECT_EQ(single.Type(), varSingle);
    EXPECT_EQ(static_cast<float>(single.FloatPayload()), value);
  }
}

TEST(VariantStorage, KindOutsideTheTableHasNoPayloadAndRefusesConversion) {
  const Variant unknown = Variant::OfType(varUnknown);
  EXPECT_EQ(unknown.Type(), varUnknown);
  EXPECT_TRUE(unknown.TextPayload().empty());
  try {
    VarToStr(unknown);
    FAIL() << "VarToStr accepted an unknown kind";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Unknown) into type (String)");
  }
}

TEST(VariantSharing, CopiesShareTheTextAndOutliveTheOriginal) {
  auto original = std::make_unique<Variant>(Variant::String("a text too long to sit inline"));
  const Variant copy = *original;
  Variant assigned;
  assigned = copy;
  EXPECT_EQ(copy.TextPayload().data(), original->TextPayload().data());
  EXPECT_EQ(assigned.TextPayload().data(), original->TextPayload().data());
  original.reset();  // the block must live on for the copies (ASan reports a use after free)
  EXPECT_EQ(copy.TextPayload(), "a text too long to sit inline");
  EXPECT_EQ(assigned.TextPayload(), "a text too long to sit inline");

  const Variant wide = Variant::OleStr(u"wide and shared");
  const Variant wideCopy = wide;
  EXPECT_EQ(wideCopy.WideTextPayload().data(), wide.WideTextPayload().data());
}

TEST(VariantSharing, MoveEmptiesTheSourceAndAssignmentReleasesTheOldPayload) {
  Variant source = Variant::ByteArray("bytes held in a shared block");
  Variant target(std::move(source));
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from is Empty
  EXPECT_EQ(target.TextPayload(), "bytes held in a shared block");

  target = Variant::String("another long text");  // the old block is freed (ASan: no leak)
  target = target;                                // self-assignment keeps the value
  EXPECT_EQ(target.TextPayload(), "another long text");
  target = Variant(int32_t{3});
  EXPECT_EQ(target.IntPayload(), 3);
  EXPECT_TRUE(target.TextPayload().empty());
}

// Texts up to kSmallBytes bytes (kSmallUnits UTF-16 units) live inside the value, longer ones
// in a shared block; every operation must behave the same on both sides of that line.
struct FormCase {
  const char* name;
  Variant (*make)(size_t length);
  size_t length;
};

Variant MakeString(size_t length) {
  std::string text(length, 'a');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return Variant::String(text);
}
Variant MakeBytes(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(0xF0 + i % 16);
  return Variant::ByteArray(bytes);
}
Variant MakeWide(size_t length) {
  std::u16string text(length, u'Ж');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'А' + i);
  return Variant::OleStr(text);
}

// The payload as bytes whatever the kind, so one table covers all three.
std::string PayloadBytes(const Variant& value) {
  if (value.Type() != varOleStr) return std::string(value.TextPayload());
  const std::u16string_view units = value.WideTextPayload();
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

size_t PayloadLength(const Variant& value) {
  return value.Type() == varOleStr ? value.WideTextPayload().size() : value.TextPayload().size();
}

const FormCase kFormCases[] = {
    {"string 0", MakeString, 0},   {"string 1", MakeString, 1},   {"string 13", MakeString, 13},
    {"string 14", MakeString, 14}, {"string 15", MakeString, 15}, {"bytes 0", MakeBytes, 0},
    {"bytes 13", MakeBytes, 13},   {"bytes 14", MakeBytes, 14},   {"wide 0", MakeWide, 0},
    {"wide 6", MakeWide, 6},       {"wide 7", MakeWide, 7},       {"wide 8", MakeWide, 8},
};

TEST(VariantForms, ValuesAtTheInlineLimitSurviveCopiesMovesAndAssignments) {
  for (const FormCase& c : kFormCases) {
    SCOPED_TRACE(c.name);
    const Variant expected = c.make(c.length);
    const std::string bytes = PayloadBytes(expected);
    ASSERT_EQ(PayloadLength(expected), c.length);

    auto original = std::make_unique<Variant>(c.make(c.length));
    Variant copy(*original);
    Variant assignedOverBlock = MakeString(40);  // a block to release
    assignedOverBlock = *original;
    Variant assignedOverInline = MakeString(3);
    assignedOverInline = *original;
    original.reset();
    for (const Variant* v : {&copy, &assignedOverBlock, &assignedOverInline}) {
      EXPECT_EQ(v->Type(), expected.Type());
      EXPECT_EQ(PayloadBytes(*v), bytes);
      EXPECT_TRUE(v->Equals(expected));
    }

    Variant moved(std::move(copy));
    EXPECT_TRUE(copy.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from is Empty
    EXPECT_TRUE(PayloadBytes(copy).empty());
    Variant moveAssigned = MakeString(40);
    moveAssigned = std::move(moved);
    EXPECT_TRUE(moved.IsEmpty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(PayloadBytes(moveAssigned), bytes);

    // A value one character longer or shorter is a different value.
    if (c.length > 0) {
      EXPECT_FALSE(moveAssigned.Equals(c.make(c.length - 1)));
    }
    EXPECT_FALSE(moveAssigned.Equals(c.make(c.length + 1)));
  }
}

TEST(VariantForms, InlineTextsKeepEveryByte) {
  // Every length up to just past the inline limit, each byte distinct, so that a copy which
  // skips or repeats a byte shows.
  std::string distinct;
  for (size_t length = 0; length <= Variant::kSmallBytes + 2; ++length) {
    EXPECT_EQ(Variant::String(distinct).TextPayload(), distinct) << length;
    EXPECT_EQ(Variant::ByteArray(distinct).TextPayload(), distinct) << length;
    distinct += static_cast<char>('A' + length);
  }
  const std::string withNuls("\0a\0b\xFF\0c\0d\0e\0\0", 13);
  EXPECT_EQ(Variant::String(withNuls).TextPayload(), withNuls);
  EXPECT_EQ(Variant::ByteArray(withNuls).TextPayload(), withNuls);
  EXPECT_FALSE(Variant::ByteArray(withNuls).Equals(Variant::ByteArray(withNuls.substr(0, 12))));
  const std::u16string wide(u"\0Я\xFFFF\0\xD800z", 6);
  EXPECT_EQ(Variant::OleStr(wide).WideTextPayload(), wide);
}

// The readers build short texts straight from their buffers, with a 16-byte load when the
// buffer reaches that far: the value must be the very one built from the text alone, whatever
// bytes follow the text.
TEST(VariantForms, ShortTextsReadFromABufferEqualThoseBuiltFromTheTextAlone) {
  std::string buffer(Variant::kSmallBytes + 20, '\xA5');
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(0x80 | (i * 37));
  for (size_t length = 0; length <= Variant::kSmallBytes + 1; ++length) {
    for (size_t room : {size_t{15}, size_t{16}, size_t{20}}) {  // bytes from the text's start
      SCOPED_TRACE(testing::Message() << "length " << length << ", room " << room);
      if (room < length) continue;
      const std::string_view text(buffer.data(), length);
      const Variant expected = TVariantAccess::String(text);
      const Variant read = TVariantAccess::StringIn(nullptr, text, buffer.data() + room);
      if (length <= Variant::kSmallBytes) {  // held inline: the same 16 bytes
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof(Variant)), 0);
      }
      EXPECT_EQ(read.TextPayload(), text);
    }
  }
}

TEST(VariantForms, EqualsComparesTextsHeldInDifferentForms) {
  const struct {
    const char* name;
    Variant left;
    Variant right;
    bool equal;
  } cases[] = {
      // 13 bytes inline against 7 units in a block, and 18 bytes in a block against 6 units inline
      {"inline string vs block olestr", Variant("Привет!"), Variant::OleStr(u"Привет!"), true},
      {"block string vs inline olestr", Variant("日本語日本語"), Variant::OleStr(u"日本語日本語"),
       true},
      {"block string vs inline olestr differ", Variant("日本語日本人"),
       Variant::OleStr(u"日本語日本語"), false},
      {"inline number text vs block", Variant("12345"), Variant("0000000000012345"), false},
      {"block numeric text vs number", Variant("  000000000000012345"), Variant(int32_t{12345}),
       true},
      {"inline vs block bytes", Variant::ByteArray("abcdefghijklm"),
       Variant::ByteArray("abcdefghijklmn"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left.Equals(c.right), c.equal) << c.name;
    EXPECT_EQ(c.right.Equals(c.left), c.equal) << c.name << " (reversed)";
  }
}

TEST(VariantSharing, CopiesOnManyThreadsCountCorrectly) {
  const Variant shared = Variant::String("counted from several threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Variant copy = shared;
        Variant moved = std::move(copy);
        copy = moved;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.TextPayload(), "counted from several threads");
}

// The lengths the shared blocks are tested with: every one the block pool serves, then longer
// ones, around the largest that slabs take, repeated so that several slabs fill up.
std::vector<size_t> BlockLengths() {
  std::vector<size_t> lengths;
  for (size_t length = 10; length < 400; ++length) lengths.push_back(length);
  for (int round = 0; round < 12; ++round)
    for (size_t length : {497, 1000, 2500, 4001, 8175, 8176, 8177, 20000})
      lengths.push_back(length);
  return lengths;
}

std::string TextOf(size_t length) {
  return std::string(length, static_cast<char>('a' + length % 26));
}

std::u16string WideOf(size_t length) {
  return std::u16string(length, static_cast<char16_t>(0x3042 + length % 50));
}

// Values that a thread's own objects make and drop while the thread ends, after its memory
// for values was handed on.
std::vector<Variant>* gMadeAtThreadEnd = nullptr;
struct MakesValuesAtThreadEnd {
  ~MakesValuesAtThreadEnd() {
    for (size_t length : {600, 5000, 9000}) {
      Variant dropped = Variant::String(TextOf(length));
      gMadeAtThreadEnd->push_back(Variant::String(TextOf(length)));
    }
  }
};

// Shared blocks of every length, texts and UTF-16 alike, may be made on one thread and dropped
// on another after the first has ended; the memory they free serves the values made next.
TEST(VariantSharing, BlocksOutliveTheThreadThatMadeThem) {
  const std::vector<size_t> lengths = BlockLengths();
  std::vector<Variant> values;
  std::vector<Variant> madeAtEnd;
  gMadeAtThreadEnd = &madeAtEnd;
  std::thread maker([&] {
    // Made before the thread's first value, so destroyed after the thread let go of its memory.
    thread_local MakesValuesAtThreadEnd atEnd;
    for (size_t length : lengths) {
      values.push_back(Variant::String(TextOf(length)));
      values.push_back(Variant::ByteArray(TextOf(length)));
      values.push_back(Variant::OleStr(WideOf(length)));
    }
  });
  maker.join();
  ASSERT_EQ(madeAtEnd.size(), 3u);
  EXPECT_EQ(madeAtEnd[2].TextPayload(), TextOf(9000));
  madeAtEnd.clear();
  values.clear();
  for (int round = 0; round < 2; ++round) {
    for (size_t length : lengths) {
      values.push_back(Variant::String(TextOf(length)));
      values.push_back(Variant::OleStr(WideOf(length)));
    }
    for (size_t i = 0; i < values.size(); i += 2) {
      ASSERT_EQ(values[i].TextPayload(), TextOf(lengths[i / 2])) << lengths[i / 2];
      ASSERT_EQ(values[i + 1].WideTextPayload(), WideOf(lengths[i / 2])) << lengths[i / 2];
    }
    values.clear();
  }
}

// Long texts share their memory with the texts made just before and after them; a text that
// outlives its neighbours keeps it, while new texts go elsewhere.
TEST(VariantSharing, LongTextOutlivingItsNeighboursKeepsItsMemory) {
  std::vector<Variant> values;
  for (size_t i = 0; i < 300; ++i) values.push_back(Variant::String(TextOf(600 + i * 7)));
  std::vector<Variant> kept;
  for (size_t i = 0; i < values.size(); i += 37) kept.push_back(values[i]);
  values.clear();
  for (size_t i = 0; i < 300; ++i) values.push_back(Variant::String(TextOf(3000 + i)));
  for (size_t k = 0; k < kept.size(); ++k)
    EXPECT_EQ(kept[k].TextPayload(), TextOf(600 + k * 37 * 7)) << k;
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i].TextPayload(), TextOf(3000 + i));
}

struct EqualsCase {
  const char* name;
  Variant left;
  Variant right;
  bool equal;
};

TEST(VariantEquals, ComparesAcrossKindsAsTheVariantTypeDoes) {
  const EqualsCase cases[] = {
      {"empty vs empty", Variant(), Variant(), true},
      {"null vs null", Variant::Null(), Variant::Null(), true},
      {"empty vs null", Variant(), Variant::Null(), false},
      {"empty vs zero", Variant(), Variant(int32_t{0}), false},
      {"empty vs empty text", Variant(), Variant(""), false},
      {"null vs zero", Variant::Null(), Variant(int32_t{0}), false},
      {"integer vs double", Variant(int32_t{3}), Variant(3.0), true},
      {"integer vs fraction", Variant(int32_t{3}), Variant(3.5), false},
      {"byte vs int64", Variant::Byte(200), Variant(int64_t{200}), true},
      {"longword above int32", Variant::LongWord(4294967295u), Variant(int64_t{4294967295}), true},
      {"int64 exact", Variant(int64_t{9007199254740993}), Variant(9007199254740992.0), false},
      {"currency vs double", Variant::Currency(125000), Variant(12.5), true},
      {"currency tenth", Variant::Currency(1000), Variant(0.1), true},
      {"currency whole", Variant::Currency(30000), Variant::Smallint(3), true},
      {"single vs double", Variant::Single(0.5f), Variant(0.5), true},
      {"date vs double", Variant::Date(40605.5), Variant(40605.5), true},
      {"texts byte for byte", Variant("abc"), Variant("abc"), true},
      {"texts differ in case", Variant("abc"), Variant("ABC"), false},
      {"olestr vs string", Variant::OleStr(u"Привет"), Variant("Привет"), true},
      {"text vs integer", Variant("42"), Variant(int32_t{42}), true},
      {"text vs integer padded", Variant(" 42 "), Variant(int32_t{42}), true},
      {"text vs double with comma", Variant("2,5"), Variant(2.5), true},
      {"text vs int64 exact", Variant("9007199254740993"), Variant(int64_t{9007199254740993}),
       true},
      {"text vs other number", Variant("41"), Variant(int32_t{42}), false},
      {"olestr vs number", Variant(int32_t{7}), Variant::OleStr(u"7"), true},
      {"boolean vs boolean", Variant(true), Variant::BooleanRaw(1), true},
      {"boolean vs number", Variant(true), Variant(int32_t{5}), true},
      {"boolean vs zero", Variant(false), Variant(0.0), true},
      {"boolean vs word", Variant(true), Variant("TRUE"), true},
      {"boolean vs numeric text", Variant(false), Variant("0"), true},
      {"bytes vs bytes", Variant::ByteArray("ab"), Variant::ByteArray("ab"), true},
      {"bytes vs other bytes", Variant::ByteArray("ab"), Variant::ByteArray("ac"), false},
      {"bytes vs same text", Variant::ByteArray("ab"), Variant("ab"), false},
      {"same unknown kinds", Variant::OfType(varUnknown), Variant::OfType(varUnknown), true},
      {"unknown vs empty", Variant::OfType(varUnknown), Variant(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left.Equals(c.right), c.equal) << c.name;
    EXPECT_EQ(c.right.Equals(c.left), c.equal) << c.name << " (reversed)";
  }
}

TEST(VariantEquals, TextThatIsNotTheComparedKindRaises) {
  EXPECT_THROW(Variant("abc").Equals(Variant(int32_t{1})), EConvertError);
  EXPECT_THROW(Variant(1.5).Equals(Variant("")), EConvertError);
  EXPECT_THROW(Variant(true).Equals(Variant("yes")), EConvertError);
  EXPECT_THROW(Variant::OfType(varUnknown).Equals(Variant(int32_t{1})), EConvertError);
}

}  // namespace
}  // namespace torvane::xml
