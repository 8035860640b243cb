// The output folder as the user typed it, made into the full path the files go to.
#pragma once

#include <optional>
#include <string>

namespace torvane::app {

// The user's home folder: $HOME when it is an absolute path, else the password database's entry;
// empty when neither is known.
std::string HomeFolder();

// The full path of the folder text, with a trailing '/': "~" and "~/..." mean the home folder,
// and a relative folder is taken relative to the home folder (a window has no meaningful current
// folder). Empty when the text is empty, or relative while no home folder is known.
std::string ResolveOutputFolder(const std::string& folderText, const std::string& home);

// Why a folder text written the Windows way (a drive letter as in C:\Users\x\, or backslashes
// as in \\server\share or configs\prod) is not taken, when `resolved`, the folder it would give
// here, does not exist yet: it would silently become one folder of that odd name. Nothing for any
// other text, and nothing when the folder exists, which is then what the user meant.
std::optional<std::string> WindowsFolderProblem(const std::string& folderText,
                                                const std::string& resolved);

}  // namespace torvane::app
