/*
 * Routes operator new and the XML library's memory functions through one per-thread countdown that
 * decides which allocation fails. Arming sets the countdown, FailNow steps it at each request, and
 * disarming reports whether it ran out. Blocks come from malloc, realloc or posix_memalign, so
 * every form of delete can use free. A pool drain uses a separate flag that makes the library's
 * functions return null without touching the countdown, which empties the pool's free lists.
 */
#include "FailingAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "TorvaneXml.h"

namespace torvane::test_support {

namespace {

// Constant initialisation matters here: operator new reads these variables and can run before main
// or early in a new thread, so they must be valid without any start-up code.
constinit thread_local bool tArmed = false;
constinit thread_local bool tFailed = false;
constinit thread_local int64_t tCountdown = 0;
constinit thread_local FailureMode tMode = FailureMode::Once;
constinit thread_local bool tDraining = false;  // the pool's slow path gives nothing

// Whether the allocation being made now is to fail.
bool FailNow() noexcept {
  if (!tArmed) return false;
  // With n = 3, two calls bring the countdown to 1 and succeed, and the third fails. It then stays
  // at 1, so in FromThenOn mode every later call fails too.
  if (tCountdown > 1) {
    --tCountdown;
    return false;
  }
  tFailed = true;
  if (tMode == FailureMode::Once) tArmed = false;
  return true;
}

// A zero size becomes 1 because malloc(0) may return null, which callers would take for a failure.
void* Allocate(size_t size) noexcept {
  return FailNow() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

// The XML library's memory functions. While a pool drain runs they give nothing, uncounted.
void* LibraryAllocate(size_t size) {
  if (tDraining) return nullptr;
  return Allocate(size);
}
void* LibraryReallocate(void* block, size_t size) {
  // Returning before realloc leaves the old block valid and still owned by the caller, as a real
  // realloc failure does.
  if (tDraining || FailNow()) return nullptr;
  return std::realloc(block, size);
}
void LibraryFree(void* block) {
  std::free(block);
}

// The initialiser runs for its side effect, installing the functions during static initialisation.
const bool kLibraryFunctionsSet = [] {
  xml::SetXmlMemoryFunctions({LibraryAllocate, LibraryReallocate, LibraryFree});
  return true;
}();

void* AllocateAligned(size_t size, std::align_val_t align) noexcept {
  if (FailNow()) return nullptr;
  void* block = nullptr;
  // posix_memalign needs at least pointer alignment: where pointers have 8 bytes, a request for 4
  // is raised to 8.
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

// An n of zero or less arms nothing. Clearing tFailed keeps an earlier failure out of the next
// report.
void ArmAllocationFailure(int64_t n, FailureMode mode) {
  tCountdown = n;
  tMode = mode;
  tFailed = false;
  tArmed = n > 0;
}

// The exchange resets the flag, so a second call without new arming returns false.
bool DisarmAllocationFailure() {
  tArmed = false;
  return std::exchange(tFailed, false);
}

TPoolDrain::TPoolDrain() {
  // Every class gives blocks until the pool asks the memory functions, which then give none: the
  // class's free list is empty. A pool that never asked them would give blocks for ever.
  constexpr size_t kMostBlocks = size_t{1} << 20;
  // With other functions installed, the draining flag would have no effect on the pool, so this is
  // checked first.
  if (!kLibraryFunctionsSet || xml::GetXmlMemoryFunctions().Allocate != LibraryAllocate)
    throw std::logic_error("the library's memory functions are not the test's");
  tDraining = true;
  for (auto lane :
       {xml::PoolLane::Shared, xml::PoolLane::Element, xml::PoolLane::Text, xml::PoolLane::List}) {
    for (size_t size = 16; size <= xml::kMaxPooledSize; size += 16) {
      for (;;) {
        void* block;
        try {
          block = xml::PoolAllocate(size, lane);
        } catch (const std::bad_alloc&) {
          // This size and lane have run dry; go on to the next size.
          break;
        }
        // The vector grows through operator new, which the draining flag does not block but an
        // armed countdown does count. Arm failures after building the drain.
        FHeld.push_back({block, size, lane});
        if (FHeld.size() == kMostBlocks) {
          // Cleared before throwing, or the library's allocations on this thread would go on
          // returning null.
          tDraining = false;
          throw std::logic_error("the pool does not ask the memory functions");
        }
      }
    }
  }
  tDraining = false;
}

TPoolDrain::~TPoolDrain() {
  // Each block goes back with the size and lane it was taken with, which refills the same free
  // lists.
  for (const Held& held : FHeld) xml::PoolFree(held.block, held.size, held.lane);
}

}  // namespace torvane::test_support

using torvane::test_support::AllocateAligned;
using torvane::test_support::AllocateAlignedOrThrow;
using torvane::test_support::AllocateOrThrow;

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

// Neither size nor alignment is needed in any of these forms, since free accepts posix_memalign
// blocks as well.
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
