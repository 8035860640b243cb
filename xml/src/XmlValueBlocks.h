// Storage for the shared blocks of values (long texts and byte arrays).
//
// Blocks up to the pool's sizes come from the block pool. Longer ones, up to kMaxSlabbedBlock
// bytes, are cut one after the other from slabs of kValueSlabSize bytes that the thread keeps
// filling: a load makes thousands of such texts in a row and its tree drops them together, and a
// general-purpose heap spends more on placing, splitting and merging blocks of a kilobyte or two
// than on copying their bytes. Every block starts with a link to its slab; the slab counts the
// blocks not yet given back and goes back to the heap with the last of them, on whichever
// thread. A block that outlives the others of its slab keeps the whole slab, so slabs are small.
// Longer blocks go to the heap on their own.
//
// Under AddressSanitizer the link before each block and the unused rest of a slab are poisoned,
// so writing past a block is still reported, and so is using a block after it was given back.
#pragma once

#include <cstddef>

#include "XmlPool.h"

namespace torvane::xml {

inline constexpr size_t kValueSlabSize = 64 * 1024;
inline constexpr size_t kMaxSlabbedBlock = 8 * 1024;

namespace value_blocks_detail {
void* AllocateLong(size_t size);
void FreeLong(void* block, size_t size) noexcept;
}  // namespace value_blocks_detail

// A block for a value's storage of size bytes, aligned to 16 bytes.
inline void* AllocateValueBlock(size_t size) {
  if (size <= kMaxPooledSize) return PoolAllocate(size);
  return value_blocks_detail::AllocateLong(size);
}

// Gives back a block of AllocateValueBlock with the same size, on any thread.
inline void FreeValueBlock(void* block, size_t size) noexcept {
  if (size <= kMaxPooledSize) return PoolFree(block, size);
  value_blocks_detail::FreeLong(block, size);
}

}  // namespace torvane::xml
