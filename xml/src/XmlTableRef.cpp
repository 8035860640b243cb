#include "XmlTableRef.h"

#include <algorithm>
#include <cstdint>

#include "XmlNameTable.h"
#include "XmlRefCounts.h"
#include "XmlThreadState.h"

namespace torvane::xml {

using table_ref_detail::TableReserve;
using table_ref_detail::ThreadReserve;

void TableReserve::Return() noexcept {
  TXmlNameTable* table = std::exchange(Table, nullptr);
  const int32_t count = std::exchange(Count, 0);
  if (table && count > 0) TXmlRefCounts::ReleaseRefs(*table, count);
}

void TXmlTableRef::TakeMany(TXmlNameTable* table, int64_t count) noexcept {
  if (!table || count <= 0) return;
  TableReserve& reserve = ThreadReserve::State();
  if (reserve.Table == table) {
    const int32_t taken = static_cast<int32_t>(std::min<int64_t>(reserve.Count, count));
    reserve.Count -= taken;
    count -= taken;
  }
  for (; count > 0; count -= INT32_MAX)
    TXmlRefCounts::AddRefs(*table, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
}

void TXmlTableRef::GiveMany(TXmlNameTable* table, int64_t count) noexcept {
  if (!table || count <= 0) return;
  TableReserve& reserve = ThreadReserve::State();
  if (reserve.Table == table) {
    // Into the reserve, as single counts go, up to a batch; the rest goes to the table.
    const int64_t room = int64_t{kBatch} - reserve.Count;
    const int64_t kept = std::clamp<int64_t>(room, 0, count);
    reserve.Count += static_cast<int32_t>(kept);
    count -= kept;
  }
  for (; count > 0; count -= INT32_MAX)
    TXmlRefCounts::ReleaseRefs(*table, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
}

// The reserve holds no count on this table.
void TXmlTableRef::TakeSlow(TXmlNameTable* table) noexcept {
  TableReserve& reserve = ThreadReserve::State();
  if (ThreadReserve::Enter() == ThreadPhase::Ended) {
    table->AddRef();
    return;
  }
  // A new batch: one count for this reference, the rest for the reserve. The old reserve goes
  // back after the new counts are taken, in case both are on the same table.
  TXmlRefCounts::AddRefs(*table, kBatch);
  reserve.Return();
  reserve.Table = table;
  reserve.Count = kBatch - 1;
}

// The reserve is on another table, or full.
void TXmlTableRef::GiveSlow(TXmlNameTable* table) noexcept {
  TableReserve& reserve = ThreadReserve::State();
  if (reserve.Table == table) {
    // A full reserve gives a batch back and keeps kBatch: the table stays alive.
    reserve.Count += 1 - kBatch;
    TXmlRefCounts::ReleaseRefs(*table, kBatch);
    return;
  }
  table->Release();
}

}  // namespace torvane::xml
