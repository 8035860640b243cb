// Block pool for the library's small, frequent objects (nodes, node lists).
//
// A tree of a million nodes would otherwise cost a couple of million malloc/free pairs to build
// and as many to release. Blocks come in 16-byte size classes up to kMaxPooledSize and are
// carved from 64 KB slabs; every thread keeps its own free list per class, so taking and giving
// back a block needs no lock. A block freed on another thread than the one that carved it simply
// joins the freeing thread's list. Slabs are never given back to the system: their blocks are
// reused by later trees. When a thread ends, its free blocks move to a shared list that other
// threads draw on before carving new slabs.
//
// Under AddressSanitizer a free block is poisoned, so an object used after its release is still
// reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "XmlThreadState.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace torvane::xml {

inline constexpr size_t kMaxPooledSize = 512;

// Blocks of the same size but of different kinds of object are kept on separate free lists.
// Releasing a tree frees its elements and texts interleaved, and a shared list would hand the
// next tree's elements the old texts' places: the reloaded tree ends up scattered in a way that
// costs every later walk of it.
enum class PoolLane : uint8_t { Shared, Element, Text, List };
inline constexpr size_t kPoolLaneCount = 4;

namespace pool_detail {

inline constexpr size_t kGranule = 16;
inline constexpr size_t kSizeCount = kMaxPooledSize / kGranule;
inline constexpr size_t kClassCount = kSizeCount * kPoolLaneCount;

// A free block. Every size class has room for both links; NextChain is used only by the first
// block of a list that an ended thread left behind (XmlPool.cpp).
struct FreeBlock {
  FreeBlock* Next;
  FreeBlock* NextChain;
};

// A thread's free lists (one per size and lane), the uncarved rest of its current slab, and the
// bytes of blocks it took and has not given back (also counted after its end).
struct Cache {
  FreeBlock* Free[kClassCount];
  char* Rest;
  char* RestEnd;
  int64_t BytesInUse;
  // Hands the free blocks on to the shared list, for other threads (XmlPool.cpp).
  void OnThreadEnd() noexcept;
};
using ThreadCache = TXmlThreadState<Cache>;

constexpr size_t ClassOf(size_t size, PoolLane lane) noexcept {
  return static_cast<size_t>(lane) * kSizeCount + (size == 0 ? 0 : (size - 1) / kGranule);
}
constexpr size_t ClassSize(size_t cls) noexcept {
  return (cls % kSizeCount + 1) * kGranule;
}

void* AllocateSlow(size_t cls);
// The arena's chunks (XmlArena.cpp) count in the pool's figures: held is the change in the bytes
// taken from the heap, inUse the change in those the calling thread's documents hold.
void NoteArenaBytes(int64_t held, int64_t inUse) noexcept;
void FreeSlow(void* block, size_t cls) noexcept;
void* AllocateLarge(size_t size);
void FreeLarge(void* block) noexcept;

// Under AddressSanitizer a free block is poisoned.
inline void Unpoison([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(block, size);
#endif
}
inline void Poison([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(block, size);
#endif
}

}  // namespace pool_detail

// A block of at least size bytes, aligned to 16; larger sizes go to the global heap. Taking a
// block from the thread's free list and giving one back are inline: a tree costs one of each
// per node.
inline void* PoolAllocate(size_t size, PoolLane lane = PoolLane::Shared) {
  using namespace pool_detail;
  if (size > kMaxPooledSize) return AllocateLarge(size);
  const size_t cls = ClassOf(size, lane);
  Cache& cache = ThreadCache::State();
  if (FreeBlock* block = cache.Free[cls]) {  // only a Live cache has blocks
    Unpoison(block, ClassSize(cls));
    cache.Free[cls] = block->Next;
    // The next block of the list is asked for now: taking it reads its link, and the blocks of
    // a tree released a while ago are no longer in the cache, so that otherwise every node made
    // would wait for memory once.
    __builtin_prefetch(block->Next);
    cache.BytesInUse += static_cast<int64_t>(ClassSize(cls));
    return block;
  }
  return AllocateSlow(cls);
}

// Gives back a block from PoolAllocate with the same size and lane.
inline void PoolFree(void* block, size_t size, PoolLane lane = PoolLane::Shared) noexcept {
  using namespace pool_detail;
  if (!block) return;
  if (size > kMaxPooledSize) return FreeLarge(block);
  const size_t cls = ClassOf(size, lane);
  if (ThreadCache::Phase() != ThreadPhase::Live) return FreeSlow(block, cls);
  Cache& cache = ThreadCache::State();
  auto* free = static_cast<FreeBlock*>(block);
  free->Next = cache.Free[cls];
  cache.Free[cls] = free;
  cache.BytesInUse -= static_cast<int64_t>(ClassSize(cls));
  Poison(block, ClassSize(cls));
}

// What the pool holds, for measurements: the bytes of blocks the calling thread took and has not
// given back (negative when it gave back blocks that other threads took), and the bytes of all
// slabs taken from the heap so far.
struct TXmlPoolStats {
  int64_t BlockBytesInUse;
  uint64_t SlabBytes;
};
TXmlPoolStats PoolStats() noexcept;

// Mix-in giving a class (and its subclasses: the size given to delete is the dynamic one, as the
// library's destructors are virtual) pooled storage in a lane.
template <PoolLane Lane>
struct TXmlPooledIn {
  static void* operator new(size_t size) { return PoolAllocate(size, Lane); }
  static void operator delete(void* block, size_t size) noexcept { PoolFree(block, size, Lane); }
};
using TXmlPooled = TXmlPooledIn<PoolLane::Shared>;

}  // namespace torvane::xml
