// How torvane ends: its exit codes, and the one line on standard error that says what failed.
// Standard output carries only data (open's XML, check's answer); every status line and note goes
// to standard error.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "SaveResult.h"

namespace torvane::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr char kProgramName[] = "torvane";

// A failure that ends the command: printed as "torvane: <what>: <why>" and exit code 1. An empty
// `what` stands for the command that was running.
class ECliFailure : public std::runtime_error {
 public:
  ECliFailure(std::string what, const std::string& why)
      : std::runtime_error(why), FWhat(std::move(what)) {}
  explicit ECliFailure(const std::string& why) : ECliFailure({}, why) {}
  const std::string& What() const { return FWhat; }

 private:
  std::string FWhat;
};

// Prints "torvane: <what>: <why>" on standard error and gives kExitFailure.
int ReportFailure(const std::string& what, const std::string& why);
// The same for a failure of `command`.
int ReportFailure(const ECliFailure& failure, const std::string& command);

// "line L, column C: <reason>" for a position as people count it (from 1), the bare reason
// without one (line 0).
std::string PositionedReason(const std::string& reason, int displayLine, int displayColumn);

// The failure of a save as an ECliFailure: the XML's own faults are said of `xmlSource` (the file
// the user gave, or what stands for it), with line and column where the reader knows them.
ECliFailure SaveFailure(const app::SaveResult& result, const std::string& xmlSource);

// Prints "torvane: note: <text>" on standard error.
void PrintNote(const std::string& text);

// Says on standard error where the pair of a save went (`folder` ends with '/'), after the note
// of the <config> attributes the save left out, when there were any.
void PrintSavedPair(const std::string& folder, const app::SaveResult& result);

}  // namespace torvane::cli
