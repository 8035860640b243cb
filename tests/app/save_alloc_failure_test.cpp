// The save when memory runs out part way: run with its first allocation failing, then its
// second, and so on until it runs through, it leaves the folder with the old pair or the new
// one, and nothing else.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "FailingAllocator.h"
#include "SaveConfig.h"
#include "TestFiles.h"

using namespace torvane::app;
using namespace torvane::app::testing;
using torvane::test_support::ArmAllocationFailure;
using torvane::test_support::DisarmAllocationFailure;
using torvane::test_support::FailureMode;

namespace {

const char kXml[] = "<settings><config mode=\"fast\"/><server name=\"main\"/></settings>";

using Pair = std::pair<std::string, std::string>;

Pair ReadPair(const TempFolder& folder) {
  return {ReadFile(folder / "Torvane.config").value_or("(none)"),
          ReadFile(folder / "Torvane.enc").value_or("(none)")};
}

TEST(SaveAllocationFailure, LeavesTheOldPairOrTheNewOne) {
  TempFolder fresh;
  ASSERT_TRUE(SealConfig("new password", fresh.Path(), kXml).Saved());
  const Pair newPair = ReadPair(fresh);

  TempFolder folder;
  for (FailureMode mode : {FailureMode::Once, FailureMode::FromThenOn}) {
    for (int64_t n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n);
      ASSERT_TRUE(SealConfig("old password", folder.Path(), kXml).Saved());
      const Pair oldPair = ReadPair(folder);
      SaveResult result{SaveStep::Parse, "(threw)"};
      ArmAllocationFailure(n, mode);
      try {
        result = SealConfig("new password", folder.Path(), kXml);
      } catch (const std::bad_alloc&) {
      }
      const bool hit = DisarmAllocationFailure();
      const Pair pair = ReadPair(folder);
      EXPECT_EQ(pair, result.Saved() ? newPair : oldPair) << result.error;
      EXPECT_EQ(FolderEntries(folder.Path()),
                (std::vector<std::string>{"Torvane.config", "Torvane.enc"}));
      if (!hit || ::testing::Test::HasFailure()) break;
    }
  }
}

}  // namespace
