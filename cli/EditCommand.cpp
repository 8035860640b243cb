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

struct EditOptions {
  std::string path = ".";  // a folder, a pointer file or an encrypted file
};

int EditCommand(const EditOptions& options) {
  const app::ProtectedConfig pair = OpenPairToRewrite(options.path);
  const std::vector<std::string> editor =
      EditorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"));
  const TPrivateTempFile copy("Torvane.xml", pair.xmlText);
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
    if (prepared.status.Saved()) {
      RewritePair(pair, pair.password, edited, kEditedXml);
      return kExitSuccess;
    }
    const ECliFailure failure = SaveFailure(prepared.status, kEditedXml);
    if (!isatty(STDIN_FILENO)) throw failure;
    ReportFailure(failure, "edit");
    if (!AskYesOnTerminal("Edit again? (no leaves the pair as it was)")) {
      throw ECliFailure("nothing was written; " + pair.pointerFile + " left as it was");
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
