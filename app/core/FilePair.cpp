#include "FilePair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace torvane::app {

namespace {

// Our files may hold a password: nobody but the owner reads them unless the user widened the
// mode of the file we replace.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = 0777;
std::string Failure(const char* action, const std::string& path, int error) {
  return std::string("Cannot ") + action + " \"" + path + "\": " + std::strerror(error);
}

class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int fd) : FFd(fd) {}
  TDescriptor(TDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    std::swap(FFd, other.FFd);
    return *this;
  }
  ~TDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// One of the two files on its way into the folder.
struct PendingFile {
  const PairFile* file = nullptr;
  TDescriptor fd;
  bool unnamed = false;      // created with O_TMPFILE and not yet linked into the folder
  std::string temporary;     // its temporary name in the folder, once it has one
  mode_t mode = kOwnerOnly;  // the permission bits it gets once it stands at its name
};

class TPairWriter {
 public:
  TPairWriter(const std::string& folder, const std::array<PairFile, 2>& files,
              const PairWriteOptions& options)
      : FFolder(folder), FOptions(options) {
    for (int i = 0; i < 2; ++i) FPending[i].file = &files[i];
  }
  TPairWriter(const TPairWriter&) = delete;
  TPairWriter& operator=(const TPairWriter&) = delete;
  ~TPairWriter() {
    // Whatever is still under a temporary name was not used: the save failed.
    for (PendingFile& pending : FPending) {
      if (!pending.temporary.empty()) unlinkat(FDir.Get(), pending.temporary.c_str(), 0);
    }
    // The old first file is needed while the new one stands beside the old second one: when
    // it could not be put back, it is left for the next save or reader to find.
    if (!FOldFirst.empty() && !FMismatched) unlinkat(FDir.Get(), FOldFirst.c_str(), 0);
  }

  PairWriteResult Run() {
    if (!MakeFolder() || !OpenFolder() || !Lock() || !Recover()) return {-1, false, FError};
    if (FOptions.unchangedSinceRead && !FOptions.unchangedSinceRead(FDir.Get())) {
      return {-1, true, "another save changed the pair in " + ShownFolder() + " after it was read"};
    }
    for (int i = 0; i < 2; ++i) {
      if (!Prepare(i)) return {i, false, FError};
    }
    for (int i = 0; i < 2; ++i) {
      if (!GiveTemporaryName(i)) return {i, false, FError};
    }
    if (!KeepOldFirst() || !Replace(0, PairStep::ReplaceFirst)) return {0, false, FError};
    FMismatched = true;
    bool second = false;
    try {
      second = Replace(1, PairStep::ReplaceSecond);
    } catch (...) {
      PutBackOldFirst();  // out of memory between the two renames: the old pair comes back
      throw;
    }
    if (!second) {
      PutBackOldFirst();
      return {1, false, FError};
    }
    FMismatched = false;
    for (PendingFile& pending : FPending) fchmod(pending.fd.Get(), pending.mode);
    fsync(FDir.Get());  // makes the renames durable; the files are in place either way
    return {};
  }

 private:
  // Runs the test hook before a step; false (with errno set) when it fails the step.
  bool Allowed(PairStep step, int file) {
    if (!FOptions.faults) return true;
    const int injected = FOptions.faults(step, file);
    if (injected == 0) return true;
    errno = injected;
    return false;
  }

  bool Fail(std::string error) {
    FError = std::move(error);
    return false;
  }

  std::string PathOf(const std::string& name) const { return FFolder + name; }

  // The folder as messages name it: without the trailing '/'.
  std::string ShownFolder() const {
    std::string shown = FFolder;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
  }

