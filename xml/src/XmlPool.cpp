#include "XmlPool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "XmlMemory.h"

namespace torvane::xml {

using namespace pool_detail;

namespace {

static_assert(sizeof(FreeBlock) <= kGranule, "every block holds both links");

constexpr size_t kSlabSize = 64 * 1024;
// The start of every slab links it to the previous one, so that all slabs stay reachable from
// a global root (the leak checker sees them as owned, not lost).
constexpr size_t kSlabHeader = kGranule;

// Shared state, all under gLock: the slab chain, and per class the free lists that ended threads
// left behind, as a chain of whole lists (each list's first block links to the next list), so
// that a thread hands over its blocks without walking them.
std::mutex gLock;
FreeBlock* gChains[kClassCount] = {};
void* gSlabs = nullptr;

std::atomic<uint64_t> gSlabBytes{0};

// Puts a block of class cls on the free list that starts at head.
void Push(FreeBlock*& head, size_t cls, void* block) noexcept {
  auto* free = static_cast<FreeBlock*>(block);
  free->Next = head;
  head = free;
  Poison(block, ClassSize(cls));
}

// Takes the first block of a non-empty free list.
void* Pop(FreeBlock*& head, size_t cls) noexcept {
  FreeBlock* free = head;
  Unpoison(free, ClassSize(cls));
  head = free->Next;
  return free;
}

// The chain links live in the first block of each list, which is poisoned like any free block.
FreeBlock* NextChainOf(FreeBlock* head) noexcept {
  Unpoison(head, sizeof(FreeBlock));
  FreeBlock* next = head->NextChain;
  Poison(head, sizeof(FreeBlock));
  return next;
}

void SetNextChain(FreeBlock* head, FreeBlock* next) noexcept {
  Unpoison(head, sizeof(FreeBlock));
  head->NextChain = next;
  Poison(head, sizeof(FreeBlock));
}

// Puts a whole free list at the front of the class's chain. Under gLock.
void PushChain(size_t cls, FreeBlock* head) noexcept {
  SetNextChain(head, gChains[cls]);
  gChains[cls] = head;
}

// Takes the first whole list of the class's chain, or nullptr. Under gLock.
FreeBlock* PopChain(size_t cls) noexcept {
  FreeBlock* head = gChains[cls];
  if (head) gChains[cls] = NextChainOf(head);
  return head;
}

// Carves a block from the cache's slab, starting a new slab when the rest is too small. The
// rest of the old slab is left unused (at most one block size per slab).
void* Carve(Cache& cache, size_t cls) {
  const size_t size = ClassSize(cls);
  if (static_cast<size_t>(cache.RestEnd - cache.Rest) < size) {
    // With the program's own memory functions every block is a slab of its own.
    const size_t slabSize = XmlCustomMemory() ? kSlabHeader + size : kSlabSize;
    auto* slab = static_cast<char*>(XmlAllocate(slabSize));
    if (!slab) throw std::bad_alloc();
    gSlabBytes.fetch_add(slabSize, std::memory_order_relaxed);
    {
      std::lock_guard lock(gLock);
      *reinterpret_cast<void**>(slab) = gSlabs;
      gSlabs = slab;
    }
    cache.Rest = slab + kSlabHeader;
    cache.RestEnd = slab + slabSize;
    Poison(cache.Rest, static_cast<size_t>(cache.RestEnd - cache.Rest));
  }
  void* block = cache.Rest;
  cache.Rest += size;
  Unpoison(block, size);
  return block;
}

// Takes a list of blocks that an ended thread left for this class, if any. The cache's own list
// of the class is empty.
bool AdoptShared(Cache& cache, size_t cls) {
  std::lock_guard lock(gLock);
  FreeBlock* head = PopChain(cls);
  cache.Free[cls] = head;
  return head != nullptr;
}

// One block that an ended thread left, for a thread whose own cache is gone.
void* AllocateShared(size_t cls) {
  std::lock_guard lock(gLock);
  FreeBlock* list = PopChain(cls);
  if (!list) return nullptr;
  void* block = Pop(list, cls);
  if (list) PushChain(cls, list);
  return block;
}

// Gives back a block on a thread whose own cache is gone.
void FreeShared(size_t cls, void* block) noexcept {
  std::lock_guard lock(gLock);
  FreeBlock* list = PopChain(cls);
  Push(list, cls, block);
  PushChain(cls, list);
}

}  // namespace

void pool_detail::Cache::OnThreadEnd() noexcept {
  std::lock_guard lock(gLock);
  for (size_t cls = 0; cls < kClassCount; ++cls) {
    if (Free[cls]) PushChain(cls, Free[cls]);
    Free[cls] = nullptr;
  }
}

void* pool_detail::AllocateLarge(size_t size) {
  void* block = XmlAllocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void pool_detail::FreeLarge(void* block) noexcept {
  XmlFree(block);
}

// The calling thread's free list of this class is empty, or the thread has no live cache.
void* pool_detail::AllocateSlow(size_t cls) {
  Cache& cache = ThreadCache::State();
  void* block;
  if (ThreadCache::Enter() == ThreadPhase::Ended) {
    // Only destructors that run after this thread's pool was handed on get here. They take a
    // block that an ended thread left, or carve one from the rest of this thread's slab. A heap
    // block of its own would, once given back, be reached only through the links inside
    // poisoned free blocks, which the leak checker does not follow; a slab stays reachable.
    block = AllocateShared(cls);
    if (!block) block = Carve(cache, cls);
  } else {
    block = AdoptShared(cache, cls) ? Pop(cache.Free[cls], cls) : Carve(cache, cls);
  }
  cache.BytesInUse += static_cast<int64_t>(ClassSize(cls));
  return block;
}

// The calling thread's cache is new (not yet registered for its thread's end) or gone.
void pool_detail::FreeSlow(void* block, size_t cls) noexcept {
  Cache& cache = ThreadCache::State();
  cache.BytesInUse -= static_cast<int64_t>(ClassSize(cls));
  if (ThreadCache::Enter() == ThreadPhase::Ended) {
    FreeShared(cls, block);
    return;
  }
  Push(cache.Free[cls], cls, block);
}

void pool_detail::NoteArenaBytes(int64_t held, int64_t inUse) noexcept {
  if (held != 0) gSlabBytes.fetch_add(static_cast<uint64_t>(held), std::memory_order_relaxed);
  ThreadCache::State().BytesInUse += inUse;
}

TXmlPoolStats PoolStats() noexcept {
  return {ThreadCache::State().BytesInUse, gSlabBytes.load(std::memory_order_relaxed)};
}

}  // namespace torvane::xml
