#include "XmlTableRef.h"

#include "XmlNameTable.h"
#include "XmlRefCounts.h"

namespace torvane::xml {

namespace {

struct TableReserve {
  const TXmlBase* Table;  // the table the counts are on, or nullptr
  int32_t Count;          // counts held for the thread on Table, not yet handed out
  enum : uint8_t { kNew, kLive, kEnded } State;
};
// Trivial, so that it stays usable while the thread's destructors run.
thread_local TableReserve tTableReserve{};

// Gives the reserve's counts back to their table, which they may release.
void ReturnReserve(TableReserve& reserve) noexcept {
  const TXmlBase* table = std::exchange(reserve.Table, nullptr);
  const int32_t count = std::exchange(reserve.Count, 0);
  if (table && count > 0) TXmlRefCounts::ReleaseRefs(*table, count);
}

struct ReserveGuard {
  ~ReserveGuard() {
    tTableReserve.State = TableReserve::kEnded;
    ReturnReserve(tTableReserve);
  }
};
thread_local ReserveGuard tReserveGuard;

}  // namespace

void TXmlTableRef::Take(TXmlNameTable* table) noexcept {
  TableReserve& reserve = tTableReserve;
  const TXmlBase* base = table;
  if (reserve.Table == base && reserve.Count > 0) {
    --reserve.Count;
    return;
  }
  if (reserve.State == TableReserve::kNew) {
    static_cast<void>(&tReserveGuard);  // registers the return of the reserve at thread end
    reserve.State = TableReserve::kLive;
  }
  if (reserve.State == TableReserve::kEnded) {
    base->AddRef();
    return;
  }
  // A new batch: one count for this reference, the rest for the reserve. The old reserve goes
  // back after the new counts are taken, in case both are on the same table.
  TXmlRefCounts::AddRefs(*base, kBatch);
  ReturnReserve(reserve);
  reserve.Table = base;
  reserve.Count = kBatch - 1;
}

void TXmlTableRef::Give(TXmlNameTable* table) noexcept {
  TableReserve& reserve = tTableReserve;
  const TXmlBase* base = table;
  if (reserve.Table == base && reserve.State == TableReserve::kLive) {
    if (++reserve.Count == 2 * kBatch) {
      reserve.Count -= kBatch;
      TXmlRefCounts::ReleaseRefs(*base, kBatch);  // the reserve keeps kBatch: the table stays alive
    }
    return;
  }
  base->Release();
}

}  // namespace torvane::xml
