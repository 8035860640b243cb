// The five subcommands. Each returns the exit code, or throws ECliFailure (or
// app::ProtectedConfigError) for RunCommand to report.
#pragma once

#include "CommandLine.h"

namespace torvane::cli {

int SealCommand(const Invocation& invocation);
int OpenCommand(const Invocation& invocation);
int EditCommand(const Invocation& invocation);
int RekeyCommand(const Invocation& invocation);
int CheckCommand(const Invocation& invocation);

}  // namespace torvane::cli
