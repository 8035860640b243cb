/*
 * Formats XML findings one per line for any stream, and runs the check itself when only its
 * warnings are wanted on standard error.
 */
#include "XmlFindingsReport.h"

#include <algorithm>
#include <iostream>

#include "ConfigXmlCheck.h"

namespace torvane::cli {

std::string FindingsFileName(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

void PrintFindings(std::ostream& out, const std::string& fileName,
                   const std::vector<app::XmlFinding>& findings) {
  for (const app::XmlFinding& finding : findings) {
    out << fileName << ':' << finding.line << ':' << finding.column << ": "
        << (finding.kind == app::XmlFinding::Kind::Error ? "error" : "warning") << ": "
        << finding.what << '\n';
  }
  // Flushed once after the whole list, so the findings are out before anything written later
  // through another stream.
  out << std::flush;
}

void PrintXmlWarnings(const std::string& xmlText, const std::string& fileName) {
  std::vector<app::XmlFinding> warnings = app::CheckConfigXml(xmlText);
  // Filters in place and keeps the order the check gave; with no warnings left, nothing is
  // printed.
  std::erase_if(warnings, [](const app::XmlFinding& finding) {
    return finding.kind != app::XmlFinding::Kind::Warning;
  });
  PrintFindings(std::cerr, fileName, warnings);
}

}  // namespace torvane::cli
