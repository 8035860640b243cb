#include "RunCommand.h"

#include <exception>

#include "CliReport.h"
#include "ProtectedConfig.h"

namespace torvane::cli {

int RunCommand(const std::string& command, const CommandRun& run) {
  try {
    return run();
  } catch (const ECliFailure& failure) {
    return ReportFailure(failure, command);
  } catch (const app::ProtectedConfigError& error) {
    return ReportFailure(error.File(),
                         PositionedReason(error.Reason(), error.Line(), error.Column()));
  } catch (const std::exception& error) {  // out of memory, or a library's own failure
    return ReportFailure(command, error.what());
  }
}

}  // namespace torvane::cli
