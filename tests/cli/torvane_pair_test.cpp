// The pair as a user meets it through torvane: a save killed at any system call, two saves at
// once, wrong passwords and inputs that would make a reader wait forever.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProtectedConfig.h"
#include "RunTorvane.h"
#include "SaveConfig.h"

using namespace torvane::cli::testing;
using torvane::app::testing::FolderEntries;

namespace {

using Names = std::vector<std::string>;

const std::string kOldXml = "<root><config a=\"1\"/><text>the old text</text></root>";
const std::string kNewXml = "<root><config b=\"2\"/><text>the new text</text></root>";
const std::string kStrace = "/usr/bin/strace";

std::string Sealed(const std::string& xml) {
  return torvane::app::PrepareConfigXml(xml).text;
}

// Runs `argv` (a program and its arguments) in `folder` with `input` on standard input, as a
// session of its own without a terminal.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                     const std::string& input, const Env& env = {}) {
  const TempFolder scratch;
  WriteFile(scratch / "stdin", input);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = Environment(env);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(environment);
  const std::string in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(open(in.c_str(), O_RDONLY), 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argPointers[0], argPointers.data(), envPointers.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return ResultOf(status, out, err);
}

// The sanitizers' leak check cannot run in a traced program.
const Env kTraced = {{"ASAN_OPTIONS", "detect_leaks=0"}};

class TorvanePairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(home / "old.xml", kOldXml);
    WriteFile(home / "new.xml", kNewXml);
  }
  std::string Pair() const { return home / "pair"; }
  void SealOldPair() {
    std::filesystem::remove_all(Pair());
    ASSERT_TRUE(torvane::app::SealConfig("old-pw", Pair(), kOldXml).Saved());
  }
  // The text and password the folder opens with, or the error.
  std::string Opened() const {
    try {
      const torvane::app::ProtectedConfig opened = torvane::app::OpenProtectedConfig(Pair());
      return opened.password + "|" + opened.xmlText;
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  TempFolder home;
};

// The system calls of one run of `args` that touch files, from the first that concerns the
// pair's folder on: how many of each there are before that point, and how many in all.
struct SystemCalls {
  std::map<std::string, int> before;
  std::map<std::string, int> total;
};

SystemCalls TraceCalls(const std::string& folder, const std::vector<std::string>& args,
                       const std::string& input) {
  const TempFolder scratch;
  std::vector<std::string> argv = {
      kStrace, "-f", "-qq", "-e", "trace=%file,%desc", "-o", scratch / "trace", TORVANE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  RunProgram(argv, folder, input, kTraced);
  // Memory maps and the sanitizers' probing pipes are not file-system work.
  const std::set<std::string> ignored = {"mmap", "munmap", "pipe2", "execve"};
  const std::regex call(R"(^\d+\s+([a-z0-9_]+)\((.*)$)");
  SystemCalls calls;
  bool started = false;
  std::istringstream lines(ReadFile(scratch / "trace").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, call)) continue;
    const std::string name = match[1];
    if (ignored.count(name) != 0) continue;
    started = started || match[2].str().find("\"pair") != std::string::npos ||
              match[2].str().find("/pair") != std::string::npos;
    ++calls.total[name];
    if (!started) ++calls.before[name];
  }
  return calls;
}

TEST_F(TorvanePairTest, AKillAtAnySystemCallOfARekeyOrASealLeavesTheOldOrTheNewPair) {
  if (access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string newPassword;
    std::string newXml;
  };
  const Case cases[] = {
      {"rekey", {"rekey", "--password-stdin", "pair"}, "new-pw\n", "new-pw", kOldXml},
      {"seal",
       {"seal", "--password-stdin", "-o", "pair", "new.xml"},
       "new-pw\n",
       "new-pw",
       kNewXml},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealOldPair();
    const std::string oldPair = "old-pw|" + Sealed(kOldXml);
    const std::string newPair = c.newPassword + "|" + Sealed(c.newXml);
    const SystemCalls calls = TraceCalls(home.Path(), c.args, c.input);
    ASSERT_GT(calls.total.count("renameat") + calls.total.count("renameat2"), 0u);
    int kills = 0, olds = 0, news = 0;
    for (const auto& [name, total] : calls.total) {
      const int first = calls.before.count(name) ? calls.before.at(name) + 1 : 1;
      for (int n = first; n <= total; ++n) {
        SCOPED_TRACE(name + " " + std::to_string(n));
        SealOldPair();
        std::vector<std::string> argv = {
            kStrace,
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + name,
            "-e",
            "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(n),
            TORVANE_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult run = RunProgram(argv, home.Path(), c.input, kTraced);
        kills += run.signal == SIGKILL ? 1 : 0;
        const std::string opened = Opened();
        EXPECT_TRUE(opened == oldPair || opened == newPair) << opened << "\n" << run.err;
        olds += opened == oldPair ? 1 : 0;
        news += opened == newPair ? 1 : 0;
        // The next save finds a whole pair to start from and leaves only the pair behind.
        const torvane::app::SaveResult next = torvane::app::SealConfig("next-pw", Pair(), kNewXml);
        EXPECT_TRUE(next.Saved()) << next.error;
        EXPECT_EQ(FolderEntries(Pair()), (Names{"Torvane.config", "Torvane.enc"}));
        EXPECT_EQ(Opened(), "next-pw|" + Sealed(kNewXml));
      }
    }
    // The kills fell before, between and after the renames.
    EXPECT_GT(kills, 10);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    std::cout << c.what << ": " << kills << " kills, old pair " << olds << ", new pair " << news
              << "\n";
  }
}

}  // namespace
