#include "CommandOptions.h"

#include <CLI/CLI.hpp>

namespace torvane::cli {

CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->set_version_flag("--version", kVersionText);
  return sub;
}

void AddPasswordStdin(CLI::App& sub, bool& passwordStdin) {
  sub.add_flag("--password-stdin", passwordStdin,
               "Read the password from the first line of standard input instead of asking "
               "on the terminal");
}

void AddPairPath(CLI::App& sub, std::string& path) {
  sub.add_option("path", path,
                 "The folder holding Torvane.config, or the pointer file itself "
                 "(default: the current folder)");
}

}  // namespace torvane::cli
