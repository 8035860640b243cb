#include "ProtectedConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "BoundedRead.h"
#include "PasswordText.h"
#include "PointerConfig.h"
#include "PrivateNameTable.h"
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The whole of a regular file. Opened without blocking, so that a pipe or device named here
// fails at once instead of hanging the reader.
std::string ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  if (path.find('\0') != std::string::npos) {
    throw ProtectedConfigError(path, "the path holds a NUL byte");
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw ProtectedConfigError(path, std::strerror(errno));
  struct TCloser {
    int FFd;
    ~TCloser() { close(FFd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) throw ProtectedConfigError(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw ProtectedConfigError(path, "not a regular file");
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    throw ProtectedConfigError(path, "the file is too large (" + std::to_string(info.st_size) +
                                         " bytes; at most " + std::to_string(maxBytes) + ")");
  }
  BoundedRead read = ReadToEnd(fd, maxBytes);
  if (read.error != 0) throw ProtectedConfigError(path, std::strerror(read.error));
  if (read.tooLarge) throw ProtectedConfigError(path, "the file is too large");
  return std::move(read.content);
}

// A name that can only mean a file in the pointer file's own folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The cipher text: one line of hex digits, with or without its line end.
std::string HexLine(std::string content) {
  if (content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0) {
    content.resize(content.size() - 2);
  } else if (!content.empty() && content.back() == '\n') {
    content.pop_back();
  }
  return content;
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

}  // namespace

ProtectedConfigError::ProtectedConfigError(const std::string& file, const std::string& reason,
                                           int line, int column)
    : std::runtime_error(file + ": " + reason),
      FFile(file),
      FReason(reason),
      FLine(line),
      FColumn(column) {}

PointerFileContent ReadPointerFile(const std::string& pointerFile) {
  const std::string text = ReadRegularFile(pointerFile, kMaxPointerBytes);
  const Ref<IXmlDocument> document = NewPrivateDocument();
  LoadXml(document, text, pointerFile, "not a pointer file: ");

  const Ref<IXmlNode> root = document->GetRootElement();
  const Ref<IXmlNode> config = root ? root->FindChildElement("config") : Ref<IXmlNode>();
  if (!root || root->GetNodeName() != "configServer" || !config || !config->HasAttr("file") ||
      !config->HasAttr("password")) {
    throw ProtectedConfigError(pointerFile,
                               "not a pointer file: no <configServer> root whose <config> child "
                               "has \"file\" and \"password\" attributes");
  }
  PointerFileContent content{config->GetAttr("file", ""), config->GetAttr("password", "")};
  if (!IsPlainFileName(content.file)) {
    throw ProtectedConfigError(pointerFile, "the encrypted file \"" + content.file +
                                                "\" is not a plain file name in the same folder");
  }
  return content;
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
  const PointerFileContent pointer = ReadPointerFile(config.pointerFile);
  config.password = pointer.password;
  config.encryptedFile = config.folder + pointer.file;

  const std::string hex = HexLine(ReadRegularFile(config.encryptedFile, kMaxEncryptedBytes));
  try {
    config.xmlText = cipher::DecryptText(config.password, hex);
  } catch (const std::invalid_argument& error) {
    // Either the digits are damaged or the pointer file's password is one the cipher refuses.
    throw ProtectedConfigError(
        config.password.empty() || config.password.size() > cipher::MaxPasswordLength
            ? config.pointerFile
            : config.encryptedFile,
        error.what());
  }
  LoadXml(document, config.xmlText, config.encryptedFile,
          "does not decrypt to XML (is the password right?): ");
  return config;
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
