#include "XmlTableRef.h"

#include "XmlNameTable.h"
#include "XmlRefCounts.h"
#include "XmlThreadState.h"

namespace torvane::xml {

namespace {

// Counts held for the thread on the table it used last. Only a Live thread holds any: the end
// gives them back and clears Table, and an ended thread takes no new batch.
struct TableReserve {
  const TXmlBase* Table;  // the table the counts are on, or nullptr
  int32_t Count;          // counts held on Table, not yet handed out

  // Gives the counts back to their table, which they may release.
  void Return() noexcept {
    const TXmlBase* table = std::exchange(Table, nullptr);
    const int32_t count = std::exchange(Count, 0);
    if (table && count > 0) TXmlRefCounts::ReleaseRefs(*table, count);
  }
  void OnThreadEnd() noexcept { Return(); }
};
using ThreadReserve = TXmlThreadState<TableReserve>;

}  // namespace

void TXmlTableRef::Take(TXmlNameTable* table) noexcept {
  TableReserve& reserve = ThreadReserve::State();
  const TXmlBase* base = table;
  if (reserve.Table == base && reserve.Count > 0) {
    --reserve.Count;
    return;
  }
  if (ThreadReserve::Enter() == ThreadPhase::Ended) {
    base->AddRef();
    return;
  }
  // A new batch: one count for this reference, the rest for the reserve. The old reserve goes
  // back after the new counts are taken, in case both are on the same table.
  TXmlRefCounts::AddRefs(*base, kBatch);
  reserve.Return();
  reserve.Table = base;
  reserve.Count = kBatch - 1;
}

void TXmlTableRef::Give(TXmlNameTable* table) noexcept {
  TableReserve& reserve = ThreadReserve::State();
  const TXmlBase* base = table;
  if (reserve.Table == base) {
    if (++reserve.Count == 2 * kBatch) {
      reserve.Count -= kBatch;
      TXmlRefCounts::ReleaseRefs(*base, kBatch);  // the reserve keeps kBatch: the table stays alive
    }
    return;
  }
  base->Release();
}

}  // namespace torvane::xml
