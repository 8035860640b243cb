// Text forms of values and typed readings of values. Every form here is locale-independent:
// "." is the decimal point whatever the process locale says.
#include "XmlValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "TorvaneXml.h"
#include "XmlDates.h"
#include "XmlErrors.h"
#include "XmlMessages.h"

namespace torvane::xml {

namespace {

// Messages quote at most this much of an offending text, so a huge value cannot make a huge
// error message.
constexpr size_t kQuotedTextLimit = 256;

// Strips control characters along with spaces, since everything up to ' ' counts as blank. The
// cast to unsigned char keeps UTF-8 bytes of 0x80 and above from comparing as negative and being
// cut off. The result points into the caller's text, so it must not outlive it.
std::string_view TrimBlanks(std::string_view text) noexcept {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Kinds whose payload can be printed or read directly as a signed whole number. varLongWord is
// listed too, but its payload must be read as unsigned, so the conversions to text and numbers
// give it a case of its own before they ask here. Currency and Boolean are left out because their
// integer payloads need scaling or a different text.
bool IsIntegerKind(TVarType type) noexcept {
  switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// For varString and varOleStr only. Wide text passes through Utf16ToUtf8, so an unpaired surrogate
// comes out as U+FFFD.
std::string TextOf(const Variant& value) {
  if (value.Type() == varOleStr) return Utf16ToUtf8(value.WideTextPayload());
  return std::string(value.TextPayload());
}

std::string Base64Of(const Variant& value) {
  const std::string_view bytes = value.TextPayload();
  // BinToBase64 counts in 32 bits; byte arrays larger than that are encoded in pieces whose
  // size is a multiple of three, which gives the same text as one piece.
  constexpr size_t kPiece = 3 * (1u << 28);
  std::string text;
  // Only the last piece can have a length that is not a multiple of three, so padding can appear
  // only at the very end. An empty array skips the loop and gives an empty text.
  for (size_t start = 0; start < bytes.size(); start += kPiece) {
    const size_t length = std::min(kPiece, bytes.size() - start);
    text += BinToBase64(bytes.data() + start, static_cast<int32_t>(length), 0);
  }
  return text;
}

// The payload counts ten-thousandths: 12345 becomes 1.2345 and prints as "1.2345", with at most
// the 15 significant digits of XmlFloatToStr.
std::string CurrencyToStr(int64_t tenThousandths) {
  return XmlFloatToStr(static_cast<double>(tenThousandths) / 10000.0);
}

// Rounds half to even, as the platform's float-to-integer conversion of values does.
double RoundHalfEven(double value) noexcept {
  // std::round sends ties away from zero, so only an exact half needs the correction below.
  // Halving, rounding and doubling lands on the even neighbour: 2.5 gives 2 * round(1.25) = 2, 3.5
  // gives 2 * round(1.75) = 4.
  const double rounded = std::round(value);
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return rounded;
}

// The power of ten of the leading digit of an unsigned decimal number already checked for
// shape, with the exponent saturated so that no text can overflow the count.
int64_t DecimalMagnitude(std::string_view number) noexcept {
  // Examples: "123.4e2" has its point at 3 and its leading digit at 0, so 3 - 0 - 1 + 2 = 4.
  // "0.05" has its point at 1 and its leading digit at 3, so the result is -2.
  const size_t exponentMark = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentMark);
  int64_t exponent = 0;
  if (exponentMark != std::string_view::npos) {
    size_t pos = exponentMark + 1;
    const bool negative = number[pos] == '-';
    if (number[pos] == '-' || number[pos] == '+') ++pos;
    for (; pos < number.size(); ++pos) {
      exponent = std::min<int64_t>(exponent * 10 + (number[pos] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t leading = mantissa.find_first_of("123456789");
  // Returned before the exponent is added, because adding a negative exponent to the minimum would
  // overflow.
  if (leading == std::string_view::npos) return std::numeric_limits<int64_t>::min();  // zero
  const int64_t position = leading < point ? static_cast<int64_t>(point - leading) - 1
                                           : -static_cast<int64_t>(leading - point);
  return position + exponent;
}

}  // namespace

// Accepts one optional sign and decimal digits with blanks around them; a fraction, an exponent or
// a number beyond 64 bits gives false. Use value only after true: for "12x" it has already been
// set to 12 when the trailing letter makes the call fail.
bool TryReadWholeNumber(std::string_view text, int64_t& value) noexcept {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;  // from_chars would take "+-1"
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Always throws. The text is put in by replacement and never used as a format, so percent signs
// inside it stay plain characters. A format without %s is thrown unchanged.
void ThrowConvertError(const char* format, std::string_view text) {
  std::string message = format;
  const size_t slot = message.find("%s");
  if (slot != std::string::npos) {
    std::string quoted(text.substr(0, kQuotedTextLimit));
    if (text.size() > kQuotedTextLimit) quoted += "...";
    message.replace(slot, 2, quoted);
  }
  throw EConvertError(message);
}

std::string VarTypeAsText(TVarType type) {
  switch (type) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    // The kinds written as bare numbers are only named here for error messages; the conversions
    // below have no case for them and refuse them.
    case 9:
      return "Dispatch";
    case 10:
      return "Error";
    case varBoolean:
      return "Boolean";
    case 12:
      return "Variant";
    case varUnknown:
      return "Unknown";
    case 14:
      return "Decimal";
    case varShortInt:
      return "ShortInt";
    case varByte:
      return "Byte";
    case varWord:
      return "Word";
    case varLongWord:
      return "LongWord";
    case varInt64:
      return "Int64";
    case 21:
      return "UInt64";
    case varString:
      return "String";
    case varByteArray:
      return "Array Byte";
    default: {
      // Any other type is shown by its code with at least four hex digits, so 300 reads "$012C".
      char text[8];
      std::snprintf(text, sizeof text, "$%.4X", static_cast<unsigned>(type));
      return text;
    }
  }
}

void ThrowCannotConvert(TVarType from, TVarType to) {
  std::string message = msg::kCannotConvertVariant;
  // The order matters: the first replacement uses up the first slot, so the second search finds
  // the one for the target type. The message must hold both slots, as replacing at npos would
  // throw std::out_of_range instead.
  message.replace(message.find("%s"), 2, VarTypeAsText(from));
  message.replace(message.find("%s"), 2, VarTypeAsText(to));
  throw EConvertError(message);
}

// ---- Floating-point text ------------------------------------------------------------------------

std::string XmlFloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Catches negative zero as well, which therefore loses its sign.
  if (value == 0) return "0";

  // The 15-digit rounding, as d.dddddddddddddde[+-]x; its significant digits without trailing
  // zeros are the shortest text that reads back as that rounding.
  char scientific[40];
  // Fourteen digits after the point make 15 significant ones. 0.1 + 0.2 gives
  // "3.00000000000000e-01", which leaves the digits "3" and the exponent -1, and so the text
  // "0.3".
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific, 14);
  const std::string_view sci(scientific, static_cast<size_t>(result.ptr - scientific));
  const bool negative = sci.front() == '-';
  const size_t mantissaStart = negative ? 1 : 0;
  const size_t exponentMark = sci.find('e');
  std::string digits;
  for (size_t i = mantissaStart; i < exponentMark; ++i) {
    if (IsDigit(sci[i])) digits += sci[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // from_chars takes a minus sign but refuses a plus, so a '+' after the 'e' is stepped over.
  std::from_chars(sci.data() + exponentMark + (sci[exponentMark + 1] == '+' ? 2 : 1),
                  sci.data() + sci.size(), exponent);

  std::string text = negative ? "-" : "";
  // Plain notation covers exponents -5 to 14. For 0.00001234 the digits are "1234" and the
  // exponent is -5, so four zeros go between "0." and the digits.
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      text += "0.";
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += digits;
    } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
      // A whole number gets back the zeros trimmed above: 1200 has digits "12" and exponent 3, so
      // two zeros are added.
      text += digits;
      text.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two digits go
      // before it.
      text.append(digits, 0, static_cast<size_t>(exponent) + 1);
      text += '.';
      text.append(digits, static_cast<size_t>(exponent) + 1);
    }
  } else {
    // The exponent is written without plus sign or leading zeros: "1E15", "1.5E-7".
    text += digits[0];
    if (digits.size() > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

// Reads what XmlFloatToStr writes, and also a comma as the decimal point. The special names must
// match in upper case; "inf" goes on to the shape check and is refused there.
double XmlStrToFloat(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed == "INF" || trimmed == "+INF") return std::numeric_limits<double>::infinity();
  if (trimmed == "-INF") return -std::numeric_limits<double>::infinity();
  if (trimmed == "NAN") return std::numeric_limits<double>::quiet_NaN();

  // Check the shape ourselves ([sign] digits [. digits] [e [sign] digits]) so that from_chars
  // never sees anything it might read differently.
  std::string number(trimmed);
  // Only the first comma is turned into a point, so "1,5" reads as 1.5, while "1,234.5" ends up
  // with two points and is refused.
  const size_t comma = number.find(',');
  if (comma != std::string::npos) number[comma] = '.';
  size_t pos = 0;
  // The increment runs only when a sign was found, so either sign is skipped but only '-' sets
  // negative.
  const bool negative =
      pos < number.size() && (number[pos] == '-' || number[pos] == '+') && number[pos++] == '-';
  const size_t mantissaStart = pos;
  size_t mantissaDigits = 0;
  bool seenPoint = false;
  for (; pos < number.size(); ++pos) {
    if (IsDigit(number[pos])) {
      ++mantissaDigits;
    } else if (number[pos] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  bool valid = mantissaDigits > 0;
  if (valid && pos < number.size() && (number[pos] == 'e' || number[pos] == 'E')) {
    ++pos;
    if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) ++pos;
    const size_t exponentDigitsStart = pos;
    while (pos < number.size() && IsDigit(number[pos])) ++pos;
    valid = pos > exponentDigitsStart;
  }
  if (!valid || pos != number.size()) ThrowConvertError(msg::kInvalidFloat, text);

  double value = 0;
  // The sign stays out of what from_chars sees, since it refuses a leading plus; it is applied to
  // the result at the end.
  const char* first = number.data() + mantissaStart;
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) ThrowConvertError(msg::kInvalidFloat, text);
  // from_chars reports overflow and underflow with the same error and leaves value alone, so the
  // magnitude has to tell them apart: "1e400" gives 400 and throws, "1e-400" gives -400 and reads
  // as zero.
  if (error == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is not a value we can hold.
    if (DecimalMagnitude(std::string_view(first, static_cast<size_t>(last - first))) > 0) {
      ThrowConvertError(msg::kInvalidFloat, text);
    }
    value = 0;
  }
  return negative ? -value : value;
}

// ---- Text forms of values -----------------------------------------------------------------------

std::string XmlValueToStr(const Variant& value) {
  // Differs from VarToStr in the texts for Null, Date and Boolean. Here Null has a text of its
  // own, which keeps it apart from Empty.
  switch (value.Type()) {
    case varNull:
      return "{{null}}";
    case varLongWord:
      // The cast drops the upper half of the 64-bit payload, so a payload of -1 prints as
      // 4294967295.
      return std::to_string(static_cast<uint32_t>(value.IntPayload()));
    case varSingle:
    case varDouble:
      return XmlFloatToStr(value.FloatPayload());
    case varCurrency:
      return CurrencyToStr(value.IntPayload());
    case varDate:
      return XmlDateTimeToStr(value.FloatPayload());
    case varBoolean:
      return value.IntPayload() != 0 ? "1" : "0";
    case varString:
      return std::string(value.TextPayload());
    case varOleStr:
      return TextOf(value);
    case varByteArray:
      return Base64Of(value);
    default:
      if (IsIntegerKind(value.Type())) return std::to_string(value.IntPayload());
      // Empty arrives here and gives an empty text; a kind that VarToStr does not know throws.
      return VarToStr(value);
  }
}

std::string VarToStr(const Variant& value) {
  switch (value.Type()) {
    case varEmpty:
    case varNull:
      return {};
    case varString:
    case varOleStr:
      return TextOf(value);
    case varLongWord:
      return std::to_string(static_cast<uint32_t>(value.IntPayload()));
    case varSingle:
    case varDouble:
      return XmlFloatToStr(value.FloatPayload());
    case varCurrency:
      return CurrencyToStr(value.IntPayload());
    case varBoolean:
      return value.IntPayload() != 0 ? "True" : "False";
    case varByteArray:
      return Base64Of(value);
    case varDate: {
      const TDateTimeParts p = DecodeDateTime(value.FloatPayload());
      char text[40];
      // A time of midnight is left out, so such a value prints as a bare date.
      if (p.Hour == 0 && p.Minute == 0 && p.Second == 0) {
        std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d", p.Year, p.Month, p.Day);
      } else {
        std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", p.Year, p.Month, p.Day,
                      p.Hour, p.Minute, p.Second);
      }
      return text;
    }
    default:
      if (IsIntegerKind(value.Type())) return std::to_string(value.IntPayload());
      ThrowCannotConvert(value.Type(), varString);
  }
}

// ---- Typed readings -----------------------------------------------------------------------------

int32_t VarToInt32(const Variant& value) {
  const TVarType type = value.Type();
  // Serves both int64_t and double. Doubles must arrive rounded and not NaN: NaN fails both
  // comparisons and would reach the cast, whose result is then undefined.
  auto checked = [&](auto number) -> int32_t {
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
      ThrowConvertError(msg::kInvalidInteger, VarToStr(value));
    }
    return static_cast<int32_t>(number);
  };
  switch (type) {
    case varEmpty:
      return 0;
    case varString:
    case varOleStr: {
      const std::string text = TextOf(value);
      int64_t number = 0;
      // Text must be a whole number: "1.5" is refused here, although a Double of 1.5 is rounded to
      // 2.
      if (!TryReadWholeNumber(text, number)) ThrowConvertError(msg::kInvalidInteger, text);
      return checked(number);
    }
    case varSingle:
    case varDouble:
    case varDate: {
      const double number = value.FloatPayload();
      if (std::isnan(number)) ThrowConvertError(msg::kInvalidInteger, VarToStr(value));
      return checked(RoundHalfEven(number));
    }
    case varCurrency: {
      // Whole units, half to even, in integers so that no precision is lost.
      const int64_t count = value.IntPayload();
      // Division truncates toward zero, so rest carries the sign of count. 25000 gives 2 and rest
      // 5000 and stays at 2; 35000 gives 3 and goes to 4; -35000 gives -3 and goes to -4.
      int64_t units = count / 10000;
      const int64_t rest = count % 10000;
      if (rest > 5000 || (rest == 5000 && units % 2 != 0)) ++units;
      if (rest < -5000 || (rest == -5000 && units % 2 != 0)) --units;
      return checked(units);
    }
    case varLongWord:
      // Widened as unsigned first, so that values above 2147483647 fail the range check instead of
      // turning negative.
      return checked(static_cast<int64_t>(static_cast<uint32_t>(value.IntPayload())));
    case varBoolean:
      // True is -1 as a number, here and in VarToFloat, although XmlValueToStr writes it as "1".
      return value.IntPayload() != 0 ? -1 : 0;
    default:
      if (IsIntegerKind(type)) return checked(value.IntPayload());
      ThrowCannotConvert(type, varInteger);
  }
}

bool VarToBool(const Variant& value) {
  const TVarType type = value.Type();
  switch (type) {
    case varEmpty:
      return false;
    case varString:
    case varOleStr: {
      const std::string text = TextOf(value);
      const std::string_view word = TrimBlanks(text);
      if (SameTextIgnoringCase(word, "True")) return true;
      if (SameTextIgnoringCase(word, "False")) return false;
      // Text that is neither word may still be a number, with any nonzero one true. The float
      // error is caught so that the message speaks of a Boolean.
      try {
        return XmlStrToFloat(text) != 0;
      } catch (const EConvertError&) {
        ThrowConvertError(msg::kInvalidBoolean, text);
      }
    }
    case varSingle:
    case varDouble:
    case varDate:
      return value.FloatPayload() != 0;
    default:
      if (IsIntegerKind(type) || type == varBoolean || type == varCurrency) {
        // Currency needs no scaling here: its count of ten-thousandths is zero exactly when the
        // amount is. Null is among the kinds refused below.
        return value.IntPayload() != 0;
      }
      ThrowCannotConvert(type, varBoolean);
  }
}

// Empty and Null become an empty text, which XmlStrToFloat refuses, so Empty throws here while
// VarToInt32 reads it as 0. A Date throws too, as the hyphens in its text do not fit a number.
double VarToFloat(const Variant& value) {
  const TVarType type = value.Type();
  switch (type) {
    case varSingle:
    case varDouble:
      return value.FloatPayload();
    case varCurrency:
      return static_cast<double>(value.IntPayload()) / 10000.0;
    case varLongWord:
      return static_cast<uint32_t>(value.IntPayload());
    case varBoolean:
      return value.IntPayload() != 0 ? -1 : 0;
    default:
      // Whole numbers beyond 2^53 in size may be rounded to a neighbouring double.
      if (IsIntegerKind(type)) return static_cast<double>(value.IntPayload());
      // Texts, and with them Empty, Null, Date and byte arrays, go through their text form.
      return XmlStrToFloat(VarToStr(value));
  }
}

TDateTime VarToDateTime(const Variant& value) {
  const TVarType type = value.Type();
  switch (type) {
    case varString:
    case varOleStr:
      return XmlStrToDateTime(TextOf(value));
    case varEmpty:
      // Day zero, 30 December 1899.
      return 0;
    case varDate:
      return value.FloatPayload();
    case varNull:
    case varByteArray:
      ThrowCannotConvert(type, varDate);
    default:
      if (IsIntegerKind(type) || type == varSingle || type == varDouble || type == varCurrency ||
          type == varBoolean) {
        // 1.5 is noon on 31 December 1899; True, being -1, is the day before day zero.
        return VarToFloat(value);  // a number counts as days since 30 December 1899
      }
      ThrowCannotConvert(type, varDate);
  }
}

int32_t HexTextToInt32(std::string_view text) {
  // Eight digits fill the 32 bits exactly, so the shifts below never push a digit out. Prefixes,
  // signs and blanks are not digits and are refused in the loop.
  if (text.empty() || text.size() > 8) ThrowConvertError(msg::kInvalidHex, text);
  uint32_t number = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (IsDigit(c)) {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      ThrowConvertError(msg::kInvalidHex, text);
    }
    // The shift binds before the or: "1F" goes from 1 to 16 | 15 = 31.
    number = number << 4 | digit;
  }
  return static_cast<int32_t>(number);  // eight digits wrap to the two's complement value
}

}  // namespace torvane::xml
