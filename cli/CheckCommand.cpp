#include "CliReport.h"
#include "Commands.h"
#include "InputFiles.h"
#include "SaveConfig.h"

namespace torvane::cli {

// "ok" means that seal takes the XML: it parses, and its root element has a config child.
int CheckCommand(const Invocation& invocation) {
  const app::PreparedXml prepared = app::PrepareConfigXml(ReadInput(invocation.input));
  if (!prepared.status.Saved()) throw SaveFailure(prepared.status, InputName(invocation.input));
  WriteStandardOutput(invocation.format ? prepared.text : std::string("ok\n"));
  return kExitSuccess;
}

}  // namespace torvane::cli
