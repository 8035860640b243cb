// Runs the subcommand asked for and turns every failure into "torvane: <what>: <why>" on
// standard error and exit code 1.
#pragma once

#include <string>

#include "CommandLine.h"

namespace torvane::cli {

// `command` is the subcommand's name, said for failures that name nothing else.
int RunCommand(const std::string& command, const CommandRun& run);

}  // namespace torvane::cli
