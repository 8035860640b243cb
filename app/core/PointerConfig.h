// Torvane.config: the short plain XML file that tells the reader of the encrypted configuration
// which file to decrypt and with which password.
#pragma once

#include <cstddef>
#include <string>

#include "MessageSink.h"
#include "SaveResult.h"

namespace torvane::app {

inline constexpr char kPointerFileName[] = "Torvane.config";
// Only this many bytes of the password text are used, as the cipher key and in the file.
inline constexpr std::size_t kPasswordLength = 16;

struct PointerConfigResult {
  SaveResult status;     // failedStep is None, Password, Folder or PointerFile
  std::string password;  // the password cut to kPasswordLength bytes
  std::string folder;    // the folder with a trailing '/'
  bool Written() const { return status.Saved(); }
};

// The first kPasswordLength bytes of the password text.
std::string CutPassword(const std::string& passwordText);
// The folder text with '/' appended unless it already ends with one; empty stays empty.
std::string SettleFolder(const std::string& folderText);
// The five lines of Torvane.config, each ending with CR LF, for a cut password.
std::string PointerConfigText(const std::string& password);

// Cuts the password; an empty one shows "Please insert the password." and stops before anything
// is created. Otherwise settles the folder, creates it with its missing parents and writes
// Torvane.config in place of any old one (never leaving a partial file). Failures after the
// password check show nothing; the result says what failed and why.
PointerConfigResult WritePointerConfig(const std::string& passwordText,
                                       const std::string& folderText, IMessageSink& messages);

}  // namespace torvane::app
