#include <unistd.h>

#include <filesystem>

#include "CliReport.h"
#include "Commands.h"
#include "InputFiles.h"
#include "PasswordInput.h"
#include "SaveConfig.h"
#include "XmlFindingsReport.h"

namespace torvane::cli {

namespace {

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

}  // namespace

int SealCommand(const Invocation& invocation) {
  if (invocation.passwordStdin) RefuseStandardInput(invocation.input);
  std::string password = invocation.passwordStdin ? ReadPasswordLine(STDIN_FILENO) : "";
  const std::string xmlText = ReadInput(invocation.input);
  const std::string source = InputName(invocation.input);
  PrintXmlWarnings(xmlText, FindingsFileName(invocation.input));
  if (!invocation.passwordStdin) {
    // Mistakes in the XML are said before the user types the password twice for nothing.
    const app::PreparedXml prepared = app::PrepareConfigXml(xmlText);
    if (!prepared.status.Saved()) throw SaveFailure(prepared.status, source);
    password = AskNewPassword("Password");
  }
  NoteCutPassword(password);
  const std::string folder = OutputFolder(invocation.outputFolder);
  const app::SaveResult result = app::SealConfig(password, folder, xmlText);
  if (!result.Saved()) throw SaveFailure(result, source);
  PrintWrittenPair(folder);
  return kExitSuccess;
}

}  // namespace torvane::cli
