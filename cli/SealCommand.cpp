#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "InputFiles.h"
#include "OutputFolder.h"
#include "PasswordInput.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

struct SealOptions {
  std::string input = "-";         // the XML file, "-" for standard input
  std::string outputFolder = ".";  // where the pair goes
  NewPasswordSource password;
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
  const std::string folder = OutputFolder(options.outputFolder);
  if (auto problem = app::WindowsFolderProblem(options.outputFolder, folder)) {
    throw ECliFailure(*problem);
  }
  const NewPasswordSource& source = options.password;
  if (source.standardInput) RefuseStandardInput(options.input);
  // A password from standard input is read before the XML, which then comes from FILE.
  std::string password = source.FromTerminal() ? "" : TakeNewPassword(source, "password");
  const std::string xmlText = ReadInput(options.input);
  const std::string xmlName = InputName(options.input);
  if (source.FromTerminal()) {
    // Mistakes in the XML are said before the user types the password twice for nothing.
    const app::PreparedXml prepared = app::PrepareConfigXml(xmlText);
    if (!prepared.status.Saved()) throw SaveFailure(prepared.status, xmlName);
    password = TakeNewPassword(source, "password");
  }
  const app::SaveResult result = app::SealConfig(password, folder, xmlText);
  if (!result.Saved()) throw SaveFailure(result, xmlName);
  PrintSavedPair(folder, result);
  return kExitSuccess;
}

}  // namespace

void AddSealCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<SealOptions>();
  CLI::App* seal = AddSubcommand(app, "seal", "Seal the XML in FILE into a new pair of files");
  seal->add_option("-o,--output", options->outputFolder,
                   "Folder the pair is written into, created when missing (default: the "
                   "current folder)")
      ->type_name("DIR");
  AddNewPasswordOptions(*seal, options->password);
  AddXmlFile(*seal, options->input, "The XML to protect");
  seal->callback([options, &run] {
    if (options->password.standardInput && options->input == "-") {
      throw CLI::ValidationError(
          "--password-stdin takes standard input for the password: give the XML as FILE");
    }
    run = [options] { return SealCommand(*options); };
  });
}

}  // namespace torvane::cli
