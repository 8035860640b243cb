#include "ProtectedConfig.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "BoundedRead.h"
#include "CipherTextFile.h"
#include "FolderLock.h"
#include "PairLeftovers.h"
#include "PasswordText.h"
#include "PointerConfig.h"
#include "PrivateNameTable.h"
#include "ProtectedPairMatch.h"
#include "TextCipher.h"
#include "UserMessages.h"

namespace torvane::app {

namespace {

using xml::IXmlDocument;
using xml::IXmlNode;
using xml::Ref;

// A pointer file is five short lines; the encrypted file two hex digits per byte of XML.
constexpr std::size_t kMaxPointerBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxEncryptedBytes = std::size_t{1} << 30;

constexpr char kNotXml[] = "does not decrypt to XML: is the password right?";
constexpr char kCutShort[] = "the file is cut short";

class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder, open for reading and locking; where it may only be passed through (no read
// right), open for that: its files can then still be opened, but not listed.
int OpenFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The encrypted file, which must be in the folder: a link to it from inside the folder is
// followed, a link that leads out of the folder is refused.
int OpenBeneath(int folderFd, const std::string& name, const std::string& shown) {
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, folderFd, name.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == EXDEV) {
    throw ProtectedConfigError(shown, "a link to a file outside the pointer file's folder");
  }
  if (errno != ENOSYS && errno != EPERM) throw ProtectedConfigError(shown, std::strerror(errno));
  // A kernel without openat2: no link is followed.
  const int plain = openat(folderFd, name.c_str(), kReadFlags | O_NOFOLLOW);
  if (plain < 0 && errno == ELOOP)
    throw ProtectedConfigError(shown, "a link, which is not followed");
  if (plain < 0) throw ProtectedConfigError(shown, std::strerror(errno));
  return plain;
}

std::string IdentityOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

// Opened without blocking, so that a pipe or device named here fails at once instead of hanging
// the reader.
struct stat RegularFileInfo(int fd, const std::string& shown) {
  struct stat info {};
  if (fstat(fd, &info) != 0) throw ProtectedConfigError(shown, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw ProtectedConfigError(shown, "not a regular file");
  return info;
}

std::string ReadPointerText(int fd, const std::string& shown) {
  const struct stat info = RegularFileInfo(fd, shown);
  if (static_cast<unsigned long long>(info.st_size) > kMaxPointerBytes) {
    throw ProtectedConfigError(shown, "the file is too large (" + std::to_string(info.st_size) +
                                          " bytes; at most " + std::to_string(kMaxPointerBytes) +
                                          ")");
  }
  BoundedRead read = ReadToEnd(fd, kMaxPointerBytes);
  if (read.error != 0) throw ProtectedConfigError(shown, std::strerror(read.error));
  if (read.tooLarge) throw ProtectedConfigError(shown, "the file is too large");
  return std::move(read.content);
}

// A name that can only mean a file in the pointer file's own folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void LoadXml(const Ref<IXmlDocument>& document, const std::string& text, const std::string& file,
             const std::string& what) {
  try {
    document->LoadXmlText(text);
  } catch (const xml::EXmlError& error) {
    throw ProtectedConfigError(file, what + UserErrorText(error, UserLanguage()), error.Line(),
                               error.Column());
  }
}

PointerFileContent ParsePointerFile(const std::string& text, const std::string& shown) {
  const Ref<IXmlDocument> document = NewPrivateDocument();
  LoadXml(document, text, shown, "not a pointer file: ");

  const Ref<IXmlNode> root = document->GetRootElement();
  const Ref<IXmlNode> config = root ? root->FindChildElement("config") : Ref<IXmlNode>();
  if (!root || root->GetNodeName() != "configServer" || !config || !config->HasAttr("file") ||
      !config->HasAttr("password")) {
    throw ProtectedConfigError(shown,
                               "not a pointer file: no <configServer> root whose <config> child "
                               "has \"file\" and \"password\" attributes");
  }
  PointerFileContent content{config->GetAttr("file", ""), config->GetAttr("password", "")};
  if (!IsPlainFileName(content.file)) {
    throw ProtectedConfigError(shown, "the encrypted file \"" + content.file +
                                          "\" is not a plain file name in the same folder");
  }
  return content;
}

PointerFileContent ReadPointerAt(int folderFd, const std::string& name, const std::string& shown,
                                 std::string* identity = nullptr) {
  if (name.find('\0') != std::string::npos) {
    throw ProtectedConfigError(shown, "the path holds a NUL byte");
  }
  const TFd fd(openat(folderFd, name.c_str(), kReadFlags));
  if (fd.Get() < 0) throw ProtectedConfigError(shown, std::strerror(errno));
  const std::string text = ReadPointerText(fd.Get(), shown);
  struct stat info {};
  if (identity != nullptr && fstat(fd.Get(), &info) == 0) *identity = IdentityOf(info);
  return ParsePointerFile(text, shown);
}

// The encrypted file named `name` decrypted under the pointer file's password and loaded into
// `document`. A text that is no document with a root element means a wrong password (or a
// damaged file, or one cut short when its line end is missing).
std::string DecryptAt(int folderFd, const std::string& name, const std::string& shown,
                      const std::string& password, const std::string& shownPointer,
                      const Ref<IXmlDocument>& document, std::string* identity = nullptr) {
  if (password.empty() || password.size() > cipher::MaxPasswordLength) {
    throw ProtectedConfigError(shownPointer, password.empty()
                                                 ? "the password is empty"
                                                 : "the password is longer than 16 characters");
  }
  const TFd fd(OpenBeneath(folderFd, name, shown));
  const struct stat info = RegularFileInfo(fd.Get(), shown);
  if (identity != nullptr) *identity = IdentityOf(info);
  const CipherTextRead read =
      ReadCipherText(fd.Get(), static_cast<std::size_t>(info.st_size), kMaxEncryptedBytes);
  if (!read.Ok()) throw ProtectedConfigError(shown, read.error);

  std::string text;
  try {
    text = cipher::DecryptText(password, read.digits);
  } catch (const std::invalid_argument& error) {
    throw ProtectedConfigError(shown, error.what());
  }
  // Where the reader stopped in bytes of a wrong key says nothing to the user: no position.
  const char* reason = read.lineEnd ? kNotXml : kCutShort;
  try {
    document->LoadXmlText(text);
  } catch (const xml::EXmlError&) {
    throw ProtectedConfigError(shown, reason);
  }
  if (!document->GetRootElement()) throw ProtectedConfigError(shown, reason);
  return text;
}

}  // namespace

ProtectedConfigError::ProtectedConfigError(const std::string& file, const std::string& reason,
                                           int line, int column)
    : std::runtime_error(file + ": " + reason),
      FFile(file),
      FReason(reason),
      FLine(line),
      FColumn(column) {}

PointerFileContent ReadPointerFile(const std::string& pointerFile) {
  const TFd folder(OpenFolder(FolderOf(pointerFile)));
  if (folder.Get() < 0) throw ProtectedConfigError(pointerFile, std::strerror(errno));
  return ReadPointerAt(folder.Get(), NameOf(pointerFile), pointerFile);
}

std::string PairFilesIdentity(int folderFd, const std::string& pointer,
                              const std::string& encrypted) {
  struct stat pointerInfo {};
  struct stat encryptedInfo {};
  if (fstatat(folderFd, pointer.c_str(), &pointerInfo, 0) != 0 ||
      fstatat(folderFd, encrypted.c_str(), &encryptedInfo, 0) != 0) {
    return {};
  }
  return IdentityOf(pointerInfo) + "|" + IdentityOf(encryptedInfo);
}

bool PointerOpensEncrypted(int folderFd, const std::string& pointer, const std::string& encrypted) {
  try {
    const PointerFileContent content = ReadPointerAt(folderFd, pointer, pointer);
    DecryptAt(folderFd, encrypted, encrypted, content.password, pointer, NewPrivateDocument());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

ProtectedConfig OpenProtectedConfig(const std::string& path, const Ref<IXmlDocument>& document) {
  ProtectedConfig config;
  if (IsDirectory(path)) {
    config.folder = path.empty() || path.back() == '/' ? path : path + '/';
    config.pointerFile = config.folder + kPointerFileName;
  } else {
    config.pointerFile = path;
    config.folder = FolderOf(path);
  }
  const std::string pointerName = NameOf(config.pointerFile);
  if (config.pointerFile.find('\0') != std::string::npos) {
    throw ProtectedConfigError(config.pointerFile, "the path holds a NUL byte");
  }
  const TFd folder(OpenFolder(config.folder));
  if (folder.Get() < 0) throw ProtectedConfigError(config.pointerFile, std::strerror(errno));
  // No save changes the pair while it is read; when one holds the folder too long, what is read
  // is checked all the same, and a pair half replaced is found whole below.
  LockFolder(folder.Get(), false, kFolderLockWaitMs);

  std::string pointerRead, encryptedRead;
  const PointerFileContent pointer =
      ReadPointerAt(folder.Get(), pointerName, config.pointerFile, &pointerRead);
  config.password = pointer.password;
  config.encryptedFile = config.folder + pointer.file;
  try {
    config.xmlText = DecryptAt(folder.Get(), pointer.file, config.encryptedFile, config.password,
                               config.pointerFile, document, &encryptedRead);
    config.filesRead = pointerRead + "|" + encryptedRead;
    return config;
  } catch (const ProtectedConfigError&) {
    // A save killed half way may have left the whole pair partly under temporary names: files
    // of the pointer file's owner, who wrote it (nobody else's files in a shared folder count).
    struct stat pointerInfo {};
    if (fstatat(folder.Get(), pointerName.c_str(), &pointerInfo, 0) != 0) throw;
    const PairLeftovers leftovers =
        FindPairLeftovers(folder.Get(), pointerName, pointer.file, pointerInfo.st_uid);
    if (leftovers.oldFirsts.empty() && leftovers.newSeconds.empty()) throw;
    const std::optional<WholePair> whole =
        FindWholePair(folder.Get(), pointerName, pointer.file, leftovers, PointerOpensEncrypted);
    if (!whole) throw;
    config.password =
        ReadPointerAt(folder.Get(), whole->first, config.pointerFile, &pointerRead).password;
    config.xmlText = DecryptAt(folder.Get(), whole->second, config.encryptedFile, config.password,
                               config.pointerFile, document, &encryptedRead);
    // A save puts these very files (the same inodes) at the names before it writes.
    config.filesRead = pointerRead + "|" + encryptedRead;
    return config;
  }
}

ProtectedConfig OpenProtectedConfig(const std::string& path) {
  return OpenProtectedConfig(path, NewPrivateDocument());
}

std::optional<std::string> ProtectingPointerFile(const std::string& chosen) {
  const auto slash = chosen.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
  const std::string name = chosen.substr(folder.size());
  try {
    const PointerFileContent pointer = ReadPointerFile(chosen);
    struct stat info {};
    if (stat((folder + pointer.file).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return chosen;
    return std::nullopt;
  } catch (const std::exception&) {
    // Not a pointer file itself; perhaps the file a pointer file beside it names.
  }
  const std::string beside = folder + kPointerFileName;
  if (name == kPointerFileName) return std::nullopt;
  try {
    if (ReadPointerFile(beside).file == name) return beside;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace torvane::app
