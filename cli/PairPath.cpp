/*
 * Lets an encrypted file stand for its pair by looking up the pointer file that names it.
 */
#include "PairPath.h"

#include <sys/stat.h>

#include <optional>

#include "ProtectedConfig.h"

namespace torvane::cli {

std::string PairPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return path;
  const std::optional<std::string> pointer = app::ProtectingPointerFile(path);
  return pointer ? *pointer : path;
}

}  // namespace torvane::cli
