// Reading the XML a user hands to torvane, and writing results to standard output.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::cli {

// The largest XML taken in: Torvane.enc holds two hex digits per byte, and the reading side
// opens encrypted files of up to 1 GiB.
inline constexpr std::size_t kMaxXmlBytes = std::size_t{512} << 20;

// How a file argument is named in messages: "standard input" for "-".
std::string InputName(const std::string& file);

// The whole of `file` ("-" for standard input); pipes and process substitutions work too. A named
// pipe that no program writes to, a device or a socket is refused at once rather than waited on.
// Throws ECliFailure naming the file on any error, or when it holds more than kMaxXmlBytes.
std::string ReadInput(const std::string& file);

// Throws ECliFailure when `file` is standard input under another name (/dev/stdin, /dev/fd/0),
// which cannot give the XML once it has given the password.
void RefuseStandardInput(const std::string& file);

// Writes all of `text` to standard output. Throws ECliFailure when it cannot (a full disk, a
// closed pipe with SIGPIPE ignored).
void WriteStandardOutput(const std::string& text);

}  // namespace torvane::cli
