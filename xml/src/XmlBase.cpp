#include "XmlBase.h"

#include <new>
#include <vector>

namespace torvane::xml {

namespace {
using PendingList = std::vector<TXmlBase*>;

// Objects whose count fell to zero while another destruction was running on this thread, and
// the storage of the last such list, kept (up to kKeptPending entries) so that releasing one
// large tree after another does not regrow it from nothing every time (a tree holds ten times
// more than its pending list ever needs). Trivial, so that it stays usable while the thread's
// and the program's destructors run.
constexpr size_t kKeptPending = 4 * 1024 * 1024;
struct PendingState {
  PendingList* Active;
  PendingList* Spare;
  bool Ended;  // the thread is ending: nothing is kept any more
};
thread_local PendingState tState{};

struct SpareGuard {
  ~SpareGuard() {
    delete tState.Spare;
    tState.Spare = nullptr;
    tState.Ended = true;
  }
};
thread_local SpareGuard tSpareGuard;
}  // namespace

void TXmlBase::Destroy(TXmlBase* object) noexcept {
  PendingState& state = tState;
  if (state.Active) {
    try {
      state.Active->push_back(object);
    } catch (const std::bad_alloc&) {
      // No memory to queue it: it goes at once, nested in the running destruction, which needs
      // no memory but stack in proportion to the depth of what it releases.
      delete object;
    }
    return;
  }
  PendingList local;
  if (!state.Ended) static_cast<void>(&tSpareGuard);  // registers the spare's release
  if (state.Spare) local.swap(*state.Spare);
  state.Active = &local;
  delete object;
  while (!local.empty()) {
    TXmlBase* next = local.back();
    local.pop_back();
    delete next;
  }
  state.Active = nullptr;
  if (state.Ended || local.capacity() > kKeptPending) return;
  if (!state.Spare) state.Spare = new (std::nothrow) PendingList;
  if (state.Spare) state.Spare->swap(local);
}

}  // namespace torvane::xml
