#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace torvane::app {

namespace {

std::string Failure(const char* action, const std::string& path, int error) {
  return std::string("Cannot ") + action + " \"" + path + "\": " + std::strerror(error);
}

// Our own files may hold a password: nobody but the owner reads them unless the user widened
// the mode of the file we replace.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR;

// The temporary file until it has been renamed into place: closed and removed on every early
// return.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pathTemplate) : FPath(std::move(pathTemplate)) {
    FDescriptor = mkostemp(FPath.data(), O_CLOEXEC);
    if (FDescriptor < 0) FPath.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (FDescriptor >= 0) close(FDescriptor);
    if (!FPath.empty()) unlink(FPath.c_str());
  }

  bool IsOpen() const { return FDescriptor >= 0; }
  int Descriptor() const { return FDescriptor; }
  const std::string& Path() const { return FPath; }

  // Closes the descriptor; close reports delayed write errors on some file systems.
  bool Close() {
    const int fd = FDescriptor;
    FDescriptor = -1;
    return close(fd) == 0;
  }
  // After a successful rename the file is no longer ours to remove.
  void Keep() { FPath.clear(); }

 private:
  std::string FPath;
  int FDescriptor = -1;
};

bool WriteAll(int fd, std::string_view content) {
  const char* next = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Makes the rename itself durable. The new content is already in place and visible, so a
// failure here is not reported.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {"Cannot write \"" + path + "\": the path is empty or holds a NUL byte"};
  }
  const std::filesystem::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";

  mode_t mode = kNewFileMode;
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) {
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return {Failure("examine", path, errno)};
  }

  TemporaryFile temporary(
      (std::filesystem::path(folder) / ("." + target.filename().string() + ".XXXXXX")).string());
  if (!temporary.IsOpen()) return {Failure("create a temporary file in", folder, errno)};
  if (fchmod(temporary.Descriptor(), mode) != 0) {
    return {Failure("set the mode of", temporary.Path(), errno)};
  }
  if (!WriteAll(temporary.Descriptor(), content)) {
    return {Failure("write", temporary.Path(), errno)};
  }
  if (fsync(temporary.Descriptor()) != 0) return {Failure("flush", temporary.Path(), errno)};
  if (!temporary.Close()) return {Failure("close", temporary.Path(), errno)};
  if (rename(temporary.Path().c_str(), path.c_str()) != 0) {
    return {Failure("replace", path, errno)};
  }
  temporary.Keep();
  SyncFolder(folder);
  return {};
}

}  // namespace torvane::app
