#include "ErrorReport.h"

namespace torvane::gui {

std::string ErrorReportText(const std::string& message) {
  // Compared as an unsigned byte: the last byte of a multi-byte UTF-8 character is >= 0x80,
  // so it sorts after '.' exactly as its code point does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

}  // namespace torvane::gui
