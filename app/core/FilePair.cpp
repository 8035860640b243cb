#include "FilePair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

namespace torvane::app {

namespace {

// Our files may hold a password: nobody but the owner reads them unless the user widened the
// mode of the file we replace.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = 0777;
constexpr std::string_view kTemporaryTag = ".tmp-";
constexpr std::string_view kOldTag = ".old-";
constexpr std::size_t kSuffixLength = 6;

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

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kLetters[pick(device)];
  return suffix;
}

std::string HiddenName(const std::string& fileName, std::string_view tag) {
  return "." + fileName + std::string(tag) + RandomSuffix();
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
              const PairFaultHook& faults)
      : FFolder(folder), FFaults(faults) {
    for (int i = 0; i < 2; ++i) FPending[i].file = &files[i];
  }
  TPairWriter(const TPairWriter&) = delete;
  TPairWriter& operator=(const TPairWriter&) = delete;
  ~TPairWriter() {
    // Whatever is still under a temporary name was not used: the save failed.
    for (PendingFile& pending : FPending) {
      if (!pending.temporary.empty()) unlinkat(FDir.Get(), pending.temporary.c_str(), 0);
    }
    if (!FOldFirst.empty()) unlinkat(FDir.Get(), FOldFirst.c_str(), 0);
  }

  PairWriteResult Run() {
    if (!MakeFolder() || !OpenFolder()) return {-1, FError};
    RemoveLeftovers();
    for (int i = 0; i < 2; ++i) {
      if (!Prepare(i)) return {i, FError};
    }
    for (int i = 0; i < 2; ++i) {
      if (!GiveTemporaryName(i)) return {i, FError};
    }
    if (!KeepOldFirst() || !Replace(0, PairStep::ReplaceFirst)) return {0, FError};
    bool second = false;
    try {
      second = Replace(1, PairStep::ReplaceSecond);
    } catch (...) {
      PutBackOldFirst();  // out of memory between the two renames: the old pair comes back
      throw;
    }
    if (!second) {
      PutBackOldFirst();
      return {1, FError};
    }
    for (PendingFile& pending : FPending) fchmod(pending.fd.Get(), pending.mode);
    fsync(FDir.Get());  // makes the renames durable; the files are in place either way
    return {};
  }

 private:
  // Runs the test hook before a step; false (with errno set) when it fails the step.
  bool Allowed(PairStep step, int file) {
    if (!FFaults) return true;
    const int injected = FFaults(step, file);
    if (injected == 0) return true;
    errno = injected;
    return false;
  }

  bool Fail(std::string error) {
    FError = std::move(error);
    return false;
  }

  std::string PathOf(const std::string& name) const { return FFolder + name; }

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

  // Temporary files of an earlier save that was killed half way: ours by name and owner.
  void RemoveLeftovers() {
    const int listing = openat(FDir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
      close(listing);
      return;
    }
    while (const dirent* entry = readdir(entries)) {
      const std::string name = entry->d_name;
      bool ours = false;
      for (const PendingFile& pending : FPending) {
        ours = ours || IsPairTemporaryName(name, pending.file->name);
      }
      struct stat info {};
      if (ours && fstatat(FDir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && info.st_uid == geteuid()) {
        unlinkat(FDir.Get(), name.c_str(), 0);
      }
    }
    closedir(entries);
  }

  // The file's content complete on the disk, not yet under any name it will keep.
  bool Prepare(int i) {
    PendingFile& pending = FPending[i];
    const std::string path = PathOf(pending.file->name);
    struct stat existing {};
    if (fstatat(FDir.Get(), pending.file->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(existing.st_mode)) pending.mode = existing.st_mode & kPermissionBits;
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

  // Where the file system has no unnamed files: a private file under a temporary name.
  bool CreateNamedTemporary(PendingFile& pending) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = HiddenName(pending.file->name, kTemporaryTag);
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
      std::string name = HiddenName(pending.file->name, kTemporaryTag);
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
      std::string old = HiddenName(name, kOldTag);
      if (linkat(FDir.Get(), name.c_str(), FDir.Get(), old.c_str(), 0) == 0) {
        FOldFirst = std::move(old);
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
    if (!restored) {
      FError += "; the old \"" + PathOf(name) + "\" could not be put back: " + std::strerror(errno);
    }
  }

  std::string FFolder;
  const PairFaultHook& FFaults;
  TDescriptor FDir;
  std::array<PendingFile, 2> FPending;
  std::string FOldFirst;  // the second name of the old first file while it may be needed
  std::string FError;
};

}  // namespace

bool IsPairTemporaryName(const std::string& entry, const std::string& fileName) {
  const std::string head = "." + fileName;
  if (entry.size() != head.size() + kTemporaryTag.size() + kSuffixLength) return false;
  if (entry.compare(0, head.size(), head) != 0) return false;
  const std::string_view tag = std::string_view(entry).substr(head.size(), kTemporaryTag.size());
  return tag == kTemporaryTag || tag == kOldTag;
}

PairWriteResult WriteFilePair(const std::string& folder, const std::array<PairFile, 2>& files,
                              const PairFaultHook& faults) {
  TPairWriter writer(folder, files, faults);
  return writer.Run();
}

}  // namespace torvane::app
