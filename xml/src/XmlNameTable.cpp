#include "XmlNameTable.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "XmlReaderNames.h"

namespace torvane::xml {

namespace {
constexpr uint32_t kMinIndexBits = 4;
constexpr std::string_view kFixedNames[] = {"#text", "#cdata-section", "#comment", "#document",
                                            "xml"};
}  // namespace

Ref<IXmlNameTable> NewXmlNameTable() {
  return Ref<IXmlNameTable>(new TXmlNameTable());
}

TXmlNameTable::TXmlNameTable(int32_t hashSize) : FBuckets(hashSize > 0 ? hashSize : 1) {
  RebuildIndex();
  FTextID = GetID(kFixedNames[0]);
  FCDataSectionID = GetID(kFixedNames[1]);
  FCommentID = GetID(kFixedNames[2]);
  FDocumentID = GetID(kFixedNames[3]);
  FXmlID = GetID(kFixedNames[4]);
}

TXmlNameTable::~TXmlNameTable() = default;

TXmlReaderNames& TXmlNameTable::ReaderNames() {
  if (!FReaderNames) FReaderNames = std::make_unique<TXmlReaderNames>();
  return *FReaderNames;
}

TXmlNameTable* TXmlNameTable::FromInterface(IXmlNameTable* table) {
  auto* object = table ? dynamic_cast<TXmlNameTable*>(table->GetObject()) : nullptr;
  if (!object) throw EInvalidCast();
  return object;
}

int32_t TXmlNameTable::GetID(std::string_view name) {
  if (name.empty()) return -1;
  const uint32_t hash = IndexHash(name);
  const uint32_t tag = TagOf(hash);
  const size_t mask = FIndex.size() - 1;
  for (size_t i = SlotOf(hash);; i = (i + 1) & mask) {
    const uint32_t slot = FIndex[i];
    if (slot == kFreeSlot) break;
    if ((slot & ~FIdMask) == tag) {
      const auto id = static_cast<int32_t>(IdOf(slot));
      if (SameName(FNames[static_cast<size_t>(id)], name)) return id;
    }
  }
  return AddName(name, hash);
}

std::string TXmlNameTable::GetName(int32_t id) const {
  return std::string(NameView(id));
}

int32_t TXmlNameTable::AddName(std::string_view name, uint32_t indexHash) {
  const auto id = static_cast<int32_t>(FNames.size());
  FNames.emplace_back(name);
  try {
    FIndexHashes.push_back(indexHash);
    // Rebuilt at three quarters full, and when the ids outgrow their bits in the slots. A rebuild
    // that fails for lack of memory leaves the old index.
    if (FNames.size() * 4 > FIndex.size() * 3 || FNames.size() > FIdMask) {
      RebuildIndex();  // the new name is indexed with the others
    } else {
      IndexInsert(indexHash, static_cast<uint32_t>(id));
    }
  } catch (...) {
    // A name without its hash or its place in the index would be added again under another id.
    FIndexHashes.resize(static_cast<size_t>(id));
    FNames.pop_back();
    throw;
  }
  return id;
}

void TXmlNameTable::IndexInsert(uint32_t indexHash, uint32_t id) {
  const size_t mask = FIndex.size() - 1;
  size_t i = SlotOf(indexHash);
  while (FIndex[i] != kFreeSlot) i = (i + 1) & mask;
  FIndex[i] = SlotFor(indexHash, id);
}

bool TXmlNameTable::RebuildIndex() {
  uint32_t bits = kMinIndexBits;
  while ((size_t{1} << bits) < FNames.size() * 4 / 3 + 2) ++bits;
  FIndex.assign(size_t{1} << bits, kFreeSlot);
  FIndexShift = 32 - bits;
  // Room for ids up to twice the present count before the next rebuild.
  const int idBits = static_cast<int>(std::bit_width(FNames.size() * 2 + 1));
  FIdMask = idBits >= 32 ? UINT32_MAX : (uint32_t{1} << idBits) - 1;
  const size_t mask = FIndex.size() - 1;
  for (size_t id = 0; id < FNames.size(); ++id) {
    const uint32_t hash = FIndexHashes[id];
    size_t i = SlotOf(hash);
    for (; FIndex[i] != kFreeSlot; i = (i + 1) & mask) {
      const uint32_t other = IdOf(FIndex[i]);
      if (FIndexHashes[other] == hash && FNames[other] == FNames[id]) return false;
    }
    FIndex[i] = SlotFor(hash, static_cast<uint32_t>(id));
  }
  return true;
}

bool TXmlNameTable::CheckName(size_t id) const {
  if (FNameChecks.size() < FNames.size()) FNameChecks.resize(FNames.size(), kUnchecked);
  const bool valid = IsValidName(FNames[id]);
  FNameChecks[id] = valid ? kValidName : kInvalidName;
  return valid;
}

const std::vector<std::vector<int32_t>>& TXmlNameTable::Buckets() const {
  for (; FPlacedCount < FNames.size(); ++FPlacedCount) {
    const auto id = static_cast<int32_t>(FPlacedCount);
    FBuckets[NameHash(FNames[FPlacedCount]) % FBuckets.size()].push_back(id);
  }
  return FBuckets;
}

bool TXmlNameTable::Assign(std::vector<std::string> names,
                           std::vector<std::vector<int32_t>> buckets) {
  if (buckets.empty() || names.size() < std::size(kFixedNames)) return false;
  for (size_t id = 0; id < std::size(kFixedNames); ++id)
    if (names[id] != kFixedNames[id]) return false;
  std::vector<bool> listed(names.size(), false);
  size_t listedCount = 0;
  for (size_t b = 0; b < buckets.size(); ++b) {
    for (int32_t id : buckets[b]) {
      if (id < 0 || static_cast<size_t>(id) >= names.size() || listed[id]) return false;
      const std::string& name = names[id];
      if (name.empty() || NameHash(name) % buckets.size() != b) return false;
      listed[id] = true;
      ++listedCount;
    }
  }
  if (listedCount != names.size()) return false;

  // A repeated name would make the stored layout and the fast index disagree on its id.
  std::vector<uint32_t> hashes;
  hashes.reserve(names.size());
  for (const std::string& name : names) hashes.push_back(IndexHash(name));
  std::swap(FNames, names);
  std::swap(FIndexHashes, hashes);
  bool sound = false;
  try {
    sound = RebuildIndex();
  } catch (...) {
    // No memory for the new index: the old one still indexes the old names.
    std::swap(FNames, names);
    std::swap(FIndexHashes, hashes);
    throw;
  }
  if (!sound) {
    std::swap(FNames, names);
    std::swap(FIndexHashes, hashes);
    RebuildIndex();  // within the room the index already has
    return false;
  }
  FNameChecks.clear();
  // The ids the reader knows now name other names. Emptied, not freed: a reader may hold it.
  if (FReaderNames) *FReaderNames = TXmlReaderNames();
  FBuckets = std::move(buckets);
  FPlacedCount = FNames.size();
  FTextID = 0;
  FCDataSectionID = 1;
  FCommentID = 2;
  FDocumentID = 3;
  FXmlID = 4;
  return true;
}

int32_t TNameMaps::IdIn(TXmlNameTable& source, int32_t id) {
  if (!source.Holds(id)) return -1;
  Map* map = nullptr;
  for (Map& m : FMaps)
    if (m.Source.get() == &source) map = &m;
  if (!map) map = &FMaps.emplace_back(Map{Ref<TXmlNameTable>(&source), {}});
  if (const auto at = map->Ids.find(id); at != map->Ids.end()) return at->second;
  const int32_t mapped = FTarget.GetID(source.NameView(id));
  map->Ids.emplace(id, mapped);
  return mapped;
}

}  // namespace torvane::xml
