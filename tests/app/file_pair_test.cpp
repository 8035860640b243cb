#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

using Names = std::vector<std::string>;

TEST(WriteFileAtomically, CreatesANewFileReadableByItsOwnerOnly) {
  TempFolder folder;
  const mode_t oldMask = umask(0);  // a permissive umask must not widen the mode
  const std::string content("a\r\nb\0c", 6);
  const AtomicWriteResult result = WriteFileAtomically(folder / "secret", content);
  umask(oldMask);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(ReadFile(folder / "secret"), content);
  EXPECT_EQ(FileMode(folder / "secret"), 0600u);
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"secret"});
}

TEST(WriteFileAtomically, ReplacesAFileKeepingItsMode) {
  TempFolder folder;
  const std::string longContent(100000, 'x');
  WriteFile(folder / "shared", longContent, 0644);
  ASSERT_TRUE(WriteFileAtomically(folder / "shared", "short").Ok());
  EXPECT_EQ(ReadFile(folder / "shared"), "short");
  EXPECT_EQ(FileMode(folder / "shared"), 0644u);
  ASSERT_TRUE(WriteFileAtomically(folder / "shared", "").Ok());
  EXPECT_EQ(ReadFile(folder / "shared"), "");
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"shared"});
}

TEST(WriteFileAtomically, AWriteBrokenOffHalfWayLeavesTheOldFileAndNoTemporary) {
  TempFolder folder;
  WriteFile(folder / "data", "old content", 0640);
  AtomicWriteResult result;
  {
    FileSizeLimit limit(16);
    result = WriteFileAtomically(folder / "data", std::string(4096, 'n'));
  }
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.error.find("Cannot write"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
  EXPECT_EQ(ReadFile(folder / "data"), "old content");
  EXPECT_EQ(FileMode(folder / "data"), 0640u);
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"data"});
}

TEST(WriteFileAtomically, AFailedRenameRemovesTheTemporary) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "taken");
  const AtomicWriteResult result = WriteFileAtomically(folder / "taken", "new");
  EXPECT_NE(result.error.find("Cannot replace \"" + folder / "taken" + "\""), std::string::npos)
      << result.error;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"taken"});
}

TEST(WriteFileAtomically, ReportsAnUnusableFolderWithThePathAndTheReason) {
  TempFolder folder;
  WriteFile(folder / "plain", "not a folder");
  struct Case {
    std::string path;
    const char* mentions;
  };
  const Case cases[] = {
      {folder / "plain/file", "Not a directory"},
      {folder / "missing/file", "No such file or directory"},
      {std::string("a\0b", 3), "NUL"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    const AtomicWriteResult result = WriteFileAtomically(c.path, "x");
    EXPECT_FALSE(result.Ok()) << c.path;
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
  }
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"plain"});
}

TEST(WriteFileAtomically, AReadOnlyFolderKeepsItsOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempFolder folder;
  WriteFile(folder / "data", "old");
  chmod(folder.Path().c_str(), 0500);
  const AtomicWriteResult result = WriteFileAtomically(folder / "data", "new");
  chmod(folder.Path().c_str(), 0700);
  EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
  EXPECT_EQ(ReadFile(folder / "data"), "old");
}

}  // namespace
