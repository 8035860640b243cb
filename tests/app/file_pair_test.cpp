/*
 * Exercises WriteFilePair, which puts two files into a folder as a pair, against real folders on
 * disk. Each test gets a temporary folder of its own from the fixture, prepares what is there
 * before the save, runs the save and then compares contents, permission bits and the full list of
 * names, so a leftover temporary file fails the test too. Faults come in two ways: through a hook
 * that the save calls with a step and a file index and that returns 0 or an errno value, and
 * through real conditions such as a directory in the way or a file size limit. The same hook also
 * serves to change the folder in the middle of a save.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FilePair.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

using Names = std::vector<std::string>;

// The CR LF and the embedded NUL show any text translation or C string handling on the way to
// disk. The explicit length 10 (3 + 1 + 6) is needed, as without it the string would end at the
// NUL.
const std::array<PairFile, 2> kNewPair = {PairFile{"first", "new first\r\n"},
                                          PairFile{"second", std::string("new\0second", 10)}};

// Fails one step (of one file, or of every file for -1) with an errno value.
PairFaultHook FailAt(PairStep failing, int failingFile, int error) {
  // Captures by value, because the returned hook outlives this call.
  // FailAt(PairStep::ReplaceSecond, 1, EIO) gives EIO for that step of file 1 and 0, meaning carry
  // on, for everything else.
  return [=](PairStep step, int file) {
    return step == failing && (failingFile < 0 || file == failingFile) ? error : 0;
  };
}

class FilePairTest : public ::testing::Test {
 protected:
  // Adds the trailing '/' that TempFolder::Path() leaves out.
  std::string Folder() const { return folder.Path() + "/"; }
  void WriteOldPair() {
    // The two modes differ so that a mix-up between the files would show.
    WriteFile(folder / "first", "old first", 0640);
    WriteFile(folder / "second", "old second", 0604);
  }
  void ExpectOldPair() {
    EXPECT_EQ(ReadFile(folder / "first"), "old first");
    EXPECT_EQ(ReadFile(folder / "second"), "old second");
    EXPECT_EQ(FolderEntries(folder.Path()), (Names{"first", "second"}));
  }
  void ExpectNewPair() {
    EXPECT_EQ(ReadFile(folder / "first"), kNewPair[0].content);
    EXPECT_EQ(ReadFile(folder / "second"), kNewPair[1].content);
    EXPECT_EQ(FolderEntries(folder.Path()), (Names{"first", "second"}));
  }

  TempFolder folder;
};

TEST_F(FilePairTest, ReplacesBothAndKeepsTheirPermissionBits) {
  WriteOldPair();
  const PairWriteResult result = WriteFilePair(Folder(), kNewPair);
  ASSERT_TRUE(result.Ok()) << result.error;
  ExpectNewPair();
  EXPECT_EQ(FileMode(folder / "first"), 0640u);
  EXPECT_EQ(FileMode(folder / "second"), 0604u);
}

TEST_F(FilePairTest, NewFilesAreOwnerOnlyWhateverTheUmaskAndMissingFoldersAreCreated) {
  // Mask 0 would let extra bits through, while 0277 would cut a requested 0600 down to 0400, so
  // 0600 under both means the mode does not depend on the umask.
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    const std::string target = folder / ("a/b" + std::to_string(mask)) + "/";
    const mode_t oldMask = umask(mask);
    const PairWriteResult result = WriteFilePair(target, kNewPair);
    // The umask belongs to the whole process, so it is put back before ASSERT_TRUE can leave the
    // test.
    umask(oldMask);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(FileMode(target + "first"), 0600u);
    EXPECT_EQ(FileMode(target + "second"), 0600u);
    EXPECT_EQ(FolderEntries(target), (Names{"first", "second"}));
  }
}

TEST_F(FilePairTest, AFailureAtAnyStepLeavesTheOldPairOrNoPair) {
  struct Case {
    PairStep step;
    int file;
    const char* mentions;
  };
  // File -1 makes FailAt match every file and is also the failedFile expected for a step that
  // concerns the folder. Every row must fail without an old pair too, KeepOldFirst included.
  const Case cases[] = {
      {PairStep::CreateFolder, -1, "create the folder"},
      {PairStep::OpenFolder, -1, "open the folder"},
      {PairStep::CreateTemporary, 0, "first"},
      {PairStep::CreateTemporary, 1, "second"},
      {PairStep::WriteTemporary, 0, "write"},
      {PairStep::WriteTemporary, 1, "write"},
      {PairStep::NameTemporary, 0, "first"},
      {PairStep::NameTemporary, 1, "second"},
      {PairStep::KeepOldFirst, 0, "replace"},
      {PairStep::ReplaceFirst, 0, "replace"},
      {PairStep::ReplaceSecond, 1, "replace"},
  };
  for (const bool hadOldPair : {true, false}) {
    for (const bool unnamed : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(c.step) << " file "
                                          << c.file << (hadOldPair ? " old pair" : " no pair")
                                          << (unnamed ? " unnamed" : " named"));
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directory(folder.Path());
        if (hadOldPair) WriteOldPair();
        const PairFaultHook fail = FailAt(c.step, c.file, EIO);
        const PairWriteResult result =
            WriteFilePair(Folder(), kNewPair, [&](PairStep step, int file) {
              // Refusing the unnamed temporary file sends the save down its named path. That
              // refusal must not surface: the error still has to carry the text of EIO from the
              // step under test.
              if (!unnamed && step == PairStep::CreateUnnamed) return EOPNOTSUPP;
              return fail(step, file);
            });
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.failedFile, c.file);
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(std::strerror(EIO)), std::string::npos) << result.error;
        if (hadOldPair) {
          ExpectOldPair();
        } else {
          // With no pair before, a failure at ReplaceSecond must also take back the first file,
          // which is already in place by then.
          EXPECT_EQ(FolderEntries(folder.Path()), Names{});
        }
      }
    }
  }
}

TEST_F(FilePairTest, ASecondFileThatCannotReplaceWhatIsThereRestoresTheFirst) {
  WriteFile(folder / "first", "old first");
  // A regular file cannot be renamed over a directory, so the second replacement fails by itself,
  // without a hook, after the first has gone through.
  std::filesystem::create_directory(folder / "second");
  const PairWriteResult result = WriteFilePair(Folder(), kNewPair);
  EXPECT_EQ(result.failedFile, 1);
  EXPECT_EQ(ReadFile(folder / "first"), "old first");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "second"));
  EXPECT_EQ(FolderEntries(folder.Path()), (Names{"first", "second"}));
}

TEST_F(FilePairTest, AWriteBrokenOffHalfWayLeavesTheOldPair) {
  WriteOldPair();
  PairWriteResult result;
  {
    // The first file has 11 bytes, so its write breaks off after 5 and failedFile is 0. The limit
    // holds for the whole process, hence the inner block that lifts it before the checks.
    FileSizeLimit limit(5);  // like a full disk
    result = WriteFilePair(Folder(), kNewPair);
  }
  EXPECT_EQ(result.failedFile, 0);
  ExpectOldPair();
}

TEST_F(FilePairTest, LinksAtTheNamesAreReplacedNeverFollowedAndLendNoMode) {
  TempFolder elsewhere;
  // Mode 04755 is wider than 0600 and has setuid, so a mode borrowed through the link would show
  // below.
  WriteFile(elsewhere / "target", "someone else's", 04755);
  for (const char* name : {"first", "second"}) {
    std::filesystem::create_symlink(elsewhere / "target", folder / name);
  }
  ASSERT_TRUE(WriteFilePair(Folder(), kNewPair).Ok());
  ExpectNewPair();
  // ReadFile follows links, so the contents alone would not prove that the link itself was
  // replaced.
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "first"));
  EXPECT_EQ(FileMode(folder / "first"), 0600u);
  EXPECT_EQ(FileMode(folder / "second"), 0600u);
  EXPECT_EQ(ReadFile(elsewhere / "target"), "someone else's");
}

TEST_F(FilePairTest, AReplacedFileLosesSetuidSetgidAndSticky) {
  // Of 07640 only the part within 0777 may survive, which is 0640.
  WriteFile(folder / "first", "old", 07640);
  ASSERT_TRUE(WriteFilePair(Folder(), kNewPair).Ok());
  EXPECT_EQ(FileMode(folder / "first"), 0640u);
}

TEST_F(FilePairTest, AFolderSwappedDuringTheSaveRedirectsNothing) {
  TempFolder elsewhere;
  const std::string work = folder / "work";
  std::filesystem::create_directory(work);
  // The swap happens after the folder was opened and just before the first rename. Both files must
  // end up in the moved folder, so the remaining steps may not look the path up again.
  const PairWriteResult result = WriteFilePair(work + "/", kNewPair, [&](PairStep step, int file) {
    if (step == PairStep::ReplaceFirst && file == 0) {
      // The folder is moved away and a link to another folder put in its place.
      std::filesystem::rename(work, folder / "moved");
      std::filesystem::create_directory_symlink(elsewhere.Path(), work);
    }
    return 0;
  });
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(FolderEntries(folder / "moved"), (Names{"first", "second"}));
  EXPECT_EQ(FolderEntries(elsewhere.Path()), Names{});
}

TEST_F(FilePairTest, TemporaryFilesOfAKilledSaveAreOwnerOnlyAndRemovedByTheNext) {
  // A save that stops after naming its temporary files leaves them as a kill would.
  WriteOldPair();
  std::vector<std::string> left;
  WriteFilePair(Folder(), kNewPair, [&](PairStep step, int) {
    if (step != PairStep::KeepOldFirst) return 0;
    // The names are collected before any copy is made, so the ".kept" copies do not get into the
    // list.
    for (const std::string& name : FolderEntries(folder.Path())) {
      if (name != "first" && name != "second") left.push_back(name);
    }
    for (const std::string& name : left) {
      EXPECT_EQ(FileMode(folder / name), 0600u) << name;
      std::filesystem::copy_file(folder / name, folder / (name + ".kept"));
    }
    // This error makes the save clean up its temporary files, so the copies are renamed back
    // afterwards to stand for what a kill leaves.
    return EIO;
  });
  ASSERT_EQ(left.size(), 2u);
  for (const std::string& name : left) {
    std::filesystem::rename(folder / (name + ".kept"), folder / name);
    chmod((folder / name).c_str(), 0600);
    EXPECT_TRUE(IsPairTemporaryName(name, "first") || IsPairTemporaryName(name, "second"));
  }
  // The suffix after the dash has six characters here and is cleaned up; the next file has seven
  // and must stay.
  WriteFile(folder / ".first.old-abcdef", "a kept old file");
  WriteFile(folder / ".first.tmp-abcdefg", "not ours: the name is longer");
  ASSERT_TRUE(WriteFilePair(Folder(), kNewPair).Ok());
  EXPECT_EQ(FolderEntries(folder.Path()), (Names{".first.tmp-abcdefg", "first", "second"}));
}

}  // namespace
