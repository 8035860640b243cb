// Appending escaped text, character data and CDATA sections straight into the writer's output,
// 16 bytes at a time, so that the writer never builds a temporary string per value.
//
// Text moves in blocks of 16 bytes: a block is loaded, stored to the output whole, and compared
// with the bytes that need an entity and with the line breaks, all 16 at once. Only a block that
// holds a markup character stops the run, at that character. A text's last bytes, fewer than
// 16, are loaded without reading past its end (XmlShortBytes.h) and stored as a whole block too,
// which the output's slack allows. Texts shorter than a block (most names and attribute values)
// take an inline path of one block.
//
// Each function also tells whether the bytes it wrote hold a CR or LF: the indented layout puts
// a closing tag on a line of its own after content that does, and learns it here, while the
// bytes pass anyway, instead of scanning its output a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "XmlShortBytes.h"
#include "XmlTextOutput.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane::xml {

namespace text_blocks {

constexpr size_t kBlock = 16;

#if defined(__SSE2__)

using TBlock = __m128i;

inline TBlock LoadBlock(const char* from) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
// count < 16 bytes, the rest zero; never reads outside [from, from + count).
inline TBlock LoadShortBlock(const char* from, size_t count) noexcept {
  uint64_t head, tail;
  LoadShortBytes(from, count, head, tail);
  return _mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head));
}
inline void StoreBlock(char* to, TBlock block) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
}
// Bit i set when byte i is one of " & < >. Or-ing in one bit folds each pair onto one value:
// '"' 0x22 and '&' 0x26 both give 0x26 with bit 2, '<' 0x3C and '>' 0x3E give 0x3E with bit 1,
// and no other byte gives either.
inline uint32_t SpecialMask(TBlock block) noexcept {
  const __m128i quoteOrAmp =
      _mm_cmpeq_epi8(_mm_or_si128(block, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x26));
  const __m128i angle =
      _mm_cmpeq_epi8(_mm_or_si128(block, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(quoteOrAmp, angle)));
}
// Bit i set when byte i is CR or LF.
inline uint32_t BreakMask(TBlock block) noexcept {
  const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
  return static_cast<uint32_t>(_mm_movemask_epi8(breaks));
}

#else  // the same, a byte at a time

struct TBlock {
  unsigned char Bytes[kBlock];
};
inline TBlock LoadBlock(const char* from) noexcept {
  TBlock block;
  std::memcpy(block.Bytes, from, kBlock);
  return block;
}
inline TBlock LoadShortBlock(const char* from, size_t count) noexcept {
  TBlock block{};
  std::memcpy(block.Bytes, from, count);
  return block;
}
inline void StoreBlock(char* to, TBlock block) noexcept {
  std::memcpy(to, block.Bytes, kBlock);
}
inline uint32_t SpecialMask(TBlock block) noexcept {
  uint32_t mask = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const unsigned char c = block.Bytes[i];
    if (c == '"' || c == '&' || c == '<' || c == '>') mask |= 1u << i;
  }
  return mask;
}
inline uint32_t BreakMask(TBlock block) noexcept {
  uint32_t mask = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    if (block.Bytes[i] == '\r' || block.Bytes[i] == '\n') mask |= 1u << i;
  }
  return mask;
}

#endif

// The low count bits, count <= 16.
inline uint32_t LowBits(size_t count) noexcept {
  return (uint32_t{1} << count) - 1;
}

}  // namespace text_blocks

// The out-of-line loops, for texts of a block or more and for short texts with markup.
bool AppendEscapedXmlLong(TXmlTextOutput& out, std::string_view text);
bool AppendRawXmlLong(TXmlTextOutput& out, std::string_view text);

// Appends text with the four markup characters (" & < >) replaced by their entities; every
// other byte (apostrophe, control characters, bytes above 127) is copied unchanged. True when
// the text holds a CR or LF.
inline bool AppendEscapedXml(TXmlTextOutput& out, std::string_view text) {
  using namespace text_blocks;
  const size_t count = text.size();
  if (count >= kBlock) return AppendEscapedXmlLong(out, text);
  char* to = out.Room(count);
  const TBlock block = LoadShortBlock(text.data(), count);
  if (SpecialMask(block) & LowBits(count)) return AppendEscapedXmlLong(out, text);
  StoreBlock(to, block);
  out.SetCursor(to + count);
  return BreakMask(block) != 0;  // the zero bytes after the text match no line break
}

// Appends text unchanged (names, comment and instruction data). True when it holds a CR or LF.
inline bool AppendRawXml(TXmlTextOutput& out, std::string_view text) {
  using namespace text_blocks;
  const size_t count = text.size();
  if (count >= kBlock) return AppendRawXmlLong(out, text);
  char* to = out.Room(count);
  const TBlock block = LoadShortBlock(text.data(), count);
  StoreBlock(to, block);
  out.SetCursor(to + count);
  return BreakMask(block) != 0;
}

// Appends text as one or more CDATA sections: every "]]>" is split between two sections so that
// the sections read back as the same text. True when the text holds a CR or LF.
bool AppendCDataXml(TXmlTextOutput& out, std::string_view text);

}  // namespace torvane::xml
