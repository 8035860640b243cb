// What a killed or concurrent save leaves, and what the next open and save make of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FilePair.h"
#include "PointerConfig.h"
#include "ProtectedConfig.h"
#include "SaveConfig.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

using Names = std::vector<std::string>;

const std::string kOldXml = "<root><config a=\"1\"/><text>old</text></root>";
const std::string kNewXml = "<root><config b=\"2\"/><text>new</text></root>";

std::string Sealed(const std::string& xml) {
  return PrepareConfigXml(xml).text;
}

class PairRecoveryTest : public ::testing::Test {
 protected:
  std::string Pair() const { return folder / "pair"; }
  std::string At(const std::string& name) const { return Pair() + "/" + name; }
  // "password|text" of what the folder opens as, or the error.
  std::string Opened() const {
    try {
      const ProtectedConfig opened = OpenProtectedConfig(Pair());
      return opened.password + "|" + opened.xmlText;
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  // The files of a pair sealed elsewhere: the pointer file and the encrypted file.
  std::pair<std::string, std::string> PairFiles(const std::string& password,
                                                const std::string& xml) {
    const TempFolder other;
    EXPECT_TRUE(SealConfig(password, other.Path(), xml).Saved());
    return {*ReadFile(other / kPointerFileName), *ReadFile(other / kEncryptedFileName)};
  }

  TempFolder folder;
};

// A save killed at each step of its way: the folder opens as the old or the new pair, and the
// next save starts from that pair and leaves nothing else behind.
TEST_F(PairRecoveryTest, ASaveKilledBeforeAnyStepOpensAsAWholePair) {
  const PairStep steps[] = {PairStep::LockFolder,      PairStep::Recover,
                            PairStep::CreateTemporary, PairStep::WriteTemporary,
                            PairStep::NameTemporary,   PairStep::KeepOldFirst,
                            PairStep::ReplaceFirst,    PairStep::ReplaceSecond};
  for (const bool hadOldPair : {true, false}) {
    for (const bool unnamed : {true, false}) {
      for (const PairStep killedAt : steps) {
        for (const int killedFile : {-1, 0, 1}) {
          SCOPED_TRACE(::testing::Message()
                       << "step " << static_cast<int>(killedAt) << " file " << killedFile
                       << (hadOldPair ? " over a pair" : " into an empty folder")
                       << (unnamed ? "" : " named"));
          std::filesystem::remove_all(Pair());
          if (hadOldPair) {
            ASSERT_TRUE(SealConfig("old-pw", Pair(), kOldXml).Saved());
          }
          const pid_t child = fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            SealConfig("new-pw", Pair(), kNewXml, [&](PairStep step, int file) {
              if (!unnamed && step == PairStep::CreateUnnamed) return EOPNOTSUPP;
              if (step == killedAt && (killedFile < 0 || file == killedFile)) raise(SIGKILL);
              return 0;
            });
            _exit(0);
          }
          int status = 0;
          waitpid(child, &status, 0);
          const std::string opened = Opened();
          const bool isNew = opened == "new-pw|" + Sealed(kNewXml);
          const bool isOld = opened == "old-pw|" + Sealed(kOldXml);
          EXPECT_TRUE(isNew || isOld || !hadOldPair) << opened;
          if (!hadOldPair && !isNew) {
            // No pair before: at most files no reader takes for one.
            EXPECT_NE(opened.find("No such file"), std::string::npos) << opened;
          }
          ASSERT_TRUE(SealConfig("next-pw", Pair(), kOldXml).Saved());
          EXPECT_EQ(FolderEntries(Pair()), (Names{"Torvane.config", "Torvane.enc"}));
          EXPECT_EQ(Opened(), "next-pw|" + Sealed(kOldXml));
        }
      }
    }
  }
}

// The states a killed save can leave, made by hand: what open reads and what the next save puts
// back at the names before it writes.
TEST_F(PairRecoveryTest, OpenAndTheNextSaveFinishOrUndoAHalfReplacedPair) {
  const auto [oldPointer, oldEnc] = PairFiles("old-pw", kOldXml);
  const auto [newPointer, newEnc] = PairFiles("new-pw", kNewXml);
  const std::string old = "old-pw|" + Sealed(kOldXml);
  const std::string fresh = "new-pw|" + Sealed(kNewXml);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::string opened;                                      // what open gives ("" an error)
    Names keptBySave;  // what the next save's clean-up leaves beside the pair
  };
  const Case cases[] = {
      {"killed between the renames",
       {{"Torvane.config", newPointer},
        {"Torvane.enc", oldEnc},
        {".Torvane.config.old-abcdef", oldPointer}},
       old,
       {}},
      {"killed between the renames, the new encrypted file still named",
       {{"Torvane.config", newPointer},
        {"Torvane.enc", oldEnc},
        {".Torvane.config.old-abcdef", oldPointer},
        {".Torvane.enc.tmp-ghijkl", newEnc}},
       fresh,
       {}},
      {"a first save killed between the renames",
       {{"Torvane.config", newPointer}, {".Torvane.enc.tmp-ghijkl", newEnc}},
       fresh,
       {}},
      {"killed after both renames",
       {{"Torvane.config", newPointer},
        {"Torvane.enc", newEnc},
        {".Torvane.config.old-abcdef", oldPointer}},
       fresh,
       {}},
      {"a cut new encrypted file does not count",
       {{"Torvane.config", newPointer},
        {"Torvane.enc", oldEnc},
        {".Torvane.config.old-abcdef", oldPointer},
        {".Torvane.enc.tmp-ghijkl", newEnc.substr(0, newEnc.size() / 2)}},
       old,
       {}},
      {"nothing proves a pair: the old pointer files stay",
       {{"Torvane.config", newPointer},
        {"Torvane.enc", "00" + oldEnc},
        {".Torvane.config.old-abcdef", oldPointer}},
       "",
       {".Torvane.config.old-abcdef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Pair());
    std::filesystem::create_directory(Pair());
    for (const auto& [name, content] : c.files) WriteFile(At(name), content, 0600);
    const std::string opened = Opened();
    if (c.opened.empty()) {
      EXPECT_NE(opened.find("does not decrypt to XML: is the password right?"), std::string::npos)
          << opened;
    } else {
      EXPECT_EQ(opened, c.opened);
    }
    // A failing save still puts the whole pair back at the names first.
    const SaveResult failed = SealConfig("x", Pair(), kNewXml, [](PairStep step, int) {
      return step == PairStep::CreateTemporary ? EIO : 0;
    });
    EXPECT_FALSE(failed.Saved());
    if (!c.opened.empty()) {
      EXPECT_EQ(FolderEntries(Pair()), (Names{"Torvane.config", "Torvane.enc"}));
      EXPECT_EQ(Opened(), c.opened);
    }
    ASSERT_TRUE(SealConfig("next-pw", Pair(), kOldXml).Saved());
    Names expected = c.keptBySave;
    expected.insert(expected.end(), {"Torvane.config", "Torvane.enc"});
    EXPECT_EQ(FolderEntries(Pair()), expected);
  }
}

// In a shared folder another user could plant a file of a temporary name: it never counts.
TEST_F(PairRecoveryTest, AnotherUsersTemporaryFileIsNeverTakenForThePair) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  const auto [oldPointer, oldEnc] = PairFiles("old-pw", kOldXml);
  const auto [newPointer, newEnc] = PairFiles("new-pw", kNewXml);
  std::filesystem::create_directory(Pair());
  WriteFile(At("Torvane.config"), newPointer, 0600);
  WriteFile(At("Torvane.enc"), oldEnc, 0600);
  WriteFile(At(".Torvane.config.old-abcdef"), oldPointer, 0600);
  WriteFile(At(".Torvane.enc.tmp-plantd"), newEnc, 0600);
  ASSERT_EQ(chown(At(".Torvane.enc.tmp-plantd").c_str(), 65533, 65533), 0);
  EXPECT_EQ(Opened(), "old-pw|" + Sealed(kOldXml));
  ASSERT_TRUE(SealConfig("next-pw", Pair(), kOldXml).Saved());
  EXPECT_EQ(FolderEntries(Pair()),
            (Names{".Torvane.enc.tmp-plantd", "Torvane.config", "Torvane.enc"}));
}

// Two saves of one folder at once, the second arriving while the first is at each of its steps
// in turn: the second waits for the first and then writes, or gives up with its message when
// the first holds the folder too long. The folder never holds a mixed pair.
TEST_F(PairRecoveryTest, TwoSavesAtOnceNeverMixTheirFiles) {
  const PairStep heldAt[] = {PairStep::Recover,        PairStep::CreateTemporary,
                             PairStep::WriteTemporary, PairStep::NameTemporary,
                             PairStep::KeepOldFirst,   PairStep::ReplaceFirst,
                             PairStep::ReplaceSecond};
  const std::string first = "first-pw|" + Sealed(kOldXml);
  const std::string second = "second-pw|" + Sealed(kNewXml);
  int waited = 0, refused = 0;
  for (int round = 0; round < 100; ++round) {
    const PairStep held = heldAt[round % std::size(heldAt)];
    const bool secondGivesUp = round % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    if (round % 3 == 0) std::filesystem::remove_all(Pair());

    std::mutex mutex;
    std::condition_variable changed;
    bool firstHolds = false, secondArrived = false, secondDone = false;
    std::thread firstSave([&] {
      const SaveResult result = SealConfig("first-pw", Pair(), kOldXml, [&](PairStep step, int) {
        if (step != held) return 0;
        std::unique_lock lock(mutex);
        firstHolds = true;
        changed.notify_all();
        // Held until the second save tries the lock, or until it has given up.
        changed.wait(lock, [&] { return secondGivesUp ? secondDone : secondArrived; });
        return 0;
      });
      EXPECT_TRUE(result.Saved()) << result.error;
    });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return firstHolds; });
    }
    PairWriteOptions options;
    options.lockWaitMs = secondGivesUp ? 0 : 60000;
    options.faults = [&](PairStep step, int) {
      if (step == PairStep::LockFolder) {
        std::lock_guard lock(mutex);
        secondArrived = true;
        changed.notify_all();
      }
      return 0;
    };
    const SaveResult result = SealConfig("second-pw", Pair(), kNewXml, options);
    {
      std::lock_guard lock(mutex);
      secondDone = true;
      changed.notify_all();
    }
    firstSave.join();
    if (secondGivesUp) {
      ++refused;
      EXPECT_EQ(result.error, "another save of " + Pair() + " is in progress");
      EXPECT_EQ(result.failedStep, SaveStep::Folder);
      EXPECT_EQ(Opened(), first);
    } else {
      ++waited;
      EXPECT_TRUE(result.Saved()) << result.error;
      EXPECT_EQ(Opened(), second);
    }
    EXPECT_EQ(FolderEntries(Pair()), (Names{"Torvane.config", "Torvane.enc"}));
  }
  EXPECT_EQ(waited, 50);
  EXPECT_EQ(refused, 50);
}

