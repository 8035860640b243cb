// Variant storage: scalar kinds live in the 8-byte payload; texts and byte arrays up to
// kSmallBytes bytes (OleStr up to kSmallUnits units) live inside the value, so the short
// attribute and text values that make up most documents never touch the heap. Longer ones go to
// one shared, counted, immutable heap block, so copying a value never copies its text.
#include "XmlVariant.h"

#include <atomic>
#include <cstring>
#include <new>

#include "TorvaneXml.h"
#include "XmlArena.h"
#include "XmlErrors.h"
#include "XmlValueBlocks.h"
#include "XmlValues.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

static_assert(sizeof(Variant) == 16, "Variant is a kind code, a length byte and 13 bytes");

// Header of the shared block; the characters follow it directly. Blocks are never changed
// after they are built, so readers need no locking; only the count is shared state.
struct Variant::Payload {
  std::atomic<int32_t> FRefCount;
  uint16_t FArenaId;  // the reader's arena the block lies in, or 0 for a block of its own
  size_t FLength;     // in characters of the block's kind (bytes, or UTF-16 units for OleStr)

  char* Bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  char16_t* Units() noexcept { return reinterpret_cast<char16_t*>(this + 1); }

  // Blocks of the usual lengths come from the block pool, like the nodes that hold them; longer
  // ones from the slabs of long values (XmlValueBlocks.h).
  static size_t BlockSize(size_t length, size_t unitSize) noexcept {
    return sizeof(Payload) + length * unitSize;
  }
  static Payload* Make(const void* data, size_t length, size_t unitSize) {
    void* memory = AllocateValueBlock(BlockSize(length, unitSize));
    auto* block = new (memory) Payload{{1}, 0, length};
    std::memcpy(block->Bytes(), data, length * unitSize);
    return block;
  }
};

static_assert(sizeof(std::atomic<int32_t>) == 4 && alignof(char16_t) <= 8);
static_assert(Variant::kSmallBytes < 0xFF && Variant::kSmallUnits < 0xFF,
              "inline lengths must stay below the block marker");

void Variant::AddBlockRef() const noexcept {
  Payload* block = FData.Scalar.Block;
  // A text of a reader's tree held elsewhere as well must outlive the tree's one-piece release.
  if (block->FArenaId != 0) TXmlArena::NoteChanged(block->FArenaId);
  block->FRefCount.fetch_add(1, std::memory_order_relaxed);
}

bool Variant::BlockInArena() const noexcept {
  return FData.Scalar.Block->FArenaId != 0;
}

Variant TVariantAccess::TextInArena(TXmlArena& arena, std::string_view text) {
  // Whole words, so that the nodes after it stay aligned.
  const size_t size = (Variant::Payload::BlockSize(text.size(), 1) + 7) & ~size_t{7};
  auto* block = new (arena.RoomForBlock(size)) Variant::Payload{{1}, arena.Id(), text.size()};
  // Most texts here are a few words long: two moves of a fixed size, which may overlap, instead
  // of a call.
  char* to = block->Bytes();
  const char* from = text.data();
  const size_t n = text.size();  // more than Variant::kSmallBytes
  if (n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    std::memcpy(to, from, n);
  }
  arena.CommitBlock(size);
  Variant result;
  PointAtBlock(result, varString, block);
  return result;
}

void Variant::ReleaseBlock() noexcept {
  Payload* block = FData.Scalar.Block;
  // A count of 1 is this value's own: no other holder can change it meanwhile, so the usual
  // case of a text held once skips the locked read-modify-write.
  if (block->FRefCount.load(std::memory_order_acquire) == 1 ||
      block->FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (const uint16_t arena = block->FArenaId) return TXmlArena::DropBlock(arena);
    const size_t size = Payload::BlockSize(block->FLength, Type() == varOleStr ? 2 : 1);
    block->~Payload();
    FreeValueBlock(block, size);
  }
}

