// Checking the editor's text as the user types: what Save config would refuse, and what our
// reader accepts but standard XML readers refuse.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "XmlFinding.h"

namespace torvane::gui {

// The text read with the project's own reader. A text it refuses gives one error: its first
// mistake, marked at the reader's line and column (unmarked when the reader names none). A text
// it reads gives an error when there is no root element or no `config` child under the root
// (Save config refuses both), then at most maxWarnings warnings (see ScanLaxXml). A blank text
// gives nothing: there is nothing to point at yet. Safe on any thread and for any bytes; every
// failure, memory included, becomes an error finding.
std::vector<XmlFinding> CheckXmlText(const std::string& text, size_t maxWarnings = 100);

}  // namespace torvane::gui
