// Saving a file so that a failure never leaves a damaged one. Internal header.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace torvane::xml {

// Writes a file with `write`: into a new temporary file beside it (a link is followed to the file
// it names), which then takes the old file's permission bits (setuid, setgid and sticky excepted)
// and replaces it by a rename. A failure (EFCreateError when the file cannot be created,
// EWriteError when the bytes do not get there, or whatever `write` raises) leaves the old file as
// it was and removes the temporary one. A device or a pipe of that name is written in place.
void SaveFileReplacing(const std::string& fileName,
                       const std::function<void(std::ostream&)>& write);

// Raises EFCreateError: "Cannot create file "<fileName>". <the system's reason for error>".
[[noreturn]] void ThrowCannotCreate(const std::string& fileName, int error);

}  // namespace torvane::xml
