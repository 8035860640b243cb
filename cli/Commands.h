// The five subcommands. Each adds itself to the program's CLI::App with options of its own and,
// when the command line names it, sets `run` to its work on those options.
#pragma once

#include "CommandLine.h"

namespace CLI {
class App;
}

namespace torvane::cli {

void AddSealCommand(CLI::App& app, CommandRun& run);
void AddOpenCommand(CLI::App& app, CommandRun& run);
void AddEditCommand(CLI::App& app, CommandRun& run);
void AddRekeyCommand(CLI::App& app, CommandRun& run);
void AddCheckCommand(CLI::App& app, CommandRun& run);

}  // namespace torvane::cli
