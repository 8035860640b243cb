// The arena of a document's load: the nodes, child lists and texts that a reader makes for a
// document lie in chunks, one after another, and go back in one go.
//
// Releasing a large tree node by node (following its lists, counting every node down, giving back
// every block) took a fifth to a third of a load. A tree that is still as the reader left it has
// nothing that outlives its document and nothing that the arena does not hold: no object of it
// had a second holder, none was destroyed on its own, no node was put into one of its lists and
// no list was made for one of its nodes after the load. Its document then lets go of what the
// reader noted as held outside the arena (long texts, attribute and item storage of their own),
// gives back the nodes' name table counts at once (taken at once too, when the load ends), and
// gives back the chunks: most nodes hold nothing of their own and are not looked at again. Any of
// those events marks the arena changed; the tree is then released node by node, as any other, and
// the arena stays until its last object goes.
//
// Not used with the program's own memory functions, which see every allocation of the library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "XmlRefCounts.h"

namespace torvane::xml {

class TXmlNameTable;
class TXmlNode;
class TXmlNodeList;

class TXmlArena {
 public:
  TXmlArena(const TXmlArena&) = delete;
  TXmlArena& operator=(const TXmlArena&) = delete;

  // A new arena, held by its document, for nodes of name table `table`; nullptr when none is to
  // be had (every arena id is taken, or the program's own memory functions are in force): the
  // reader then uses the block pool.
  static TXmlArena* Create(TXmlNameTable* table);

  // Room for a node of size bytes (a multiple of 8) or a child list, for the object made there
  // next; it joins the arena with Commit. Room not committed is used again.
  void* RoomForNode(size_t size) { return FNodes.Room(size); }
  void* RoomForList(size_t size) { return FLists.Room(size); }
  // The node, made there without a name table, gets `table`: the arena's own table is counted for
  // all its nodes at once when the load ends (Publish). Inline, in XmlNode.h.
  void CommitNode(TXmlNode& node, size_t size, TXmlNameTable* table) noexcept;
  // What a node of this arena holds outside it (attribute storage of its own, a long text's
  // block, a long string), so that it goes with the tree. The reader that gives a node such a
  // part notes it once the part is whole (its attribute records, its value or text), and notes
  // each part once; a noted part may change later, as the entry names the part, not what it
  // holds. Inline, in XmlNode.h.
  void NoteAttrsOf(const TXmlNode& node) noexcept;
  // The value (an element, a text) or the string (any other kind) of a node of class T.
  template <class T>
  void NoteValueOf(const T& node) noexcept;
  void CommitList(TXmlBase& object, size_t size) noexcept {
    FLists.Commit(size);
    Join(object);
  }
  // Room for the block of a long text (a multiple of 8 bytes), next to the nodes; it joins the
  // arena with CommitBlock. The block counts as one object while a value holds it.
  void* RoomForBlock(size_t size) { return FNodes.Room(size); }
  void CommitBlock(size_t size) noexcept {
    FNodes.Commit(size);
    ++FMade;
  }
  // Room for storage that an object of the arena keeps as its own (attribute records), a
  // multiple of 8 bytes, taken at once: it goes with the arena, not with the object.
  void* TakeStorage(size_t size) {
    void* storage = FNodes.Room(size);
    FNodes.Commit(size);
    return storage;
  }
  // The last value holding a block of arena id let go of it.
  static void DropBlock(uint16_t id) noexcept;
  // A list of this arena, which its reader fills, moved its items out of its own slots into
  // storage that must go back with it.
  void NoteItemStorage(const TXmlNodeList& list) noexcept;
  // The objects committed so far count as alive, and the nodes hold their counts on the table:
  // the reader calls this when it ends, also when it fails. Until then none of them is destroyed.
  void Publish() noexcept;

  uint16_t Id() const noexcept { return FId; }
  // Whether the tree may differ from what the reader left (see above).
  bool Changed() const noexcept { return FChanged.load(std::memory_order_relaxed); }

