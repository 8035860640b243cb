// Runs the subcommand asked for and turns every failure into "torvane: <what>: <why>" on
// standard error and exit code 1.
#pragma once

#include "CommandLine.h"

namespace torvane::cli {

int RunCommand(const Invocation& invocation);

}  // namespace torvane::cli
