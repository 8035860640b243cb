// The pair a user names on the command line: its folder, its pointer file or its encrypted file.
#pragma once

#include <string>

namespace torvane::cli {

// What app::OpenProtectedConfig takes for `path`: the pointer file beside it when `path` is the
// encrypted file a Torvane.config there names; `path` itself otherwise (a folder, a pointer
// file, or anything else, which then fails there with its reason).
std::string PairPath(const std::string& path);

}  // namespace torvane::cli
