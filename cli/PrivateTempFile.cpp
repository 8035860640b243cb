/*
 * Creates a randomly named folder, locks it, and writes the plain text to a single file inside. A
 * held flock marks the folder as in use, so the sweep that runs before each new folder is made
 * deletes just those whose lock it can take. The paths are also registered with the signal
 * handlers until Remove or Keep withdraws them. After Keep the destructor leaves the folder alone
 * and merely closes the lock.
 */
#include "PrivateTempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "CliReport.h"
#include "InputFiles.h"
#include "SignalCleanup.h"

namespace torvane::cli {

namespace {

constexpr char kWorkingPrefix[] = "torvane-edit-";
constexpr char kKeptPrefix[] = "torvane-kept-";
constexpr char kSharedMemory[] = "/dev/shm";

bool IsWritableFolder(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) && access(path, W_OK | X_OK) == 0;
}

// A private folder of this user that no running torvane holds any more: its process (and the
// editor it started, which holds the lock too) is gone.
bool IsStale(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link is not taken for a folder, and folders
  // owned by other users are left alone.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes this fail at once while another edit holds the lock; if it succeeds, closing the
  // descriptor releases it again.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

void RemoveStaleCopies(const std::string& root) {
  DIR* entries = opendir(root.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    // The match must be at position 0; folders renamed by Keep start with the other prefix and so
    // survive the sweep.
    if (name.rfind(kWorkingPrefix, 0) != 0) continue;
    const std::string path = root + name;
    if (IsStale(path)) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  closedir(entries);
}

// A removed folder can still be locked through a descriptor opened earlier, so device and inode
// are compared with what the path names now.
bool SameFile(int fd, const std::string& path) {
  struct stat byFd {};
  struct stat byPath {};
  return fstat(fd, &byFd) == 0 && lstat(path.c_str(), &byPath) == 0 &&
         byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

}  // namespace

std::string PrivateTemporaryRoot() {
  std::string root;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    root = runtime;
  } else if (IsWritableFolder(kSharedMemory)) {
    root = kSharedMemory;
  } else {
    std::error_code ignored;
    const std::filesystem::path system = std::filesystem::temp_directory_path(ignored);
    root = system.empty() ? std::string("/tmp") : system.string();
  }
  // back() needs a non-empty string, which each branch above provides.
  if (root.back() != '/') root += '/';
  return root;
}

TPrivateTempFile::TPrivateTempFile(const std::string& fileName, const std::string& content) {
  const std::string root = PrivateTemporaryRoot();
  RemoveStaleCopies(root);
  for (int attempt = 0; FLock < 0; ++attempt) {
    std::string pattern = root + kWorkingPrefix + "XXXXXX";
    // No signal between making the folder and registering it for removal.
    const TBlockedSignals blocked;
    if (mkdtemp(pattern.data()) == nullptr) {
      throw ECliFailure("cannot make a private temporary folder in " + root + ": " +
                        std::strerror(errno));
    }
    // Locked, and the lock left open to the editor, so that other edits know the folder is in
    // use. Another edit may have found it unlocked and removed it in the meantime: then again.
    const int lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 && SameFile(lock, pattern)) {
      FLock = lock;
      FFolder = pattern;
      FFile = FFolder + "/" + fileName;
      RegisterTemporary(FFile.c_str(), FFolder.c_str());
    } else {
      if (lock >= 0) close(lock);
      // Attempts count from 0, so the eleventh failure in a row gives up.
      if (attempt >= 10) throw ECliFailure("cannot lock a private temporary folder in " + root);
    }
  }

  const int fd = open(FFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : 0;
  // write may take only part: of 10000 bytes, if 4096 go out, the next round offers the remaining
  // 5904.
  for (std::size_t done = 0; error == 0 && done < content.size();) {
    const ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error = errno;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    Remove();  // a constructor that throws runs no destructor
    throw ECliFailure("cannot write the temporary file " + FFile + ": " + std::strerror(error));
  }
}

// The folder is removed while the lock is still held, so that another edit's sweep does not work
// on it at the same time.
TPrivateTempFile::~TPrivateTempFile() {
  if (!FKept) Remove();
  if (FLock >= 0) close(FLock);
}

void TPrivateTempFile::Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
  UnregisterTemporary();
}

std::string TPrivateTempFile::Read() const {
  return ReadInput(FFile);
}

std::string TPrivateTempFile::Keep() {
  const std::string::size_type slash = FFolder.rfind('/');
  // sizeof counts the closing NUL, hence the -1: in "/run/torvane-edit-Ab12Cd" the slash is at 4,
  // so the suffix "Ab12Cd" starts at 4 + 1 + 13 = 18.
  const std::string kept = FFolder.substr(0, slash + 1) + kKeptPrefix +
                           FFolder.substr(slash + 1 + sizeof kWorkingPrefix - 1);
  {
    const TBlockedSignals blocked;
    if (rename(FFolder.c_str(), kept.c_str()) == 0) {
      // Must come before FFolder changes, as the old folder's length is what cuts the file name
      // off.
      FFile = kept + FFile.substr(FFolder.size());
      FFolder = kept;
    }
    UnregisterTemporary();
    FKept = true;
  }
  return FFile;
}

}  // namespace torvane::cli
