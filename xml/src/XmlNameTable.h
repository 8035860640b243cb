// The name table: interns every name of a tree and hands out dense int32_t ids.
// Internal header: the fields are public so that the binary form can read and restore them.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TorvaneXml.h"
#include "XmlShortBytes.h"

namespace torvane::xml {

// The hash that selects a name's bucket: h = h * 33 + byte (bytes unsigned), modulo 2^32.
inline uint32_t NameHash(std::string_view name) noexcept {
  uint32_t h = 0;
  for (unsigned char c : name) h = h * 33u + c;
  return h;
}

// The hash of the table's fast index, apart from the stored bucket layout (which keeps NameHash):
// a few multiplications over whole words instead of one per byte.
inline uint32_t IndexHash(std::string_view name) noexcept {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15u, k2 = 0xC2B2AE3D27D4EB4Fu;
  const char* p = name.data();
  size_t n = name.size();
  uint64_t h = n * k1;
  for (; n > 16; p += 16, n -= 16) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    h = ((h ^ a) * k1 ^ b) * k2;
    h ^= h >> 29;
  }
  uint64_t head, tail;
  LoadShortBytes(p, n, head, tail);
  h = (h ^ head) * k1;
  h ^= h >> 32;
  h = (h ^ tail) * k2;
  h ^= h >> 29;
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

// Byte-for-byte equality; names up to 16 bytes are compared as two words.
[[gnu::always_inline]] inline bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.size() > 16 || std::endian::native != std::endian::little)
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
  uint64_t headA, tailA, headB, tailB;
  LoadShortBytes(a.data(), a.size(), headA, tailA);
  LoadShortBytes(b.data(), b.size(), headB, tailB);
  return headA == headB && tailA == tailB;
}

// Whether a text may name a node or an attribute: "_" or a letter first, then "-", ".", ":", "_",
// letters and digits, as the text reader reads names (XmlSearch.cpp).
bool IsValidName(std::string_view name);

struct TXmlReaderNames;

class TXmlNameTable final : public IXmlNameTable {
 public:
  explicit TXmlNameTable(int32_t hashSize = 4096);
  ~TXmlNameTable() override;

  // The id of the name, adding it first when it is new; the empty name is -1 and never stored.
  // A name that cannot be added for lack of memory is not added at all.
  int32_t GetID(std::string_view name) override;
  // The name of an id; "" for a negative id or one the table does not hold.
  std::string GetName(int32_t id) const override;

  // Copy-free name access. The view stays valid until the next GetID that adds a name.
  std::string_view NameView(int32_t id) const noexcept {
    return id >= 0 && id < static_cast<int32_t>(FNames.size()) ? std::string_view(FNames[id])
                                                               : std::string_view();
  }
  int32_t Count() const noexcept { return static_cast<int32_t>(FNames.size()); }
  bool Holds(int32_t id) const noexcept { return id >= 0 && id < Count(); }
  // Whether the table holds id and its name is valid (IsValidName). Found out the first time an
  // id is asked about and kept, as nodes are named far more often than names are added, and most
  // names (those only the readers meet) are never asked about.
  bool HoldsValidName(int32_t id) const {
    // The checks never reach past the names (CheckName, Assign), so an id they hold is one the
    // table holds; a negative id turns into one past them.
    const auto index = static_cast<size_t>(static_cast<uint32_t>(id));
    if (index < FNameChecks.size() && FNameChecks[index] != kUnchecked)
      return FNameChecks[index] == kValidName;
    return Holds(id) && CheckName(index);
  }
  // The names found valid so far, by id, for a loop that checks many ids in a row without
  // calls: an id it does not hold may still be valid (HoldsValidName finds out). Good until the
  // next call of HoldsValidName or a change of the table.
  struct TValidNames {
    const uint8_t* Checks;
    size_t Count;
    bool Holds(int32_t id) const noexcept {
      const auto index = static_cast<size_t>(static_cast<uint32_t>(id));
      return index < Count && Checks[index] == kValidName;
    }
  };
  TValidNames KnownValidNames() const noexcept { return {FNameChecks.data(), FNameChecks.size()}; }

