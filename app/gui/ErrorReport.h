// The text of the default error report, shown for any error that escapes a command.
#pragma once

#include <string>

namespace torvane::gui {

// The message with a full stop added when its last character sorts after '.', as letters,
// digits and every non-ASCII character do; ")", "!" or a blank end it as it is.
std::string ErrorReportText(const std::string& message);

}  // namespace torvane::gui
