// What the user asked torvane to do, read from its arguments.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace torvane::cli {

enum class Command { Seal, Open, Edit, Rekey, Check };

struct Invocation {
  Command command = Command::Check;
  std::string input = "-";         // seal, check: the XML file, "-" for standard input
  std::string outputFolder = ".";  // seal: where the pair goes
  std::string path = ".";          // open, edit, rekey: a folder or a pointer file
  bool passwordStdin = false;      // seal, rekey: the password is standard input's first line
  bool format = false;             // check: print the text that would be encrypted
  bool strict = false;             // check: warnings fail the check too
};

// Either what to run, or the exit code of a command line handled already: --help and --version
// print to `out` and give 0; bad usage prints one line to `err` and gives 2.
struct ParsedCommandLine {
  std::optional<Invocation> invocation;
  int exitCode = 0;
};
ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err);

}  // namespace torvane::cli
