// State that each thread keeps for itself and hands back when it ends: the block pool's free
// lists, the value slab being cut, the reserve of counts on a name table, the kept list of the
// deferred release.
//
// The state is trivial (no constructor, no destructor) and constant-initialized, so that reaching
// it costs one thread-local access with no check whether it is made yet, and so that it stays
// usable during the whole life of its thread: also while the thread's destructors run (and on
// the main thread the program's), after the state was handed back. Destructors of other
// thread-locals and statics release trees and make values at that time, and must still find
// their memory.
//
// The end is registered on first use, by constructing a thread-local guard whose destructor
// hands the state back (TState::OnThreadEnd). A phase tells where the state is in its thread's
// life; the fast paths only read the state and at most compare the phase, the first use and
// everything after the end go through the slow paths, which call Enter.
#pragma once

#include <cstdint>
#include <type_traits>

namespace torvane::xml {

enum class ThreadPhase : uint8_t {
  New,    // no slow path ran on the thread yet: nothing registered, nothing to hand back
  Live,   // the guard is registered and hands the state back when the thread ends
  Ended,  // the state was handed back: the thread is ending, and nothing may be kept in it
};

// TState: a trivial struct, all zero when new, with `void OnThreadEnd() noexcept` that gives
// back what it holds. That runs with the phase already Ended, so that whatever it releases, and
// every later use on the thread, takes the path that keeps nothing.
template <class TState>
class TXmlThreadState {
  static_assert(std::is_trivially_default_constructible_v<TState> &&
                    std::is_trivially_destructible_v<TState>,
                "usable without construction, and after its thread's destructors ran");

 public:
  // The calling thread's state and phase; one thread-local access each, no check.
  static TState& State() noexcept { return tSlot.FState; }
  static ThreadPhase Phase() noexcept { return tSlot.FPhase; }

  // For the slow paths: on the thread's first use, makes the state Live and registers its end.
  // Returns the phase, Live or Ended.
  static ThreadPhase Enter() noexcept {
    Slot& slot = tSlot;
    if (slot.FPhase == ThreadPhase::New) {
      static_cast<void>(&tGuard);  // the first use of the guard constructs it
      slot.FPhase = ThreadPhase::Live;
    }
    return slot.FPhase;
  }

 private:
  struct Slot {
    TState FState;
    ThreadPhase FPhase;
  };
  struct Guard {
    ~Guard() {
      tSlot.FPhase = ThreadPhase::Ended;
      tSlot.FState.OnThreadEnd();
    }
  };

  static constinit thread_local Slot tSlot;
  static thread_local Guard tGuard;
};

template <class TState>
constinit thread_local typename TXmlThreadState<TState>::Slot TXmlThreadState<TState>::tSlot{};
template <class TState>
thread_local typename TXmlThreadState<TState>::Guard TXmlThreadState<TState>::tGuard;

}  // namespace torvane::xml
