#include "PrivateTempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "CliReport.h"
#include "InputFiles.h"
#include "SignalCleanup.h"

namespace torvane::cli {

namespace {

std::string TemporaryRoot() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  std::error_code ignored;
  const std::filesystem::path system = std::filesystem::temp_directory_path(ignored);
  return system.empty() ? std::string("/tmp") : system.string();
}

}  // namespace

TPrivateTempFile::TPrivateTempFile(const std::string& fileName, const std::string& content) {
  std::string root = TemporaryRoot();
  if (root.back() != '/') root += '/';
  std::string pattern = root + "torvane-edit-XXXXXX";
  {
    // No signal between making the folder and registering it for removal.
    const TBlockedSignals blocked;
    if (mkdtemp(pattern.data()) == nullptr) {
      throw ECliFailure("cannot make a private temporary folder in " + root + ": " +
                        std::strerror(errno));
    }
    FFolder = pattern;
    FFile = FFolder + "/" + fileName;
    RegisterTemporary(FFile.c_str(), FFolder.c_str());
  }

  const int fd = open(FFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : 0;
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

TPrivateTempFile::~TPrivateTempFile() {
  Remove();
}

void TPrivateTempFile::Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
  UnregisterTemporary();
}

std::string TPrivateTempFile::Read() const {
  return ReadInput(FFile);
}

}  // namespace torvane::cli