  // Replaces the whole content with stored values (the binary form). The values are accepted
  // only when they describe a sound table: at least one bucket, the five fixed names at ids 0-4,
  // no empty or repeated name, and every id listed exactly once, in the bucket its hash selects.
  // Returns false, and leaves the table unchanged, otherwise; unchanged too when it fails for lack
  // of memory.
  bool Assign(std::vector<std::string> names, std::vector<std::vector<int32_t>> buckets);

  // What the text reader keeps of this table's names between reads (XmlReaderNames.h), made on
  // the first read; std::bad_alloc when there is no memory for it.
  TXmlReaderNames& ReaderNames();

  // A node has left this table for another (SetNameTable) and may still sit in one of this
  // table's trees, which then hold names of two tables: their binary form must translate them.
  void NoteNodeMovedAway() noexcept { FNodesMovedAway.store(true, std::memory_order_relaxed); }
  bool NodesMovedAway() const noexcept { return FNodesMovedAway.load(std::memory_order_relaxed); }

  // The library's own table of the given interface; EInvalidCast for a foreign or empty one.
  static TXmlNameTable* FromInterface(IXmlNameTable* table);

  // The names; the index of a name is its id.
  std::vector<std::string> FNames;
  // The stored bucket layout: bucket NameHash % size lists its ids in the order they were added.
  // Its size is fixed at creation (or by Assign). Names are placed in their buckets only when the
  // layout is asked for (the binary form), so that interning a name never hashes it twice.
  const std::vector<std::vector<int32_t>>& Buckets() const;
  int32_t FTextID = -1;
  int32_t FCDataSectionID = -1;
  int32_t FCommentID = -1;
  int32_t FDocumentID = -1;
  int32_t FXmlID = -1;

 private:
  // Fast lookup beside FBuckets: open addressing, at most three quarters full, in slots of
  // 32 bits so that the index of 300,000 names stays within a couple of megabytes. A slot holds
  // id + 1 (0: free) in its low bits, as many as the table's ids need (FIdMask), and above them
  // as many bits of a hash of the name as are left, so that a lookup compares strings only when
  // those bits match.
  static constexpr uint32_t kFreeSlot = 0;
  int32_t AddName(std::string_view name, uint32_t indexHash);
  void IndexInsert(uint32_t indexHash, uint32_t id);
  bool RebuildIndex();  // false when FNames holds a name twice
  size_t SlotOf(uint32_t hash) const noexcept {
    return static_cast<size_t>((hash * 0x9E3779B1u) >> FIndexShift);
  }
  uint32_t TagOf(uint32_t hash) const noexcept { return hash * 0x85EBCA6Bu & ~FIdMask; }
  uint32_t SlotFor(uint32_t hash, uint32_t id) const noexcept { return TagOf(hash) | (id + 1); }
  uint32_t IdOf(uint32_t slot) const noexcept { return (slot & FIdMask) - 1; }

  std::vector<uint32_t> FIndex;
  // The index hash of every name, by id: the index is rebuilt from these without the names.
  std::vector<uint32_t> FIndexHashes;
  // What HoldsValidName found out, by id; ids past its end are unchecked. Never longer than
  // FNames.
  enum : uint8_t { kUnchecked, kValidName, kInvalidName };
  bool CheckName(size_t id) const;
  mutable std::vector<uint8_t> FNameChecks;
  // The bucket layout, up to date for the first FPlacedCount ids.
  mutable std::vector<std::vector<int32_t>> FBuckets;
  mutable size_t FPlacedCount = 0;
  std::atomic<bool> FNodesMovedAway{false};
  std::unique_ptr<TXmlReaderNames> FReaderNames;
  uint32_t FIdMask = 0;
  uint32_t FIndexShift = 32;
};

// Turns name ids of other tables into ids of one target table, adding each name to the target
// the first time it is met: moving a subtree costs the names it uses, not its old table's size.
// The source tables are held while their ids are mapped.
class TNameMaps {
 public:
  explicit TNameMaps(TXmlNameTable& target) noexcept : FTarget(target) {}
  // The id in the target of the name that id has in source; -1 for an id source does not hold.
  // May fail for lack of memory the first time an id is asked for, never again for that id.
  int32_t IdIn(TXmlNameTable& source, int32_t id);

 private:
  struct Map {
    Ref<TXmlNameTable> Source;
    std::unordered_map<int32_t, int32_t> Ids;
  };
  TXmlNameTable& FTarget;
  std::vector<Map> FMaps;
};

}  // namespace torvane::xml
