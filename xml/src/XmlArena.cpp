#include "XmlArena.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "XmlMemory.h"
#include "XmlNode.h"
#include "XmlNodeList.h"
#include "XmlPool.h"
#include "XmlThreadState.h"

namespace torvane::xml {

namespace {

// The arenas alive, by id, for objects that tell theirs of a change. Id 0 is "none".
constexpr size_t kArenaIds = 4096;
std::atomic<TXmlArena*> gArenas[kArenaIds];
std::mutex gIdLock;
uint16_t gFreeIds[kArenaIds];  // ids given back, under gIdLock
size_t gFreeIdCount = 0;
uint16_t gNextId = 1;

// Chunks are 4 KB times a power of two. A thread keeps the chunks of released arenas for its next
// loads, as the block pool keeps its slabs, up to kMaxCachedBytes.
constexpr size_t kChunkClasses = 5;
constexpr size_t kMaxCachedBytes = size_t{256} << 20;
constexpr size_t ChunkSize(size_t cls) noexcept {
  return size_t{4096} << cls;
}

struct FreeChunk {
  FreeChunk* Next;
};

struct ChunkCache {
  FreeChunk* Free[kChunkClasses];
  size_t Bytes;

  void OnThreadEnd() noexcept {
    for (size_t cls = 0; cls < kChunkClasses; ++cls) {
      while (FreeChunk* chunk = Free[cls]) {
        pool_detail::Unpoison(chunk, ChunkSize(cls));
        Free[cls] = chunk->Next;
        XmlFree(chunk);
        pool_detail::NoteArenaBytes(-static_cast<int64_t>(ChunkSize(cls)), 0);
      }
    }
    Bytes = 0;
  }
};
using ThreadChunks = TXmlThreadState<ChunkCache>;

void* TakeChunk(size_t cls) {
  const size_t size = ChunkSize(cls);
  ChunkCache& cache = ThreadChunks::State();
  void* chunk = nullptr;
  if (ThreadChunks::Enter() == ThreadPhase::Live && cache.Free[cls]) {
    FreeChunk* head = cache.Free[cls];
    pool_detail::Unpoison(head, size);
    cache.Free[cls] = head->Next;
    cache.Bytes -= size;
    chunk = head;
  } else {
    chunk = XmlAllocate(size);
    if (!chunk) throw std::bad_alloc();
    pool_detail::NoteArenaBytes(static_cast<int64_t>(size), 0);
  }
  pool_detail::NoteArenaBytes(0, static_cast<int64_t>(size));
  return chunk;
}

void GiveChunk(void* chunk, size_t cls) noexcept {
  const size_t size = ChunkSize(cls);
  pool_detail::NoteArenaBytes(0, -static_cast<int64_t>(size));
  ChunkCache& cache = ThreadChunks::State();
  if (ThreadChunks::Enter() == ThreadPhase::Live && cache.Bytes + size <= kMaxCachedBytes) {
    auto* free = static_cast<FreeChunk*>(chunk);
    free->Next = cache.Free[cls];
    cache.Free[cls] = free;
    cache.Bytes += size;
    pool_detail::Poison(chunk, size);
    return;
  }
  pool_detail::Unpoison(chunk, size);
  XmlFree(chunk);
  pool_detail::NoteArenaBytes(-static_cast<int64_t>(size), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// The bytes a node takes in an arena, as the reader made it (MakeNodeIn): what is poisoned when
// it is destroyed on its own.
size_t NodeSize(const TXmlNode* node) noexcept {
  switch (node->Kind()) {
    case NODE_ELEMENT:
      return TXmlElement::BlockSize(node->FAttrRoom);
    case NODE_TEXT:
      return sizeof(TXmlText);
    case NODE_COMMENT:
      return sizeof(TXmlComment);
    case NODE_CDATA_SECTION:
      return sizeof(TXmlCDATASection);
    case NODE_PROCESSING_INSTRUCTION:
      return sizeof(TXmlProcessingInstruction);
    default:
      // The readers make no other kind in an arena.
      std::abort();
  }
}
#endif

void GiveBackId(uint16_t id) noexcept {
  std::lock_guard lock(gIdLock);
  gFreeIds[gFreeIdCount++] = id;
}

// A thread keeps the storage and the id of the last arena it let go of for its next load: taking
// an id and making an arena would otherwise cost a locked exchange each way and an allocation,
// as much as reading a small document.
struct KeptArena {
  void* Storage;
  uint16_t Id;

  void OnThreadEnd() noexcept {
    if (!Storage) return;
    GiveBackId(Id);
    ::operator delete(std::exchange(Storage, nullptr));
  }
};
using ThreadArena = TXmlThreadState<KeptArena>;

}  // namespace

void TXmlBase::NoteShared(uint16_t arenaId) noexcept {
  TXmlArena::NoteChanged(arenaId);
}

TXmlArena::TXmlArena(uint16_t id, TXmlNameTable* table) noexcept : FTable(table), FId(id) {
  // From 16 KB (a small document takes one chunk) up to 64 KB: the last chunk's rest is held
  // with the document.
  FNodes.NextClass = 2;
  FNodes.MaxClass = 4;
  FLists.NextClass = 0;
  FLists.MaxClass = 4;
  FHeld.NextClass = 0;
  FHeld.MaxClass = 4;
}

TXmlArena* TXmlArena::Create(TXmlNameTable* table) {
  if (XmlCustomMemory()) return nullptr;
  KeptArena& kept = ThreadArena::State();
  if (kept.Storage) {
    auto* arena = ::new (std::exchange(kept.Storage, nullptr)) TXmlArena(kept.Id, table);
    gArenas[arena->FId].store(arena, std::memory_order_release);
    return arena;
  }
  uint16_t id;
  {
    std::lock_guard lock(gIdLock);
    if (gFreeIdCount > 0)
      id = gFreeIds[--gFreeIdCount];
    else if (gNextId < kArenaIds)
      id = gNextId++;
    else
      return nullptr;
  }
  auto* arena = new (std::nothrow) TXmlArena(id, table);
  if (!arena) {
    GiveBackId(id);
    return nullptr;
  }
  gArenas[id].store(arena, std::memory_order_release);
  return arena;
}

void TXmlArena::Region::Grow(size_t size) {
  if (Last) Last->Used = Cur;
  const size_t cls = NextClass;
  auto* chunk = static_cast<Chunk*>(TakeChunk(cls));
  chunk->Next = nullptr;
  chunk->Used = nullptr;
  chunk->Class = cls;
  if (Last)
    Last->Next = chunk;
  else
    First = chunk;
  Last = chunk;
  Cur = reinterpret_cast<char*>(chunk + 1);
  End = reinterpret_cast<char*>(chunk) + ChunkSize(cls);
  NextClass = std::min(NextClass + 1, MaxClass);
  // An object is at most a pooled block, far less than the smallest chunk.
  if (static_cast<size_t>(End - Cur) < size) std::abort();
}

template <class Visit>
void TXmlArena::Region::ForEachChunk(Visit visit) const noexcept {
  for (const Chunk* chunk = First; chunk; chunk = chunk->Next)
    visit(reinterpret_cast<const char*>(chunk + 1), chunk == Last ? Cur : chunk->Used);
}

void TXmlArena::Region::FreeChunks() noexcept {
  for (Chunk* chunk = First; chunk;) {
    Chunk* next = chunk->Next;
    GiveChunk(chunk, chunk->Class);
    chunk = next;
  }
  First = Last = nullptr;
  Cur = End = nullptr;
}

void TXmlArena::NoteItemStorage(const TXmlNodeList& list) noexcept {
  NoteHeld(reinterpret_cast<uintptr_t>(&list) | kHeldItems);
}

void TXmlArena::NoteHeldInNewChunk(uintptr_t entry) noexcept {
  try {
    FHeld.Grow(sizeof entry);
  } catch (...) {
    // Without the note the tree must go node by node.
    FChanged.store(true, std::memory_order_relaxed);
    return;
  }
  NoteHeld(entry);
}

void TXmlArena::Publish() noexcept {
  // Before the arena may go below: a node destroyed during the load gave back a count it never
  // took, which the table, held by the document, could spare meanwhile.
  TXmlTableRef::TakeMany(FTable, FNodeCount - FNodesCounted);
  FNodesCounted = FNodeCount;
  if (FLive.fetch_add(FMade - kLoading, std::memory_order_acq_rel) == kLoading - FMade) Free();
  FMade = 0;
}

// Lets go of what a noted object of an unchanged tree holds, without writing to the object
// itself: its storage is reused or freed with the chunk.
void TXmlArena::ReleaseHeld(uintptr_t entry) noexcept {
  const uintptr_t what = entry & kHeldMask;
  if (what == kHeldItems) {
    std::destroy_at(&reinterpret_cast<TXmlNodeList*>(entry & ~kHeldMask)->FItems);
    return;
  }
  auto* node = reinterpret_cast<TXmlNode*>(entry & ~kHeldMask);
  if (what == kHeldAttrs) {
    std::destroy_at(&node->FAttrs);
    return;
  }
  switch (node->Kind()) {
    case NODE_ELEMENT:
      std::destroy_at(&static_cast<TXmlElement*>(node)->FValue);
      break;
    case NODE_TEXT:
      std::destroy_at(&static_cast<TXmlText*>(node)->FValue);
      break;
    case NODE_PROCESSING_INSTRUCTION:
      std::destroy_at(&static_cast<TXmlProcessingInstruction*>(node)->FData);
      break;
    default:  // a comment or a CDATA section
      std::destroy_at(&static_cast<TXmlCharacterData*>(node)->FData);
  }
}

void TXmlArena::ReleaseUnchanged() noexcept {
  // The noted objects lie apart, and the blocks of long texts elsewhere again: a node is asked
  // for some entries ahead, and its text's block half as far ahead, once the node is there.
  FHeld.ForEachChunk([](const char* begin, const char* end) {
    constexpr ptrdiff_t kAhead = 8;
    const auto* first = reinterpret_cast<const uintptr_t*>(begin);
    const auto* last = reinterpret_cast<const uintptr_t*>(end);
    for (const uintptr_t* entry = first; entry != last; ++entry) {
      if (last - entry > 2 * kAhead) {
        const char* object = reinterpret_cast<const char*>(entry[2 * kAhead] & ~kHeldMask);
        __builtin_prefetch(object);
        __builtin_prefetch(object + 64);
      }
      if (last - entry > kAhead && (entry[kAhead] & kHeldMask) == kHeldValue)
        PrefetchValueBlock(reinterpret_cast<const TXmlNode*>(entry[kAhead]));
      ReleaseHeld(*entry);
    }
  });
  TXmlTableRef::GiveMany(FTable, FNodeCount);
  Free();
}

void TXmlArena::Drop() noexcept {
  if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 1) Free();
}

void TXmlArena::Free() noexcept {
  FNodes.FreeChunks();
  FLists.FreeChunks();
  FHeld.FreeChunks();
  gArenas[FId].store(nullptr, std::memory_order_relaxed);
  KeptArena& kept = ThreadArena::State();
  if (!kept.Storage && ThreadArena::Enter() == ThreadPhase::Live) {
    kept.Id = FId;
    this->~TXmlArena();
    kept.Storage = this;
    return;
  }
  GiveBackId(FId);
  delete this;
}

void TXmlArena::NoteChanged(uint16_t id) noexcept {
  gArenas[id].load(std::memory_order_acquire)->FChanged.store(true, std::memory_order_relaxed);
}

void TXmlArena::DropBlock(uint16_t id) noexcept {
  gArenas[id].load(std::memory_order_acquire)->Drop();
}

void TXmlArena::DestroyObject(TXmlBase* object) noexcept {
  TXmlArena* arena = gArenas[TXmlRefCounts::ArenaId(*object)].load(std::memory_order_acquire);
  arena->FChanged.store(true, std::memory_order_relaxed);
#if defined(__SANITIZE_ADDRESS__)
  // The storage stays with the arena: poisoned, a use after the release is still reported.
  void* storage = dynamic_cast<void*>(object);
  const auto* node = dynamic_cast<const TXmlNode*>(object);
  const size_t size = node ? NodeSize(node) : sizeof(TXmlNodeList);
  TXmlRefCounts::DestroyInPlace(object);
  pool_detail::Poison(storage, size);
#else
  TXmlRefCounts::DestroyInPlace(object);
#endif
  arena->Drop();
}

}  // namespace torvane::xml
