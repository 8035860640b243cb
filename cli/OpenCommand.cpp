/*
 * Implements the open subcommand: it resolves the path, opens the pair and writes the XML, with
 * nothing added, to standard output.
 */
#include <CLI/CLI.hpp>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "InputFiles.h"
#include "PairPath.h"
#include "ProtectedConfig.h"

namespace torvane::cli {

namespace {

struct OpenOptions {
  std::string path = ".";  // a folder, a pointer file or an encrypted file
};

int OpenCommand(const OpenOptions& options) {
  WriteStandardOutput(app::OpenProtectedConfig(PairPath(options.path)).xmlText);
  return kExitSuccess;
}

}  // namespace

void AddOpenCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<OpenOptions>();
  CLI::App* open = AddSubcommand(
      app, "open",
      "Print the protected XML, as seal wrote it into the encrypted file, to standard output");
  AddPairPath(*open, options->path);
  // Both lambdas share ownership of the options, so `run` can still use them after the CLI::App
  // and this function's locals are gone.
  open->callback([options, &run] { run = [options] { return OpenCommand(*options); }; });
}

}  // namespace torvane::cli
