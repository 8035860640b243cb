// Short byte strings read as numbers, for building values and comparing names without a loop or
// a library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvane::xml {

// Reads count <= 16 bytes as two little-endian words: bytes 0-7 in head, 8-15 in tail, the rest
// zero, with at most two fixed-size, possibly overlapping loads per word. Never reads outside
// [from, from + count). The words tell the bytes exactly only on a little-endian host.
[[gnu::always_inline]] inline void LoadShortBytes(const char* from, size_t count, uint64_t& head,
                                                  uint64_t& tail) noexcept {
  head = tail = 0;
  if (count >= 8) {
    std::memcpy(&head, from, 8);
    if (count > 8) {
      std::memcpy(&tail, from + count - 8, 8);
      tail >>= 8 * (16 - count);
    }
  } else if (count >= 4) {
    uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + count - 4, 4);
    head = first | uint64_t{last} << 8 * (count - 4);
  } else if (count > 0) {
    const auto byte = [from](size_t i) { return uint64_t{static_cast<unsigned char>(from[i])}; };
    head = byte(0) | byte(count / 2) << 8 * (count / 2) | byte(count - 1) << 8 * (count - 1);
  }
}

}  // namespace torvane::xml
