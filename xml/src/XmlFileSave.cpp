#include "XmlFileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "XmlErrors.h"
#include "XmlMessages.h"

namespace torvane::xml {

namespace {

namespace fs = std::filesystem;

// The file a name stands for: links are followed, also a link to a file not yet there.
fs::path FollowLinks(const std::string& fileName) {
  fs::path path(fileName);
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path link = fs::read_symlink(path, error);
    if (error) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

// A new file in folder, named after name, created empty with the permission bits a new file of
// the program gets (0666 less its umask); its path, or "" with errno set.
std::string CreateTemporary(const fs::path& folder, const std::string& name) {
  static std::atomic<uint64_t> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t tag = (static_cast<uint64_t>(random()) << 20) ^ counter.fetch_add(1) ^
                         static_cast<uint64_t>(getpid());
    const fs::path path = folder / ("." + name + ".tmp-" + std::to_string(tag % 1000000000));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path.string();
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Writes in place: a device or a pipe, which cannot be replaced.
void WriteInPlace(const std::string& fileName, const std::function<void(std::ostream&)>& write) {
  errno = 0;
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) ThrowCannotCreate(fileName, errno ? errno : EACCES);
  write(file);
  file.close();
  if (!file) throw EWriteError(msg::kStreamWrite);
}

// The bytes on the disk, and the permission bits: false with errno set when either fails.
bool Settle(const std::string& path, const struct stat* old) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  if (ok && old) ok = fchmod(fd, old->st_mode & 0777) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

}  // namespace

[[noreturn]] void ThrowCannotCreate(const std::string& fileName, int error) {
  std::string message = msg::kFCreate;
  size_t at = message.find("%s");
  message.replace(at, 2, fileName);
  at = message.find("%s", at + fileName.size());
  message.replace(at, 2, std::strerror(error));
  throw EFCreateError(message);
}

void SaveFileReplacing(const std::string& fileName,
                       const std::function<void(std::ostream&)>& write) {
  if (fileName.empty()) ThrowCannotCreate(fileName, ENOENT);
  const fs::path target = FollowLinks(fileName);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) ThrowCannotCreate(fileName, EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(fileName, write);

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string temporary = CreateTemporary(folder, target.filename().string());
  if (temporary.empty()) ThrowCannotCreate(fileName, errno);
  try {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) ThrowCannotCreate(fileName, errno ? errno : EACCES);
    write(file);
    file.close();
    if (!file) throw EWriteError(msg::kStreamWrite);
    if (!Settle(temporary, exists ? &old : nullptr)) throw EWriteError(msg::kStreamWrite);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) ThrowCannotCreate(fileName, errno);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
}

}  // namespace torvane::xml
