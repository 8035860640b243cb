/*
 * Builds the one-line messages that end or accompany a command, each flushed to standard error as
 * soon as it is written. SaveFailure turns a save's outcome into an ECliFailure, picking its
 * subject by the step that failed. ReportFailure prints such a failure and puts the command's name
 * where the subject is empty.
 */
#include "CliReport.h"

#include <cctype>
#include <iostream>

#include "PointerConfig.h"

namespace torvane::cli {

int ReportFailure(const std::string& what, const std::string& why) {
  std::cerr << kProgramName << ": " << what << ": " << why << '\n' << std::flush;
  return kExitFailure;
}

int ReportFailure(const ECliFailure& failure, const std::string& command) {
  // What() is the subject and what() the reason kept by std::runtime_error; the two names differ
  // only in case.
  return ReportFailure(failure.What().empty() ? command : failure.What(), failure.what());
}

std::string PositionedReason(const std::string& reason, int displayLine, int displayColumn) {
  const std::string position = app::PositionText(displayLine, displayColumn);
  return position.empty() ? reason : position + ": " + reason;
}

ECliFailure SaveFailure(const app::SaveResult& result, const std::string& xmlSource) {
  using app::SaveStep;
  switch (result.failedStep) {
    case SaveStep::Password:
      return ECliFailure("the password is empty");
    case SaveStep::Parse:
      return ECliFailure(xmlSource,
                         PositionedReason(result.error, result.displayLine, result.displayColumn));
    case SaveStep::RootElement:
    case SaveStep::ConfigElement:
      return ECliFailure(xmlSource, result.error);
    default:
      // The remaining steps are not put down to the XML, so the subject stays empty.
      return ECliFailure(result.error);
  }
}

void PrintNote(const std::string& text) {
  std::cerr << kProgramName << ": note: " << text << '\n' << std::flush;
}

void PrintSavedPair(const std::string& folder, const app::SaveResult& result) {
  std::string note = app::StrippedAttributesNote(result.strippedAttributes);
  if (!note.empty()) {
    // The text follows "torvane: note: " on the same line, hence the small first letter. The inner
    // cast is needed because tolower is undefined for negative char values.
    note.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(note.front())));
    PrintNote(note);
  }
  std::cerr << "Wrote " << folder << app::kPointerFileName << " and " << folder
            << app::kEncryptedFileName << '\n'
            << std::flush;
}

}  // namespace torvane::cli
