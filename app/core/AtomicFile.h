// Replacing a file so that readers see either the old content or the new, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace torvane::app {

struct AtomicWriteResult {
  std::string error;  // empty when the file was written; else what failed, the path and why
  bool Ok() const { return error.empty(); }
};

// Writes `content` to a temporary file in the folder of `path`, flushes it to the disk and
// renames it over `path`. On any failure the temporary file is removed and `path` is left as it
// was. A new file is readable and writable by its owner only; a replaced file keeps its mode.
[[nodiscard]] AtomicWriteResult WriteFileAtomically(const std::string& path,
                                                    std::string_view content);

}  // namespace torvane::app
