// The name that followed another one last time, for the text reader: a document repeats the
// shapes of its elements, so after the tag "option" comes the attribute "key" again, and after
// "key" comes "value". A name found where it was predicted needs neither a scan for its end nor
// a look-up: two words of the input are compared with the expected bytes, and the character
// after them must not continue a name.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "XmlSource.h"

namespace torvane::xml {

namespace detail {
// For each length up to 16, the bytes of the two words that a name of that length fills.
struct ShortNameMasks {
  uint64_t Head[17];
  uint64_t Tail[17];
  constexpr ShortNameMasks() : Head(), Tail() {
    for (size_t length = 0; length <= 16; ++length) {
      const size_t headBytes = length < 8 ? length : 8, tailBytes = length - headBytes;
      Head[length] = headBytes == 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * headBytes) - 1;
      Tail[length] = tailBytes == 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * tailBytes) - 1;
    }
  }
};
inline constexpr ShortNameMasks kShortNameMasks{};
}  // namespace detail

class TXmlNamePredictor {
 public:
  // The longest name predicted: two words of the input.
  static constexpr size_t kMaxLength = 16;
  // What `after` is for no name before (nothing is predicted then), and for any name of a run of
  // names met once each, which stand for one another: the reader keeps no successor of each.
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kAfterRun = -2;
  // What `after` is at the end tag of an element named id: what follows the end of an element
  // (its next sibling, mostly of the same name) is not what follows its start tag (its first
  // attribute), so it has an entry of its own, in another slot than the name's. (A table holds
  // far fewer than 2^31 - 3 names.)
  static constexpr int32_t AfterEndOf(int32_t id) noexcept { return -3 - id; }

  // The id of the name at p when it is the one noted after the name `after`, with its length;
  // -1 otherwise. Reads the 17 bytes from p on, so it predicts nothing nearer to end.
  int32_t Match(int32_t after, const char* p, const char* end, size_t& length) const noexcept {
    if constexpr (std::endian::native != std::endian::little) return -1;
    // An empty entry's 0 would stand for -1, the name before the first one: it follows nothing.
    const size_t slot = SlotOf(after);
    if (after == kNone || FAfter[slot] != after + 1 ||
        end - p <= static_cast<ptrdiff_t>(kMaxLength))
      return -1;
    const Entry& entry = FEntries[slot];
    uint64_t head, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + 8, 8);
    if (((head & entry.HeadMask) ^ entry.Head) | ((tail & entry.TailMask) ^ entry.Tail)) return -1;
    if (IsXmlNameChar(p[entry.Length])) return -1;
    length = entry.Length;
    return entry.Id;
  }

  // Notes that the name `id`, of 1 to kMaxLength bytes read into two words by LoadShortBytes,
  // followed the name `after` (kNone: none did, and nothing is noted).
  void Note(int32_t after, int32_t id, size_t length, uint64_t head, uint64_t tail) noexcept {
    if (after == kNone || id < 0) return;
    const size_t slot = SlotOf(after);
    Entry& entry = FEntries[slot];
    entry.Head = head;
    entry.Tail = tail;
    entry.HeadMask = detail::kShortNameMasks.Head[length];
    entry.TailMask = detail::kShortNameMasks.Tail[length];
    entry.Id = id;
    entry.Length = static_cast<uint32_t>(length);
    FAfter[slot] = after + 1;
  }

 private:
  struct Entry {
    uint64_t Head, Tail;          // the name's bytes, as LoadShortBytes reads them
    uint64_t HeadMask, TailMask;  // the bytes of the two words that belong to the name
    int32_t Id;
    uint32_t Length;
  };
  static constexpr size_t kSlots = 64;

  static size_t SlotOf(int32_t after) noexcept { return static_cast<uint32_t>(after) % kSlots; }

  // The name each entry follows, plus one; 0 for an empty entry.
  int32_t FAfter[kSlots] = {};
  Entry FEntries[kSlots];
};

}  // namespace torvane::xml
