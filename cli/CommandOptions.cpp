/*
 * Declares the arguments shared between subcommands, binding each to a variable of the caller.
 * CLI11 keeps references to those variables and writes to them while parsing, so they must live
 * until parsing is over. Their values mean nothing before that.
 */
#include "CommandOptions.h"

#include <CLI/CLI.hpp>

#include "PasswordInput.h"
#include "PasswordText.h"

namespace torvane::cli {

CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description) {
  CLI::App* sub = app.add_subcommand(name, description);
  // The program's own flag is matched before the subcommand's name; this one answers `torvane open
  // --version`.
  sub->set_version_flag("--version", kVersionText);
  return sub;
}

void AddNewPasswordOptions(CLI::App& sub, NewPasswordSource& source) {
  const std::string limit = std::to_string(app::kPasswordLength);
  CLI::Option* standardInput =
      sub.add_flag("--password-stdin", source.standardInput,
                   "Read the password from the first line of standard input instead of asking "
                   "on the terminal");
  CLI::Option* file = sub.add_option("--password-file", source.file,
                                     "Read the password from the first line of FILE, which "
                                     "other users must not be able to read")
                          ->type_name("FILE");
  // The exclusion works in both directions: giving both options is a usage error, so the order in
  // which TakeNewPassword looks at them never decides between two given sources.
  standardInput->excludes(file);
  sub.add_flag("--allow-cut", source.allowCut,
               "Use only the first " + limit +
                   " bytes of a longer password (without it, a longer password is refused)");
  sub.footer("The password is the key: at most " + limit +
             " bytes of it are used, and it is written into Torvane.config beside the "
             "encrypted file.");
}

void AddPairPath(CLI::App& sub, std::string& path) {
  // The argument is optional: when it is absent, `path` keeps its initial value, which is "." for
  // edit and open.
  sub.add_option("PAIR", path,
                 "The folder holding Torvane.config, the pointer file itself, or the encrypted "
                 "file it names (default: the current folder)")
      ->type_name("");
}

void AddXmlFile(CLI::App& sub, std::string& file, const std::string& what) {
  sub.add_option("FILE", file, what + "; standard input when absent or \"-\"")->type_name("");
}

}  // namespace torvane::cli
