// A save killed at random moments: the folder opens as a whole pair, and what the killed save
// left behind is private and cleaned up by the next save. TORVANE_KILL_RUNS sets how many kills and
// TORVANE_KILL_SERVERS the size of the document (the suite runs a few kills of a small one).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProtectedConfig.h"
#include "SaveConfig.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

using Names = std::vector<std::string>;

int FromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

std::string LargeConfiguration() {
  std::string text = "<root><config secret=\"x\"/>";
  const int servers = FromEnvironment("TORVANE_KILL_SERVERS", 4000);
  for (int i = 0; i < servers; ++i) {
    text +=
        "<server name=\"s" + std::to_string(i) + "\" port=\"80\"><host>h.example</host></server>";
  }
  return text + "</root>";
}

TEST(SaveKilled, AKillAtAnyMomentLeavesAWholePairAndNothingReadable) {
  const std::string xml = LargeConfiguration();
  TempFolder folder, fresh;
  // The pair each save writes, to tell the old pair from the new one afterwards.
  ASSERT_TRUE(SealConfig("old password", fresh.Path(), xml).Saved());
  const std::string oldConfig = *ReadFile(fresh / "Torvane.config");
  const std::string oldEnc = *ReadFile(fresh / "Torvane.enc");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(SealConfig("new password", fresh.Path(), xml).Saved());
  const auto saveTime = std::chrono::steady_clock::now() - started;
  const std::string newConfig = *ReadFile(fresh / "Torvane.config");
  const std::string newEnc = *ReadFile(fresh / "Torvane.enc");

  std::mt19937 random(12345);
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() * 5 / 4);
  int oldPairs = 0, newPairs = 0, mismatched = 0, leftBehind = 0;
  const int runs = FromEnvironment("TORVANE_KILL_RUNS", 12);
  for (int run = 0; run < runs; ++run) {
    // The old pair again; this save also removes what the last killed one left behind.
    ASSERT_TRUE(SealConfig("old password", folder.Path(), xml).Saved());
    ASSERT_EQ(FolderEntries(folder.Path()), (Names{"Torvane.config", "Torvane.enc"}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool saved = SealConfig("new password", folder.Path(), xml).Saved();
      _exit(saved ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    const std::string config = ReadFile(folder / "Torvane.config").value_or("");
    const std::string enc = ReadFile(folder / "Torvane.enc").value_or("");
    if (config == oldConfig && enc == oldEnc) {
      ++oldPairs;
    } else if (config == newConfig && enc == newEnc) {
      ++newPairs;
    } else {
      ++mismatched;
      EXPECT_TRUE(config == newConfig && enc == oldEnc) << "only between the two renames";
    }
    // Whatever the files at the names are, the folder opens as one whole pair.
    try {
      const ProtectedConfig opened = OpenProtectedConfig(folder.Path());
      EXPECT_TRUE(opened.password == "old password" || opened.password == "new password");
      EXPECT_EQ(opened.xmlText, PrepareConfigXml(xml).text);
    } catch (const ProtectedConfigError& error) {
      ADD_FAILURE() << error.what();
    }
    for (const std::string& name : FolderEntries(folder.Path())) {
      if (name == "Torvane.config" || name == "Torvane.enc") continue;
      ++leftBehind;
      EXPECT_TRUE(IsPairTemporaryName(name, "Torvane.config") ||
                  IsPairTemporaryName(name, "Torvane.enc"))
          << name;
      // A temporary file is owner-only; the old pointer file kept aside has the old file's mode.
      EXPECT_EQ(FileMode(folder / name) & 077, 0u) << name;
    }
  }
  // The next save cleans up after a killed one.
  ASSERT_TRUE(SealConfig("old password", folder.Path(), xml).Saved());
  EXPECT_EQ(FolderEntries(folder.Path()), (Names{"Torvane.config", "Torvane.enc"}));
  std::cout << runs << " kills: old pair " << oldPairs << ", new pair " << newPairs
            << ", mismatched " << mismatched << ", temporary files left " << leftBehind
            << " (one save takes "
            << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count() << " ms)\n";
}

}  // namespace
