#include "XmlPool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TORVANE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TORVANE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TORVANE_POISON(p, n) ((void)(p), (void)(n))
#define TORVANE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace torvane::xml {

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kSizeCount = kMaxPooledSize / kGranule;
constexpr size_t kClassCount = kSizeCount * kPoolLaneCount;
constexpr size_t kSlabSize = 64 * 1024;
// The start of every slab links it to the previous one, so that all slabs stay reachable from
// a global root (the leak checker sees them as owned, not lost).
constexpr size_t kSlabHeader = kGranule;

struct FreeBlock {
  FreeBlock* Next;
};

// A free list per size and lane.
size_t ClassOf(size_t size, PoolLane lane) noexcept {
  return static_cast<size_t>(lane) * kSizeCount + (size == 0 ? 0 : (size - 1) / kGranule);
}

size_t ClassSize(size_t cls) noexcept {
  return (cls % kSizeCount + 1) * kGranule;
}

// Free lists and the uncarved rest of the current slab. Trivial, so that it is usable during
// the whole life of its thread, including after the thread's destructors have run.
struct Cache {
  FreeBlock* Free[kClassCount];
  char* Rest;
  char* RestEnd;
  enum : uint8_t { kNew, kLive, kDead } State;
};

// Shared state: blocks of ended threads, the slab chain, and the cache of threads whose own
// cache is gone (thread-exit destructors that release nodes). All under gLock.
std::mutex gLock;
Cache gShared{};
void* gSlabs = nullptr;

thread_local Cache tCache{};
thread_local int64_t tBytesInUse = 0;
std::atomic<uint64_t> gSlabBytes{0};

void Push(Cache& cache, size_t cls, void* block) noexcept {
  auto* free = static_cast<FreeBlock*>(block);
  free->Next = cache.Free[cls];
  cache.Free[cls] = free;
  TORVANE_POISON(block, ClassSize(cls));
}

void* Pop(Cache& cache, size_t cls) noexcept {
  FreeBlock* free = cache.Free[cls];
  TORVANE_UNPOISON(free, ClassSize(cls));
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
    TORVANE_POISON(cache.Rest, cache.RestEnd - cache.Rest);
  }
  void* block = cache.Rest;
  cache.Rest += size;
  TORVANE_UNPOISON(block, size);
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

void* PoolAllocate(size_t size, PoolLane lane) {
  if (size > kMaxPooledSize) return ::operator new(size);
  const size_t cls = ClassOf(size, lane);
  tBytesInUse += static_cast<int64_t>(ClassSize(cls));
  Cache& cache = tCache;
  if (cache.Free[cls]) return Pop(cache, cls);
  if (cache.State == Cache::kNew) MakeLive(cache);
  if (cache.State == Cache::kDead) {
    // Only destructors that run after this thread's pool was handed on get here.
    if (void* block = AllocateShared(cls)) return block;
    return ::operator new(ClassSize(cls));
  }
  if (AdoptShared(cache, cls)) return Pop(cache, cls);
  return Carve(cache, cls);
}

void PoolFree(void* block, size_t size, PoolLane lane) noexcept {
  if (!block) return;
  if (size > kMaxPooledSize) {
    ::operator delete(block);
    return;
  }
  const size_t cls = ClassOf(size, lane);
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
