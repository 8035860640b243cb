// Reading the XML a user hands to torvane, and writing results to standard output.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::cli {

// The largest XML taken in: Torvane.enc holds two hex digits per byte, and the reading side
// opens encrypted files of up to 1 GiB.
inline constexpr std::size_t kMaxXmlBytes = std::size_t{512} << 20;

// A file argument opened for reading without ever waiting for a writer. A named pipe is held
// until its first byte is there (kept in FHead) and then read as usual; a directory, a device, a
// socket or a pipe that no program writes to is refused at once.
class TInputFile {
 public:
  // Throws ECliFailure naming `file` when it cannot be opened or is refused.
  explicit TInputFile(const std::string& file);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  int Fd() const { return FFd; }
  unsigned Mode() const { return FMode; }
  // What was read ahead of Fd(): the first byte of a pipe, or nothing.
  const std::string& Head() const { return FHead; }

 private:
  int FFd = -1;
  unsigned FMode = 0;
  std::string FHead;
};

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
