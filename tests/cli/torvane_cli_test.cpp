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

const std::string kXml =
    "<root>\n<config a=\"1\" b=\"2\"><item name=\"x\">v</item></config>\n</root>\n";
const std::string kPassword = "Wd7-secret!";

// What the save pipeline encrypts for kXml.
std::string Sealed(const std::string& xml = kXml) {
  return torvane::app::PrepareConfigXml(xml).text;
}

// Every file under `folder` (recursively) whose bytes hold `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (ReadFile(entry.path().string()).value_or("").find(text) != std::string::npos) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

class TorvaneTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(home / "config.xml", kXml); }

  RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    return Torvane(std::move(args), {home.Path(), input, {}});
  }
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
  EXPECT_EQ(sealed.out, "Wrote " + home / "pair/Torvane.config and " + home / "pair/Torvane.enc\n");
  EXPECT_EQ(sealed.err, "");

  for (const char* path : {"pair", "pair/Torvane.config"}) {
    const RunResult opened = Run({"open", path});
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, Sealed()) << path;
  }
  // Without a path: the current folder.
  const RunResult here = Torvane({"open"}, {home / "pair", "", {}});
  EXPECT_EQ(here.out, Sealed());
}

TEST_F(TorvaneTest, SealWritesTheSameBytesAsTheWindowsSave) {
  // Non-ASCII letters across the 16-byte cut, a CR LF line end from a file made on Windows.
  const std::string password = "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4";
  const RunResult sealed =
      Run({"seal", "--password-stdin", "-o", "cli", "config.xml"}, password + "\r\nignored\n");
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  EXPECT_NE(sealed.err.find("only the first 15 bytes of the password are used"), std::string::npos)
      << sealed.err;

  torvane::app::testing::RecordingSink window;
  ASSERT_TRUE(torvane::app::SaveConfig(password, home / "window", kXml, window).Saved());
  for (const char* name : {torvane::app::kPointerFileName, torvane::app::kEncryptedFileName}) {
    EXPECT_EQ(ReadFile(home / "cli/" + name), ReadFile(home / "window/" + name)) << name;
  }
}

TEST_F(TorvaneTest, CheckSaysOkOrPrintsTheTextThatWouldBeEncrypted) {
  const RunResult ok = Run({"check", "config.xml"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, "ok\n");

  const RunResult formatted = Run({"check", "--format"}, kXml);
  EXPECT_EQ(formatted.exitCode, 0);
  EXPECT_EQ(formatted.out, Sealed());

  // What check --format shows is what open gives back after a seal.
  SealHere();
  EXPECT_EQ(Run({"open", "pair"}).out, formatted.out);
}

TEST_F(TorvaneTest, RekeyWritesThePairAgainUnderTheNewPassword) {
  SealHere();
  const RunResult rekeyed = Run({"rekey", "--password-stdin", "pair"}, "n3w-pass\n");
  ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
  const std::string pointer = ReadFile(home / "pair/Torvane.config").value_or("");
  EXPECT_NE(pointer.find("password=\"n3w-pass\""), std::string::npos) << pointer;
  EXPECT_EQ(ReadFile(home / "pair/Torvane.enc"),
            torvane::cipher::EncryptText("n3w-pass", Sealed()) + "\r\n");
  EXPECT_EQ(Run({"open", "pair"}).out, Sealed());
  EXPECT_EQ(FolderEntries(home / "pair"),
            (std::vector<std::string>{"Torvane.config", "Torvane.enc"}));
}

TEST_F(TorvaneTest, ThePasswordIsOnlyInThePointerFile) {
  SealHere();
  ASSERT_EQ(Run({"rekey", "--password-stdin", "pair"}, kPassword + "\n").exitCode, 0);
  EXPECT_EQ(FilesHolding(home.Path(), kPassword), std::vector<std::string>{"Torvane.config"});
}

// Every failure: one line "torvane: <what>: <why>" on standard error, exit code 1 (2 for bad
// usage), nothing on standard output, and a pair already there left byte for byte.
TEST_F(TorvaneTest, EveryFailureIsOneLineWithItsExitCode) {
  SealHere();
  const std::string pointer = *ReadFile(home / "pair/Torvane.config");
  const std::string encrypted = *ReadFile(home / "pair/Torvane.enc");
  WriteFile(home / "noconfig.xml", "<root><other/></root>");
  WriteFile(home / "empty.xml", "");
  WriteFile(home / "bad.xml", "<root>\n<config a=\"1\"\n<x/></root>");
  WriteFile(home / "not-a-folder", "");
  for (const auto& [name, target] :
       {std::pair{"up", "../x"}, {"absolute", "/etc/passwd"}, {"other", "other.enc"}}) {
    std::filesystem::create_directory(home / name);
    WriteFile(home / name + "/Torvane.config", "<configServer><config file=\"" +
                                                   std::string(target) +
                                                   "\" password=\"pw\"/></configServer>");
  }
  WriteFile(home / "other/other.enc", torvane::cipher::EncryptText("pw", "<root/>"));
  std::filesystem::create_directory(home / "badhex");
  WriteFile(home / "badhex/Torvane.config", pointer);
  WriteFile(home / "badhex/Torvane.enc", "12zz\r\n");

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;  // the start of standard error
  };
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
      {{"seal", "-o"}, "", 2, "torvane: seal: --output: 1 required TEXT missing"},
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
       "written back; this one names other.enc"},
      {{"edit", "up"}, "", 1, "torvane: up/Torvane.config: the encrypted file \"../x\""},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    const RunResult result = Run(c.args, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << command << "\n" << result.err;
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << command << "\n" << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << command;
    EXPECT_EQ(result.out, "") << command;
    EXPECT_EQ(ReadFile(home / "pair/Torvane.config"), pointer) << command;
    EXPECT_EQ(ReadFile(home / "pair/Torvane.enc"), encrypted) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(home / "Torvane.config"));
}

TEST_F(TorvaneTest, AFullStandardOutputIsAFailure) {
  SealHere();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"open", "pair"}, {"check", "--format", "config.xml"}}) {
    const RunResult result = Torvane(args, {home.Path(), "", {}, "/dev/full"});
    EXPECT_EQ(result.exitCode, 1) << args[0];
    EXPECT_EQ(result.err, "torvane: standard output: No space left on device\n");
  }
}

TEST_F(TorvaneTest, HelpAndVersionForTheProgramAndEachSubcommand) {
  for (const std::string sub : {"", "seal", "open", "edit", "rekey", "check"}) {
    std::vector<std::string> args;
    if (!sub.empty()) args.push_back(sub);
    args.push_back("--version");
    const RunResult version = Run(args);
    EXPECT_EQ(version.exitCode, 0) << sub;
    EXPECT_EQ(version.out.rfind("torvane ", 0), 0u) << sub;
    args.back() = "--help";
    const RunResult help = Run(args);
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find("Usage: torvane"), std::string::npos) << sub << help.out;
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
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
