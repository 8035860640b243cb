#include "XmlBase.h"

#include <vector>

namespace torvane::xml {

namespace {
// Objects whose count fell to zero while another destruction was running on this thread.
thread_local std::vector<TXmlBase*>* tPending = nullptr;
}  // namespace

void TXmlBase::Destroy(TXmlBase* object) noexcept {
  if (tPending) {
    tPending->push_back(object);
    return;
  }
  std::vector<TXmlBase*> pending;
  tPending = &pending;
  delete object;
  while (!pending.empty()) {
    TXmlBase* next = pending.back();
    pending.pop_back();
    delete next;
  }
  tPending = nullptr;
}

}  // namespace torvane::xml
