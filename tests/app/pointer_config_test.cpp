#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PointerConfig.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

using Names = std::vector<std::string>;

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<!-- Written by TorvaneGuard: the encrypted configuration and its password -->\r\n"
    "<configServer>\r\n";

std::string ExpectedFile(const std::string& passwordInFile) {
  return kHead + "    <config file=\"Torvane.enc\" password=\"" + passwordInFile +
         "\"/>\r\n</configServer>\r\n";
}

TEST(WritePointerConfig, WritesTheFiveLinesByteForByte) {
  struct Case {
    std::string passwordText;
    std::string cut;     // what the caller gets back, and the cipher key
    std::string inFile;  // what line 4 carries
  };
  const Case cases[] = {
      {"secret", "secret", "secret"},
      {"0123456789abcdefXYZ", "0123456789abcdef", "0123456789abcdef"},
      {"   ", "   ", "   "},
      {"a\"b", "a\"b", "a&quot;b"},
      {"&", "&", "&amp;"},
      {"x<y>z'", "x<y>z'", "x&lt;y>z'"},
      // Cut first, escape after: the entity may run past 16 characters.
      {"aaaaaaaaaaaaaaa&bc", "aaaaaaaaaaaaaaa&", "aaaaaaaaaaaaaaa&amp;"},
      // The cut counts bytes: eight two-byte letters fill the key.
      {"ПарольПароль", "Пароль\xd0\x9f\xd0\xb0", "Пароль\xd0\x9f\xd0\xb0"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    RecordingSink sink;
    const PointerConfigResult result = WritePointerConfig(c.passwordText, folder.Path(), sink);
    ASSERT_TRUE(result.Written()) << result.status.error;
    EXPECT_EQ(result.password, c.cut);
    EXPECT_EQ(ReadFile(folder / "Torvane.config"), ExpectedFile(c.inFile)) << c.passwordText;
    EXPECT_TRUE(sink.shown.empty());
  }
}

TEST(WritePointerConfig, AnEmptyPasswordStopsBeforeAnythingIsCreated) {
  TempFolder folder;
  for (const std::string& folderText : {folder / "new/deeper", std::string()}) {
    RecordingSink sink;
    const PointerConfigResult result = WritePointerConfig("", folderText, sink);
    EXPECT_EQ(result.status.failedStep, SaveStep::Password);
    EXPECT_EQ(sink.shown, Names{"Please insert the password."});
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(WritePointerConfig, SettlesTheFolderAndCreatesMissingParents) {
  struct Case {
    std::string relative;
    std::string settled;
  };
  const Case cases[] = {
      {"out", "out/"},
      {"out/", "out/"},
      {"a/b/c", "a/b/c/"},
      {"a//b//", "a//b//"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    RecordingSink sink;
    const PointerConfigResult result = WritePointerConfig("pw", folder / c.relative, sink);
    ASSERT_TRUE(result.Written()) << result.status.error;
    EXPECT_EQ(result.folder, folder / c.settled);
    EXPECT_EQ(ReadFile(folder / c.settled + "Torvane.config"), ExpectedFile("pw"));
  }
}

TEST(WritePointerConfig, AnEmptyFolderFailsWithoutWritingIntoTheCurrentDirectory) {
  TempFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  RecordingSink sink;
  const PointerConfigResult result = WritePointerConfig("pw", "", sink);
  std::filesystem::current_path(previous);
  EXPECT_EQ(result.status.failedStep, SaveStep::Folder);
  EXPECT_FALSE(result.status.error.empty());
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(WritePointerConfig, AnUnusableFolderFailsSilentlyWithItsReason) {
  TempFolder folder;
  WriteFile(folder / "plain", "a file, not a folder");
  struct Case {
    std::string folderText;
    const char* mentions;
  };
  const Case cases[] = {
      {folder / "plain", "plain"},
      {folder / "plain/sub", "plain/sub"},
      {folder / std::string("nul\0byte", 8), "NUL"},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    const PointerConfigResult result = WritePointerConfig("pw", c.folderText, sink);
    EXPECT_EQ(result.status.failedStep, SaveStep::Folder) << c.folderText;
    EXPECT_NE(result.status.error.find(c.mentions), std::string::npos) << result.status.error;
    EXPECT_TRUE(sink.shown.empty());
  }
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"plain"});
}

TEST(WritePointerConfig, AFailedWriteLeavesTheOldFileWhole) {
  TempFolder folder;
  const std::string old = ExpectedFile("old password");
  WriteFile(folder / "Torvane.config", old);
  RecordingSink sink;
  PointerConfigResult result;
  {
    FileSizeLimit limit(100);  // the new file breaks off after 100 bytes
    result = WritePointerConfig("new password", folder.Path(), sink);
  }
  EXPECT_EQ(result.status.failedStep, SaveStep::PointerFile);
  EXPECT_NE(result.status.error.find(folder.Path()), std::string::npos) << result.status.error;
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(ReadFile(folder / "Torvane.config"), old);
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"Torvane.config"});
}

TEST(WritePointerConfig, AReadOnlyFolderLeavesTheOldFileWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempFolder folder;
  WriteFile(folder / "Torvane.config", "old");
  chmod(folder.Path().c_str(), 0500);
  RecordingSink sink;
  const PointerConfigResult result = WritePointerConfig("pw", folder.Path(), sink);
  chmod(folder.Path().c_str(), 0700);
  EXPECT_EQ(result.status.failedStep, SaveStep::PointerFile);
  EXPECT_EQ(ReadFile(folder / "Torvane.config"), "old");
}

TEST(WritePointerConfig, ANewFileIsOwnerOnlyAndAReplacedOneKeepsItsMode) {
  TempFolder folder;
  RecordingSink sink;
  ASSERT_TRUE(WritePointerConfig("pw", folder / "fresh", sink).Written());
  EXPECT_EQ(FileMode(folder / "fresh/Torvane.config"), 0600u);

  WriteFile(folder / "Torvane.config", "old", 0640);
  ASSERT_TRUE(WritePointerConfig("pw", folder.Path(), sink).Written());
  EXPECT_EQ(ReadFile(folder / "Torvane.config"), ExpectedFile("pw"));
  EXPECT_EQ(FileMode(folder / "Torvane.config"), 0640u);
}

}  // namespace
