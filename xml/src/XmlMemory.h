// Where the library's own storage comes from: the functions of SetXmlMemoryFunctions, malloc,
// realloc and free by default. Internal header.
#pragma once

#include <cstddef>

#include "TorvaneXml.h"

namespace torvane::xml {

namespace memory_detail {
extern TXmlMemoryFunctions gFunctions;
extern bool gCustom;
}  // namespace memory_detail

// As malloc, realloc and free, through the functions in force; nullptr when memory has run out.
inline void* XmlAllocate(size_t size) noexcept {
  return memory_detail::gFunctions.Allocate(size == 0 ? 1 : size);
}
inline void* XmlReallocate(void* block, size_t size) noexcept {
  return memory_detail::gFunctions.Reallocate(block, size == 0 ? 1 : size);
}
inline void XmlFree(void* block) noexcept {
  if (block) memory_detail::gFunctions.Free(block);
}

// Whether the program set functions of its own. The block pool and the value slabs then take
// every block from them on its own instead of cutting blocks from slabs, so that each
// allocation of the library reaches them.
inline bool XmlCustomMemory() noexcept {
  return memory_detail::gCustom;
}

}  // namespace torvane::xml
