#include "RunCommand.h"

#include <exception>

#include "CliReport.h"
#include "ProtectedConfig.h"
#include "UserMessages.h"

namespace torvane::cli {

int RunCommand(const std::string& command, const CommandRun& run) {
  try {
    return run();
  } catch (const ECliFailure& failure) {
    return ReportFailure(failure, command);
  } catch (const app::ProtectedConfigError& error) {
    return ReportFailure(error.File(), error.Reason());  // the reason names any position
  } catch (const std::exception& error) {  // out of memory, or a library's own failure
    return ReportFailure(command, app::UserErrorText(error));
  }
}

}  // namespace torvane::cli
