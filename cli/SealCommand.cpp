#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "InputFiles.h"
#include "PasswordInput.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

struct SealOptions {
  std::string input = "-";         // the XML file, "-" for standard input
  std::string outputFolder = ".";  // where the pair goes
  bool passwordStdin = false;      // the password is standard input's first line
};

// The output folder as a full path ending with '/': a relative one is taken from the current
// folder, as everywhere on a command line.
std::string OutputFolder(const std::string& folder) {
  std::string path = folder;
  if (path.empty() || path.front() != '/') {
    std::string current = std::filesystem::current_path().string();
    if (current.back() != '/') current += '/';
    path = folder == "." || folder == "./" ? current : current + folder;
  }
  if (path.back() != '/') path += '/';
  return path;
}

int SealCommand(const SealOptions& options) {
  if (options.passwordStdin) RefuseStandardInput(options.input);
  std::string password = options.passwordStdin ? ReadPasswordLine(STDIN_FILENO) : "";
  const std::string xmlText = ReadInput(options.input);
  const std::string source = InputName(options.input);
  if (!options.passwordStdin) {
    // Mistakes in the XML are said before the user types the password twice for nothing.
    const app::PreparedXml prepared = app::PrepareConfigXml(xmlText);
    if (!prepared.status.Saved()) throw SaveFailure(prepared.status, source);
    password = AskNewPassword("Password");
  }
  NoteCutPassword(password);
  const std::string folder = OutputFolder(options.outputFolder);
  const app::SaveResult result = app::SealConfig(password, folder, xmlText);
  if (!result.Saved()) throw SaveFailure(result, source);
  PrintWrittenPair(folder);
  return kExitSuccess;
}

}  // namespace

void AddSealCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<SealOptions>();
  CLI::App* seal = AddSubcommand(app, "seal", "Seal the XML in FILE into a new pair of files");
  seal->add_option("-o,--output", options->outputFolder,
                   "Folder the pair is written into, created when missing (default: the "
                   "current folder)");
  AddPasswordStdin(*seal, options->passwordStdin);
  seal->add_option("FILE", options->input,
                   "The XML to protect; standard input when absent or \"-\"");
  seal->callback([options, &run] {
    if (options->passwordStdin && options->input == "-") {
      throw CLI::ValidationError(
          "--password-stdin takes standard input for the password: give the XML as FILE");
    }
    run = [options] { return SealCommand(*options); };
  });
}

}  // namespace torvane::cli
