// The library's own access to a Variant's layout: the inline builder of short texts that the
// reader and the binary reader call for every value, and the layout readers of the tree and the
// binary writer. Not part of the public header, so that its users see none of it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "XmlShortBytes.h"
#include "XmlVariant.h"

namespace torvane::xml {

class TXmlArena;

#if defined(__SSE2__)
namespace variant_detail {
// By length: the bytes of a short binary value record that its value keeps, its length and its
// text (TVariantAccess::ShortStringFromForm).
struct FormMasks {
  alignas(16) uint8_t Masks[Variant::kSmallBytes + 1][16];
};
constexpr FormMasks MakeFormMasks() {
  FormMasks masks{};
  for (size_t length = 0; length <= Variant::kSmallBytes; ++length)
    for (size_t i = 2; i < 3 + length; ++i) masks.Masks[length][i] = 0xFF;
  return masks;
}
inline constexpr FormMasks kFormMasks = MakeFormMasks();
}  // namespace variant_detail
#endif

struct TVariantAccess {
  // Variant::String, written inline, without a call or an allocation for short texts: the reader
  // makes one of these for every attribute value and text run.
  [[gnu::always_inline]] static Variant String(std::string_view text) {
    if (text.size() > Variant::kSmallBytes) return Variant::Text(varString, text);
    Variant result;
    if constexpr (std::endian::native == std::endian::little) {
      // The 16 bytes are put together in registers and stored at once: stored piece by piece,
      // the first copy of the value (into an attribute record, say) would wait for the pieces.
      uint64_t head, tail;
      LoadShortBytes(text.data(), text.size(), head, tail);
      const uint64_t low = varString | uint64_t{text.size()} << 16 | head << 24;
      const uint64_t high = head >> 40 | tail << 24;
      StoreWords(result, low, high);
    } else {
      result.FData.Small = Variant::SmallForm{varString, static_cast<uint8_t>(text.size()), {}};
      CopySmall(result.FData.Small.Bytes, text.data(), text.size());
    }
    return result;
  }

  // The same for a reader that makes its tree in an arena (when it has one): the block of a long
  // text lies there too, next to its node, and goes with the arena; a very long one is a block
  // of its own as usual. readableEnd, when given, is the end of the buffer the text lies in: a
  // short text with 16 bytes to read from its start is then taken with one load and a mask,
  // instead of loads chosen by its length, whose branches mispredict when lengths vary.
  [[gnu::always_inline]] static Variant StringIn(TXmlArena* arena, std::string_view text,
                                                 const char* readableEnd = nullptr) {
    if (arena && text.size() > Variant::kSmallBytes && text.size() <= kMaxArenaText)
      return TextInArena(*arena, text);
#if defined(__SSE2__)
    if (text.size() <= Variant::kSmallBytes && readableEnd && readableEnd - text.data() >= 16)
      return ShortStringFrom16(text);
#endif
    return String(text);
  }
#if defined(__SSE2__)
  // A String of at most kSmallBytes bytes whose 16 bytes from its start may all be read: the
  // bytes past its length are masked off, the kind and the length put in front.
  [[gnu::always_inline]] static Variant ShortStringFrom16(std::string_view text) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i length = _mm_set1_epi8(static_cast<char>(text.size()));
    const __m128i bytes =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data())),
                      _mm_cmplt_epi8(index, length));
    const __m128i head = _mm_cvtsi32_si128(static_cast<int>(varString | text.size() << 16));
    const __m128i whole = _mm_or_si128(_mm_slli_si128(bytes, 3), head);
    Variant result;
    std::memcpy(&result.FData, &whole, sizeof whole);
    return result;
  }
  // The String of a binary value record of the short form, which lies as the value does, but
  // for the type: its type 256 as the two bytes 0x81 0x00, its length (at most kSmallBytes), its
  // bytes. form is its first byte, of 16 that may all be read. One load, one mask, one or.
  [[gnu::always_inline]] static Variant ShortStringFromForm(const char* form) {
    static_assert(varString == 256 && offsetof(Variant::SmallForm, Length) == 2 &&
                  offsetof(Variant::SmallForm, Bytes) == 3);
    const auto length = static_cast<uint8_t>(form[2]);
    const __m128i bytes = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(form)),
        _mm_load_si128(reinterpret_cast<const __m128i*>(variant_detail::kFormMasks.Masks[length])));
    const __m128i whole = _mm_or_si128(bytes, _mm_cvtsi32_si128(varString));
    Variant result;
    std::memcpy(&result.FData, &whole, sizeof whole);
    return result;
  }
#endif
  static constexpr size_t kMaxArenaText = 4000;
  static Variant TextInArena(TXmlArena& arena, std::string_view text);  // XmlVariant.cpp

  // Points an empty value at a block of its text, as kind type, in one 16-byte store: a value
  // written field by field and then copied whole (returned, moved into a node) would make the
  // copy wait for the fields.
  template <class Block>
  static void PointAtBlock(Variant& value, TVarType type, Block* block) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      static_assert(offsetof(Variant::ScalarForm, Length) == 2 &&
                    offsetof(Variant::ScalarForm, Block) == 8);
      const uint64_t low = uint64_t{type} | uint64_t{Variant::kInBlock} << 16;
      const auto high = reinterpret_cast<uintptr_t>(block);
      StoreWords(value, low, high);
    } else {
      value.FData.Scalar.Block = block;
      value.FData.Scalar.Length = Variant::kInBlock;
      value.FData.Scalar.Type = type;
    }
  }

  // Writes the 16 bytes of a value, put together in two words (little-endian layout), at once.
  static void StoreWords(Variant& value, uint64_t low, uint64_t high) noexcept {
#if defined(__SSE2__)
    const __m128i whole = _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
    std::memcpy(&value.FData, &whole, sizeof whole);
#else
    const uint64_t words[2] = {low, high};
    std::memcpy(&value.FData, words, sizeof words);
#endif
  }

  // Whether the payload is in a shared, counted block (long texts) rather than in the value.
  static bool HoldsBlock(const Variant& value) noexcept {
    return value.InBlock();
  }
  // Whether it is in a block outside a reader's arena, which goes back on its own.
  static bool HoldsOwnBlock(const Variant& value) noexcept {
    return value.InBlock() && !value.BlockInArena();
  }

  // Where the block of a value held in one begins (for asking the cache for it ahead of use);
  // nullptr for any other value.
  static const void* BlockAddress(const Variant& value) noexcept {
    return value.InBlock() ? value.FData.Scalar.Block : nullptr;
  }

  // A String held inline, as its length byte followed by kSmallBytes bytes (those past the
  // length are unspecified), for writers that move it as one fixed-size block; nullptr for any
  // other value.
  static const char* InlineStringRun(const Variant& value) noexcept {
    return value.Type() == varString && !value.InBlock()
               ? reinterpret_cast<const char*>(&value.FData.Small.Length)
               : nullptr;
  }

  // Copies count <= kSmallBytes bytes with at most two fixed-size, possibly overlapping moves
  // per size class, which compile to plain loads and stores instead of a library call.
  static void CopySmall(char* to, const char* from, size_t count) noexcept {
    if (count >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0) {
      to[0] = from[0];
      to[count / 2] = from[count / 2];
      to[count - 1] = from[count - 1];
    }
  }
};

}  // namespace torvane::xml
