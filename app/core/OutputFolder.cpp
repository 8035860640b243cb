/*
 * Turns the folder text a user typed into a full path and explains a text written the Windows way.
 * The functions share no state: the home folder and the resolved path come in as arguments, so the
 * home folder is looked up first, the text resolved next and the result checked last. None of them
 * creates a folder.
 */
#include "OutputFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace torvane::app {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size. The entry's strings lie in
  // this buffer, so pw_dir is copied into the returned string before the buffer goes.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string ResolveOutputFolder(const std::string& folderText, const std::string& home) {
  if (folderText.empty()) return {};
  std::string path;
  if (folderText.front() == '/') {
    path = folderText;
  } else {
    if (home.empty()) return {};
    std::string rest = folderText;
    if (rest == "~") {
      rest.clear();
    } else if (rest.rfind("~/", 0) == 0) {
      rest.erase(0, 2);
    }
    // With home "/home/user", both "configs" and "~/configs" become "/home/user/configs/"; "~bob"
    // is no special form and becomes "/home/user/~bob/".
    path = home;
    if (path.back() != '/') path += '/';
    path += rest;
  }
  if (path.back() != '/') path += '/';
  return path;
}

std::optional<std::string> WindowsFolderProblem(const std::string& folderText,
                                                const std::string& resolved) {
  const bool driveLetter = folderText.size() >= 2 && folderText[1] == ':' &&
                           ((folderText[0] >= 'A' && folderText[0] <= 'Z') ||
                            (folderText[0] >= 'a' && folderText[0] <= 'z'));
  if (!driveLetter && folderText.find('\\') == std::string::npos) return std::nullopt;
  struct stat info {};
  if (!resolved.empty() && stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  return "The folder \"" + folderText +
         "\" is written the Windows way; here folders are separated by \"/\", as in "
         "\"/home/user/configs\" or \"~/configs\".";
}

}  // namespace torvane::app
