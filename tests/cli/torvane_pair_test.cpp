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

// Gives the form in which a saved pair hands its XML back, so that tests compare with that and not
// with the raw literal, which need not match it byte for byte.
std::string Sealed(const std::string& xml) {
  return torvane::app::PrepareConfigXml(xml).text;
}

// Runs `argv` (a program and its arguments) in `folder` with `input` on standard input, as a
// session of its own without a terminal.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                     const std::string& input, const Env& env = {}) {
  // The streams are files, so the child can write any amount without blocking on a pipe while the
  // parent sits in waitpid. A folder of their own keeps them out of `folder`, whose contents tests
  // list.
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
    // _exit skips the exit handlers and buffered output inherited from the test program. 126 and
    // 127 stand apart from the 1 that torvane's own failures give in these tests.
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

// Each test starts with the two XML files but no pair; one that needs a pair calls SealOldPair.
// Programs run inside home and name the folder as the relative "pair", while library calls take
// the absolute path from Pair().
class TorvanePairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(home / "old.xml", kOldXml);
    WriteFile(home / "new.xml", kNewXml);
  }
  std::string Pair() const { return home / "pair"; }
  // Removing the folder first drops the leftovers of an earlier round. A failed ASSERT here leaves
  // only this helper, not the calling test.
  void SealOldPair() {
    std::filesystem::remove_all(Pair());
    ASSERT_TRUE(torvane::app::SealConfig("old-pw", Pair(), kOldXml).Saved());
  }
  // The text and password the folder opens with, or the error.
  std::string Opened() const {
    // A pair that cannot be opened becomes its error text, which equals none of the expected
    // "password|xml" strings, so the comparison fails and shows the reason.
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
  // The calls worth killing are numbers before + 1 to total: with 3 openat before the pair is
  // touched and 8 in all, that is 4 to 8. A name missing here had no earlier call.
  std::map<std::string, int> before;
  std::map<std::string, int> total;
};

// Runs the command once under strace and counts its log line by line. The run's result is dropped,
// and the caller looks for a rename in the counts instead. The command really changes the pair, so
// it must be sealed anew afterwards.
SystemCalls TraceCalls(const std::string& folder, const std::vector<std::string>& args,
                       const std::string& input) {
  const TempFolder scratch;
  std::vector<std::string> argv = {
      kStrace, "-f", "-qq", "-e", "trace=%file,%desc", "-o", scratch / "trace", TORVANE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  RunProgram(argv, folder, input, kTraced);
  // Memory maps and the sanitizers' probing pipes are not file-system work.
  const std::set<std::string> ignored = {"mmap", "munmap", "pipe2", "execve"};
  // With -f and -o a log line starts with a process id, as in 812 openat(AT_FDCWD, "pair", ...) =
  // 3. Signal, exit and "resumed" lines don't match, so an interrupted call counts once.
  const std::regex call(R"(^\d+\s+([a-z0-9_]+)\((.*)$)");
  SystemCalls calls;
  bool started = false;
  std::istringstream lines(ReadFile(scratch / "trace").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, call)) continue;
    const std::string name = match[1];
    // This must come before the search for "pair": the execve that launches torvane carries "pair"
    // in its argument list and would start the count at program load.
    if (ignored.count(name) != 0) continue;
    // Once set, started stays set, because later calls on a descriptor need not name the path. It
    // is updated before the counts, so the first call that names the pair is not in `before` and
    // gets a kill of its own.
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
    // Without a rename in the trace, the save was not seen replacing files and the kills below
    // would prove nothing.
    ASSERT_GT(calls.total.count("renameat") + calls.total.count("renameat2"), 0u);
    int kills = 0, olds = 0, news = 0;
    for (const auto& [name, total] : calls.total) {
      // strace counts the calls of this name from the program's start, so when= needs a number
      // that includes those made before the pair was touched.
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
        // strace ends itself with the signal that ended its program, so the kill is visible here.
        // A run that never reaches call n is not counted as a kill but must still leave a whole
        // pair.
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

TEST_F(TorvanePairTest, AWrongPasswordOrACutFileIsSaidAndNothingIsPrinted) {
  SealOldPair();
  const std::string enc = *ReadFile(home / "pair/Torvane.enc");
  struct Case {
    const char* what;
    std::string pointerPassword;  // "" keeps the right one
    std::string enc;
    std::string reason;
  };
  const Case cases[] = {
      {"wrong password", "wrong-pw", enc, "does not decrypt to XML: is the password right?"},
      {"another wrong password", "old-pw ", enc, "does not decrypt to XML: is the password right?"},
      {"empty file", "", "", "the file is empty"},
      {"two digits", "", enc.substr(0, 2), "the file is cut short"},
      {"cut in half", "", enc.substr(0, enc.size() / 2), "the file is cut short"},
  };
  const std::string pointer = *ReadFile(home / "pair/Torvane.config");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = pointer;
    // Six is the length of "old-pw": password="old-pw" turns into password="wrong-pw". The cases
    // with an empty pointerPassword leave the cut file as the only thing wrong.
    if (!c.pointerPassword.empty()) {
      changed.replace(changed.find("old-pw"), 6, c.pointerPassword);
    }
    WriteFile(home / "pair/Torvane.config", changed);
    WriteFile(home / "pair/Torvane.enc", c.enc);
    const std::vector<std::string> commands[] = {
        {"open", "pair"}, {"edit", "pair"}, {"rekey", "--password-stdin", "pair"}};
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> argv = {TORVANE_PROGRAM};
      argv.insert(argv.end(), command.begin(), command.end());
      // edit gets `true` as its editor and rekey gets a password on standard input, so neither
      // would wait for a user if it went past the broken file.
      const RunResult result = RunProgram(argv, home.Path(), "pw\n", {{"EDITOR", "true"}});
      EXPECT_EQ(result.exitCode, 1) << command[0];
      EXPECT_EQ(result.out, "") << command[0];
      EXPECT_EQ(result.err, "torvane: pair/Torvane.enc: " + c.reason + "\n") << command[0];
    }
  }
}

