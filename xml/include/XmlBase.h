// The reference-counted root of every library object, and the smart pointer that holds it.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace torvane::xml {

// Every library object (name table, node list, node) derives from TXmlBase. Its count changes
// atomically and the object destroys itself when the count falls to zero.
//
// Destruction never recurses: an object whose count falls to zero while another object is being
// destroyed on the same thread is queued and destroyed by the outermost Release. Releasing a
// document whose tree is a million levels deep therefore needs no more stack than a flat one.
// Releasing never fails: only when memory runs out while the queue grows is an object destroyed
// at once, nested in the running destruction, which then takes stack as deep as the tree.
class TXmlBase {
 public:
  TXmlBase() noexcept = default;
  TXmlBase(const TXmlBase&) = delete;
  TXmlBase& operator=(const TXmlBase&) = delete;

  // A count of 0 (a new object) or 1 (the caller's own reference) means no other holder can
  // change it meanwhile, so those cases skip the locked read-modify-write: building and releasing
  // a tree touches every node's count once each way.
  //
  // An object that a reader made in a document's arena tells the arena when it gets a second
  // holder: the document then releases its tree node by node, so that the object outlives it.
  void AddRef() const noexcept {
    if (FRefCount.load(std::memory_order_relaxed) == 0) {
      FRefCount.store(1, std::memory_order_relaxed);
    } else {
      FRefCount.fetch_add(1, std::memory_order_relaxed);
      if (FArenaId != 0) NoteShared(FArenaId);
    }
  }
  void Release() const noexcept {
    // The acquire load pairs with the release decrements of former holders on other threads.
    if (FRefCount.load(std::memory_order_acquire) == 1 ||
        FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      FRefCount.store(0, std::memory_order_relaxed);
      Destroy(const_cast<TXmlBase*>(this));
    }
  }
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  // The implementing object. A library class returns itself; the library checks the class of
  // the result before it uses an object handed in through an interface.
  virtual TXmlBase* GetObject() noexcept { return this; }

 protected:
  virtual ~TXmlBase() = default;

 private:
  // The library's own count operations for holders that keep counts in reserve.
  friend struct TXmlRefCounts;
  static void Destroy(TXmlBase* object) noexcept;
  static void NoteShared(uint16_t arenaId) noexcept;
  mutable std::atomic<int32_t> FRefCount{0};
  // The arena the object lives in (XmlArena.h), 0 for none; in the padding after the count.
  uint16_t FArenaId = 0;
};

// Intrusive counted reference to a library object; an empty Ref is "none".
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : FPtr(p) {
    if (FPtr) FPtr->AddRef();
  }
  Ref(const Ref& other) noexcept : Ref(other.FPtr) {}
  Ref(Ref&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) noexcept : Ref(static_cast<T*>(other.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : FPtr(other.Detach()) {}
  ~Ref() {
    if (FPtr) FPtr->Release();
  }

  Ref& operator=(Ref other) noexcept {
    std::swap(FPtr, other.FPtr);
    return *this;
  }

  // Takes over a reference the caller already owns, without counting it again.
  static Ref Adopt(T* p) noexcept {
    Ref r;
    r.FPtr = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }

  T* get() const noexcept { return FPtr; }
  // Reaching through an empty Ref is a fault of the calling code: builds without NDEBUG stop
  // there with an assertion instead of running on into undefined behaviour. Where a step may
  // find nothing, test the Ref or walk with TXmlHandle.
  T* operator->() const noexcept {
    assert(FPtr != nullptr && "Ref: operator-> on an empty reference (none)");
    return FPtr;
  }
  T& operator*() const noexcept {
    assert(FPtr != nullptr && "Ref: operator* on an empty reference (none)");
    return *FPtr;
  }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

  template <class U>
  bool operator==(const Ref<U>& other) const noexcept {
    return FPtr == other.get();
  }
  bool operator==(std::nullptr_t) const noexcept { return FPtr == nullptr; }

 private:
  T* FPtr = nullptr;
};

}  // namespace torvane::xml
