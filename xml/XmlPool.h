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

namespace torvane::xml {

inline constexpr size_t kMaxPooledSize = 256;

// Blocks of the same size but of different kinds of object are kept on separate free lists.
// Releasing a tree frees its elements and texts interleaved, and a shared list would hand the
// next tree's elements the old texts' places: the reloaded tree ends up scattered in a way that
// costs every later walk of it.
enum class PoolLane : uint8_t { Shared, Element, Text, List };
inline constexpr size_t kPoolLaneCount = 4;

// A block of at least size bytes, aligned to 16; larger sizes go to the global heap.
void* PoolAllocate(size_t size, PoolLane lane = PoolLane::Shared);
// Gives back a block from PoolAllocate with the same size and lane.
void PoolFree(void* block, size_t size, PoolLane lane = PoolLane::Shared) noexcept;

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
