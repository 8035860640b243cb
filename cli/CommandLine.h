// Reading torvane's arguments. Each subcommand adds its own options and arguments (Commands.h);
// the command line gives back the run function of the one it names.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace torvane::cli {

// A subcommand's work with its arguments bound: gives the exit code, or throws ECliFailure (or
// app::ProtectedConfigError) for RunCommand to report.
using CommandRun = std::function<int()>;

// Either what to run, or the exit code of a command line handled already: --help and --version
// print to `out` and give 0; bad usage prints one line to `err` and gives 2.
struct ParsedCommandLine {
  std::string command;  // the subcommand's name
  CommandRun run;       // empty when the command line was handled already
  int exitCode = 0;
};
ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err);

}  // namespace torvane::cli
