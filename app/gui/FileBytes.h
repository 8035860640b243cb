// Reading a file chosen with Load config: its bytes exactly as they are on disk.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::gui {

// The largest file Load config takes: far above any configuration, and small enough that the
// editor (which keeps a style byte and line data beside every text byte) stays in memory.
inline constexpr size_t kMaxLoadBytes = size_t{256} << 20;

// The whole content of a regular file, opened read-only. Any failure (missing, unreadable, a
// folder, a device or pipe, larger than maxBytes) raises EFOpenError with
// "Cannot open file "<path>". <reason>".
std::string ReadFileBytes(const std::string& path, size_t maxBytes = kMaxLoadBytes);

}  // namespace torvane::gui
