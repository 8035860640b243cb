// Count operations on library objects beyond AddRef and Release, for the library's own holders:
// the per-thread table reserve (XmlTableRef.h), the node list's prompt destruction of leaves and
// the arena's marks (XmlArena.h).
#pragma once

#include <cassert>
#include <cstdint>

#include "XmlBase.h"

namespace torvane::xml {

struct TXmlRefCounts {
  // Drops a reference and tells whether it was the last, in which case the caller destroys the
  // object itself, at once: for an object whose destruction releases no other library object but
  // its name table, so that it goes while still in the cache instead of being queued behind a
  // running destruction.
  static bool ReleaseLast(const TXmlBase& object) noexcept {
    if (object.FRefCount.load(std::memory_order_acquire) == 1 ||
        object.FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      object.FRefCount.store(0, std::memory_order_relaxed);
      return true;
    }
    return false;
  }
  // Destroys an object whose count ReleaseLast took to zero as Release would: queued behind a
  // running destruction, so that releasing what it holds never nests.
  static void DestroyReleased(const TXmlBase& object) noexcept {
    TXmlBase::Destroy(const_cast<TXmlBase*>(&object));
  }
  // The first holder of a new object, whose count is still 0.
  static void TakeFirstRef(const TXmlBase& object) noexcept {
    assert(object.FRefCount.load(std::memory_order_relaxed) == 0);
    object.FRefCount.store(1, std::memory_order_relaxed);
  }
  // Several counts at once. The object is destroyed when the count falls to zero.
  static void AddRefs(const TXmlBase& object, int32_t count) noexcept {
    object.FRefCount.fetch_add(count, std::memory_order_relaxed);
  }
  static void ReleaseRefs(const TXmlBase& object, int32_t count) noexcept {
    if (object.FRefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
      TXmlBase::Destroy(const_cast<TXmlBase*>(&object));
  }
  // The arena an object was made in (XmlArena.h), 0 for none.
  static uint16_t ArenaId(const TXmlBase& object) noexcept { return object.FArenaId; }
  static void SetArenaId(TXmlBase& object, uint16_t id) noexcept { object.FArenaId = id; }
  // Runs the object's destructor without freeing its storage (an arena's).
  static void DestroyInPlace(TXmlBase* object) noexcept { object->~TXmlBase(); }
  // Tells the object's arena, if any, that the tree is no longer as the reader left it.
  static void NoteChanged(const TXmlBase& object) noexcept {
    if (object.FArenaId != 0) TXmlBase::NoteShared(object.FArenaId);
  }
};

}  // namespace torvane::xml
