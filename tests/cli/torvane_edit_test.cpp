#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RunTorvane.h"
#include "SaveConfig.h"

using namespace torvane::cli::testing;
using torvane::app::testing::FileMode;
using torvane::app::testing::FolderEntries;

namespace {

const std::string kXml = "<root><config a=\"1\"><item name=\"x\">v</item></config></root>";
const std::string kPassword = "Wd7-secret!";

// A line of an editor script that leaves a program holding the pair's folder, as another save
// would: one process (its id in holder.pid) holds the lock until it is ended.
const std::string kHoldFolder =
    "sh -c 'exec 9<pair; flock 9; echo $$ > holder.pid; exec sleep 600' & "
    "while flock -n pair true; do :; done";

// Whether process `pid` is gone (or only waits to be reaped).
bool Ended(pid_t pid) {
  const std::optional<std::string> stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto state = stat->find(") ");
  return state != std::string::npos && stat->compare(state + 2, 1, "Z") == 0;
}

class TorvaneEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home / "run");
    std::filesystem::create_directories(home / "tmp");
    WriteFile(home / "config.xml", kXml);
    SealPair();
  }

  void SealPair() {
    const RunResult sealed =
        Run({"seal", "--password-stdin", "-o", "pair", "config.xml"}, {}, kPassword + "\n");
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  }

  RunResult Run(std::vector<std::string> args,
                std::map<std::string, std::optional<std::string>> env,
                const std::string& input = "") {
    if (env.count("XDG_RUNTIME_DIR") == 0) env["XDG_RUNTIME_DIR"] = home / "run";
    if (env.count("TMPDIR") == 0) env["TMPDIR"] = home / "tmp";
    return Torvane(std::move(args), {home.Path(), input, env});
  }

  // An editor: a shell script that finds the file as its last argument in $f.
  std::string Editor(const std::string& name, const std::string& body) {
    const std::string path = home / name;
    WriteFile(path, "#!/bin/sh\nfor f; do :; done\n" + body + "\n", 0700);
    return path;
  }

  std::string Pair() const {
    return ReadFile(home / "pair/Torvane.config").value_or("") +
           ReadFile(home / "pair/Torvane.enc").value_or("");
  }

  TempFolder home;
};

TEST_F(TorvaneEditTest, TheEditorChangesOneAttributeAndThePairIsSealedAgain) {
  // The editor records what it was given and what it sees of torvane; the variable holds
  // characters a shell would act on, which must reach the editor as plain words.
  const std::string log = home / "editor.log";
  const std::string editor =
      Editor("edit.sh", "printf '%s|' \"$@\" > " + log + "\nstat -c '%a' \"$f\" \"${f%/*}\" >> " +
                            log + "\ntr '\\0' ' ' < /proc/$PPID/cmdline >> " + log +
                            "\ntr '\\0' ' ' < /proc/$PPID/environ >> " + log +
                            "\nsed -i 's/name=\"x\"/name=\"y\"/' \"$f\"");
  const RunResult edited =
      Run({"edit", "pair"}, {{"EDITOR", editor + " $HOME;touch " + home / "pwned"}});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_EQ(edited.out, "");
  EXPECT_EQ(edited.err, "Wrote pair/Torvane.config and pair/Torvane.enc\n");

  std::string expected = torvane::app::PrepareConfigXml(kXml).text;
  expected.replace(expected.find("name=\"x\""), 8, "name=\"y\"");
  EXPECT_EQ(Run({"open", "pair"}, {}).out, expected);

  const std::string seen = ReadFile(log).value_or("");
  EXPECT_EQ(seen.rfind("$HOME;touch|" + home / "pwned|" + home / "run/torvane-edit-", 0), 0u)
      << seen;
  EXPECT_NE(seen.find("/Torvane.xml|600\n700\n"), std::string::npos) << seen;  // file, folder
  EXPECT_EQ(seen.find(kPassword), std::string::npos) << seen;
  EXPECT_FALSE(std::filesystem::exists(home / "pwned"));
  EXPECT_TRUE(FolderEntries(home / "run").empty());
}

