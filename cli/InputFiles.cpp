/*
 * Reads whole inputs under a size limit and writes results out in full, with each system error
 * turned into an ECliFailure. TInputFile does the opening and refuses what cannot be read to an
 * end; a byte it had to consume to test a pipe is kept in its head. Whoever reads from its
 * descriptor must therefore put Head() in front.
 */
#include "InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "BoundedRead.h"
#include "CliReport.h"

namespace torvane::cli {

namespace {

std::string ReadAll(int fd, const std::string& name) {
  app::BoundedRead read = app::ReadToEnd(fd, kMaxXmlBytes);
  if (read.error != 0) throw ECliFailure(name, std::strerror(read.error));
  if (read.tooLarge) {
    // The shift turns bytes into MiB: 512 << 20 bytes are reported as 512 MiB.
    throw ECliFailure(name, "larger than " + std::to_string(kMaxXmlBytes >> 20) + " MiB");
  }
  return std::move(read.content);
}

}  // namespace

std::string InputName(const std::string& file) {
  return file == "-" ? "standard input" : file;
}

TInputFile::TInputFile(const std::string& file)
    // Opened without blocking: a named pipe that no program writes to would wait for one forever.
    : FFd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
  if (FFd < 0) throw ECliFailure(file, std::strerror(errno));
  try {
    struct stat info {};
    // The open descriptor is examined, not the path, so the answer holds for the very file that
    // will be read.
    if (fstat(FFd, &info) != 0) throw ECliFailure(file, std::strerror(errno));
    FMode = info.st_mode;
    if (S_ISDIR(info.st_mode)) throw ECliFailure(file, std::strerror(EISDIR));
    if (S_ISFIFO(info.st_mode)) {
      // A pipe (a process substitution, say) is read to its end once a writer is there.
      char first = 0;
      ssize_t got = -1;
      do {
        // On a pipe opened without blocking, 0 means that no writer is there, EAGAIN that a writer
        // has sent nothing yet, and 1 that a byte was taken, which must be kept for the reader.
        got = read(FFd, &first, 1);
      } while (got < 0 && errno == EINTR);
      if (got == 0) throw ECliFailure(file, "a named pipe that no program writes to");
      if (got < 0 && errno != EAGAIN) throw ECliFailure(file, std::strerror(errno));
      if (got > 0) FHead.assign(1, first);
    } else if (!S_ISREG(info.st_mode)) {
      throw ECliFailure(file, "not a regular file or a pipe");
    }
    // Blocking again from here on: later reads should wait for a slow writer instead of failing
    // with EAGAIN.
    fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    close(FFd);
    throw;
  }
}

TInputFile::~TInputFile() {
  close(FFd);
}

std::string ReadInput(const std::string& file) {
  if (file == "-") return ReadAll(STDIN_FILENO, InputName(file));
  const TInputFile input(file);
  return input.Head() + ReadAll(input.Fd(), file);
}

void RefuseStandardInput(const std::string& file) {
  struct stat named {};
  struct stat input {};
  // Equal device and inode numbers mean the same file, whatever path leads to it.
  if (stat(file.c_str(), &named) == 0 && fstat(STDIN_FILENO, &input) == 0 &&
      named.st_dev == input.st_dev && named.st_ino == input.st_ino) {
    throw ECliFailure(file, "this is standard input, which carries the password");
  }
}

void WriteStandardOutput(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw ECliFailure("standard output", std::strerror(errno));
    // write may take only part of the text, so the next round starts after what was accepted.
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace torvane::cli
