/*
 * Turns the argument vector into a bound function to run later, or into an exit code when nothing
 * is left to do. The subcommands register themselves on a CLI::App, and parsing triggers the
 * callback of the one that was named, which fills in `run`. Help, version and usage errors arrive
 * as exceptions and are answered here, so the caller gets a result in each of these cases.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "PasswordText.h"

namespace torvane::cli {

namespace {

// The subcommand whose arguments were being read when parsing stopped, or none.
std::string ParsedSubcommand(const CLI::App& app) {
  // With an empty filter CLI11 lists all registered subcommands, so each has to be asked whether
  // it was parsed.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return sub->get_name();
  }
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err) {
  const std::string limit = std::to_string(app::kPasswordLength);
  CLI::App app(
      "Keeps an XML configuration from casual readers: writes Torvane.config (names the "
      "encrypted file, carries the password) and Torvane.enc (the XML as the library re-writes "
      "it, without the attributes of the root's first config element, encrypted). Passwords "
      "are at most " +
          limit +
          " bytes, asked on the terminal without echo or read with --password-file or "
          "--password-stdin, never taken from the arguments or the environment. Status and notes "
          "go to standard error, data alone to standard output.",
      kProgramName);
  app.set_version_flag("--version", kVersionText);
  app.require_subcommand(1);

  // The callbacks keep a reference to this object and assign to it during app.parse, so it must
  // outlive the parsing.
  CommandRun run;
  for (auto add :
       {AddSealCommand, AddOpenCommand, AddEditCommand, AddRekeyCommand, AddCheckCommand}) {
    add(app, run);
  }

  std::string usageError;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help or --version
    // CLI::Success derives from CLI::ParseError, so this handler has to come first; otherwise
    // --help would be reported as bad usage.
    return {{}, {}, app.exit(done, out, err)};
  } catch (const CLI::ParseError& error) {
    usageError = error.what();
    // CLI11 says only that a subcommand is required when the first word is not one.
    if (ParsedSubcommand(app).empty() && argc > 1 && argv[1][0] != '-') {
      usageError = "unknown subcommand \"" + std::string(argv[1]) + "\"";
    }
  }
  const std::string sub = ParsedSubcommand(app);
  if (!usageError.empty()) {
    // For `torvane foo` the line reads: torvane: usage: unknown subcommand "foo" (see 'torvane
    // --help'). A fault in the arguments of open starts with "torvane: open: " and points to
    // 'torvane open --help'.
    const std::string help = std::string(kProgramName) + (sub.empty() ? "" : " " + sub) + " --help";
    err << kProgramName << ": " << (sub.empty() ? "usage" : sub) << ": " << usageError << " (see '"
        << help << "')\n";
    return {{}, {}, kExitUsage};
  }
  return {sub, std::move(run), kExitSuccess};
}

}  // namespace torvane::cli
