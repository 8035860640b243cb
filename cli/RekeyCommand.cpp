/*
 * Seals an existing pair again with its XML text unchanged and only the password new. The pair is
 * opened before the password is taken, so a failure to open it ends the command before anyone is
 * prompted.
 */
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
  std::string path = ".";  // a folder, a pointer file or an encrypted file
  NewPasswordSource password;
};

int RekeyCommand(const RekeyOptions& options) {
  const app::ProtectedConfig pair = OpenPairToRewrite(options.path);
  const std::string password = TakeNewPassword(options.password, "new password");
  RewritePair(pair, password, pair.xmlText, pair.encryptedFile);
  return kExitSuccess;
}

}  // namespace

void AddRekeyCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<RekeyOptions>();
  CLI::App* rekey =
      AddSubcommand(app, "rekey", "Seal the protected XML again under a new password");
  AddNewPasswordOptions(*rekey, options->password);
  AddPairPath(*rekey, options->path);
  // Parsing only stores the action; the shared pointer keeps the options alive until it runs,
  // while `run` must outlive the parser.
  rekey->callback([options, &run] { run = [options] { return RekeyCommand(*options); }; });
}

}  // namespace torvane::cli
