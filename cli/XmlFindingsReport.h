// The findings of the XML check as compilers print theirs, "FILE:LINE:COLUMN: error: ..." and
// "FILE:LINE:COLUMN: warning: ...", so that editors and CI jump to the place.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "XmlFinding.h"

namespace torvane::cli {

// How a file argument is named in findings: "<stdin>" for "-", as compilers name it.
std::string FindingsFileName(const std::string& file);

// One line per finding: the line from 1, the column in characters from 1.
void PrintFindings(std::ostream& out, const std::string& fileName,
                   const std::vector<app::XmlFinding>& findings);

// Prints to standard error the warnings the check gives for `xmlText`: what a standard XML
// reader would refuse or read differently in what is about to be sealed. Errors are left to the
// save, which says them in its own way.
void PrintXmlWarnings(const std::string& xmlText, const std::string& fileName);

}  // namespace torvane::cli
