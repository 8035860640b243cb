#include "ProgramFile.h"

#include <unistd.h>

#include <QString>
#include <algorithm>

namespace torvane::gui {

std::string ExtractFilePath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StartingFolder(const std::string& programFile, const std::string& home,
                           const std::function<bool(const std::string& folder)>& canWrite) {
  const std::string programFolder = ExtractFilePath(programFile);
  if (home.empty() || (!programFolder.empty() && canWrite(programFolder))) return programFolder;
  return home.back() == '/' ? home : home + '/';
}

bool CanWriteFolder(const std::string& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Index just past the first UTF-8 character of a non-empty text (1 for any stray byte).
size_t FirstCharacterLength(const std::string& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string ApplicationTitle(const std::string& programFile) {
  std::string name = programFile.substr(programFile.rfind('/') + 1);  // npos + 1 == 0
  name = name.substr(0, name.find('.'));
  if (name.empty()) return name;

  const size_t head = FirstCharacterLength(name);
  const std::string rest = name.substr(head);
  // File names are bytes: lower-case them as Unicode when they are UTF-8, else only ASCII, so
  // that no byte of a legacy name is lost in a decode.
  const QString decoded = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  const QByteArray roundTrip = decoded.toUtf8();
  const bool isUtf8 = roundTrip.size() == static_cast<qsizetype>(rest.size()) &&
                      std::equal(rest.begin(), rest.end(), roundTrip.begin());
  return name.substr(0, head) + (isUtf8 ? decoded.toLower().toStdString() : AsciiLower(rest));
}

}  // namespace torvane::gui
