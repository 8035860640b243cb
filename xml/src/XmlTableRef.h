// A node's counted reference to its name table.
//
// Every node counts its table, so building and releasing a tree would change the table's atomic
// count once per node each way; a locked operation on a line that every node shares costs more
// than the rest of making a small node. Instead each thread keeps a reserve of counts on the one
// table it used last: a node takes its count from the reserve and gives it back there, and only
// taking a new batch, or giving back a full reserve, touches the atomic count. The counts in a
// reserve keep the table alive like any other, until the thread turns to another table or ends.
// The nodes that a reader makes in its arena go further: the arena takes their counts in one
// batch when the load ends, and gives them back in one when the tree goes whole.
#pragma once

#include <cstdint>
#include <utility>

#include "XmlBase.h"
#include "XmlThreadState.h"

namespace torvane::xml {

class TXmlNameTable;

namespace table_ref_detail {
// Counts held for the thread on the table it used last. Only a Live thread holds any: the end
// gives them back and clears Table, and an ended thread takes no new batch.
struct TableReserve {
  TXmlNameTable* Table;  // the table the counts are on, or nullptr
  int32_t Count;         // counts held on Table, not yet handed out

  // Gives the counts back to their table, which they may release (XmlTableRef.cpp).
  void Return() noexcept;
  void OnThreadEnd() noexcept { Return(); }
};
using ThreadReserve = TXmlThreadState<TableReserve>;
}  // namespace table_ref_detail

class TXmlTableRef {
 public:
  TXmlTableRef() noexcept = default;
  explicit TXmlTableRef(TXmlNameTable* table) noexcept : FTable(table) {
    if (FTable) Take(FTable);
  }
  TXmlTableRef(const TXmlTableRef&) = delete;
  TXmlTableRef& operator=(const TXmlTableRef&) = delete;
  ~TXmlTableRef() {
    if (FTable) Give(FTable);
  }

  TXmlTableRef& operator=(TXmlNameTable* table) noexcept {
    if (table) Take(table);
    if (TXmlNameTable* old = std::exchange(FTable, table)) Give(old);
    return *this;
  }
  TXmlTableRef& operator=(const Ref<TXmlNameTable>& table) noexcept { return *this = table.get(); }
  // Points an empty reference at table with a count that its holder takes for it, in a batch
  // with others (TakeMany): the nodes of a reader's arena.
  void BindCountedElsewhere(TXmlNameTable* table) noexcept { FTable = table; }

  // Takes count counts on table for references bound with BindCountedElsewhere, from the
  // thread's reserve as far as it has them.
  static void TakeMany(TXmlNameTable* table, int64_t count) noexcept;
  // Gives back count counts on table that references took and never gave back (the nodes of an
  // arena that goes in one piece).
  static void GiveMany(TXmlNameTable* table, int64_t count) noexcept;

  TXmlNameTable* get() const noexcept { return FTable; }
  TXmlNameTable* operator->() const noexcept { return FTable; }
  TXmlNameTable& operator*() const noexcept { return *FTable; }
  explicit operator bool() const noexcept { return FTable != nullptr; }
  operator Ref<TXmlNameTable>() const noexcept { return Ref<TXmlNameTable>(FTable); }
  bool operator==(const TXmlTableRef& other) const noexcept { return FTable == other.FTable; }

 private:
  // Most reserves never grow past this; a larger one goes back to the table in a batch.
  static constexpr int32_t kBatch = 4096;

  // Taking a count from the reserve and giving one back there are inline: every node made or
  // released does one of them. Anything else goes through the calls below them.
  static void Take(TXmlNameTable* table) noexcept {
    table_ref_detail::TableReserve& reserve = table_ref_detail::ThreadReserve::State();
    if (reserve.Table == table && reserve.Count > 0) {
      --reserve.Count;
      return;
    }
    TakeSlow(table);
  }
  static void Give(TXmlNameTable* table) noexcept {
    table_ref_detail::TableReserve& reserve = table_ref_detail::ThreadReserve::State();
    if (reserve.Table == table && reserve.Count < 2 * kBatch - 1) {
      ++reserve.Count;
      return;
    }
    GiveSlow(table);
  }
  static void TakeSlow(TXmlNameTable* table) noexcept;
  static void GiveSlow(TXmlNameTable* table) noexcept;

  TXmlNameTable* FTable = nullptr;
};

}  // namespace torvane::xml
