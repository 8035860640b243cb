// torvane: seals, opens, edits, re-keys and checks protected configurations from a shell.
#include <sys/prctl.h>

#include <iostream>

#include "CommandLine.h"
#include "RunCommand.h"
#include "SignalCleanup.h"

int main(int argc, char* argv[]) {
  // A core dump would hold the password and the plain configuration.
  prctl(PR_SET_DUMPABLE, 0);
  torvane::cli::InstallSignalCleanup();
  const torvane::cli::ParsedCommandLine parsed =
      torvane::cli::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.run) return parsed.exitCode;
  return torvane::cli::RunCommand(parsed.command, parsed.run);
}
