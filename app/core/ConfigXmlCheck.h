// The one check of a configuration's XML text, shared by the window (as the user types) and the
// command line (check, and the warnings of seal, edit and rekey): what the save refuses, and what
// a standard XML reader would refuse or read differently in what the save writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "XmlFinding.h"

namespace torvane::app {

// The text read with our own reader first. A text it refuses gives one error: its first mistake,
// in its own words, at its line and column. A text without a root element, or whose root has no
// `config` child, gives an error as well (the save refuses both).
//
// A text our reader takes is then read as a standard XML 1.0 reader reads it; where that reader
// refuses it, a warning says why, in plain words, at that place (it stops at its first refusal).
// Warnings also name the character references whose sealed form such a reader reads differently,
// and any refusal of the sealed text itself that the text as typed does not show (at the start
// of the text, with the sealed text's line and column).
//
// Errors come first, then at most maxWarnings warnings in the order of the text. A blank text
// gives nothing: there is nothing to point at yet. Safe on any thread and for any bytes; every
// failure, memory included, becomes an error finding.
std::vector<XmlFinding> CheckConfigXml(std::string_view text, size_t maxWarnings = 100);

// How many warnings CheckConfigXml gives for the text (errors are not counted).
size_t CountXmlWarnings(std::string_view text);

}  // namespace torvane::app
