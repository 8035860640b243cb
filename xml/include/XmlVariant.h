// Variant: the library's tagged value for attribute values, text-node values and an element's
// simple value. Kind codes are those of the OLE VARIANT type, plus 256 for 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::xml {

using TVarType = uint16_t;
using TDateTime = double;  // OLE date: days since 30 December 1899, fraction = time of day

enum : TVarType {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varUnknown = 13,  // an interface reference: outside the library's table of kinds
  varBoolean = 11,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,
  varArray = 0x2000,
  varByteArray = varArray | varByte,  // 8209
};

// A value of one kind, in 16 bytes. Copies are cheap: short texts and byte arrays (up to
// kSmallBytes bytes, or kSmallUnits UTF-16 units) live inside the value itself; longer ones are
// shared, with an atomic count, and never changed in place.
//
// Rule for callers: the views from TextPayload() and WideTextPayload() may point into the
// Variant itself. Use a view only while that very Variant object is alive and unchanged: not
// after it is destroyed, moved from, assigned to, or moved by its container (a vector that
// grows, an erase that shifts elements). Copy the text out first when it must live longer.
class Variant {
 public:
  Variant() noexcept = default;  // Empty
  // Copies, moves and destruction are inline: the reader and the tree make and drop millions of
  // values, and only those whose text is in a shared block need to touch its count.
  Variant(const Variant& other) noexcept : FData(other.FData) {
    if (InBlock()) AddBlockRef();
  }
  Variant(Variant&& other) noexcept : FData(other.FData) { other.FData.Scalar = ScalarForm{}; }
  Variant& operator=(const Variant& other) noexcept;
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      ReleasePayload();
      FData = other.FData;
      other.FData.Scalar = ScalarForm{};
    }
    return *this;
  }
  ~Variant() {
    if (InBlock()) ReleaseBlock();
  }

  // Convenience constructors for the common kinds.
  Variant(std::string_view text);    // String
  Variant(const char* text);         // String
  Variant(const std::string& text);  // String
  Variant(int32_t value) noexcept;   // Integer
  Variant(int64_t value) noexcept;   // Int64
  Variant(double value) noexcept;    // Double
  Variant(bool value) noexcept;      // Boolean

  // Every kind of the table, by name.
  static Variant Null() noexcept;
  static Variant Smallint(int16_t value) noexcept;
  static Variant Integer(int32_t value) noexcept;
  static Variant Single(float value) noexcept;
  static Variant Double(double value) noexcept;
  static Variant Currency(int64_t tenThousandths) noexcept;
  static Variant Date(TDateTime value) noexcept;
  static Variant OleStr(std::u16string_view text);
  static Variant Boolean(bool value) noexcept;  // stored as -1 (true) or 0, as OLE does
  static Variant BooleanRaw(int16_t raw) noexcept;
  static Variant ShortInt(int8_t value) noexcept;
  static Variant Byte(uint8_t value) noexcept;
  static Variant Word(uint16_t value) noexcept;
  static Variant LongWord(uint32_t value) noexcept;
  static Variant Int64(int64_t value) noexcept;
  static Variant String(std::string_view text);
  static Variant ByteArray(std::string_view bytes);
  // A value of a kind outside the table (for example varUnknown), with no payload. The library
  // refuses to convert or store it, with its usual errors.
  static Variant OfType(TVarType type) noexcept;

  TVarType Type() const noexcept { return FData.Scalar.Type; }
  bool IsEmpty() const noexcept { return Type() == varEmpty; }
  bool IsNull() const noexcept { return Type() == varNull; }
  bool IsEmptyOrNull() const noexcept { return Type() == varEmpty || Type() == varNull; }

  // Longest String or ByteArray, and longest OleStr in UTF-16 units, held without a heap block.
  static constexpr size_t kSmallBytes = 13;
  static constexpr size_t kSmallUnits = 6;

  // Raw payloads; each is meaningful only for its kinds. The text views follow the rule above.
  int64_t IntPayload() const noexcept {
    return FData.Scalar.Int;
  }  // integer kinds, Boolean, Currency
  double FloatPayload() const noexcept {
    return FData.Scalar.Float;
  }                                                // Single (widened), Double, Date
  std::string_view TextPayload() const noexcept {  // String, ByteArray bytes
    const TVarType type = Type();
    if (type != varString && type != varByteArray) return {};
    if (InBlock()) return BlockText();
    return {FData.Small.Bytes, FData.Small.Length};
  }
  std::u16string_view WideTextPayload() const noexcept;  // OleStr
  // Equality of the variant type, converting between kinds as that equality does
  // (numbers numerically, texts byte for byte, text against number as a number).
  // Raises EConvertError when a text does not read as the number it is compared with.
  // Empty equals only Empty and Null only Null; a Boolean against anything else compares
  // truth values (texts read as by VarToBool); a byte array equals only an equal byte array;
  // a kind outside the table equals only its own kind and cannot be compared with others.
  bool Equals(const Variant& other) const;

 private:
  // The library's inline builders and layout readers (XmlVariantAccess.h).
  friend struct TVariantAccess;
  struct Payload;  // shared, counted text or byte storage
  bool InBlock() const noexcept { return FData.Scalar.Length == kInBlock; }
  // Whether the block of a value in one lies in a reader's arena (XmlArena.h), with the tree.
  bool BlockInArena() const noexcept;
  std::string_view BlockText() const noexcept;
  void AddBlockRef() const noexcept;
  void ReleaseBlock() noexcept;  // drops this value's count on its block; leaves FData as is
  void ReleasePayload() noexcept {
    if (InBlock()) ReleaseBlock();
    FData.Scalar = ScalarForm{};
  }
  static Variant Text(TVarType type, std::string_view bytes);

  // Length value of a text whose characters are in a shared block rather than inline.
  static constexpr uint8_t kInBlock = 0xFF;

  // The three layouts share their first two fields, so the kind and the length byte can be
  // read through any of them. Length is 0 for every kind without text.
  struct ScalarForm {
    TVarType Type;
    uint8_t Length;
    union {
      int64_t Int;
      double Float;
      Payload* Block;  // when Length == kInBlock
    };
  };
  struct SmallForm {
    TVarType Type;
    uint8_t Length;
    char Bytes[kSmallBytes];
  };
  struct SmallWideForm {
    TVarType Type;
    uint8_t Length;
    uint8_t Spare;  // keeps the units aligned
    char16_t Units[kSmallUnits];
  };
  // Copying the union copies all 16 bytes, whichever layout is in use.
  union Storage {
    ScalarForm Scalar;
    SmallForm Small;
    SmallWideForm Wide;
  };

  Storage FData{};
};

}  // namespace torvane::xml
