// What the window derives from the running program file's full path.
#pragma once

#include <string>

namespace torvane::gui {

// Everything up to and including the last '/', or "" when the path has none.
std::string ExtractFilePath(const std::string& path);

// The caption of every message box: the file name up to its first dot, its first character
// unchanged and the rest in lower case ("/opt/TorvaneGuard" gives "Torvaneguard").
std::string ApplicationTitle(const std::string& programFile);

}  // namespace torvane::gui