Variant& Variant::operator=(const Variant& other) noexcept {
  if (this != &other) {
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant Variant::String(std::string_view text) {
  return TVariantAccess::String(text);
}

Variant::Variant(std::string_view text) : Variant(String(text)) {}
Variant::Variant(const char* text) : Variant(String(text == nullptr ? "" : text)) {}
Variant::Variant(const std::string& text) : Variant(String(text)) {}
Variant::Variant(int32_t value) noexcept {
  FData.Scalar.Type = varInteger;
  FData.Scalar.Int = value;
}
Variant::Variant(int64_t value) noexcept {
  FData.Scalar.Type = varInt64;
  FData.Scalar.Int = value;
}
Variant::Variant(double value) noexcept {
  FData.Scalar.Type = varDouble;
  FData.Scalar.Float = value;
}
Variant::Variant(bool value) noexcept {
  FData.Scalar.Type = varBoolean;
  FData.Scalar.Int = value ? -1 : 0;
}

Variant Variant::OfType(TVarType type) noexcept {
  Variant result;
  result.FData.Scalar.Type = type;
  return result;
}

#define TORVANE_INT_KIND(Name, Code, CType)     \
  Variant Variant::Name(CType value) noexcept { \
    Variant result;                             \
    result.FData.Scalar.Type = Code;            \
    result.FData.Scalar.Int = value;            \
    return result;                              \
  }
TORVANE_INT_KIND(Smallint, varSmallint, int16_t)
TORVANE_INT_KIND(Integer, varInteger, int32_t)
TORVANE_INT_KIND(Currency, varCurrency, int64_t)
TORVANE_INT_KIND(BooleanRaw, varBoolean, int16_t)
TORVANE_INT_KIND(ShortInt, varShortInt, int8_t)
TORVANE_INT_KIND(Byte, varByte, uint8_t)
TORVANE_INT_KIND(Word, varWord, uint16_t)
TORVANE_INT_KIND(LongWord, varLongWord, uint32_t)
TORVANE_INT_KIND(Int64, varInt64, int64_t)
#undef TORVANE_INT_KIND

Variant Variant::Null() noexcept {
  return OfType(varNull);
}
Variant Variant::Boolean(bool value) noexcept {
  return BooleanRaw(value ? -1 : 0);
}

Variant Variant::Single(float value) noexcept {
  Variant result;
  result.FData.Scalar.Type = varSingle;
  result.FData.Scalar.Float = value;  // widening is exact, so narrowing back gives the same float
  return result;
}

Variant Variant::Double(double value) noexcept {
  return Variant(value);
}

Variant Variant::Date(TDateTime value) noexcept {
  Variant result;
  result.FData.Scalar.Type = varDate;
  result.FData.Scalar.Float = value;
  return result;
}

Variant Variant::Text(TVarType type, std::string_view bytes) {
  Variant result;
  if (bytes.size() <= kSmallBytes) {
    result.FData.Small = SmallForm{type, static_cast<uint8_t>(bytes.size()), {}};
    TVariantAccess::CopySmall(result.FData.Small.Bytes, bytes.data(), bytes.size());
  } else {
    TVariantAccess::PointAtBlock(result, type, Payload::Make(bytes.data(), bytes.size(), 1));
  }
  return result;
}

Variant Variant::ByteArray(std::string_view bytes) {
  return Text(varByteArray, bytes);
}

Variant Variant::OleStr(std::u16string_view text) {
  Variant result;
  if (text.size() <= kSmallUnits) {
    result.FData.Wide = SmallWideForm{varOleStr, static_cast<uint8_t>(text.size()), 0, {}};
    if (!text.empty()) {
      std::memcpy(result.FData.Wide.Units, text.data(), text.size() * sizeof(char16_t));
    }
  } else {
    result.FData.Scalar.Block = Payload::Make(text.data(), text.size(), sizeof(char16_t));
    result.FData.Scalar.Length = kInBlock;
    result.FData.Scalar.Type = varOleStr;
  }
  return result;
}

std::string_view Variant::BlockText() const noexcept {
  return {FData.Scalar.Block->Bytes(), FData.Scalar.Block->FLength};
}

std::u16string_view Variant::WideTextPayload() const noexcept {
  if (Type() != varOleStr) return {};
  if (FData.Scalar.Length == kInBlock) {
    return {FData.Scalar.Block->Units(), FData.Scalar.Block->FLength};
  }
  return {FData.Wide.Units, FData.Wide.Length};
}

}  // namespace torvane::xml

// ---- Equality -----------------------------------------------------------------------------------

namespace torvane::xml {

namespace {

enum class Family { Empty, Null, Number, Boolean, Text, Bytes, Other };

Family FamilyOf(TVarType type) noexcept {
  switch (type) {
    case varEmpty:
      return Family::Empty;
    case varNull:
      return Family::Null;
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return Family::Number;
    case varBoolean:
      return Family::Boolean;
    case varString:
    case varOleStr:
      return Family::Text;
    case varByteArray:
      return Family::Bytes;
    default:
      return Family::Other;
  }
}

// A number as the comparison sees it: integers stay exact, everything else is a double.
struct Number {
  bool FIsInteger;
  int64_t FInteger;
  double FFloat;
};

Number NumberOf(const Variant& value) noexcept {
  switch (value.Type()) {
    case varSingle:
    case varDouble:
    case varDate:
      return {false, 0, value.FloatPayload()};
    case varCurrency:
      if (value.IntPayload() % 10000 == 0) return {true, value.IntPayload() / 10000, 0};
      return {false, 0, static_cast<double>(value.IntPayload()) / 10000.0};
    default:
      return {true, value.IntPayload(), 0};
  }
}

// Reads a text as a number for comparison: whole numbers exactly, the rest as XmlStrToFloat.
Number NumberOfText(const std::string& text) {
  int64_t whole = 0;
  if (TryReadWholeNumber(text, whole)) return {true, whole, 0};
  return {false, 0, XmlStrToFloat(text)};
}

bool NumbersEqual(const Number& a, const Number& b) noexcept {
  if (a.FIsInteger && b.FIsInteger) return a.FInteger == b.FInteger;
  // long double holds every 64-bit integer exactly, so mixed comparisons are exact too.
  const long double left = a.FIsInteger ? static_cast<long double>(a.FInteger) : a.FFloat;
  const long double right = b.FIsInteger ? static_cast<long double>(b.FInteger) : b.FFloat;
  return left == right;
}

bool IsTrue(const Number& n) noexcept {
  return n.FIsInteger ? n.FInteger != 0 : n.FFloat != 0;
}

std::string TextOf(const Variant& value) {
  if (value.Type() == varOleStr) return Utf16ToUtf8(value.WideTextPayload());
  return std::string(value.TextPayload());
}

}  // namespace

bool Variant::Equals(const Variant& other) const {
  const Family mine = FamilyOf(Type());
  const Family theirs = FamilyOf(other.Type());
  if (mine == Family::Empty || theirs == Family::Empty) return mine == theirs;
  if (mine == Family::Null || theirs == Family::Null) return mine == theirs;
  if (mine == Family::Other || theirs == Family::Other) {
    if (Type() == other.Type()) return true;  // no payload to tell them apart
    ThrowCannotConvert(mine == Family::Other ? Type() : other.Type(),
                       mine == Family::Other ? other.Type() : Type());
  }
  if (mine == Family::Bytes || theirs == Family::Bytes) {
    return mine == theirs && TextPayload() == other.TextPayload();
  }
  if (mine == Family::Text && theirs == Family::Text) return TextOf(*this) == TextOf(other);

  // A Boolean against anything else compares truth values; texts read as booleans.
  if (mine == Family::Boolean || theirs == Family::Boolean) {
    const Variant& boolean = mine == Family::Boolean ? *this : other;
    const Variant& rest = mine == Family::Boolean ? other : *this;
    const bool restTruth =
        FamilyOf(rest.Type()) == Family::Text ? VarToBool(rest) : IsTrue(NumberOf(rest));
    return (boolean.IntPayload() != 0) == restTruth;
  }
  const Number left = mine == Family::Text ? NumberOfText(TextOf(*this)) : NumberOf(*this);
  const Number right = theirs == Family::Text ? NumberOfText(TextOf(other)) : NumberOf(other);
  return NumbersEqual(left, right);
}

}  // namespace torvane::xml
