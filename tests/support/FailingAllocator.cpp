#include "FailingAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

// The originals behind the link-time wraps (-Wl,--wrap=NAME makes calls to NAME reach
// __wrap_NAME, and __real_NAME reach the original).
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __real__ZN7torvane3xml11pool_detail12AllocateSlowEm(size_t cls);
void* __real__ZN7torvane3xml19value_blocks_detail12AllocateLongEm(size_t size);
}

namespace torvane::test_support {

namespace {

constinit thread_local bool tArmed = false;
constinit thread_local bool tFailed = false;
constinit thread_local int64_t tCountdown = 0;
constinit thread_local FailureMode tMode = FailureMode::Once;
constinit thread_local bool tDraining = false;  // the pool's slow path gives nothing

// Whether the allocation being made now is to fail.
bool FailNow() noexcept {
  if (!tArmed) return false;
  if (tCountdown > 1) {
    --tCountdown;
    return false;
  }
  tFailed = true;
  if (tMode == FailureMode::Once) tArmed = false;
  return true;
}

void* Allocate(size_t size) noexcept {
  return FailNow() ? nullptr : __real_malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(size_t size, std::align_val_t align) noexcept {
  if (FailNow()) return nullptr;
  void* block = nullptr;
  const size_t alignment = std::max(static_cast<size_t>(align), sizeof(void*));
  return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* AllocateOrThrow(size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(size_t size, std::align_val_t align) {
  if (void* block = AllocateAligned(size, align)) return block;
  throw std::bad_alloc();
}

}  // namespace

void ArmAllocationFailure(int64_t n, FailureMode mode) {
  tCountdown = n;
  tMode = mode;
  tFailed = false;
  tArmed = n > 0;
}

bool DisarmAllocationFailure() {
  tArmed = false;
  return std::exchange(tFailed, false);
}

TPoolDrain::TPoolDrain() {
  // Every class gives blocks until the pool takes its slow path for it, which then gives none: the
  // class's free list is empty. A pool whose slow path is not wrapped would give blocks for ever.
  constexpr size_t kMostBlocks = size_t{1} << 20;
  tDraining = true;
  for (auto lane :
       {xml::PoolLane::Shared, xml::PoolLane::Element, xml::PoolLane::Text, xml::PoolLane::List}) {
    for (size_t size = 16; size <= xml::kMaxPooledSize; size += 16) {
      while (void* block = xml::PoolAllocate(size, lane)) {
        FHeld.push_back({block, size, lane});
        if (FHeld.size() == kMostBlocks) {
          tDraining = false;
          throw std::logic_error("the pool's slow path is not wrapped");
        }
      }
    }
  }
  tDraining = false;
}

TPoolDrain::~TPoolDrain() {
  for (const Held& held : FHeld) xml::PoolFree(held.block, held.size, held.lane);
}

}  // namespace torvane::test_support

using torvane::test_support::AllocateAligned;
using torvane::test_support::AllocateAlignedOrThrow;
using torvane::test_support::AllocateOrThrow;
using torvane::test_support::FailNow;

extern "C" {
void* __wrap_malloc(size_t size) {
  return FailNow() ? nullptr : __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  return FailNow() ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  return FailNow() ? nullptr : __real_realloc(block, size);
}
// The pool's slow path and the long value blocks throw std::bad_alloc when memory runs out.
void* __wrap__ZN7torvane3xml11pool_detail12AllocateSlowEm(size_t cls) {
  if (torvane::test_support::tDraining) return nullptr;
  if (FailNow()) throw std::bad_alloc();
  return __real__ZN7torvane3xml11pool_detail12AllocateSlowEm(cls);
}
void* __wrap__ZN7torvane3xml19value_blocks_detail12AllocateLongEm(size_t size) {
  if (FailNow()) throw std::bad_alloc();
  return __real__ZN7torvane3xml19value_blocks_detail12AllocateLongEm(size);
}
}

// ---- The replaced global allocation functions ----

void* operator new(size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return torvane::test_support::Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return torvane::test_support::Allocate(size);
}
void* operator new(size_t size, std::align_val_t align) {
  return AllocateAlignedOrThrow(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
  return AllocateAlignedOrThrow(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
