#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include "CliReport.h"

namespace torvane::cli {

namespace {

constexpr char kVersionText[] = "torvane " TORVANE_VERSION;

// The subcommand whose arguments were being read when parsing stopped, or none.
std::string ParsedSubcommand(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return sub->get_name();
  }
  return {};
}

CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->set_version_flag("--version", kVersionText);
  return sub;
}

void AddPasswordStdin(CLI::App* sub, Invocation& invocation) {
  sub->add_flag("--password-stdin", invocation.passwordStdin,
                "Read the password from the first line of standard input instead of asking "
                "on the terminal");
}

void AddPairPath(CLI::App* sub, Invocation& invocation) {
  sub->add_option("path", invocation.path,
                  "The folder holding Torvane.config, or the pointer file itself "
                  "(default: the current folder)");
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err) {
  Invocation invocation;
  CLI::App app(
      "Protects an XML configuration with a password: writes Torvane.config (names the "
      "encrypted file, carries the password) and Torvane.enc. Passwords are asked on the "
      "terminal without echo or read with --password-stdin, never taken from the arguments "
      "or the environment.",
      kProgramName);
  app.set_version_flag("--version", kVersionText);
  app.require_subcommand(1);

  CLI::App* seal = AddSubcommand(app, "seal", "Seal the XML in FILE into a new pair of files");
  seal->add_option("-o,--output", invocation.outputFolder,
                   "Folder the pair is written into, created when missing (default: the "
                   "current folder)");
  AddPasswordStdin(seal, invocation);
  seal->add_option("FILE", invocation.input,
                   "The XML to protect; standard input when absent or \"-\"");
  seal->callback([&] { invocation.command = Command::Seal; });

  CLI::App* open = AddSubcommand(app, "open", "Print the protected XML to standard output");
  AddPairPath(open, invocation);
  open->callback([&] { invocation.command = Command::Open; });

  CLI::App* edit = AddSubcommand(
      app, "edit", "Edit the protected XML in $VISUAL or $EDITOR (default vi) and seal it again");
  AddPairPath(edit, invocation);
  edit->callback([&] { invocation.command = Command::Edit; });

  CLI::App* rekey =
      AddSubcommand(app, "rekey", "Seal the protected XML again under a new password");
  AddPasswordStdin(rekey, invocation);
  AddPairPath(rekey, invocation);
  rekey->callback([&] { invocation.command = Command::Rekey; });

  CLI::App* check =
      AddSubcommand(app, "check", "Check that FILE can be sealed: prints ok, or what is wrong");
  check->add_flag("--format", invocation.format,
                  "Print exactly the text that seal would encrypt instead of ok");
  check->add_flag("--strict", invocation.strict,
                  "Fail (exit code 1) on warnings too: what standard XML readers refuse");
  check->add_option("FILE", invocation.input,
                    "The XML to check; standard input when absent or \"-\"");
  check->callback([&] { invocation.command = Command::Check; });

  std::string usageError;
  try {
    app.parse(argc, argv);
    if (invocation.command == Command::Seal && invocation.passwordStdin &&
        invocation.input == "-") {
      usageError = "--password-stdin takes standard input for the password: give the XML as FILE";
    }
  } catch (const CLI::Success& done) {  // --help or --version
    return {std::nullopt, app.exit(done, out, err)};
  } catch (const CLI::ParseError& error) {
    usageError = error.what();
    // CLI11 says only that a subcommand is required when the first word is not one.
    if (ParsedSubcommand(app).empty() && argc > 1 && argv[1][0] != '-') {
      usageError = "unknown subcommand \"" + std::string(argv[1]) + "\"";
    }
  }
  if (!usageError.empty()) {
    const std::string sub = ParsedSubcommand(app);
    const std::string help = std::string(kProgramName) + (sub.empty() ? "" : " " + sub) + " --help";
    err << kProgramName << ": " << (sub.empty() ? "usage" : sub) << ": " << usageError << " (see '"
        << help << "')\n";
    return {std::nullopt, kExitUsage};
  }
  return {invocation, kExitSuccess};
}

}  // namespace torvane::cli
