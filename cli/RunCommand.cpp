#include "RunCommand.h"

#include <exception>

#include "CliReport.h"
#include "Commands.h"
#include "ProtectedConfig.h"
#include "UserMessages.h"

namespace torvane::cli {

namespace {

const char* CommandName(Command command) {
  switch (command) {
    case Command::Seal:
      return "seal";
    case Command::Open:
      return "open";
    case Command::Edit:
      return "edit";
    case Command::Rekey:
      return "rekey";
    case Command::Check:
      return "check";
  }
  return "torvane";
}

int Dispatch(const Invocation& invocation) {
  switch (invocation.command) {
    case Command::Seal:
      return SealCommand(invocation);
    case Command::Open:
      return OpenCommand(invocation);
    case Command::Edit:
      return EditCommand(invocation);
    case Command::Rekey:
      return RekeyCommand(invocation);
    case Command::Check:
      return CheckCommand(invocation);
  }
  return kExitUsage;
}

}  // namespace

int RunCommand(const Invocation& invocation) {
  const std::string command = CommandName(invocation.command);
  try {
    return Dispatch(invocation);
  } catch (const ECliFailure& failure) {
    return ReportFailure(failure, command);
  } catch (const app::ProtectedConfigError& error) {
    return ReportFailure(error.File(), error.Reason());  // the reason names any position
  } catch (const std::exception& error) {  // out of memory, or a library's own failure
    return ReportFailure(command, app::UserErrorText(error));
  }
}

}  // namespace torvane::cli
