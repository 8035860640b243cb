// The options and arguments that several subcommands share, said the same way in each one's help.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace torvane::cli {

inline constexpr char kVersionText[] = "torvane " TORVANE_VERSION;

// Adds the subcommand `name` to `app`, answering --version as the program does.
CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description);

// Reads the password from the first line of standard input instead of asking on the terminal.
void AddPasswordStdin(CLI::App& sub, bool& passwordStdin);

// The folder holding Torvane.config, or the pointer file itself; the current folder by default.
void AddPairPath(CLI::App& sub, std::string& path);

}  // namespace torvane::cli
