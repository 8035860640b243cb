// Fails the n-th allocation of the calling thread, for tests that check what an operation leaves
// behind when memory runs out.
//
// A program that links FailingAllocator.cpp (torvane_fail_allocations, tests/CMakeLists.txt) has
// every form of the global operator new and delete replaced, the standard way, and gives the XML
// library its memory functions (SetXmlMemoryFunctions) before main: so both the objects and
// containers made with new and the library's own storage (node and value blocks, node arrays,
// token buffers) count. Allocations inside shared libraries (the C++ runtime's own, ICU) are not
// counted, except those that go through operator new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "XmlPool.h"

namespace torvane::test_support {

enum class FailureMode {
  Once,        // only the n-th allocation fails
  FromThenOn,  // the n-th and every later one fail, as when memory has run out
};

// From now on, the n-th allocation of the calling thread fails (n from 1): operator new throws
// std::bad_alloc, the nothrow forms and malloc return null.
void ArmAllocationFailure(int64_t n, FailureMode mode);
// Stops failing; true when an allocation was failed since ArmAllocationFailure.
bool DisarmAllocationFailure();

// A pooled block taken from the thread's free list never fails: only the pool's slow path, which
// asks the memory functions, can. While a drain is alive, the calling thread's free lists are
// empty (their blocks are held here and given back at the end), so that every pooled allocation
// takes the slow path and counts, until blocks are freed again.
class TPoolDrain {
 public:
  TPoolDrain();
  ~TPoolDrain();
  TPoolDrain(const TPoolDrain&) = delete;
  TPoolDrain& operator=(const TPoolDrain&) = delete;

 private:
  struct Held {
    void* block;
    size_t size;
    xml::PoolLane lane;
  };
  std::vector<Held> FHeld;
};

}  // namespace torvane::test_support
