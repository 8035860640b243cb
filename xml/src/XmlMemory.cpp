/*
 * Holds the process-wide allocation functions that the inline wrappers of XmlMemory.h call, the C
 * heap's by default, and replaces them only as a set.
 */
#include "XmlMemory.h"

#include <cstdlib>

namespace torvane::xml {

namespace {

void* DefaultAllocate(size_t size) {
  return std::malloc(size);
}
void* DefaultReallocate(void* block, size_t size) {
  return std::realloc(block, size);
}
void DefaultFree(void* block) {
  std::free(block);
}

constexpr TXmlMemoryFunctions kDefaults{DefaultAllocate, DefaultReallocate, DefaultFree};

}  // namespace

namespace memory_detail {
// Constant-initialized, so static constructors elsewhere can already allocate.
constinit TXmlMemoryFunctions gFunctions = kDefaults;
constinit bool gCustom = false;
}  // namespace memory_detail

void SetXmlMemoryFunctions(const TXmlMemoryFunctions& functions) noexcept {
  // One null among the three restores all the defaults, so a set never pairs malloc with a
  // caller's Free.
  const bool custom = functions.Allocate && functions.Reallocate && functions.Free;
  memory_detail::gFunctions = custom ? functions : kDefaults;
  memory_detail::gCustom = custom;
}

TXmlMemoryFunctions GetXmlMemoryFunctions() noexcept {
  return memory_detail::gFunctions;
}

}  // namespace torvane::xml
