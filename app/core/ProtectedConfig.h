// The reading side: opening a pair written by Save config again, for the window, the command
// line and any program that reads the configuration.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "TorvaneXml.h"

namespace torvane::app {

// Why a protected configuration cannot be opened: the file concerned and the reason. For a text
// that is not XML the reason holds the library's message in the user's language after its line
// and column as people count them, and Line() and Column() give the reader's position as
// SaveResult counts it (-1 otherwise).
class ProtectedConfigError : public std::runtime_error {
 public:
  ProtectedConfigError(const std::string& file, const std::string& reason, int line = -1,
                       int column = -1);
  const std::string& File() const { return FFile; }
  const std::string& Reason() const { return FReason; }
  int Line() const { return FLine; }
  int Column() const { return FColumn; }

 private:
  std::string FFile;
  std::string FReason;
  int FLine;
  int FColumn;
};

// What a pointer file says: the encrypted file's name and the password.
struct PointerFileContent {
  std::string file;
  std::string password;
};

struct ProtectedConfig {
  std::string pointerFile;    // the pointer file's path
  std::string folder;         // its folder, ending with '/'
  std::string encryptedFile;  // the path of the file it names
  std::string password;       // the cipher key, as the pointer file carries it
  std::string xmlText;        // the decrypted configuration, byte for byte
  // Which two files were read (device, inode, size and time of each), to tell before writing
  // the pair back whether another save replaced it in the meantime.
  std::string filesRead;
};

// The `config` element's `file` and `password` of a pointer file (root `configServer`), read
// with the library's own reader. Throws ProtectedConfigError when the file is missing, too large,
// not XML, not shaped so, or names anything but a plain file name in its own folder.
PointerFileContent ReadPointerFile(const std::string& pointerFile);

// `path` is a folder (its Torvane.config is read) or a pointer file. Reads the pointer file,
// decrypts the file it names with its password and checks that the result is XML. Throws
// ProtectedConfigError, naming the file and the reason, on every failure.
ProtectedConfig OpenProtectedConfig(const std::string& path);
// The same, and the XML loaded into `document` (whose content it replaces).
ProtectedConfig OpenProtectedConfig(const std::string& path,
                                    const xml::Ref<xml::IXmlDocument>& document);

// For a file a user chose to open: the pointer file that protects it, when the file is a pointer
// file whose named file exists beside it, or is the file named by a Torvane.config beside it.
// Nothing otherwise, and nothing on any error.
std::optional<std::string> ProtectingPointerFile(const std::string& chosen);

}  // namespace torvane::app
