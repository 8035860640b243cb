// Checks of the arguments through which callers name and fill nodes. What they refuse would give
// a tree whose text or binary form does not read back as written: a name id the node's table
// does not hold, a name that the text reader would not read as one, a comment that closes early
// and an instruction that ends early.
#pragma once

#include <cstdint>
#include <string_view>

#include "XmlNameTable.h"

namespace torvane::xml {

[[noreturn]] void FailNameId();
[[noreturn]] void FailBadName(std::string_view name);

// A name id to look for: one the table holds, or -1 (no name), which nothing has.
inline void CheckLookupId(const TXmlNameTable& table, int32_t id) {
  if (id < -1 || id >= table.Count()) FailNameId();
}

// A name id that a node or an attribute is to get: one the table holds, naming a valid name.
inline void CheckNewNameId(const TXmlNameTable& table, int32_t id) {
  if (table.HoldsValidName(id)) return;
  if (!table.Holds(id)) FailNameId();
  FailBadName(table.NameView(id));
}

// Comment data must not hold "-->", instruction data not "?>": either would end the markup early.
// The data of the XML declaration (target "xml"), which the text reader reads as attributes,
// must read as attributes.
void CheckCommentData(std::string_view data);
void CheckPIData(TXmlNameTable& table, int32_t targetId, std::string_view data);

}  // namespace torvane::xml
