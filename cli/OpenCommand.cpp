#include "CliReport.h"
#include "Commands.h"
#include "InputFiles.h"
#include "ProtectedConfig.h"

namespace torvane::cli {

int OpenCommand(const Invocation& invocation) {
  WriteStandardOutput(app::OpenProtectedConfig(invocation.path).xmlText);
  return kExitSuccess;
}

}  // namespace torvane::cli
