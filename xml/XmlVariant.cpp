// Variant storage: scalar kinds live in the 8-byte payload, texts and byte arrays in one
// shared, counted, immutable heap block, so copying a value never copies its text.
#include "XmlVariant.h"

#include <atomic>
#include <cstring>
#include <new>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlValues.h"

namespace torvane::xml {

static_assert(sizeof(Variant) == 16, "Variant is a kind code and an 8-byte payload");

// Header of the shared block; the characters follow it directly. Blocks are never changed
// after they are built, so readers need no locking; only the count is shared state.
struct Variant::Payload {
  // Starts at 1 for the Variant that builds the block; whoever takes it to 0 frees the block.
  std::atomic<int32_t> FRefCount;
  size_t FLength;  // in characters of the block's kind (bytes, or UTF-16 units for OleStr)

  // The characters start where the header ends. No terminator is stored, so they must be read by
  // FLength.
  char* Bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  char16_t* Units() noexcept { return reinterpret_cast<char16_t*>(this + 1); }

  // length counts units, not bytes: 3 units of an OleStr copy 6 bytes. A null result stands for an
  // empty text, which is why users of FPayload test it first.
  static Payload* Make(const void* data, size_t length, size_t unitSize) {
    if (length == 0) return nullptr;  // empty texts need no block
    void* memory = ::operator new(sizeof(Payload) + length * unitSize);
    auto* block = new (memory) Payload{{1}, length};
    std::memcpy(block->Bytes(), data, length * unitSize);
    return block;
  }
};

// The characters begin right at the header's end, so char16_t must not need a stricter alignment
// than the header gives.
static_assert(sizeof(std::atomic<int32_t>) == 4 && alignof(char16_t) <= 8);

namespace {

// For these kinds the 8-byte payload is a block pointer, for others a number, so FPayload may be
// followed only after this test.
bool HasSharedPayload(TVarType type) noexcept {
  return type == varString || type == varByteArray || type == varOleStr;
}

}  // namespace

// Copying FInt carries over all 8 payload bytes, whether they hold an integer, a double or a
// pointer. The relaxed increment is enough because other already holds a count, so the block
// cannot go away meanwhile.
Variant::Variant(const Variant& other) noexcept : FType(other.FType), FInt(other.FInt) {
  if (HasSharedPayload(FType) && FPayload != nullptr) {
    FPayload->FRefCount.fetch_add(1, std::memory_order_relaxed);
  }
}

// Takes over the block without touching its count; other must become Empty, or its destructor
// would give back a count it no longer owns.
Variant::Variant(Variant&& other) noexcept : FType(other.FType), FInt(other.FInt) {
  other.FType = varEmpty;
  other.FInt = 0;
}

// The copy counts the new block before the move releases the old one, so assigning between two
// values that share a block keeps it alive.
Variant& Variant::operator=(const Variant& other) noexcept {
  if (this != &other) {
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Without the self test, ReleasePayload would drop the block and reset the fields before they are
// read.
Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    ReleasePayload();
    FType = other.FType;
    FInt = other.FInt;
    other.FType = varEmpty;
    other.FInt = 0;
  }
  return *this;
}

Variant::~Variant() {
  ReleasePayload();
}

void Variant::ReleasePayload() noexcept {
  if (HasSharedPayload(FType) && FPayload != nullptr) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire and release order makes other threads' use of the block finish before it is freed.
    if (FPayload->FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      FPayload->~Payload();
      ::operator delete(FPayload);
    }
  }
  // Back to Empty, so that releasing again does nothing.
  FType = varEmpty;
  FInt = 0;
}

Variant::Variant(std::string_view text) : Variant(String(text)) {}
// A null pointer gives an empty String, as a view must not be built from null.
Variant::Variant(const char* text) : Variant(String(text == nullptr ? "" : text)) {}
Variant::Variant(const std::string& text) : Variant(String(text)) {}
Variant::Variant(int32_t value) noexcept : FType(varInteger), FInt(value) {}
Variant::Variant(int64_t value) noexcept : FType(varInt64), FInt(value) {}
Variant::Variant(double value) noexcept : FType(varDouble), FFloat(value) {}
// True is stored as -1, but Equals accepts any non-zero payload as true.
Variant::Variant(bool value) noexcept : FType(varBoolean), FInt(value ? -1 : 0) {}

// The payload is zeroed, so a text kind made this way reads as an empty text.
Variant Variant::OfType(TVarType type) noexcept {
  Variant result;
  result.FType = type;
  result.FInt = 0;
  return result;
}

// Each value widens to 64 bits unchanged: ShortInt(-1) stores -1 and Byte(255) stores 255.
// Currency takes the already scaled amount, so 15000 means 1.5, and BooleanRaw keeps the given
// number instead of reducing it to -1 or 0.
#define TORVANE_INT_KIND(Name, Code, CType)     \
  Variant Variant::Name(CType value) noexcept { \
    Variant result;                             \
    result.FType = Code;                        \
    result.FInt = value;                        \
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
  result.FType = varSingle;
  result.FFloat = value;  // widening is exact, so narrowing back gives the same float
  return result;
}

Variant Variant::Double(double value) noexcept {
  return Variant(value);
}

Variant Variant::Date(TDateTime value) noexcept {
  Variant result;
  result.FType = varDate;
  result.FFloat = value;
  return result;
}

Variant Variant::String(std::string_view text) {
  Variant result;
  result.FPayload = Payload::Make(text.data(), text.size(), 1);
  result.FType = varString;
  return result;
}

