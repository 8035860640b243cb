/*
 * Runs the built program as a child process in a temporary folder and compares its exit code, its
 * two output streams and the files it leaves with what the linked library functions give for the
 * same input. The fixture writes config.xml before each test; most tests then seal it into the
 * folder "pair" and let later runs open, rekey or edit that pair, so the state passes from run to
 * run through files alone. The children have no controlling terminal, so a run that needs to ask
 * for a password ends with an error instead of waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PointerConfig.h"
#include "RunTorvane.h"
#include "SaveConfig.h"
#include "TextCipher.h"

using namespace torvane::cli::testing;
using torvane::app::testing::FolderEntries;

namespace {

// The attributes a and b are there to be dropped: they make a seal of this text print
// kDroppedNote, and they are missing from Sealed().
const std::string kXml =
    "<root>\n<config a=\"1\" b=\"2\"><item name=\"x\">v</item></config>\n</root>\n";
// At 11 bytes it fits the 16-byte key, so sealing with it needs no --allow-cut and prints no note
// about a cut. It must not occur in kXml, or the search for files holding the password would find
// config.xml too.
const std::string kPassword = "Wd7-secret!";
// What seal says on standard error when it drops kXml's attributes of <config>.
const std::string kDroppedNote =
    "torvane: note: the attributes a and b of <config> are dropped, not sealed: Torvane.enc never "
    "keeps the attributes of the root's first config element.\n";

// What the save pipeline encrypts for kXml.
std::string Sealed(const std::string& xml = kXml) {
  // Takes the expected text from the library, not from a literal, so the tests follow a change in
  // the serialised layout and check that the program agrees with the library.
  return torvane::app::PrepareConfigXml(xml).text;
}

// Every file under `folder` (recursively) whose bytes hold `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  // Returns bare file names without their folders. The order is that of the directory iterator,
  // which is unspecified, so a comparison with more than one expected name would need sorting
  // first.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // A file that cannot be read counts as not holding the text.
    if (ReadFile(entry.path().string()).value_or("").find(text) != std::string::npos) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

// Googletest builds a new fixture object for each test, so the tests share no folder and can run
// in any order.
class TorvaneTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(home / "config.xml", kXml); }

  RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    // The child changes into home before it starts, so relative paths in args and in the expected
    // messages are relative to home. The empty environment changes still leave VISUAL and EDITOR
    // unset.
    return Torvane(std::move(args), {home.Path(), input, {}});
  }
  // Leaves Torvane.config and Torvane.enc in the folder, sealed from config.xml with kPassword. A
  // failed ASSERT returns from this helper alone; the calling test goes on with its next
  // statement.
  void SealHere(const std::string& folder = "pair") {
    const RunResult sealed =
        Run({"seal", "--password-stdin", "-o", folder, "config.xml"}, kPassword + "\n");
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  }

  TempFolder home;
};

TEST_F(TorvaneTest, SealThenOpenGivesTheSerialisedText) {
  const RunResult sealed =
      Run({"seal", "--password-stdin", "-o", "pair", "config.xml"}, kPassword + "\n");
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  // Standard output carries data only; what was done is said on standard error.
  EXPECT_EQ(sealed.out, "");
  // The operator / binds tighter than +, so home is joined with the literal "pair/Torvane.config
  // and " as a whole, words included, before the pieces are added up. Seal reports the full path
  // although -o was given a relative one.
  EXPECT_EQ(sealed.err, kDroppedNote + "Wrote " + home / "pair/Torvane.config and " +
                            home / "pair/Torvane.enc\n");

  // The folder, the pointer file or the encrypted file it names.
  for (const char* path : {"pair", "pair/Torvane.config", "pair/Torvane.enc"}) {
    // No password is passed: open takes it from the pointer file, whichever of the three paths
    // leads to the pair.
    const RunResult opened = Run({"open", path});
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, Sealed()) << path;
    EXPECT_EQ(opened.err, "") << path;
  }
  // Without a path: the current folder.
  const RunResult here = Torvane({"open"}, {home / "pair", "", {}});
  // Calls Torvane directly because Run would start in home, where there is no pair.
  EXPECT_EQ(here.out, Sealed());
}

TEST_F(TorvaneTest, SealWritesTheSameBytesAsTheWindowsSave) {
  // Non-ASCII letters across the 16-byte cut, a CR LF line end from a file made on Windows.
  const std::string password = "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4";
  // The password is one "a" and eight two-byte letters, 17 bytes in all. Bytes 16 and 17 form the
  // last letter, so a cut at 16 would split it, and 15 bytes are kept. The input also shows that
  // the CR before the line end is not part of the password and that the second line is not read as
  // one.
  const RunResult sealed =
      Run({"seal", "--password-stdin", "--allow-cut", "-o", "cli", "config.xml"},
          password + "\r\nignored\n");
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  EXPECT_NE(sealed.err.find("only the first 15 bytes of the password are used"), std::string::npos)
      << sealed.err;

  torvane::app::testing::RecordingSink window;
  // SaveConfig gets the full 17 bytes and no line end, so equal files also mean that both ways cut
  // the password at the same place.
  ASSERT_TRUE(torvane::app::SaveConfig(password, home / "window", kXml, window).Saved());
  for (const char* name : {torvane::app::kPointerFileName, torvane::app::kEncryptedFileName}) {
    EXPECT_EQ(ReadFile(home / "cli/" + name), ReadFile(home / "window/" + name)) << name;
  }
}

TEST_F(TorvaneTest, CheckSaysOkOrPrintsTheTextThatWouldBeEncrypted) {
  const RunResult ok = Run({"check", "config.xml"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, "ok\n");

  // Without a FILE argument, check reads the XML from standard input.
  const RunResult formatted = Run({"check", "--format"}, kXml);
  EXPECT_EQ(formatted.exitCode, 0);
  EXPECT_EQ(formatted.out, Sealed());

  // What check --format shows is what open gives back after a seal.
  SealHere();
  EXPECT_EQ(Run({"open", "pair"}).out, formatted.out);
}

TEST_F(TorvaneTest, RekeyWritesThePairAgainUnderTheNewPassword) {
  SealHere();
  // Standard input carries just the new password; the old one, needed to decrypt the pair, comes
  // from its pointer file.
  const RunResult rekeyed = Run({"rekey", "--password-stdin", "pair"}, "n3w-pass\n");
  ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
  const std::string pointer = ReadFile(home / "pair/Torvane.config").value_or("");
  EXPECT_NE(pointer.find("password=\"n3w-pass\""), std::string::npos) << pointer;
  // The encrypted file is the hex text followed by CR LF, which is not part of the cipher.
  EXPECT_EQ(ReadFile(home / "pair/Torvane.enc"),
            torvane::cipher::EncryptText("n3w-pass", Sealed()) + "\r\n");
  EXPECT_EQ(Run({"open", "pair"}).out, Sealed());
  // Compares the complete listing, so a temporary or backup file left behind by the rewrite would
  // fail the test.
  EXPECT_EQ(FolderEntries(home / "pair"),
            (std::vector<std::string>{"Torvane.config", "Torvane.enc"}));
}

TEST_F(TorvaneTest, ThePasswordIsOnlyInThePointerFile) {
  SealHere();
  // Rekeys to the same password, so that the search below covers what both seal and rekey leave
  // behind.
  ASSERT_EQ(Run({"rekey", "--password-stdin", "pair"}, kPassword + "\n").exitCode, 0);
  EXPECT_EQ(FilesHolding(home.Path(), kPassword), std::vector<std::string>{"Torvane.config"});
}

// Every failure: one line "torvane: <what>: <why>" on standard error, exit code 1 (2 for bad
// usage), nothing on standard output, and a pair already there left byte for byte.
TEST_F(TorvaneTest, EveryFailureIsOneLineWithItsExitCode) {
  // This pair serves two purposes: some cases aim at it, and its bytes are compared again after
  // each case.
  SealHere();
  const std::string pointer = *ReadFile(home / "pair/Torvane.config");
  const std::string encrypted = *ReadFile(home / "pair/Torvane.enc");
  WriteFile(home / "noconfig.xml", "<root><other/></root>");
  WriteFile(home / "empty.xml", "");
  WriteFile(home / "bad.xml", "<root>\n<config a=\"1\"\n<x/></root>");
  WriteFile(home / "not-a-folder", "");
  // The first two modes let the group or others read the file, which is what gets them refused.
  // empty-pw is private, so that its case gets past the mode check and fails on the empty password
  // instead.
  WriteFile(home / "shared-pw", "pw\n", 0644);
  WriteFile(home / "group-pw", "pw\n", 0640);
  WriteFile(home / "empty-pw", "", 0600);
  // 28 bytes without the line end, which the messages do not count.
  const std::string longPassword = "correct horse battery staple\n";
  // The first pair is spelled out so that the braces after it take its type. "up" and "absolute"
  // point outside their own folder; "other" names a plain file, but not the one rekey can write
  // back.
  for (const auto& [name, target] :
       {std::pair{"up", "../x"}, {"absolute", "/etc/passwd"}, {"other", "other.enc"}}) {
    std::filesystem::create_directory(home / name);
    WriteFile(home / name + "/Torvane.config", "<configServer><config file=\"" +
                                                   std::string(target) +
                                                   "\" password=\"pw\"/></configServer>");
  }
  // Decrypts properly with the password in its pointer file, which leaves the file's name as the
  // reason for the refusal.
  WriteFile(home / "other/other.enc", torvane::cipher::EncryptText("pw", "<root/>"));
  std::filesystem::create_directory(home / "badhex");
  // A good pointer file beside broken hex, so the failure has to come from reading Torvane.enc.
  WriteFile(home / "badhex/Torvane.config", pointer);
  WriteFile(home / "badhex/Torvane.enc", "12zz\r\n");

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    // An entry that ends in a line break pins the whole message, since the output is also required
    // to hold exactly one. The shorter entries leave the rest open, such as the wording of a
    // library's own error.
    std::string err;  // the start of standard error
  };
  // Cases that give neither --password-stdin nor --password-file get as far as asking and fail for
  // want of a terminal, unless an earlier error stops them. That shows the order of the steps:
  // bad.xml is reported with its position even when no password could be asked for.
  const Case cases[] = {
      // Bad usage.
      {{}, "", 2, "torvane: usage: A subcommand is required (see 'torvane --help')"},
      {{"frob"}, "", 2, "torvane: usage: unknown subcommand \"frob\""},
      {{"seal", "--password", "x"}, "", 2, "torvane: seal: "},
      {{"seal", "--password-stdin"},
       "pw\n",
       2,
       "torvane: seal: --password-stdin takes standard input for the password"},
      {{"seal", "--password-stdin", "-"}, "pw\n", 2, "torvane: seal: --password-stdin takes"},
      {{"seal", "-o"}, "", 2, "torvane: seal: --output: 1 required DIR missing"},
      {{"seal", "--password-stdin", "--password-file", "empty-pw", "config.xml"},
       "pw\n",
       2,
       "torvane: seal: --password-stdin excludes --password-file"},
      {{"open", "a", "b"}, "", 2, "torvane: open: The following argument was not expected: b"},
      {{"check", "--password-stdin"}, "", 2, "torvane: check: "},
      {{"check", "config.xml", "-"}, "", 2, "torvane: check: "},
      // The password.
      {{"seal", "--password-stdin", "config.xml"}, "", 1, "torvane: seal: the password is empty"},
      {{"seal", "--password-stdin", "config.xml"}, "\n", 1, "torvane: seal: the password is empty"},
      {{"seal", "--password-stdin", "config.xml"},
       "a\x01"
       "b\n",
       1,
       "torvane: seal: The password holds a control character"},
      {{"seal", "--password-stdin", "config.xml"},
       std::string(2000, 'p'),
       1,
       "torvane: seal: the password line is longer than 1024 bytes"},
      {{"seal", "config.xml"}, "", 1, "torvane: seal: no terminal to ask on"},
      {{"seal"}, kXml, 1, "torvane: seal: no terminal to ask on"},
      {{"seal", "--password-stdin", "/dev/stdin"},
       "pw\n" + kXml,
       1,
       "torvane: /dev/stdin: this is standard input, which carries the password"},
      {{"rekey", "pair"}, "", 1, "torvane: rekey: no terminal to ask on"},
      {{"rekey", "--password-stdin", "pair"}, "", 1, "torvane: rekey: the password is empty"},
      // A password longer than the key is refused unless the cut is asked for.
      {{"seal", "--password-stdin", "config.xml"},
       longPassword,
       1,
       "torvane: seal: the password is 28 bytes long, but the key holds 16; give a shorter one, "
       "or --allow-cut to use its first 16 bytes; nothing was written\n"},
      {{"rekey", "--password-stdin", "pair"},
       longPassword,
       1,
       "torvane: rekey: the password is 28 bytes long"},
      // The password from a file: a private one only.
      {{"seal", "--password-file", "missing-pw", "config.xml"},
       "",
       1,
       "torvane: missing-pw: No such file or directory\n"},
      {{"seal", "--password-file", "shared-pw", "config.xml"},
       "",
       1,
       "torvane: shared-pw: other users can read this password file (mode 0644); make it "
       "private with: chmod 600 shared-pw\n"},
      {{"rekey", "--password-file", "group-pw", "pair"},
       "",
       1,
       "torvane: group-pw: other users can read this password file (mode 0640)"},
      {{"seal", "--password-file", "pair", "config.xml"}, "", 1, "torvane: pair: Is a directory"},
      {{"seal", "--password-file", "empty-pw", "config.xml"},
       "",
       1,
       "torvane: seal: the password is empty"},
      // The XML.
      {{"seal", "--password-stdin", "missing.xml"},
       "pw\n",
       1,
       "torvane: missing.xml: No such file or directory"},
      {{"seal", "--password-stdin", "pair"}, "pw\n", 1, "torvane: pair: Is a directory"},
      {{"seal", "--password-stdin", "bad.xml"}, "pw\n", 1, "torvane: bad.xml: line 3, column 1: "},
      {{"seal", "bad.xml"}, "", 1, "torvane: bad.xml: line 3, column 1: "},  // said before asking
      {{"seal", "--password-stdin", "noconfig.xml"},
       "pw\n",
       1,
       "torvane: noconfig.xml: The root element has no \"config\" child element."},
      {{"check", "empty.xml"}, "", 1, "torvane: empty.xml: The XML text has no root element."},
      {{"check", "bad.xml"}, "", 1, "torvane: bad.xml: line 3, column 1: "},
      {{"check"}, "<root>\n<", 1, "torvane: standard input: line 2, column 1: "},
      // The folder.
      {{"seal", "--password-stdin", "-o", "not-a-folder/sub", "config.xml"},
       "pw\n",
       1,
       "torvane: seal: Cannot create the folder \"" + home / "not-a-folder/sub/\""},
      // A Windows path would become one folder of that name here.
      {{"seal", "--password-stdin", "-o", "C:\\Users\\x\\", "config.xml"},
       "pw\n",
       1,
       "torvane: seal: The folder \"C:\\Users\\x\\\" is written the Windows way; here folders are "
       "separated by \"/\", as in \"/home/user/configs\" or \"~/configs\".\n"},
      // The pair.
      {{"open", "nowhere"}, "", 1, "torvane: nowhere: No such file or directory"},
      {{"open", "."}, "", 1, "torvane: ./Torvane.config: No such file or directory"},
      {{"open", "config.xml"}, "", 1, "torvane: config.xml: not a pointer file"},
      {{"open", "up"},
       "",
       1,
       "torvane: up/Torvane.config: the encrypted file \"../x\" is not a plain file name"},
      {{"open", "absolute"},
       "",
       1,
       "torvane: absolute/Torvane.config: the encrypted file \"/etc/passwd\" is not a plain"},
      {{"open", "badhex"}, "", 1, "torvane: badhex/Torvane.enc: "},
      {{"rekey", "--password-stdin", "other"},
       "pw\n",
       1,
       "torvane: other/Torvane.config: only a pair named Torvane.config and Torvane.enc can be "
       "written back; the pointer file names other.enc"},
      {{"edit", "up"}, "", 1, "torvane: up/Torvane.config: the encrypted file \"../x\""},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    const RunResult result = Run(c.args, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << command << "\n" << result.err;
    // rfind with position 0 looks at the start of the string alone, so this is a test for a
    // prefix.
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << command << "\n" << result.err;
    // One line break rules out usage hints or a second message after the error.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << command;
    EXPECT_EQ(result.out, "") << command;
    EXPECT_EQ(ReadFile(home / "pair/Torvane.config"), pointer) << command;
    EXPECT_EQ(ReadFile(home / "pair/Torvane.enc"), encrypted) << command;
  }
  // Several seal cases give no -o, and none of them may leave a pointer file in home. The case
  // that opens "." relies on this as well, because it expects no pointer file there.
  EXPECT_FALSE(std::filesystem::exists(home / "Torvane.config"));
  EXPECT_FALSE(std::filesystem::exists(home / "C:\\Users\\x\\"));
}

TEST_F(TorvaneTest, ThePasswordFileGivesItsFirstLine) {
  SealHere();
  // Mode 0600 is needed here, as a file that others can read is refused.
  WriteFile(home / "pw", "from-a-file\nsecond line\n", 0600);
  const RunResult sealed = Run({"seal", "--password-file", "pw", "-o", "filed", "config.xml"});
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  // Names the password file by its full path and the pair by its encrypted file; both files of the
  // pair are rewritten all the same.
  const RunResult rekeyed = Run({"rekey", "--password-file", home / "pw", "pair/Torvane.enc"});
  ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
  EXPECT_EQ(rekeyed.out, "");
  // Rekey reports the paths as they were given, relative here, where seal reports full ones. There
  // is no note about dropped attributes, because the sealed text has none on its first config
  // element.
  EXPECT_EQ(rekeyed.err, "Wrote pair/Torvane.config and pair/Torvane.enc\n");
  for (const char* folder : {"filed", "pair"}) {
    EXPECT_EQ(ReadFile(home / folder + "/Torvane.enc"),
              torvane::cipher::EncryptText("from-a-file", Sealed()) + "\r\n")
        << folder;
  }
}

TEST_F(TorvaneTest, ALongerPasswordIsCutWhenAllowed) {
  SealHere();
  // The password is plain ASCII, so the cut falls exactly at 16 bytes: "correct horse" takes 13,
  // then a space and "ba".
  const RunResult rekeyed =
      Run({"rekey", "--password-stdin", "--allow-cut", "pair"}, "correct horse battery staple\n");
  ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
  EXPECT_EQ(rekeyed.err,
            "torvane: note: only the first 16 bytes of the password are used (the key holds 16 "
            "bytes, cut on a whole character)\nWrote pair/Torvane.config and pair/Torvane.enc\n");
  // The pointer file stores the password as cut, not as typed.
  const std::string pointer = ReadFile(home / "pair/Torvane.config").value_or("");
  EXPECT_NE(pointer.find("password=\"correct horse ba\""), std::string::npos) << pointer;
}

// seal and edit name the attributes of <config> that Torvane.enc leaves out, in one line.
TEST_F(TorvaneTest, TheDroppedAttributesOfConfigAreNamed) {
  struct Case {
    std::string config;  // the config element's start tag
    std::string note;    // the note's words before "of <config>", or empty for none
  };
  // Up to three names are listed in full here; of eight, the first six are named and the rest are
  // counted as "2 others".
  const Case cases[] = {
      {"<config>", ""},
      {"<config env=\"prod\">", "the attribute env"},
      {"<config a=\"1\" b=\"2\" c=\"3\">", "the attributes a, b and c"},
      {"<config a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\">",
       "the attributes a1, a2, a3, a4, a5, a6 and 2 others"},
  };
  for (const Case& c : cases) {
    // The second config element has an attribute too, and the note must not mention it: the
    // dropping concerns the first one alone.
    WriteFile(home / "c.xml", "<root>" + c.config + "<x/></config><config kept=\"1\"/></root>");
    const RunResult sealed = Run({"seal", "--password-stdin", "-o", "c", "c.xml"}, "pw\n");
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    const std::string wrote = "Wrote " + home / "c/Torvane.config and " + home / "c/Torvane.enc\n";
    // Works out the verb from the expected words: "the attribute env" has neither a comma nor "
    // and ", so it takes "is", while "a, b and c" takes "are".
    const std::string verb =
        c.note.find(',') != std::string::npos || c.note.find(" and ") != std::string::npos ? "are"
                                                                                           : "is";
    EXPECT_EQ(sealed.err, c.note.empty() ? wrote
                                         : "torvane: note: " + c.note + " of <config> " + verb +
                                               " dropped, not sealed: Torvane.enc never keeps the "
                                               "attributes of the root's first config element.\n" +
                                               wrote)
        << c.config;
  }

  // An edit that gives <config> an attribute is told the same.
  SealHere();
  // The empty loop leaves the last argument in f, which is the file to edit, whatever options come
  // before it. The sed pattern expects a bare <config>, which holds because sealing dropped the
  // attributes. Mode 0700 makes the script executable.
  WriteFile(home / "editor.sh",
            "#!/bin/sh\nfor f; do :; done\nsed -i 's/<config>/<config env=\"x\">/' \"$f\"\n", 0700);
  // Calls Torvane directly to set EDITOR, which Run leaves unset. No password and no terminal are
  // given, so edit has to use the password the pair already has.
  const RunResult edited =
      Torvane({"edit", "pair"}, {home.Path(), "", {{"EDITOR", home / "editor.sh"}}});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_EQ(edited.err.rfind("torvane: note: the attribute env of <config> is dropped", 0), 0u)
      << edited.err;
}

TEST_F(TorvaneTest, AnExistingFolderWithABackslashIsTaken) {
  // The name is odd\name with a single backslash, a legal character in a folder name here. The
  // folder must exist before the seal: a backslash path that does not exist is refused as a
  // Windows path, as the failure cases show.
  std::filesystem::create_directory(home / "odd\\name");
  const RunResult sealed =
      Run({"seal", "--password-stdin", "-o", "odd\\name", "config.xml"}, kPassword + "\n");
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  EXPECT_TRUE(std::filesystem::exists(home / "odd\\name/Torvane.enc"));
}

TEST_F(TorvaneTest, AFullStandardOutputIsAFailure) {
  SealHere();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"open", "pair"}, {"check", "--format", "config.xml"}}) {
    // Writes to /dev/full fail with "no space left", and buffered output may meet that error as
    // late as the final flush. The program therefore has to check its output up to the end before
    // it reports success.
    const RunResult result = Torvane(args, {home.Path(), "", {}, "/dev/full"});
    EXPECT_EQ(result.exitCode, 1) << args[0];
    EXPECT_EQ(result.err, "torvane: standard output: No space left on device\n");
  }
}

TEST_F(TorvaneTest, HelpAndVersionForTheProgramAndEachSubcommand) {
  // The empty name stands for the program itself, run without a subcommand.
  for (const std::string sub : {"", "seal", "open", "edit", "rekey", "check"}) {
    std::vector<std::string> args;
    if (!sub.empty()) args.push_back(sub);
    args.push_back("--version");
    const RunResult version = Run(args);
    EXPECT_EQ(version.exitCode, 0) << sub;
    EXPECT_EQ(version.out.rfind("torvane ", 0), 0u) << sub;
    // Replaces --version in place, so the same subcommand is asked for its help.
    args.back() = "--help";
    const RunResult help = Run(args);
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find("Usage: torvane"), std::string::npos) << sub << help.out;
    // Arguments are named as README names them, with no type after them.
    EXPECT_EQ(help.out.find(" TEXT"), std::string::npos) << sub << help.out;
    // These flags are compared for equality below, so an argument must be listed where it applies
    // and be absent where it does not. The spaces around PAIR and FILE match an entry in the
    // argument list, not a mention in running text.
    const bool pair = sub == "open" || sub == "edit" || sub == "rekey";
    const bool file = sub == "seal" || sub == "check";
    EXPECT_EQ(help.out.find("  PAIR ") != std::string::npos, pair) << sub << help.out;
    EXPECT_EQ(help.out.find("  FILE ") != std::string::npos, file) << sub << help.out;
    // Where a password is given, its limit is said.
    const bool password = sub.empty() || sub == "seal" || sub == "rekey";
    // Edit and open are expected not to mention the limit, as they take no new password.
    EXPECT_EQ(help.out.find("16 bytes") != std::string::npos, password) << sub << help.out;
  }
}

// The reader's mistakes in the user's language, with one position as people count it: columns in
// characters ("ё" is two bytes), lines and columns from 1.
TEST_F(TorvaneTest, ReaderMistakesAreSaidInTheUsersLanguage) {
  WriteFile(home / "quote.xml", "<root>\n<ёж a=1/></root>");
  struct Case {
    Env env;
    std::string err;
  };
  // The nullopt entries remove the tester's own settings, which would otherwise decide the
  // language. The second case shows LANG being used when nothing outranks it; the third shows
  // LC_ALL winning over a Russian LANG.
  const Case cases[] = {
      {{{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}},
       "torvane: quote.xml: line 2, column 7: Quoted string expected\n"},
      {{{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "ru_RU.UTF-8"}},
       "torvane: quote.xml: line 2, column 7: Ожидается строковая константа\n"},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "ru_RU.UTF-8"}},
       "torvane: quote.xml: line 2, column 7: Quoted string expected\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Torvane({"check", "quote.xml"}, {home.Path(), "", c.env});
    EXPECT_EQ(result.exitCode, 1);
    // Compares the whole of standard error, so a second position or an untranslated addition from
    // the reader would fail too.
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
