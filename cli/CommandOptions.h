// The options and arguments that several subcommands share, said the same way in each one's help.
// Arguments are named in the help as README names them (PAIR, FILE, DIR), without a type.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace torvane::cli {

struct NewPasswordSource;

inline constexpr char kVersionText[] = "torvane " TORVANE_VERSION;

// Adds the subcommand `name` to `app`, answering --version as the program does.
CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description);

// --password-stdin, --password-file FILE and --allow-cut, for the commands that take a new
// password.
void AddNewPasswordOptions(CLI::App& sub, NewPasswordSource& source);

// PAIR: the folder holding Torvane.config, the pointer file or the encrypted file; the current
// folder by default.
void AddPairPath(CLI::App& sub, std::string& path);

// FILE: the XML to read, standard input when absent or "-"; `what` says what it is for.
void AddXmlFile(CLI::App& sub, std::string& file, const std::string& what);

}  // namespace torvane::cli
