/*
 * Drives torvane through a fake terminal: passwords typed at prompts, signals that arrive during a
 * prompt, and the question asked after a malformed edit. A run is started without waiting for it,
 * its prompts are awaited and answered in turn, and then it is reaped and its exit status and
 * output files are read. The home folder, the output files and the terminal are shared by the runs
 * within one test, so a run must be finished before the next one starts. Prompts are looked for on
 * the terminal, results in standard error and in the pair's files.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "RunTorvane.h"
#include "SaveConfig.h"

using namespace torvane::cli::testing;
using torvane::app::testing::FolderEntries;

namespace {

// The attribute on config draws the note expected from seal, and the item's v is what the editor
// script later turns into w.
const std::string kXml = "<root><config a=\"1\"><item>v</item></config></root>";

// torvane asking on a terminal, with the test typing the answers.
class TorvaneTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(home / "config.xml", kXml); }

  // Standard input is the terminal too, unless `input` is given.
  pid_t Start(std::vector<std::string> args, Env env = {}, const std::string& input = "") {
    // Set after the caller's values, so the copies that edit makes land in home/run whatever env
    // holds, and the tests can look for them there.
    env["XDG_RUNTIME_DIR"] = home / "run";
    std::filesystem::create_directories(home / "run");
    return StartTorvane(std::move(args), {home.Path(), input, env}, scratch, terminal.Name());
  }
  RunResult Finish(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return ResultOf(status, scratch / "stdout", scratch / "stderr");
  }
  // Answers each prompt in turn; false when one did not appear.
  bool Answer(const std::vector<std::pair<std::string, std::string>>& dialogue) {
    // Waiting for the prompt before typing matters: text typed while the echo is still on would
    // show on the terminal and break the check for visible passwords.
    for (const auto& [prompt, typed] : dialogue) {
      if (!terminal.WaitFor(prompt)) {
        ADD_FAILURE() << "no \"" << prompt << "\" on the terminal:\n" << terminal.Shown();
        return false;
      }
      terminal.Type(typed);
    }
    return true;
  }

  TempFolder home;
  TempFolder scratch;
  FakeTerminal terminal;
};

TEST_F(TorvaneTerminalTest, PasswordsAreTypedTwiceWithoutEchoAndTheEchoComesBack) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string first, second;
    int exitCode;
    std::string err;
  };
  // The order counts: the seal makes the pair, the first rekey sets typed-pw-2, and the three
  // refused rekeys must leave that password in place, which the end of the test looks for.
  // Refusals come only after both prompts, so even an empty first answer is followed by the
  // repeat. The too long password has 20 bytes against the limit of 16.
  const Case cases[] = {
      // clang-format off
      {"seal, the XML from standard input", {"seal", "-o", "pair"}, kXml,
       "typed-pw-1", "typed-pw-1", 0,
       "torvane: note: the attribute a of <config> is dropped, not sealed: Torvane.enc never "
       "keeps the attributes of the root's first config element.\n"
       "Wrote " + home / "pair/Torvane.config and " + home / "pair/Torvane.enc\n"},
      {"rekey", {"rekey", "pair"}, "", "typed-pw-2", "typed-pw-2", 0,
       "Wrote pair/Torvane.config and pair/Torvane.enc\n"},
      {"differing", {"rekey", "pair"}, "", "typed-pw-3", "typed-pw-4", 1,
       "torvane: rekey: the two passwords differ; nothing was written\n"},
      {"empty", {"rekey", "pair"}, "", "", "", 1, "torvane: rekey: the password is empty\n"},
      {"longer than the key", {"rekey", "pair"}, "", "typed-pw-is-too-long", "typed-pw-is-too-long",
       1, "torvane: rekey: the password is 20 bytes long, but the key holds 16; give a shorter "
       "one, or --allow-cut to use its first 16 bytes; nothing was written\n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prompts say the limit; the repeat names what is asked for, in lower case.
    const std::string label = c.args[0] == "seal" ? "password" : "new password";
    const std::string prompt = c.args[0] == "seal" ? "Password" : "New password";
    const pid_t child = Start(c.args, {}, c.input);
    Answer({{prompt + " (at most 16 bytes): ", c.first + "\n"},
            {"Repeat the " + label + ": ", c.second + "\n"}});
    const RunResult result = Finish(child);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(terminal.Echoes());
  }
  // The passwords typed above, apart from the empty one, start with typed-pw, so one search covers
  // them.
  EXPECT_EQ(terminal.Shown().find("typed-pw"), std::string::npos) << terminal.Shown();
  const std::string pointer = ReadFile(home / "pair/Torvane.config").value_or("");
  EXPECT_NE(pointer.find("password=\"typed-pw-2\""), std::string::npos) << pointer;
}

TEST_F(TorvaneTerminalTest, ASignalAtThePromptGivesTheEchoBack) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = Start({"seal", "-o", "pair", "config.xml"});
    ASSERT_TRUE(terminal.WaitFor("Password (at most 16 bytes): "));
    EXPECT_FALSE(terminal.Echoes());
    kill(child, signal);
    // torvane must die of the signal itself, not exit with a code, and still give the echo back
    // first.
    EXPECT_EQ(Finish(child).signal, signal);
    EXPECT_TRUE(terminal.Echoes()) << strsignal(signal);
  }
  EXPECT_EQ(FolderEntries(home.Path()), (std::vector<std::string>{"config.xml", "run"}));
}

// A malformed edit at a terminal: the message, then the choice to edit again.
TEST_F(TorvaneTerminalTest, AMalformedEditCanBeMendedOrGivenUp) {
  const RunResult sealed =
      Torvane({"seal", "--password-stdin", "-o", "pair", "config.xml"}, {home.Path(), "pw\n", {}});
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  const std::string before = *ReadFile(home / "pair/Torvane.enc");
  // The first run of the editor breaks the XML; the second mends it.
  const std::string editor = home / "editor.sh";
  // A file named broken in the working folder remembers the round. The first run finds none,
  // creates it and puts an unclosed oops element before the item; the second takes that out and
  // turns v into w.
  WriteFile(editor,
            "#!/bin/sh\nfor f; do :; done\n"
            "if [ -e broken ]; then sed -i 's/<oops>//; s/v</w</' \"$f\"; "
            "else touch broken; sed -i 's/<item>/<oops><item>/' \"$f\"; fi\n",
            0700);

  pid_t child = Start({"edit", "pair"}, {{"EDITOR", editor}});
  Answer({{"Edit again? (no leaves the pair as it was) [Y/n] ", "n\n"}});
  RunResult result = Finish(child);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.rfind("torvane: the edited XML: ", 0), 0u) << result.err;
  // The edit is not lost: it stays, private, where later edits leave it alone.
  const std::string keptAt = "\ntorvane: edit: nothing was written; the edited XML is kept in ";
  const std::size_t kept = result.err.find(keptAt);
  ASSERT_NE(kept, std::string::npos) << result.err;
  const std::string keptFile = result.err.substr(
      kept + keptAt.size(), result.err.find(';', kept + keptAt.size()) - kept - keptAt.size());
  EXPECT_NE(ReadFile(keptFile).value_or("").find("<oops>"), std::string::npos) << keptFile;
  EXPECT_EQ(torvane::app::testing::FileMode(keptFile), 0600u);
  EXPECT_NE(result.err.find("; pair/Torvane.config left as it was\n"), std::string::npos);
  EXPECT_EQ(ReadFile(home / "pair/Torvane.enc"), before);
  // The test clears the kept edit away itself, because the last check wants the run folder empty.
  std::filesystem::remove_all(std::filesystem::path(keptFile).parent_path());

  // Without the marker the script breaks the XML again, so this round meets the same question; the
  // bare Enter typed there takes the default, Y.
  std::filesystem::remove(home / "broken");
  child = Start({"edit", "pair"}, {{"EDITOR", editor}});
  Answer({{"Edit again?", "\n"}});
  result = Finish(child);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string opened = Torvane({"open", "pair"}, {home.Path(), "", {}}).out;
  EXPECT_NE(opened.find("<item>w</item>"), std::string::npos) << opened;
  EXPECT_TRUE(FolderEntries(home / "run").empty());
}

}  // namespace