TEST_F(TorvanePairTest, InputsThatCouldMakeAReaderWaitAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo((home / "fifo").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = home / "socket";
  // sun_path is a fixed array. The strict comparison leaves room for the final zero, which
  // address{} already put there; copying a longer path would run past the array.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Reading /dev/zero never ends, and a plain open of a fifo waits for a writer, so these runs
  // could hang if accepted. The socket's text is the system's message for ENXIO, which open gives
  // for a socket.
  const Case cases[] = {
      {{"check", "fifo"}, "torvane: fifo: a named pipe that no program writes to\n"},
      {{"seal", "--password-stdin", "-o", "out", "fifo"},
       "torvane: fifo: a named pipe that no program writes to\n"},
      {{"seal", "--password-file", "fifo", "-o", "out", "-"},
       "torvane: fifo: a named pipe that no program writes to\n"},
      {{"seal", "--password-file", "/dev/zero", "-o", "out", "-"},
       "torvane: /dev/zero: not a regular file or a pipe\n"},
      {{"check", "/dev/zero"}, "torvane: /dev/zero: not a regular file or a pipe\n"},
      {{"check", "/dev/null"}, "torvane: /dev/null: not a regular file or a pipe\n"},
      {{"check", "socket"}, "torvane: socket: No such device or address\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TORVANE_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = RunProgram(argv, home.Path(), "pw\n");
    EXPECT_EQ(result.exitCode, 1) << c.args[1];
    EXPECT_EQ(result.err, c.err);
  }
  close(listening);
  EXPECT_FALSE(std::filesystem::exists(home / "out"));

  // A pipe with a writer is read to its end, as a process substitution is.
  const TempFolder scratch;
  const pid_t child = StartTorvane({"check", "fifo"}, {home.Path()}, scratch);
  // Blocks until torvane has the fifo open for reading, which puts the two processes in step.
  const int writer = open((home / "fifo").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, kOldXml.data(), kOldXml.size()), static_cast<ssize_t>(kOldXml.size()));
  // Closing the only writer gives torvane its end of file; otherwise its read would go on and
  // waitpid would not return.
  close(writer);
  int status = 0;
  waitpid(child, &status, 0);
  const RunResult piped = ResultOf(status, scratch / "stdout", scratch / "stderr");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, "ok\n");
}

TEST_F(TorvanePairTest, ASecondSaveOfAFolderInUseWaitsAndThenSaysSo) {
  SealOldPair();
  // A save held between its renames, as a slow disk or a stopped process would hold it.
  std::string seen;
  // The second program runs to its end inside the callback, so the first save cannot move on and
  // free the folder meanwhile; the second has to give up by itself.
  const torvane::app::SaveResult held =
      torvane::app::SealConfig("held-pw", Pair(), kNewXml, [&](torvane::app::PairStep step, int) {
        if (step == torvane::app::PairStep::ReplaceSecond) {
          const RunResult second =
              RunProgram({TORVANE_PROGRAM, "seal", "--password-stdin", "-o", "pair", "old.xml"},
                         home.Path(), "second-pw\n");
          seen = std::to_string(second.exitCode) + " " + second.out + second.err;
        }
        return 0;
      });
  ASSERT_TRUE(held.Saved()) << held.error;
  EXPECT_EQ(seen, "1 torvane: seal: another save of " + Pair() + " is in progress\n");
  EXPECT_EQ(Opened(), "held-pw|" + Sealed(kNewXml));
}

TEST_F(TorvanePairTest, ARekeyOfAPairOfOtherNamesSaysWhichName) {
  SealOldPair();
  // The copy has the same contents, so its name is the only ground for refusing it.
  std::filesystem::copy_file(home / "pair/Torvane.config", home / "pair/p.config");
  const RunResult result = RunProgram(
      {TORVANE_PROGRAM, "rekey", "--password-stdin", "pair/p.config"}, home.Path(), "new-pw\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "torvane: pair/p.config: only a pair named Torvane.config and Torvane.enc can be "
            "written back; the pointer file is named p.config\n");
}

TEST_F(TorvanePairTest, ARekeyNeverUndoesASaveThatCameWhileThePasswordWasTyped) {
  SealOldPair();
  FakeTerminal terminal;
  const TempFolder scratch;
  const pid_t child = StartTorvane({"rekey", "pair"}, {home.Path()}, scratch, terminal.Name());
  // The prompt marks a moment when rekey has read the pair and not yet written it, so the save
  // made next falls in between.
  bool asked = terminal.WaitFor("New password (at most 16 bytes): ");
  EXPECT_TRUE(torvane::app::SealConfig("between-pw", Pair(), kNewXml).Saved());
  terminal.Type("typed-pw\n");
  // A missing first prompt skips the second wait, and the kill below then lets waitpid return.
  asked = asked && terminal.WaitFor("Repeat the new password: ");
  terminal.Type("typed-pw\n");
  if (!asked) kill(child, SIGKILL);  // nothing of the test stays behind
  EXPECT_TRUE(asked) << terminal.Shown();
  int status = 0;
  waitpid(child, &status, 0);
  const RunResult result = ResultOf(status, scratch / "stdout", scratch / "stderr");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "torvane: rekey: another save changed the pair in pair after it was read\n");
  EXPECT_EQ(Opened(), "between-pw|" + Sealed(kNewXml));
}

}  // namespace