TEST_F(TorvaneEditTest, EveryOutcomeOfTheEditorLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    std::string body;  // the editor script
    std::map<std::string, std::optional<std::string>> env;
    int exitCode;  // -1: ended by SIGTERM
    // Standard error (standard output stays empty): its start when it begins with "torvane: ",
    // the whole of it for a status line or none, else a part of the editor's failure.
    std::string err;
    bool sealed;        // the pair was written again
    bool kept = false;  // the edit was kept aside, and standard error says where
  };
  const std::string left = "; pair/Torvane.config left as it was\n";
  const std::string changes = "sed -i 's/v</w</' \"$f\"";
  const Case cases[] = {
      {"no change", "true", {}, 0, "No change; pair/Torvane.config left as it was\n", false},
      {"VISUAL before EDITOR",
       changes,
       {{"EDITOR", "false"}},
       0,
       "Wrote pair/Torvane.config and pair/Torvane.enc\n",
       true},
      {"memory without XDG_RUNTIME_DIR",
       "case \"$f\" in /dev/shm/torvane-edit-*) " + changes + ";; esac",
       {{"XDG_RUNTIME_DIR", std::nullopt}},
       0,
       "Wrote pair/Torvane.config and pair/Torvane.enc\n",
       true},
      {"editor fails", changes + "; exit 3", {}, 1, "exited with status 3" + left, false},
      {"malformed edit",
       "printf '<root>\\n  <config a=\"1\"\\n</root>\\n' > \"$f\"",
       {},
       1,
       "torvane: the edited XML: line 3, column 1: ",
       false,
       true},
      {"no config child",
       "echo '<root/>' > \"$f\"",
       {},
       1,
       "torvane: the edited XML: The root element has no \"config\" child element.; the edited "
       "XML is kept in ",
       false,
       true},
      {"a save that fails: another program holds the folder",
       changes + "; " + kHoldFolder,
       {},
       1,
       "torvane: edit: another save of pair is in progress; the edited XML is kept in ",
       false,
       true},
      {"Ctrl+C reaches torvane and ends the editor",
       changes + "; kill -INT $PPID; kill -INT $$",
       {},
       1,
       "was ended by signal 2 (Interrupt)" + left,
       false},
      {"Ctrl+C that the editor handles",
       "kill -INT $PPID; " + changes,
       {},
       0,
       "Wrote pair/Torvane.config and pair/Torvane.enc\n",
       true},
      {"SIGTERM to torvane",
       changes + "; echo $$ > editor.pid; kill -TERM $PPID; exec sleep 30",
       {},
       -1,
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealPair();
    const std::string before = Pair();
    std::map<std::string, std::optional<std::string>> env = c.env;
    const std::string editor = Editor("editor.sh", c.body);
    (env.count("EDITOR") ? env["VISUAL"] : env["EDITOR"]) = editor;
    const RunResult result = Run({"edit", "pair"}, env);
    if (c.exitCode < 0) {
      EXPECT_EQ(result.signal, SIGTERM);
      // The editor goes with torvane.
      const pid_t editorPid = std::stoi(ReadFile(home / "editor.pid").value_or("0"));
      for (int i = 0; i < 100 && !Ended(editorPid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_TRUE(Ended(editorPid));
    } else {
      EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    }
    EXPECT_EQ(result.out, "");
    if (c.err.rfind("torvane: ", 0) == 0) {
      EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    } else if (c.err.empty() || c.err.rfind("Wrote ", 0) == 0 || c.err.rfind("No change", 0) == 0) {
      EXPECT_EQ(result.err, c.err);
    } else {
      EXPECT_EQ(result.err.rfind("torvane: edit: the editor \"" + editor + "\" ", 0), 0u)
          << result.err;
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    if (const auto holder = ReadFile(home / "holder.pid")) {
      kill(std::stoi(*holder), SIGTERM);
      std::filesystem::remove(home / "holder.pid");
    }
    EXPECT_EQ(Pair() != before, c.sealed);
    if (c.kept) {
      const std::string keptAt = "the edited XML is kept in " + home / "run/torvane-kept-";
      const std::size_t at = result.err.find(keptAt);
      ASSERT_NE(at, std::string::npos) << result.err;
      const std::size_t path = at + std::string("the edited XML is kept in ").size();
      const std::string kept = result.err.substr(path, result.err.find(';', path) - path);
      EXPECT_EQ(FileMode(kept), 0600u) << kept;
      EXPECT_NE(ReadFile(kept), std::nullopt) << kept;
      EXPECT_NE(result.err.find("; pair/Torvane.config left as it was\n"), std::string::npos);
      std::filesystem::remove_all(std::filesystem::path(kept).parent_path());
    }
    EXPECT_TRUE(FolderEntries(home / "run").empty());
    EXPECT_TRUE(FolderEntries(home / "tmp").empty());
  }
}

TEST_F(TorvaneEditTest, CopiesLeftByAKilledEditAreRemovedOnlyWhenTheirProcessIsGone) {
  // An edit killed while its editor ran leaves its copy; once the editor is gone too, the next
  // edit removes it. A copy still in use, a kept one and another user's are left alone.
  const std::string killer = Editor("killer.sh", "kill -KILL $PPID");
  ASSERT_EQ(Run({"edit", "pair"}, {{"EDITOR", killer}}).signal, SIGKILL);
  ASSERT_EQ(FolderEntries(home / "run").size(), 1u);
  const std::string killed = FolderEntries(home / "run")[0];
  EXPECT_EQ(killed.rfind("torvane-edit-", 0), 0u);

  std::filesystem::create_directory(home / "run/torvane-edit-inuse");
  const int inUse = open((home / "run/torvane-edit-inuse").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(inUse, LOCK_EX), 0);
  std::filesystem::create_directory(home / "run/torvane-kept-abcdef");
  std::filesystem::create_directory(home / "run/torvane-edit-others");
  WriteFile(home / "run/torvane-edit-others/Torvane.xml", kXml);
  ASSERT_EQ(chown((home / "run/torvane-edit-others").c_str(), geteuid() + 1, getegid()), 0);

  const RunResult edited = Run({"edit", "pair"}, {{"EDITOR", "true"}});
  EXPECT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_EQ(FolderEntries(home / "run"),
            (std::vector<std::string>{"torvane-edit-inuse", "torvane-edit-others",
                                      "torvane-kept-abcdef"}));
  close(inUse);
}

TEST_F(TorvaneEditTest, AFailedSaveAtATerminalIsTriedAgainOnRequest) {
  // The editor changes the XML and leaves a program holding the folder, so that the save fails;
  // the user ends that program and answers yes.
  const std::string editor = Editor("editor.sh", "sed -i 's/v</w</' \"$f\"; " + kHoldFolder);
  FakeTerminal terminal;
  const TempFolder scratch;
  const pid_t child = StartTorvane(
      {"edit", "pair"}, {home.Path(), "", {{"EDITOR", editor}, {"XDG_RUNTIME_DIR", home / "run"}}},
      scratch, terminal.Name());
  const bool asked = terminal.WaitFor("Try to save again? (no leaves the pair as it was)");
  kill(std::stoi(ReadFile(home / "holder.pid").value_or("0")), SIGTERM);
  if (!asked) kill(child, SIGKILL);  // nothing of the test stays behind
  EXPECT_TRUE(asked) << terminal.Shown();
  terminal.Type("\n");
  int status = 0;
  waitpid(child, &status, 0);
  const RunResult result = ResultOf(status, scratch / "stdout", scratch / "stderr");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.rfind("torvane: edit: another save of pair is in progress\n", 0), 0u)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("\nWrote pair/Torvane.config and pair/Torvane.enc\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(Run({"open", "pair"}, {}).out.find("<item name=\"x\">w</item>"), std::string::npos);
  EXPECT_TRUE(FolderEntries(home / "run").empty());
}

TEST_F(TorvaneEditTest, AnEditNeverUndoesASaveThatCameInBetween) {
  // While the editor runs, another save writes the pair; the edit is then kept aside, not
  // written over that save.
  WriteFile(home / "other.xml", "<root><config/><other/></root>");
  const std::string editor =
      Editor("editor.sh",
             std::string("echo other-pw | ") + TORVANE_PROGRAM +
                 " seal --password-stdin -o pair other.xml 2>/dev/null; sed -i 's/v</w</' \"$f\"");
  const RunResult result = Run({"edit", "pair"}, {{"EDITOR", editor}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.rfind("torvane: edit: another save changed the pair in pair after it was "
                             "read; the edited XML is kept in " +
                                 home / "run/torvane-kept-",
                             0),
            0u)
      << result.err;
  EXPECT_NE(Run({"open", "pair"}, {}).out.find("<other/>"), std::string::npos);
}

}  // namespace
