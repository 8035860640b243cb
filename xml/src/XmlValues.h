// Conversions between values and texts used inside the library (attributes, searches, binary
// form). The public ones (XmlValueToStr, VarToStr, XmlFloatToStr, ...) are in TorvaneXml.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TorvaneXml.h"

namespace torvane::xml {

// Reads hex digits in either case, no prefix; EConvertError when the text is not one.
int32_t HexTextToInt32(std::string_view text);  // hex digits in either case, no prefix

// Case-insensitive comparison that folds letters of every script (Cyrillic included).
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// UTF-8 <-> UTF-16. Bytes that are not valid UTF-8 become U+FFFD; unpaired surrogates too.
std::u16string Utf8ToUtf16(std::string_view text);
// The same for text that is well-formed UTF-8, which comes back from UTF-16 byte for byte; false
// for any other text.
bool Utf8ToUtf16Exact(std::string_view text, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view text);

// Reads an optionally signed whole decimal number between optional blanks; false when the text
// is not one or does not fit in 64 bits.
bool TryReadWholeNumber(std::string_view text, int64_t& value) noexcept;

// The kind's name as conversion messages show it ("Integer", "OleStr", "Array Byte", "$000D").
std::string VarTypeAsText(TVarType type);
// Raises EConvertError "Could not convert variant of type (from) into type (to)".
[[noreturn]] void ThrowCannotConvert(TVarType from, TVarType to);
// Raises EConvertError with a message whose one "%s" is replaced by the text (cut when huge).
[[noreturn]] void ThrowConvertError(const char* format, std::string_view text);

}  // namespace torvane::xml