// Stored just as a String is; the kind alone keeps Equals from matching it with a text of the same
// bytes.
Variant Variant::ByteArray(std::string_view bytes) {
  Variant result;
  result.FPayload = Payload::Make(bytes.data(), bytes.size(), 1);
  result.FType = varByteArray;
  return result;
}

Variant Variant::OleStr(std::u16string_view text) {
  Variant result;
  result.FPayload = Payload::Make(text.data(), text.size(), sizeof(char16_t));
  result.FType = varOleStr;
  return result;
}

// The view points into the shared block and is valid only while some Variant still holds that
// block. Other kinds give an empty view, just as an empty text does.
std::string_view Variant::TextPayload() const noexcept {
  if ((FType != varString && FType != varByteArray) || FPayload == nullptr) return {};
  return {FPayload->Bytes(), FPayload->FLength};
}

std::u16string_view Variant::WideTextPayload() const noexcept {
  if (FType != varOleStr || FPayload == nullptr) return {};
  return {FPayload->Units(), FPayload->FLength};
}

}  // namespace torvane::xml

// ---- Equality -----------------------------------------------------------------------------------

namespace torvane::xml {

namespace {

// Equals picks its rule by family, not by exact kind, so Byte 5 equals Int64 5 and a String can
// equal an OleStr.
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
    // Dates compare as plain numbers: Date 1.5 equals Double 1.5.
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
  // Tells which of the next two fields counts; the other is left 0.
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
      // The payload is in ten-thousandths: 20000 becomes the exact integer 2, while 15000 has a
      // fraction and becomes the double 1.5.
      if (value.IntPayload() % 10000 == 0) return {true, value.IntPayload() / 10000, 0};
      return {false, 0, static_cast<double>(value.IntPayload()) / 10000.0};
    // Booleans come here too, when Equals compares two of them.
    default:
      return {true, value.IntPayload(), 0};
  }
}

// Reads a text as a number for comparison: whole numbers exactly, the rest as XmlStrToFloat.
Number NumberOfText(const std::string& text) {
  int64_t whole = 0;
  // "12" stays an exact integer and "1.5" goes on to the float reader. A text that is no number
  // raises EConvertError there, so comparing "abc" with 1 throws instead of giving false.
  if (TryReadWholeNumber(text, whole)) return {true, whole, 0};
  return {false, 0, XmlStrToFloat(text)};
}

bool NumbersEqual(const Number& a, const Number& b) noexcept {
  if (a.FIsInteger && b.FIsInteger) return a.FInteger == b.FInteger;
  // long double holds every 64-bit integer exactly, so mixed comparisons are exact too.
  const long double left = a.FIsInteger ? static_cast<long double>(a.FInteger) : a.FFloat;
  const long double right = b.FIsInteger ? static_cast<long double>(b.FInteger) : b.FFloat;
  // NaN is unequal to everything, itself included, so a Double holding NaN does not equal its own
  // copy.
  return left == right;
}

bool IsTrue(const Number& n) noexcept {
  return n.FIsInteger ? n.FInteger != 0 : n.FFloat != 0;
}

// Brings both text kinds to UTF-8 bytes so that they can be compared directly.
std::string TextOf(const Variant& value) {
  if (value.Type() == varOleStr) return Utf16ToUtf8(value.WideTextPayload());
  return std::string(value.TextPayload());
}

}  // namespace

// The order of the tests matters: each one settles a family, so the later ones need not expect it.
// What reaches the end is two numbers, or a number and a text.
bool Variant::Equals(const Variant& other) const {
  const Family mine = FamilyOf(FType);
  const Family theirs = FamilyOf(other.FType);
  // Empty equals just Empty: not Null, not 0 and not an empty text.
  if (mine == Family::Empty || theirs == Family::Empty) return mine == theirs;
  if (mine == Family::Null || theirs == Family::Null) return mine == theirs;
  if (mine == Family::Other || theirs == Family::Other) {
    if (FType == other.FType) return true;  // no payload to tell them apart
    // The kind without a comparison rule is passed first, whichever side it is on.
    ThrowCannotConvert(mine == Family::Other ? FType : other.FType,
                       mine == Family::Other ? other.FType : FType);
  }
  if (mine == Family::Bytes || theirs == Family::Bytes) {
    return mine == theirs && TextPayload() == other.TextPayload();
  }
  // Two texts compare as written, so "1.0" and "1" differ although each equals the number 1.
  if (mine == Family::Text && theirs == Family::Text) return TextOf(*this) == TextOf(other);

  // A Boolean against anything else compares truth values; texts read as booleans.
  if (mine == Family::Boolean || theirs == Family::Boolean) {
    // Sorts the operands by role, so the result is the same whichever side holds the Boolean.
    const Variant& boolean = mine == Family::Boolean ? *this : other;
    const Variant& rest = mine == Family::Boolean ? other : *this;
    const bool restTruth =
        FamilyOf(rest.FType) == Family::Text ? VarToBool(rest) : IsTrue(NumberOf(rest));
    // Truth values are compared, not payloads: True (-1) against Integer 5 is true on both sides,
    // hence equal.
    return (boolean.FInt != 0) == restTruth;
  }
  // String "2" against Currency 20000 gives the integer 2 on both sides, hence equal.
  const Number left = mine == Family::Text ? NumberOfText(TextOf(*this)) : NumberOf(*this);
  const Number right = theirs == Family::Text ? NumberOfText(TextOf(other)) : NumberOf(other);
  return NumbersEqual(left, right);
}

}  // namespace torvane::xml