// A reader that arrives while a save holds the folder between its two renames reads a whole
// pair (the new one, whose encrypted file is complete under its temporary name), after waiting a
// moment for the lock.
TEST_F(PairRecoveryTest, AReaderNeverSeesAHalfReplacedPair) {
  ASSERT_TRUE(SealConfig("old-pw", Pair(), kOldXml).Saved());
  std::string seen;
  const SaveResult saved = SealConfig("new-pw", Pair(), kNewXml, [&](PairStep step, int) {
    if (step == PairStep::ReplaceSecond) seen = Opened();
    return 0;
  });
  ASSERT_TRUE(saved.Saved()) << saved.error;
  EXPECT_EQ(seen, "new-pw|" + Sealed(kNewXml));
  EXPECT_EQ(Opened(), "new-pw|" + Sealed(kNewXml));
}

// The pointer file carries the password: it keeps a wider mode only from a file that is the
// user's own and has no other name.
TEST_F(PairRecoveryTest, ThePointerFileIsOwnerOnlyUnlessItReplacesTheUsersOwnSingleFile) {
  struct Case {
    const char* what;
    bool hardLink;
    uid_t owner;
    mode_t expected;
  };
  const Case cases[] = {
      {"own file", false, geteuid(), 0644},
      {"a hard link", true, geteuid(), 0600},
      {"another owner's file", false, geteuid() + 1, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Pair());
    std::filesystem::create_directory(Pair());
    WriteFile(At("Torvane.config"), "old", 0644);
    if (c.hardLink) std::filesystem::create_hard_link(At("Torvane.config"), folder / "linked");
    if (c.owner != geteuid()) {
      if (geteuid() != 0) continue;  // only root can give a file away
      ASSERT_EQ(chown(At("Torvane.config").c_str(), c.owner, getegid()), 0);
    }
    ASSERT_TRUE(SealConfig("pw", Pair(), kOldXml).Saved());
    EXPECT_EQ(FileMode(At("Torvane.config")), c.expected);
    if (c.hardLink) {
      EXPECT_EQ(ReadFile(folder / "linked"), "old");
    }
    std::filesystem::remove(folder / "linked");
  }
}

// In a shared folder with the sticky bit, a save over another user's file is refused before
// anything is written, so no second name of that file is left that the user could not remove.
TEST_F(PairRecoveryTest, ARefusedSaveInAStickyFolderLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two users";
  const uid_t other = 65533, self = 65534;
  chmod(folder.Path().c_str(), 0755);
  std::filesystem::create_directory(Pair());
  chmod(Pair().c_str(), 01777);
  WriteFile(At("Torvane.config"), "another user's", 0666);
  WriteFile(At("Torvane.enc"), "another user's", 0666);
  ASSERT_EQ(chown(At("Torvane.config").c_str(), other, other), 0);
  ASSERT_EQ(chown(At("Torvane.enc").c_str(), other, other), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(self, self, self) != 0 || setresuid(self, self, self) != 0) _exit(2);
    const SaveResult result = SealConfig("pw", Pair(), kOldXml);
    const bool refused = result.failedStep == SaveStep::PointerFile &&
                         result.error.find("Operation not permitted") != std::string::npos;
    if (!refused) std::cerr << result.error << "\n";
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FolderEntries(Pair()), (Names{"Torvane.config", "Torvane.enc"}));
  EXPECT_EQ(ReadFile(At("Torvane.config")), "another user's");
}

}  // namespace
