// What the window derives from the running program file's full path.
#pragma once

#include <functional>
#include <string>

namespace torvane::gui {

// Everything up to and including the last '/', or "" when the path has none.
std::string ExtractFilePath(const std::string& path);

// The folder field's first text: the program's folder when the user can write there (an
// installed program's folder usually is not), else the home folder, each with a trailing '/'.
std::string StartingFolder(const std::string& programFile, const std::string& home,
                           const std::function<bool(const std::string& folder)>& canWrite);

// Whether this user may create files in the folder.
bool CanWriteFolder(const std::string& folder);

// The caption of every message box: the file name up to its first dot, its first character
// unchanged and the rest in lower case ("/opt/TorvaneGuard" gives "Torvaneguard").
std::string ApplicationTitle(const std::string& programFile);

}  // namespace torvane::gui
