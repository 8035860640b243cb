#include "XmlBase.h"

#include <new>
#include <vector>

#include "XmlArena.h"
#include "XmlThreadState.h"

namespace torvane::xml {

namespace {
using PendingList = std::vector<TXmlBase*>;

// Objects whose count fell to zero while another destruction was running on this thread, and
// the storage of the last such list, kept (up to kKeptPending entries) so that releasing one
// large tree after another does not regrow it from nothing every time (a tree holds ten times
// more than its pending list ever needs). Nothing is kept once the thread ends.
constexpr size_t kKeptPending = 4 * 1024 * 1024;
struct PendingState {
  PendingList* Active;
  PendingList* Spare;

  void OnThreadEnd() noexcept {
    delete Spare;
    Spare = nullptr;
  }
};
using ThreadPending = TXmlThreadState<PendingState>;
}  // namespace

void TXmlBase::Destroy(TXmlBase* object) noexcept {
  // An object made in an arena is destroyed there; its storage goes with the arena.
  const auto DeleteObject = [](TXmlBase* doomed) noexcept {
    if (doomed->FArenaId != 0)
      TXmlArena::DestroyObject(doomed);
    else
      delete doomed;
  };
  PendingState& state = ThreadPending::State();
  if (state.Active) {
    try {
      state.Active->push_back(object);
    } catch (const std::bad_alloc&) {
      // No memory to queue it: it goes at once, nested in the running destruction, which needs
      // no memory but stack in proportion to the depth of what it releases.
      DeleteObject(object);
    }
    return;
  }
  ThreadPending::Enter();  // registers the spare's release at the thread's end
  PendingList local;
  if (state.Spare) local.swap(*state.Spare);
  state.Active = &local;
  DeleteObject(object);
  while (!local.empty()) {
    TXmlBase* next = local.back();
    local.pop_back();
    DeleteObject(next);
  }
  state.Active = nullptr;
  if (ThreadPending::Phase() == ThreadPhase::Ended || local.capacity() > kKeptPending) return;
  if (!state.Spare) state.Spare = new (std::nothrow) PendingList;
  if (state.Spare) state.Spare->swap(local);
}

}  // namespace torvane::xml
