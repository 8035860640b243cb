// UTF-8 <-> UTF-16 for OleStr values and the binary form's wide strings, and the
// Unicode-aware case-insensitive comparison used for enumerated attribute values.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <string>

#include "XmlValues.h"

namespace torvane::xml {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// Decodes one character at text[pos] and advances pos. An ill-formed sequence yields one
// U+FFFD for its longest valid-looking prefix (at least one byte), so decoding always moves
// on and never accepts overlong forms, surrogates or codes above U+10FFFF.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int needed = 0;
  char32_t code = 0;
  unsigned char lower = 0x80, upper = 0xBF;  // allowed range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < needed; ++i) {
    if (pos >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[pos]);
    if (next < lower || next > upper) return kReplacement;
    lower = 0x80;
    upper = 0xBF;
    code = (code << 6) | (next & 0x3F);
    ++pos;
  }
  return code;
}

// True for the three bytes that encode U+FFFD itself.
bool IsReplacementSequence(std::string_view bytes) noexcept {
  return bytes == "\xEF\xBF\xBD";
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) AppendUtf16(out, DecodeUtf8(text, pos));
  return out;
}

bool Utf8ToUtf16Exact(std::string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t code = DecodeUtf8(text, pos);
    if (code == kReplacement && !IsReplacementSequence(text.substr(start, pos - start)))
      return false;
    AppendUtf16(out, code);
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;  // an unpaired surrogate has no UTF-8 form
    }
    AppendUtf8(out, code);
  }
  return out;
}

namespace {

// One comparison unit per character: the full case folding of a valid character, or a code
// above U+10FFFF that stands for a byte of an ill-formed sequence, so that distinct invalid
// bytes never compare equal as U+FFFD.
std::u32string FoldForComparison(std::string_view text) {
  std::u32string folded;
  folded.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t code = DecodeUtf8(text, pos);
    if (code < 0x80) {
      folded += code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    } else if (code == kReplacement && !IsReplacementSequence(text.substr(start, pos - start))) {
      for (size_t i = start; i < pos; ++i) {
        folded += 0x110000 + static_cast<unsigned char>(text[i]);
      }
    } else {
      UChar single[2];
      int32_t length = 0;
      U16_APPEND_UNSAFE(single, length, code);
      UChar buffer[8];  // a full folding yields at most three characters
      UErrorCode status = U_ZERO_ERROR;
      const int32_t foldedLength =
          u_strFoldCase(buffer, 8, single, length, U_FOLD_CASE_DEFAULT, &status);
      if (U_FAILURE(status)) {
        folded += code;
        continue;
      }
      for (int32_t i = 0; i < foldedLength;) {
        UChar32 unit;
        U16_NEXT(buffer, i, foldedLength, unit);
        folded += static_cast<char32_t>(unit);
      }
    }
  }
  return folded;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return FoldForComparison(a) == FoldForComparison(b);
}

}  // namespace torvane::xml
