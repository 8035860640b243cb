/*
 * Sorts the arguments into a request and builds the texts that answer it. Nothing here prints or
 * exits: the caller acts on the returned action. The display test is separate from parsing and
 * gets its variables through a function, so it does not read the process environment itself.
 */
#include "CommandLine.h"

#include <algorithm>

#ifndef TORVANE_VERSION
#define TORVANE_VERSION "unknown"
#endif

namespace torvane::gui {

CommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineRequest request;
  bool options = true;
  for (const std::string& argument : arguments) {
    // Only the first "--" ends the options; after it the test fails, so "-- --" asks for a file
    // named "--".
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      // Returns a new request, dropping any file or error gathered so far: "--bad --help" gives
      // Help, not Misuse.
      return {CommandLineRequest::Action::Help, {}, {}};
    } else if (options && argument == "--version") {
      // A lone "-" has size 1, so it is not an option here and becomes the file.
      return {CommandLineRequest::Action::Version, {}, {}};
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      // The first error is kept and the loop goes on, because a later --help or --version must
      // still win.
      if (request.error.empty()) request.error = "unknown option \"" + argument + "\"";
    } else if (!request.file.empty()) {
      if (request.error.empty()) request.error = "only one FILE can be loaded";
    } else {
      request.file = argument;
    }
  }
  if (!request.error.empty()) request.action = CommandLineRequest::Action::Misuse;
  return request;
}

std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [FILE]\n"
         "Protects an XML configuration with a password: Save config writes Torvane.config and\n"
         "Torvane.enc into the chosen folder.\n"
         "\n"
         "  FILE         load FILE into the editor at start, as Load config does\n"
         "  -h, --help   show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Keys: Ctrl+O Load config, Ctrl+S Save config, Ctrl+Q Close;\n"
         "Ctrl+Tab, Ctrl+Shift+Tab or F6 leave the editor for the password and folder fields.\n"
         "Qt's own options (-platform, -style, ...) are accepted too.\n";
}

std::string VersionText() {
  return std::string("TorvaneGuard ") + TORVANE_VERSION + "\n";
}

std::string MisuseText(const std::string& program, const std::string& error) {
  return program + ": " + error + "\nTry \"" + program + " --help\" for more information.\n";
}

bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<std::string(const char* name)>& environment) {
  // The word alone is enough; the value after it is not looked at.
  if (std::find(arguments.begin(), arguments.end(), "-platform") != arguments.end()) return true;
  return !environment("QT_QPA_PLATFORM").empty() || !environment("DISPLAY").empty() ||
         !environment("WAYLAND_DISPLAY").empty();
}

std::string NoDisplayText(const std::string& program) {
  return program +
         ": no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
         "TorvaneGuard is a desktop program; run it in a desktop session, or see \"" +
         program + " --help\".\n";
}

}  // namespace torvane::gui
