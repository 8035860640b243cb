#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "EditorLaunch.h"
#include "PairRewrite.h"
#include "PasswordInput.h"
#include "PrivateTempFile.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

constexpr char kEditedXml[] = "the edited XML";

// An edit that could not be sealed is never thrown away: the copy stays, and its path is said
// with the failure (or after it, when the failure was already said at the terminal).
[[noreturn]] void KeepEdit(TPrivateTempFile& copy, const ECliFailure& failure, bool reported,
                           const app::ProtectedConfig& pair) {
  const std::string kept =
      "the edited XML is kept in " + copy.Keep() + "; " + pair.pointerFile + " left as it was";
  if (reported) throw ECliFailure("nothing was written; " + kept);
  throw ECliFailure(failure.What(), std::string(failure.what()) + "; " + kept);
}

// Whether the user wants to go on after `failure`: only asked at a terminal.
bool AskAfter(const ECliFailure& failure, const std::string& question) {
  if (!isatty(STDIN_FILENO)) return false;
  ReportFailure(failure, "edit");
  return AskYesOnTerminal(question);
}

struct EditOptions {
  std::string path = ".";  // a folder, a pointer file or an encrypted file
};

int EditCommand(const EditOptions& options) {
  const app::ProtectedConfig pair = OpenPairToRewrite(options.path);
  const std::vector<std::string> editor =
      EditorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"));
  TPrivateTempFile copy("Torvane.xml", pair.xmlText);
  for (;;) {
    try {
      RunEditor(editor, copy.Path());
    } catch (const ECliFailure& failure) {
      throw ECliFailure(std::string(failure.what()) + "; " + pair.pointerFile + " left as it was");
    }
    const std::string edited = copy.Read();
    if (edited == pair.xmlText) {
      std::cerr << "No change; " << pair.pointerFile << " left as it was\n";
      return kExitSuccess;
    }
    // A mistake is said before anything is written; at a terminal the user may mend it.
    const app::PreparedXml prepared = app::PrepareConfigXml(edited);
    if (!prepared.status.Saved()) {
      const ECliFailure failure = SaveFailure(prepared.status, kEditedXml);
      if (AskAfter(failure, "Edit again? (no leaves the pair as it was)")) continue;
      KeepEdit(copy, failure, isatty(STDIN_FILENO), pair);
    }
    // A save can fail for reasons the user can mend (a full disk, another save of the folder):
    // at a terminal it is tried again on request.
    for (;;) {
      const app::SaveResult result =
          app::SealConfig(pair.password, pair.folder, edited, RewriteOptions(pair));
      if (result.Saved()) {
        PrintSavedPair(pair.folder, result);
        return kExitSuccess;
      }
      const ECliFailure failure = SaveFailure(result, kEditedXml);
      // Trying again cannot help when another save replaced the pair: the edit is kept aside.
      if (result.failedStep == app::SaveStep::PairChanged) KeepEdit(copy, failure, false, pair);
      if (AskAfter(failure, "Try to save again? (no leaves the pair as it was)")) continue;
      KeepEdit(copy, failure, isatty(STDIN_FILENO), pair);
    }
  }
}

}  // namespace

void AddEditCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<EditOptions>();
  CLI::App* edit = AddSubcommand(
      app, "edit", "Edit the protected XML in $VISUAL or $EDITOR (default vi) and seal it again");
  AddPairPath(*edit, options->path);
  edit->callback([options, &run] { run = [options] { return EditCommand(*options); }; });
}

}  // namespace torvane::cli
