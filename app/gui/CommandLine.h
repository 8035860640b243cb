// The program's command line: TorvaneGuard [FILE], --help, --version.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace torvane::gui {

struct CommandLineRequest {
  enum class Action {
    Run,      // start the window, with `file` loaded when it is not empty
    Help,     // print HelpText() and exit 0
    Version,  // print VersionText() and exit 0
    Misuse,   // print `error` and the hint to --help on stderr, exit 2
  };
  Action action = Action::Run;
  std::string file;
  std::string error;
};

// The arguments after the program name. --help (-h) and --version win wherever they stand
// before "--"; after "--" every argument is a file. Qt's own options (-platform, -style, ...) are
// taken out by the application object; read them before it is made and they look like misuse,
// which the caller ignores until it has one.
CommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText(const std::string& program);
std::string VersionText();
std::string MisuseText(const std::string& program, const std::string& error);

// Whether a window could be shown: a platform was named (QT_QPA_PLATFORM or -platform), or an X11
// or Wayland display is set. `environment` returns a variable's value, "" when unset.
bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<std::string(const char* name)>& environment);
std::string NoDisplayText(const std::string& program);

// Exit codes besides 0.
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitMisuse = 2;

}  // namespace torvane::gui