  bool MakeFolder() {
    std::string directory = FFolder;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (!Allowed(PairStep::CreateFolder, -1)) {
      return Fail(Failure("create the folder", FFolder, errno));
    }
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) return true;
    std::filesystem::create_directories(directory, error);
    if (error) {
      return Fail("Cannot create the folder \"" + FFolder + "\": " + error.message());
    }
    return true;
  }

  bool OpenFolder() {
    if (!Allowed(PairStep::OpenFolder, -1)) return Fail(Failure("open the folder", FFolder, errno));
    FDir = TDescriptor(open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!FDir.IsOpen()) return Fail(Failure("open the folder", FFolder, errno));
    return true;
  }

  bool Lock() {
    if (!Allowed(PairStep::LockFolder, -1)) return Fail(Failure("lock the folder", FFolder, errno));
    if (LockFolder(FDir.Get(), true, FOptions.lockWaitMs) == FolderLockResult::Busy) {
      return Fail("another save of " + ShownFolder() + " is in progress");
    }
    return true;  // held, or a file system without locks: the save goes on as before
  }

  // What an earlier save that was killed half way left: the whole pair it proves is put back at
  // the names (finishing or undoing that save), and then its files are removed. An old first
  // file is kept when no pair can be proved: it may be the only copy of what the second needs.
  bool Recover() {
    if (!Allowed(PairStep::Recover, -1)) return Fail(Failure("clean up", FFolder, errno));
    const std::string& first = FPending[0].file->name;
    const std::string& second = FPending[1].file->name;
    const PairLeftovers leftovers = FindPairLeftovers(FDir.Get(), first, second, geteuid());
    if (leftovers.Empty()) return true;
    std::vector<std::string> removable = leftovers.others;
    if (!FOptions.belongTogether) {
      removable.insert(removable.end(), leftovers.oldFirsts.begin(), leftovers.oldFirsts.end());
      removable.insert(removable.end(), leftovers.newSeconds.begin(), leftovers.newSeconds.end());
    } else if (!leftovers.oldFirsts.empty() || !leftovers.newSeconds.empty()) {
      const std::optional<WholePair> whole =
          FindWholePair(FDir.Get(), first, second, leftovers, FOptions.belongTogether);
      if (whole && !PutInPlace(whole->first, first, whole->second, second)) return false;
      for (const std::string& name : leftovers.newSeconds) {
        if (!whole || name != whole->second) removable.push_back(name);
      }
      if (whole) {
        for (const std::string& name : leftovers.oldFirsts) {
          if (name != whole->first) removable.push_back(name);
        }
      }
    }
    for (const std::string& name : removable) unlinkat(FDir.Get(), name.c_str(), 0);
    return true;
  }

  bool PutInPlace(const std::string& from0, const std::string& to0, const std::string& from1,
                  const std::string& to1) {
    for (const auto& [from, to] : {std::pair{&from0, &to0}, std::pair{&from1, &to1}}) {
      if (*from == *to) continue;
      if (renameat(FDir.Get(), from->c_str(), FDir.Get(), to->c_str()) != 0) {
        return Fail(Failure("put back the whole pair at", PathOf(*to), errno));
      }
      fsync(FDir.Get());
    }
    return true;
  }

  // The file's content complete on the disk, not yet under any name it will keep.
  bool Prepare(int i) {
    PendingFile& pending = FPending[i];
    const std::string path = PathOf(pending.file->name);
    struct stat existing {};
    if (fstatat(FDir.Get(), pending.file->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      // The mode of someone else's file, or of one that is also reachable by another name,
      // says nothing about who may read ours.
      if (S_ISREG(existing.st_mode) && existing.st_uid == geteuid() && existing.st_nlink == 1) {
        pending.mode = existing.st_mode & kPermissionBits;
      }
      if (!MayReplace(existing)) return Fail(Failure("replace", path, EPERM));
    } else if (errno != ENOENT) {
      return Fail(Failure("examine", path, errno));
    }

    if (!Allowed(PairStep::CreateTemporary, i)) {
      return Fail(Failure("create a temporary file for", path, errno));
    }
    if (Allowed(PairStep::CreateUnnamed, i)) {
      pending.fd =
          TDescriptor(openat(FDir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly));
    }
    pending.unnamed = pending.fd.IsOpen();
    if (!pending.unnamed && !CreateNamedTemporary(pending)) {
      return Fail(Failure("create a temporary file for", path, errno));
    }
    // Owner-only whatever the umask, until it stands at its name.
    if (fchmod(pending.fd.Get(), kOwnerOnly) != 0) {
      return Fail(Failure("create a temporary file for", path, errno));
    }
    if (!Allowed(PairStep::WriteTemporary, i) ||
        !WriteAll(pending.fd.Get(), pending.file->content) || fsync(pending.fd.Get()) != 0) {
      return Fail(Failure("write", path, errno));
    }
    return true;
  }

  // In a sticky folder (a shared one) only the owner of a file or of the folder may rename over
  // it or remove it: find that out before anything is written, so that a refused save leaves no
  // second name of the old file that could not be removed again.
  bool MayReplace(const struct stat& existing) const {
    struct stat folder {};
    if (fstat(FDir.Get(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
    const uid_t self = geteuid();
    return self == 0 || existing.st_uid == self || folder.st_uid == self;
  }

  // Where the file system has no unnamed files: a private file under a temporary name.
  bool CreateNamedTemporary(PendingFile& pending) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = PairTemporaryName(pending.file->name);
      const int fd = openat(FDir.Get(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
      if (fd >= 0) {
        pending.fd = TDescriptor(fd);
        pending.temporary = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // An unnamed file is linked into the folder only now that it is complete.
  bool GiveTemporaryName(int i) {
    PendingFile& pending = FPending[i];
    const std::string path = PathOf(pending.file->name);
    if (!Allowed(PairStep::NameTemporary, i)) return Fail(Failure("write", path, errno));
    if (!pending.unnamed) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(pending.fd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = PairTemporaryName(pending.file->name);
      if (linkat(AT_FDCWD, self.c_str(), FDir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        pending.temporary = std::move(name);
        pending.unnamed = false;
        return true;
      }
      if (errno != EEXIST) break;
    }
    // No /proc to link through: write the content again under a private temporary name.
    if (!CreateNamedTemporary(pending) || fchmod(pending.fd.Get(), kOwnerOnly) != 0 ||
        !WriteAll(pending.fd.Get(), pending.file->content) || fsync(pending.fd.Get()) != 0) {
      return Fail(Failure("write", path, errno));
    }
    pending.unnamed = false;
    return true;
  }

  // A second name for whatever stands at the first file's name (a link stays a link), so that
  // it can be put back if the second file cannot be renamed into place.
  bool KeepOldFirst() {
    const std::string& name = FPending[0].file->name;
    const std::string path = PathOf(name);
    if (!Allowed(PairStep::KeepOldFirst, 0)) return Fail(Failure("replace", path, errno));
    struct stat existing {};
    if (fstatat(FDir.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;  // nothing to put back: removing the new one restores
      return Fail(Failure("examine", path, errno));
    }
    if (S_ISDIR(existing.st_mode)) return Fail(Failure("replace", path, EISDIR));
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string old = PairOldName(name);
      if (linkat(FDir.Get(), name.c_str(), FDir.Get(), old.c_str(), 0) == 0) {
        FOldFirst = std::move(old);
        fsync(FDir.Get());  // on the disk before the first rename, which it undoes
        return true;
      }
      if (errno != EEXIST) break;
    }
    return Fail(Failure("replace", path, errno));
  }

  bool Replace(int i, PairStep step) {
    PendingFile& pending = FPending[i];
    const std::string path = PathOf(pending.file->name);
    if (!Allowed(step, i) || renameat(FDir.Get(), pending.temporary.c_str(), FDir.Get(),
                                      pending.file->name.c_str()) != 0) {
      return Fail(Failure("replace", path, errno));
    }
    pending.temporary.clear();
    return true;
  }

  // The second file could not be put in place: the first goes back to what it was.
  void PutBackOldFirst() {
    const std::string& name = FPending[0].file->name;
    bool restored = false;
    if (FOldFirst.empty()) {
      restored = unlinkat(FDir.Get(), name.c_str(), 0) == 0;
    } else if (renameat(FDir.Get(), FOldFirst.c_str(), FDir.Get(), name.c_str()) == 0) {
      FOldFirst.clear();
      restored = true;
    }
    FMismatched = !restored;
    if (!restored) {
      FError += "; the old \"" + PathOf(name) + "\" could not be put back: " + std::strerror(errno);
    }
  }

  std::string FFolder;
  const PairWriteOptions& FOptions;
  TDescriptor FDir;
  std::array<PendingFile, 2> FPending;
  std::string FOldFirst;     // the second name of the old first file while it may be needed
  bool FMismatched = false;  // the new first file stands beside the old second one
  std::string FError;
};

}  // namespace

PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairWriteOptions& options) {
  TPairWriter writer(folder, files, options);
  return writer.Run();
}

PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairFaultHook& faults) {
  PairWriteOptions options;
  options.faults = faults;
  return WriteFilePair(folder, files, options);
}

}  // namespace torvane::app
