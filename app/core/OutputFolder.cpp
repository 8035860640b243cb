#include "OutputFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace torvane::app {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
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
    path = home;
    if (path.back() != '/') path += '/';
    path += rest;
  }
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace torvane::app
