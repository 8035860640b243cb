#include "XmlValueBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "XmlMemory.h"
#include "XmlThreadState.h"

namespace torvane::xml {

namespace {

using pool_detail::Poison;
using pool_detail::Unpoison;

// The start of a slab. Live counts the blocks cut from it and not given back; while a thread
// still cuts from the slab, it also holds kHeld, so that the count cannot reach zero meanwhile
// however many of the blocks already cut are given back (on any thread).
struct alignas(16) ValueSlab {
  std::atomic<int64_t> Live;
  size_t Bytes;  // what was taken from the heap for it
};

// Just before every block: the slab it was cut from.
struct alignas(16) BlockLink {
  ValueSlab* Slab;
};

static_assert(sizeof(ValueSlab) == 16 && sizeof(BlockLink) == 16);

constexpr int64_t kHeld = int64_t{1} << 40;

constexpr size_t RoundUp16(size_t size) noexcept {
  return (size + 15) & ~size_t{15};
}

void FreeSlab(ValueSlab* slab) noexcept {
  Unpoison(slab, slab->Bytes);
  XmlFree(slab);
}

// The slab the thread is cutting from. The blocks it cut are counted here and added to the
// slab's own count when the thread lets go of the slab: cutting a block needs no atomic step.
struct Cursor {
  ValueSlab* Slab;
  char* Pos;
  char* End;
  int64_t Cut;

  // Stops cutting from the current slab, which goes back at once when all its blocks are back.
  void LetGo() noexcept {
    if (!Slab) return;
    const int64_t change = Cut - kHeld;
    if (Slab->Live.fetch_add(change, std::memory_order_acq_rel) + change == 0) FreeSlab(Slab);
    Slab = nullptr;
    Pos = End = nullptr;
    Cut = 0;
  }
  // A thread that ends lets go of its slab; values made later on it (by destructors of other
  // thread-locals) get a slab each.
  void OnThreadEnd() noexcept { LetGo(); }
};
using ThreadCursor = TXmlThreadState<Cursor>;

ValueSlab* MakeSlab(size_t bytes, int64_t live) {
  void* memory = XmlAllocate(bytes);
  if (!memory) throw std::bad_alloc();
  return new (memory) ValueSlab{{live}, bytes};
}

// Puts the link to slab before the block that starts at block.
void* Link(char* block, ValueSlab* slab, size_t size) noexcept {
  auto* link = reinterpret_cast<BlockLink*>(block - sizeof(BlockLink));
  Unpoison(link, sizeof(BlockLink));
  link->Slab = slab;
  Poison(link, sizeof(BlockLink));
  Unpoison(block, size);
  return block;
}

}  // namespace

void* value_blocks_detail::AllocateLong(size_t size) {
  if (size > kMaxSlabbedBlock) {
    void* block = XmlAllocate(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  const size_t need = sizeof(BlockLink) + RoundUp16(size);
  Cursor& cursor = ThreadCursor::State();
  if (static_cast<size_t>(cursor.End - cursor.Pos) < need) {
    // With the program's own memory functions, or once the thread's cursor is gone, every block
    // is a slab of its own.
    if (XmlCustomMemory() || ThreadCursor::Enter() == ThreadPhase::Ended) {
      ValueSlab* own = MakeSlab(sizeof(ValueSlab) + need, 1);
      return Link(reinterpret_cast<char*>(own + 1) + sizeof(BlockLink), own, size);
    }
    // The rest of the old slab (less than one block) stays unused.
    cursor.LetGo();
    cursor.Slab = MakeSlab(kValueSlabSize, kHeld);
    cursor.Pos = reinterpret_cast<char*>(cursor.Slab + 1);
    cursor.End = reinterpret_cast<char*>(cursor.Slab) + kValueSlabSize;
    Poison(cursor.Pos, static_cast<size_t>(cursor.End - cursor.Pos));
  }
  char* block = cursor.Pos + sizeof(BlockLink);
  cursor.Pos += need;
  ++cursor.Cut;
  return Link(block, cursor.Slab, size);
}

void value_blocks_detail::FreeLong(void* block, size_t size) noexcept {
  if (size > kMaxSlabbedBlock) return XmlFree(block);
  auto* link = reinterpret_cast<BlockLink*>(static_cast<char*>(block) - sizeof(BlockLink));
  Unpoison(link, sizeof(BlockLink));
  ValueSlab* slab = link->Slab;
  Poison(link, sizeof(BlockLink) + RoundUp16(size));
  if (slab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeSlab(slab);
}

}  // namespace torvane::xml
