#include "XmlPool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace torvane::xml {

using namespace pool_detail;

constinit thread_local Cache pool_detail::tCache{};
constinit thread_local int64_t pool_detail::tBytesInUse = 0;

namespace {

constexpr size_t kSlabSize = 64 * 1024;
// The start of every slab links it to the previous one, so that all slabs stay reachable from
// a global root (the leak checker sees them as owned, not lost).
constexpr size_t kSlabHeader = kGranule;

// Shared state: blocks of ended threads, the slab chain, and the cache of threads whose own
// cache is gone (thread-exit destructors that release nodes). All under gLock.
std::mutex gLock;
Cache gShared{};
void* gSlabs = nullptr;

std::atomic<uint64_t> gSlabBytes{0};

void Push(Cache& cache, size_t cls, void* block) noexcept {
  auto* free = static_cast<FreeBlock*>(block);
  free->Next = cache.Free[cls];
  cache.Free[cls] = free;
  Poison(block, ClassSize(cls));
}

void* Pop(Cache& cache, size_t cls) noexcept {
  FreeBlock* free = cache.Free[cls];
  Unpoison(free, ClassSize(cls));
  cache.Free[cls] = free->Next;
  return free;
}

// Moves every free block of one cache onto another.
void MoveFreeBlocks(Cache& from, Cache& to) noexcept {
  for (size_t cls = 0; cls < kClassCount; ++cls)
    while (from.Free[cls]) Push(to, cls, Pop(from, cls));
}

struct CacheGuard {
  ~CacheGuard() {
    std::lock_guard lock(gLock);
    MoveFreeBlocks(tCache, gShared);
    tCache.State = Cache::kDead;
  }
};
thread_local CacheGuard tGuard;

// Carves a block from the cache's slab, starting a new slab when the rest is too small. The
// rest of the old slab is left unused (at most one block size per slab).
void* Carve(Cache& cache, size_t cls) {
  const size_t size = ClassSize(cls);
  if (static_cast<size_t>(cache.RestEnd - cache.Rest) < size) {
    auto* slab = static_cast<char*>(std::malloc(kSlabSize));
    if (!slab) throw std::bad_alloc();
    gSlabBytes.fetch_add(kSlabSize, std::memory_order_relaxed);
    {
      std::lock_guard lock(gLock);
      *reinterpret_cast<void**>(slab) = gSlabs;
      gSlabs = slab;
    }
    cache.Rest = slab + kSlabHeader;
    cache.RestEnd = slab + kSlabSize;
    Poison(cache.Rest, static_cast<size_t>(cache.RestEnd - cache.Rest));
  }
  void* block = cache.Rest;
  cache.Rest += size;
  Unpoison(block, size);
  return block;
}

// Takes the blocks that ended threads left for this class, if any.
bool AdoptShared(Cache& cache, size_t cls) {
  std::lock_guard lock(gLock);
  if (!gShared.Free[cls]) return false;
  while (gShared.Free[cls]) Push(cache, cls, Pop(gShared, cls));
  return true;
}

void* AllocateShared(size_t cls) {
  std::lock_guard lock(gLock);
  return gShared.Free[cls] ? Pop(gShared, cls) : nullptr;
}

// The first use on a thread registers the destructor that hands its blocks on when it ends.
void MakeLive(Cache& cache) noexcept {
  static_cast<void>(&tGuard);
  cache.State = Cache::kLive;
}

}  // namespace

void* pool_detail::AllocateLarge(size_t size) {
  return ::operator new(size);
}

void pool_detail::FreeLarge(void* block) noexcept {
  ::operator delete(block);
}

// The calling thread's free list of this class is empty, or the thread has no live cache.
void* pool_detail::AllocateSlow(size_t cls) {
  Cache& cache = tCache;
  if (cache.State == Cache::kNew) MakeLive(cache);
  if (cache.State == Cache::kDead) {
    // Only destructors that run after this thread's pool was handed on get here.
    tBytesInUse += static_cast<int64_t>(ClassSize(cls));
    if (void* block = AllocateShared(cls)) return block;
    return ::operator new(ClassSize(cls));
  }
  void* block = AdoptShared(cache, cls) ? Pop(cache, cls) : Carve(cache, cls);
  tBytesInUse += static_cast<int64_t>(ClassSize(cls));
  return block;
}

// The calling thread's cache is new (not yet registered for its thread's end) or gone.
void pool_detail::FreeSlow(void* block, size_t cls) noexcept {
  tBytesInUse -= static_cast<int64_t>(ClassSize(cls));
  Cache& cache = tCache;
  if (cache.State == Cache::kNew) MakeLive(cache);
  if (cache.State == Cache::kDead) {
    std::lock_guard lock(gLock);
    Push(gShared, cls, block);
    return;
  }
  Push(cache, cls, block);
}

TXmlPoolStats PoolStats() noexcept {
  return {tBytesInUse, gSlabBytes.load(std::memory_order_relaxed)};
}

}  // namespace torvane::xml
