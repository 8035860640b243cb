#include "PointerConfig.h"

#include <filesystem>
#include <system_error>

#include "AppMessages.h"
#include "AtomicFile.h"

namespace torvane::app {

namespace {

constexpr char kLineEnd[] = "\r\n";

// The same entity forms as the XML writer; '>' needs none inside a quoted attribute value.
std::string EscapePasswordAttr(const std::string& password) {
  std::string out;
  out.reserve(password.size());
  for (const char c : password) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

SaveResult FolderFailure(const std::string& folder, const std::string& reason) {
  return {SaveStep::Folder, "Cannot create the folder \"" + folder + "\": " + reason};
}

// Creates the folder with its missing parents unless it is there already.
SaveResult EnsureFolder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) {
    return FolderFailure(folder, "the folder text holds a NUL byte");
  }
  // Without the trailing '/', so that the standard library names the folder itself.
  std::string directory = folder;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return {};
  std::filesystem::create_directories(directory, error);
  if (error) return FolderFailure(folder, error.message());
  if (!std::filesystem::is_directory(directory, error)) {
    return FolderFailure(folder, "a file of that name is in the way");
  }
  return {};
}

}  // namespace

std::string CutPassword(const std::string& passwordText) {
  return passwordText.substr(0, kPasswordLength);
}

std::string SettleFolder(const std::string& folderText) {
  if (folderText.empty() || folderText.back() == '/') return folderText;
  return folderText + '/';
}

std::string PointerConfigText(const std::string& password) {
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
  text += kLineEnd;
  text += "<!-- Written by TorvaneGuard: the encrypted configuration and its password -->";
  text += kLineEnd;
  text += "<configServer>";
  text += kLineEnd;
  text += "    <config file=\"Torvane.enc\" password=\"" + EscapePasswordAttr(password) + "\"/>";
  text += kLineEnd;
  text += "</configServer>";
  text += kLineEnd;
  return text;
}

PointerConfigResult WritePointerConfig(const std::string& passwordText,
                                       const std::string& folderText, IMessageSink& messages) {
  PointerConfigResult result;
  result.password = CutPassword(passwordText);
  if (result.password.empty()) {
    messages.ShowMessage(msg::kInsertPassword);
    result.status = {SaveStep::Password, msg::kInsertPassword};
    return result;
  }
  result.folder = SettleFolder(folderText);
  // An empty folder would mean the current directory, which the user never chose.
  if (result.folder.empty()) {
    result.status = {SaveStep::Folder, "No output folder was given."};
    return result;
  }
  result.status = EnsureFolder(result.folder);
  if (!result.status.Saved()) return result;

  const AtomicWriteResult written =
      WriteFileAtomically(result.folder + kPointerFileName, PointerConfigText(result.password));
  if (!written.Ok()) result.status = {SaveStep::PointerFile, written.error};
  return result;
}

}  // namespace torvane::app
