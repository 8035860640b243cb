// How the save pipeline speaks to the user: the window plugs in its message box, tests and other
// front ends their own.
#pragma once

#include <string>

namespace torvane::app {

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  // A modal message with one OK button; returns when the user has dismissed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // The same for a command that could not do what was asked; a window shows it with a warning
  // icon.
  virtual void ShowWarning(const std::string& text) { ShowMessage(text); }
};

}  // namespace torvane::app
