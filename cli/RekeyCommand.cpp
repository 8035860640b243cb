#include <unistd.h>

#include "CliReport.h"
#include "Commands.h"
#include "PairRewrite.h"
#include "PasswordInput.h"
#include "XmlFindingsReport.h"

namespace torvane::cli {

int RekeyCommand(const Invocation& invocation) {
  const app::ProtectedConfig pair = OpenPairToRewrite(invocation.path);
  const std::string password =
      invocation.passwordStdin ? ReadPasswordLine(STDIN_FILENO) : AskNewPassword("New password");
  NoteCutPassword(password);
  PrintXmlWarnings(pair.xmlText, pair.encryptedFile);
  RewritePair(pair, password, pair.xmlText, pair.encryptedFile);
  return kExitSuccess;
}

}  // namespace torvane::cli
