#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "WindowTexts.h"
#include "XmlErrors.h"

namespace torvane::gui {

namespace {

[[noreturn]] void FailToOpen(const std::string& path, const std::string& reason) {
  std::string message = text::kCannotOpenFile;
  // Replaced piece by piece, not with printf: the path may itself hold "%s".
  message.replace(message.find("%s"), 2, path);
  message.replace(message.rfind("%s"), 2, reason);
  throw xml::EFOpenError(message);
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

std::string ReadFileBytes(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below anyway.
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.Get() < 0) FailToOpen(path, std::strerror(errno));

  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) FailToOpen(path, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) FailToOpen(path, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) FailToOpen(path, text::kNotRegularFile);
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    FailToOpen(path, std::strerror(EFBIG));
  }

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      FailToOpen(path, std::strerror(errno));
    }
    // The file may grow while it is read; the limit holds all the same.
    if (bytes.size() + static_cast<size_t>(got) > maxBytes) FailToOpen(path, std::strerror(EFBIG));
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace torvane::gui