  // The document lets go of its tree, which has not changed: what its objects hold outside the
  // arena goes, and the arena with it. The document has dropped its list's counts on them.
  void ReleaseUnchanged() noexcept;
  // One object fewer, or the document's hold gone once it has released its tree node by node: the
  // arena goes with the last.
  void Drop() noexcept;

  // For the count operations: an object of arena id got a second holder, or something else
  // changed its tree.
  static void NoteChanged(uint16_t id) noexcept;
  // Destroys an object of an arena (whose id it carries) without freeing its storage, which goes
  // with the arena.
  static void DestroyObject(TXmlBase* object) noexcept;

 private:
  struct Chunk {
    Chunk* Next;
    char* Used;  // the end of the objects, once the region has moved on to the next chunk
    size_t Class;
  };
  // Objects of one kind (nodes with their texts, lists, or notes of what is held) in a chain of
  // chunks that grow up to a limit.
  struct Region {
    Chunk* First = nullptr;
    Chunk* Last = nullptr;
    char* Cur = nullptr;
    char* End = nullptr;
    size_t NextClass;
    size_t MaxClass;

    void* Room(size_t size) {
      if (static_cast<size_t>(End - Cur) < size) Grow(size);
      return Cur;
    }
    void Commit(size_t size) noexcept { Cur += size; }
    void Grow(size_t size);
    // Calls visit(start, end) with the objects of every chunk.
    template <class Visit>
    void ForEachChunk(Visit visit) const noexcept;
    void FreeChunks() noexcept;
  };
  // What a noted object holds outside the arena, in the low bits of its address.
  enum : uintptr_t { kHeldValue = 0, kHeldAttrs = 1, kHeldItems = 2, kHeldMask = 7 };

  TXmlArena(uint16_t id, TXmlNameTable* table) noexcept;
  void Join(TXmlBase& object) noexcept {
    TXmlRefCounts::SetArenaId(object, FId);
    ++FMade;
  }
  void NoteHeld(const TXmlNode& node, uintptr_t what) noexcept {
    NoteHeld(reinterpret_cast<uintptr_t>(&node) | what);
  }
  void NoteHeld(uintptr_t entry) noexcept {
    if (FHeld.Cur != FHeld.End) {
      *reinterpret_cast<uintptr_t*>(FHeld.Cur) = entry;
      FHeld.Commit(sizeof entry);
    } else {
      NoteHeldInNewChunk(entry);
    }
  }
  void NoteHeldInNewChunk(uintptr_t entry) noexcept;
  static void ReleaseHeld(uintptr_t entry) noexcept;
  void Free() noexcept;

  Region FNodes;
  Region FLists;
  Region FHeld;       // the noted objects, with what they hold (kHeld...)
  int64_t FMade = 0;  // committed since the last Publish
  // The nodes made with the arena's table. Each holds a count on it once the load has taken them
  // (up to FNodesCounted); a node of another table takes its own and marks the arena changed.
  int64_t FNodeCount = 0;
  int64_t FNodesCounted = 0;
  TXmlNameTable* const FTable;
  // The objects alive, one for the document's hold and, until Publish, kLoading: no object
  // destroyed during the load can take the count to zero.
  static constexpr int64_t kLoading = int64_t{1} << 62;
  std::atomic<int64_t> FLive{1 + kLoading};
  std::atomic<bool> FChanged{false};
  const uint16_t FId;
};

// Publishes an arena, if there is one, when the load that fills it ends, also by an exception.
class TXmlArenaLoad {
 public:
  explicit TXmlArenaLoad(TXmlArena* arena) noexcept : FArena(arena) {}
  TXmlArenaLoad(const TXmlArenaLoad&) = delete;
  TXmlArenaLoad& operator=(const TXmlArenaLoad&) = delete;
  ~TXmlArenaLoad() {
    if (FArena) FArena->Publish();
  }

 private:
  TXmlArena* FArena;
};

}  // namespace torvane::xml
