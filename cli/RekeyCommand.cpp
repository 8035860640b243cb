#include <unistd.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "PairRewrite.h"
#include "PasswordInput.h"

namespace torvane::cli {

namespace {

struct RekeyOptions {
  std::string path = ".";      // a folder or a pointer file
  bool passwordStdin = false;  // the new password is standard input's first line
};

int RekeyCommand(const RekeyOptions& options) {
  const app::ProtectedConfig pair = OpenPairToRewrite(options.path);
  const std::string password =
      options.passwordStdin ? ReadPasswordLine(STDIN_FILENO) : AskNewPassword("New password");
  NoteCutPassword(password);
  RewritePair(pair, password, pair.xmlText, pair.encryptedFile);
  return kExitSuccess;
}

}  // namespace

void AddRekeyCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<RekeyOptions>();
  CLI::App* rekey =
      AddSubcommand(app, "rekey", "Seal the protected XML again under a new password");
  AddPasswordStdin(*rekey, options->passwordStdin);
  AddPairPath(*rekey, options->path);
  rekey->callback([options, &run] { run = [options] { return RekeyCommand(*options); }; });
}

}  // namespace torvane::cli
