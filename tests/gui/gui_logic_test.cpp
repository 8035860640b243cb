#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ErrorReport.h"
#include "FileBytes.h"
#include "FolderChoice.h"
#include "LineBreaks.h"
#include "ProgramFile.h"
#include "XmlErrors.h"

using namespace torvane::gui;
namespace fs = std::filesystem;

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "torvane-gui-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string OpenErrorOf(const std::string& path, size_t maxBytes = kMaxLoadBytes) {
  try {
    ReadFileBytes(path, maxBytes);
  } catch (const torvane::xml::EFOpenError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace

TEST(ProgramFile, TitleIsTheNameUpToItsFirstDotWithTheRestInLowerCase) {
  const TextCase cases[] = {
      {"/opt/torvane/TorvaneGuard", "Torvaneguard"},
      {"/opt/torvane/TorvaneGuard.bin.old", "Torvaneguard"},
      {"/home/my.folder/APP", "App"},    // dots of the folders do not count
      {"/usr/bin/xCONF", "xconf"},       // the first character stays as it is
      {"/opt/ÉDITEUR.exe", "Éditeur"},   // a UTF-8 name is lowered as text
      {"/opt/Ab\xC9Z", "Ab\xC9z"},       // a legacy byte survives, ASCII is lowered
      {"TorvaneGuard", "Torvaneguard"},  // no folder at all
      {"/opt/.hidden", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

TEST(ProgramFile, FolderKeepsItsTrailingSlash) {
  EXPECT_EQ(ExtractFilePath("/opt/torvane/TorvaneGuard"), "/opt/torvane/");
  EXPECT_EQ(ExtractFilePath("/TorvaneGuard"), "/");
  EXPECT_EQ(ExtractFilePath("TorvaneGuard"), "");
}

TEST(ProgramFile, StartsInTheProgramFolderOnlyWhenItCanBeWritten) {
  const auto writable = [](const std::string& folder) { return folder == "/home/u/bin/"; };
  struct Case {
    std::string programFile, home, starting;
  };
  const Case cases[] = {
      {"/home/u/bin/TorvaneGuard", "/home/u", "/home/u/bin/"},
      {"/usr/bin/TorvaneGuard", "/home/u", "/home/u/"},
      {"/usr/bin/TorvaneGuard", "/home/u/", "/home/u/"},
      {"/usr/bin/TorvaneGuard", "", "/usr/bin/"},  // no home to go to
      {"TorvaneGuard", "/home/u", "/home/u/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartingFolder(c.programFile, c.home, writable), c.starting) << c.programFile;
  }
}

TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const TextCase cases[] = {
      {"No such file or directory", "No such file or directory."},
      {"Error 42", "Error 42."},
      {"Already ends.", "Already ends."},
      {"Ожидается \"=\" (стр. 0, поз. 5)", "Ожидается \"=\" (стр. 0, поз. 5)"},  // ')' < '.'
      {"Не задан атрибут", "Не задан атрибут."},  // a Cyrillic letter: its bytes are >= 0x80
      {"Wait!", "Wait!"},
      {"path /", "path /."},  // '/' sorts right after '.'
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorReportText(message), shown) << message;
}

TEST(FolderChoice, GetsExactlyOneTrailingSlash) {
  const TextCase cases[] = {
      {"/home/user/out", "/home/user/out/"},
      {"/home/user/out/", "/home/user/out/"},
      {"/", "/"},  // the root folder gets no second slash
      {"", ""},
  };
  for (const auto& [chosen, settled] : cases) EXPECT_EQ(SettleChosenFolder(chosen), settled);
}

TEST(LineBreaks, EveryKindOfBreakBecomesCrLf) {
  const TextCase cases[] = {
      {"a\r\nb\r\nc", "a\r\nb\r\nc"},
      {"a\nb\nc", "a\r\nb\r\nc"},
      {"a\rb\rc", "a\r\nb\r\nc"},
      {"a\n\rb", "a\r\n\r\nb"},    // LF then CR: two breaks
      {"a\r\r\nb", "a\r\n\r\nb"},  // CR then CR LF: two breaks
      {"a\n", "a\r\n"},            // a final break stays: the empty last line
      {"a\r", "a\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
      {std::string("\xFF\xFE<\0x\x80", 6), std::string("\xFF\xFE<\0x\x80", 6)},  // bytes kept
  };
  for (const auto& [loaded, lines] : cases) EXPECT_EQ(ToCrLfLines(loaded), lines);
}

TEST(LineBreaks, LongTextsWithOnlyOneKindOfBreakKeepEveryLine) {
  std::string lfOnly, crLf;
  for (int i = 0; i < 5000; ++i) {
    lfOnly += "<line>" + std::to_string(i) + "</line>\n";
    crLf += "<line>" + std::to_string(i) + "</line>\r\n";
  }
  EXPECT_EQ(ToCrLfLines(lfOnly), crLf);
  EXPECT_EQ(ToCrLfLines(crLf), crLf);
}

TEST(FileBytes, ReadsEveryByteUnchanged) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += bytes;
  WriteFile(folder / "all.bin", bytes);
  EXPECT_EQ(ReadFileBytes(folder / "all.bin"), bytes);
  WriteFile(folder / "empty.xml", "");
  EXPECT_EQ(ReadFileBytes(folder / "empty.xml"), "");
}

TEST(FileBytes, FailuresNameTheFileAndTheReason) {
  TempFolder folder;
  const std::string missing = (folder / "missing %s.xml").string();
  EXPECT_EQ(OpenErrorOf(missing),
            "Cannot open file \"" + missing + "\". No such file or directory");

  const std::string directory = (folder / "").string();
  EXPECT_EQ(OpenErrorOf(directory), "Cannot open file \"" + directory + "\". Is a directory");

  const std::string pipe = (folder / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OpenErrorOf(pipe), "Cannot open file \"" + pipe + "\". Not a regular file");
  EXPECT_EQ(OpenErrorOf("/dev/zero"), "Cannot open file \"/dev/zero\". Not a regular file");

  const std::string big = (folder / "big.xml").string();
  WriteFile(big, std::string(101, 'x'));
  EXPECT_EQ(OpenErrorOf(big, 100), "Cannot open file \"" + big + "\". File too large");
  EXPECT_EQ(ReadFileBytes(big, 101).size(), 101u);

  if (::geteuid() != 0) {  // root reads anything
    const std::string locked = (folder / "locked.xml").string();
    WriteFile(locked, "<a/>");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(OpenErrorOf(locked), "Cannot open file \"" + locked + "\". Permission denied");
  }
}
