/*
 * Runs whole saves into a temporary folder and checks the two files, the SaveResult and the
 * message shown to the user. SaveConfig reports through a sink, which records its messages here;
 * SealConfig shows none and can take a hook that makes a chosen file step fail. What was written
 * is read back with DecryptText or OpenProtectedConfig. A failed save has to leave the previous
 * pair byte for byte, so the failure tests save a good pair first and compare with it afterwards.
 * Two tests change HOME for the whole process and must put it back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PasswordText.h"
#include "ProtectedConfig.h"
#include "SaveConfig.h"
#include "TestFiles.h"
#include "TextCipher.h"
#include "UserMessages.h"

using namespace torvane::app;
using namespace torvane::app::testing;
using torvane::cipher::DecryptText;

namespace {

using Names = std::vector<std::string>;

// An editor text: lines joined by CR LF, no line break after the last.
const std::string kEditorText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<settings>\r\n"
    "  <!-- main server -->\r\n"
    "  <config mode=\"fast\" level='3'><item key=\"a\">x &lt; y</item></config>\r\n"
    "  <server name=\"main\" port='8080'>\r\n"
    "    <host>alpha &amp; beta</host>\r\n"
    "    <note><![CDATA[a < b]]></note>\r\n"
    "    <empty></empty>\r\n"
    "  </server>\r\n"
    "</settings>";

// What is encrypted: the document in the indented layout, without the config attributes.
const std::string kSerialized =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<settings><!-- main server -->\r\n"
    "\t<config>\r\n"
    "\t\t<item key=\"a\">x &lt; y</item>\r\n"
    "\t</config>\r\n"
    "\t<server name=\"main\" port=\"8080\">\r\n"
    "\t\t<host>alpha &amp; beta</host>\r\n"
    "\t\t<note><![CDATA[a < b]]></note>\r\n"
    "\t\t<empty/>\r\n"
    "\t</server>\r\n"
    "</settings>";

class SaveConfigTest : public ::testing::Test {
 protected:
  // Enc and Config dereference the result of ReadFile, so the file has to exist when they are
  // called.
  std::string Enc() const { return *ReadFile(folder / "Torvane.enc"); }
  std::string Config() const { return *ReadFile(folder / "Torvane.config"); }
  bool ConfigCarries(const std::string& password) const {
    return Config().find("password=\"" + password + "\"/>") != std::string::npos;
  }
  // The plain text back from Torvane.enc, after checking its one-line form.
  std::string Decrypted(const std::string& password) const {
    const std::string enc = Enc();
    EXPECT_GE(enc.size(), 2u);
    // The file is one line of digits closed by CR LF. DecryptText is given the digits without that
    // line end.
    EXPECT_EQ(enc.substr(enc.size() - 2), "\r\n");
    return DecryptText(password, enc.substr(0, enc.size() - 2));
  }

  // GoogleTest builds a new fixture object for each test, so no files or messages carry over from
  // one test to another.
  TempFolder folder;
  RecordingSink sink;
};

TEST_F(SaveConfigTest, WritesBothFilesAndSaysSo) {
  // Neither out nor nested exists yet, so the save has to create both. The password has 21 bytes,
  // five more than the key takes.
  const SaveResult result =
      SaveConfig("0123456789abcdef-tail", folder / "out/nested", kEditorText, sink);
  ASSERT_TRUE(result.Saved()) << result.error;
  // The message also says what the save left out: the password's tail, <config>'s attributes.
  EXPECT_EQ(sink.FShown,
            Names{"The files have been saved.\n\nThe password is longer than the key: "
                  "only its first 16 bytes are used.\n\nThe attributes mode and level of "
                  "<config> are dropped, not sealed: Torvane.enc never keeps the "
                  "attributes of the root's first config element."});
  EXPECT_EQ(result.strippedAttributes, (Names{"mode", "level"}));
  EXPECT_EQ(FolderEntries(folder / "out/nested"), (Names{"Torvane.config", "Torvane.enc"}));

  // The password is cut to 16 characters for both files.
  const std::string enc = *ReadFile(folder / "out/nested/Torvane.enc");
  // Two hex digits for each byte of the text, plus CR LF: encryption adds no length of its own. A
  // text of 8 bytes would give 18.
  EXPECT_EQ(enc.size(), 2 * kSerialized.size() + 2);
  // The first byte that is not a lower-case hex digit is the closing CR, so there is no line break
  // or upper-case digit before it.
  EXPECT_EQ(enc.find_first_not_of("0123456789abcdef"), enc.size() - 2);
  EXPECT_EQ(enc, torvane::cipher::EncryptText("0123456789abcdef", kSerialized) + "\r\n");
  EXPECT_EQ(DecryptText("0123456789abcdef", enc.substr(0, enc.size() - 2)), kSerialized);
  EXPECT_NE(ReadFile(folder / "out/nested/Torvane.config")->find("password=\"0123456789abcdef\"/>"),
            std::string::npos);
  // Read and write for the owner, nothing for anyone else.
  EXPECT_EQ(FileMode(folder / "out/nested/Torvane.enc"), 0600u);
}

TEST_F(SaveConfigTest, StripsOnlyTheFirstConfigChildOfTheRoot) {
  const std::string text =
      "<root><config a=\"1\" b=\"2\"><x y=\"z\"/></config><config c=\"3\"/></root>";
  // The second config child keeps c, and x inside the first one keeps y: the attributes go from
  // that one element and not from its children.
  const SaveResult result = SaveConfig("pw", folder.Path(), text, sink);
  ASSERT_TRUE(result.Saved());
  EXPECT_EQ(result.strippedAttributes, (Names{"a", "b"}));
  EXPECT_EQ(Decrypted("pw"),
            "\r\n<root>\r\n\t<config>\r\n\t\t<x y=\"z\"/>\r\n\t</config>\r\n\t<config "
            "c=\"3\"/>\r\n</root>");
}

TEST_F(SaveConfigTest, AFailureKeepsTheOldPairAndSaysWhatWentWrong) {
  struct Case {
    const char* what;
    std::string password;
    std::string xmlText;
    SaveStep step;
    std::string shown;  // after "The files have not been saved.\n"
  };
  // Each case has a single fault, so the expected step does not depend on the order of the checks.
  // Empty, blank and comment-only texts pass the parser and fail at the root element instead.
  const Case cases[] = {
      {"malformed", "new", "<root>\r\n  <config></root>", SaveStep::Parse,
       "The XML text is not well-formed at line 2, column "},
      {"unclosed", "new", "<root><config/>", SaveStep::Parse, "The XML text is not well-formed"},
      {"empty text", "new", "", SaveStep::RootElement, "The XML text has no root element."},
      {"white space only", "new", " \r\n\t\r\n", SaveStep::RootElement,
       "The XML text has no root element."},
      {"comment only", "new", "<!-- nothing -->", SaveStep::RootElement,
       "The XML text has no root element."},
      {"no config child", "new", "<root><other a=\"1\"/></root>", SaveStep::ConfigElement,
       "The root element has no \"config\" child element."},
      {"config nested deeper", "new", "<root><a><config x=\"1\"/></a></root>",
       SaveStep::ConfigElement, "The root element has no \"config\" child element."},
      {"config is the root", "new", "<config x=\"1\"/>", SaveStep::ConfigElement,
       "The root element has no \"config\" child element."},
      {"control character in the password", "bell\x07", kEditorText, SaveStep::PasswordText,
       "The password holds a control character"},
  };
  // The pair that must survive the failures below. Its password differs from theirs, so a file
  // that was replaced would not compare equal.
  ASSERT_TRUE(SaveConfig("old", folder.Path(), kEditorText, sink).Saved());
  const std::string oldConfig = Config();
  const std::string oldEnc = Enc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink shown;
    const SaveResult result = SaveConfig(c.password, folder.Path(), c.xmlText, shown);
    EXPECT_EQ(result.failedStep, c.step);
    // Fatal, because the next line reads FShown[0].
    ASSERT_EQ(shown.FShown.size(), 1u);
    // rfind with position 0 looks for a match at the very start, so this tests a prefix. The cases
    // can leave out the end of a message, such as the column.
    EXPECT_EQ(shown.FShown[0].rfind("The files have not been saved.\n" + c.shown, 0), 0u)
        << shown.FShown[0];
    EXPECT_EQ(Config(), oldConfig);
    EXPECT_EQ(Enc(), oldEnc);
    EXPECT_EQ(FolderEntries(folder.Path()), (Names{"Torvane.config", "Torvane.enc"}));
  }
}

// The reader's position for the caret, the same place as people count it for the message, and
// the reader's message in the user's language without a position of its own.
TEST_F(SaveConfigTest, AParseErrorCarriesTheReadersLineAndColumn) {
  struct Case {
    const char* locale;  // LC_ALL
    std::string error;
  };
  const Case cases[] = {
      {"C", "\"config\" expected"},
      {"ru_RU.UTF-8", "Ожидается \"config\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const TScopedLocale locale(c.locale);
    RecordingSink shown;
    const SaveResult result =
        SaveConfig("pw", folder.Path(), "<root>\r\n  <ю>\r\n  <config></root>", shown);
    EXPECT_EQ(result.failedStep, SaveStep::Parse);
    EXPECT_EQ(result.error, c.error);
    // line counts from 0 and displayLine from 1, so the third line is 2 and 3; the column is the
    // same in both. Column 13 is the r of </root>: two blanks, the eight characters of <config>
    // and the two of </ come before it.
    EXPECT_EQ(std::make_pair(result.line, result.column), std::make_pair(2, 13));
    EXPECT_EQ(std::make_pair(result.displayLine, result.displayColumn), std::make_pair(3, 13));
    EXPECT_EQ(shown.FShown, Names{"The files have not been saved.\n"
                                  "The XML text is not well-formed at line 3, column 13:\n" +
                                  c.error});
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST_F(SaveConfigTest, AnEmptyPasswordWritesNothing) {
  // The folder does not exist, and the last check finds that it was not created: the password is
  // tested before anything touches the disk.
  const SaveResult result = SaveConfig("", folder / "missing", kEditorText, sink);
  EXPECT_EQ(result.failedStep, SaveStep::Password);
  EXPECT_EQ(sink.FShown, Names{"Please insert the password."});
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST_F(SaveConfigTest, AnUnusableFolderIsSaidWithItsFullPathAndReason) {
  // No folder can be created below a regular file, so the save fails at the folder step. The
  // message gives the resolved path with its final slash.
  WriteFile(folder / "plain", "a file, not a folder");
  const SaveResult result = SaveConfig("pw", folder / "plain/sub", kEditorText, sink);
  EXPECT_EQ(result.failedStep, SaveStep::Folder);
  ASSERT_EQ(sink.FShown.size(), 1u);
  EXPECT_NE(sink.FShown[0].find(folder / "plain/sub/"), std::string::npos) << sink.FShown[0];
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"plain"});
}

TEST_F(SaveConfigTest, AnEncryptedFileThatCannotBeReplacedKeepsTheOldPointerFile) {
  WriteFile(folder / "Torvane.config", "old");
  // A file cannot be renamed over a directory, so the new Torvane.enc cannot take its place. The
  // pointer file must then still hold its old content, or it would carry a password for a file
  // that was not written.
  std::filesystem::create_directory(folder / "Torvane.enc");
  const SaveResult result = SaveConfig("pw", folder.Path(), kEditorText, sink);
  EXPECT_EQ(result.failedStep, SaveStep::EncryptedFile);
  EXPECT_NE(result.error.find(folder / "Torvane.enc"), std::string::npos) << result.error;
  EXPECT_EQ(Config(), "old");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Torvane.enc"));
}

TEST_F(SaveConfigTest, InjectedFileFailuresNameTheFileThatFailed) {
  ASSERT_TRUE(SaveConfig("old", folder.Path(), kEditorText, sink).Saved());
  const std::string oldConfig = Config();
  const std::string oldEnc = Enc();
  struct Case {
    PairStep step;
    int file;
    SaveStep expected;
  };
  // File 0 is the pointer file, 1 the encrypted file, and -1 goes with the folder step, which
  // belongs to neither.
  for (const Case& c : {Case{PairStep::CreateFolder, -1, SaveStep::Folder},
                        Case{PairStep::WriteTemporary, 0, SaveStep::PointerFile},
                        Case{PairStep::ReplaceFirst, 0, SaveStep::PointerFile},
                        Case{PairStep::WriteTemporary, 1, SaveStep::EncryptedFile},
                        Case{PairStep::ReplaceSecond, 1, SaveStep::EncryptedFile}}) {
    const SaveResult result = SealConfig(
        "new", folder.Path(), kEditorText,
        [&](PairStep step, int file) { return step == c.step && file == c.file ? ENOSPC : 0; });
    EXPECT_EQ(result.failedStep, c.expected);
    EXPECT_NE(result.error.find(std::strerror(ENOSPC)), std::string::npos) << result.error;
    EXPECT_EQ(Config(), oldConfig);
    EXPECT_EQ(Enc(), oldEnc);
  }
}

TEST_F(SaveConfigTest, TheFolderTextIsTakenFromTheHomeFolder) {
  const char* oldHome = std::getenv("HOME");
  // Copied before setenv runs, since the pointer from getenv may not stay valid after the variable
  // changes.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", folder.Path().c_str(), 1);
  // Both texts lead to the same folder, so the second save replaces the first pair and a single
  // entry, configs, is left under the home folder.
  for (const std::string& text : {std::string("~/configs"), std::string("configs")}) {
    RecordingSink shown;
    // Not an ASSERT: that would leave the test at once, with HOME still pointing at the temporary
    // folder.
    EXPECT_TRUE(SaveConfig("pw", text, kEditorText, shown).Saved()) << text;
  }
  // An unset HOME and an empty one are different states, so a variable that was unset is removed
  // again.
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(FolderEntries(folder / "configs"), (Names{"Torvane.config", "Torvane.enc"}));
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"configs"});
}

TEST_F(SaveConfigTest, NothingLeftOutIsNothingSaid) {
  // The password fits the key, and the one attribute belongs to a child of config, so the message
  // has no further paragraph.
  const SaveResult result =
      SaveConfig("pw", folder.Path(), "<root><config><a b=\"c\"/></config></root>", sink);
  ASSERT_TRUE(result.Saved());
  EXPECT_TRUE(result.strippedAttributes.empty());
  EXPECT_EQ(sink.FShown, Names{"The files have been saved."});
}

TEST(StrippedAttributesNote, NamesAFewAndCountsTheRest) {
  const std::string why =
      " dropped, not sealed: Torvane.enc never keeps the attributes of the "
      "root's first config element.";
  EXPECT_EQ(StrippedAttributesNote({}), "");
  EXPECT_EQ(StrippedAttributesNote({"env"}), "The attribute env of <config> is" + why);
  EXPECT_EQ(StrippedAttributesNote({"a", "b"}), "The attributes a and b of <config> are" + why);
  EXPECT_EQ(StrippedAttributesNote({"a", "b", "c", "d", "e", "f"}),
            "The attributes a, b, c, d, e and f of <config> are" + why);
  // Six names are written out and the rest are counted: 5000 - 6 = 4994. The case above, with
  // exactly six, lists them without a count.
  EXPECT_EQ(StrippedAttributesNote(Names(5000, "x")),
            "The attributes x, x, x, x, x, x and 4994 others of <config> are" + why);
}

// A Windows path would quietly become one folder of that name under the home folder.
TEST_F(SaveConfigTest, AWindowsFolderIsRefusedUnlessItExists) {
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", folder.Path().c_str(), 1);
  // A backslash is an ordinary character in a Linux file name. This folder exists, so the same
  // kind of text that is refused as configs\prod is accepted here.
  std::filesystem::create_directory(folder / "odd\\name");
  struct Case {
    std::string text;
    bool saved;
  };
  // A drive letter with a colon is refused even when followed by a forward slash. C-drive has
  // neither a colon nor a backslash, so it is taken as a plain name and created.
  const Case cases[] = {{"C:\\Users\\x\\", false},    {"d:/configs", false},
                        {"\\\\server\\share", false}, {"configs\\prod", false},
                        {"odd\\name", true},          {"C-drive", true}};
  for (const Case& c : cases) {
    RecordingSink shown;
    const SaveResult result = SaveConfig("pw", c.text, kEditorText, shown);
    EXPECT_EQ(result.Saved(), c.saved) << c.text;
    if (!c.saved) {
      EXPECT_EQ(result.failedStep, SaveStep::Folder);
      EXPECT_EQ(result.error, "The folder \"" + c.text +
                                  "\" is written the Windows way; here folders are separated by "
                                  "\"/\", as in \"/home/user/configs\" or \"~/configs\".");
    }
  }
  // An empty password is still said first.
  RecordingSink shown;
  // Both inputs are bad here, which shows the order of the two checks.
  EXPECT_EQ(SaveConfig("", "C:\\x", kEditorText, shown).failedStep, SaveStep::Password);
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  // The refused texts created nothing: what is left is the folder made above and the one from the
  // accepted new name.
  EXPECT_EQ(FolderEntries(folder.Path()), (Names{"C-drive", "odd\\name"}));
}

TEST_F(SaveConfigTest, EncryptsDocumentsPastTheOldLengthLimit) {
  std::string text = "<root><config a=\"1\"/>";
  std::string expected = "\r\n<root>\r\n\t<config/>";
  for (int i = 0; i < 5000; ++i) {
    text += "<i/>";
    expected += "\r\n\t<i/>";
  }
  text += "</root>";
  expected += "\r\n</root>";
  // Each <i/> takes 7 bytes in the indented layout, CR LF, TAB and four characters, so 5000 of
  // them give 35000 and the whole text 35029.
  ASSERT_GT(expected.size(), 16500u);
  ASSERT_TRUE(SaveConfig("pw", folder.Path(), text, sink).Saved());
  EXPECT_EQ(Decrypted("pw"), expected);
}

// A large configuration: many elements, attributes, comments and texts of every kind.
std::string LargeConfiguration(int servers = 3000) {
  // The config child is there because a save without one is refused. The single quotes and the
  // line breaks between elements are not kept by the writer, so a save really does change this
  // text.
  std::string text = "<?xml version=\"1.0\"?>\r\n<servers>\r\n<config mode=\"x\"/>\r\n";
  for (int i = 0; i < servers; ++i) {
    const std::string n = std::to_string(i);
    text += "  <server name=\"s" + n + "\" port='" + n + "'>\r\n    <!-- server " + n +
            " -->\r\n    <host>h" + n + ".example &amp; co</host><?tune  fast ?>\r\n" +
            "    <cert><![CDATA[-----BEGIN-----\r\nAAAA" + n + "\r\n-----END-----]]></cert>\r\n" +
            "  </server>\r\n";
  }
  return text + "</servers>";
}

TEST_F(SaveConfigTest, OpeningASavedPairAndSavingItAgainGivesTheSameBytes) {
  for (const std::string& xml : {kEditorText, LargeConfiguration()}) {
    // Exactly 16 bytes in UTF-8, where ä and ö take two each, so the cut removes nothing. The TAB,
    // &, < and the quote have to survive being escaped in the pointer file and read back.
    const std::string password = "pässwörd \t&<\"x";
    ASSERT_TRUE(SaveConfig(password, folder.Path(), xml, sink).Saved());
    const std::string config = Config();
    const std::string enc = Enc();

    const ProtectedConfig opened = OpenProtectedConfig(folder.Path());
    EXPECT_EQ(opened.password, CutPassword(password));
    RecordingSink again;
    // The first save changed the layout and dropped attributes. Saving its result must change
    // nothing more, so the written form has to be stable under opening and saving.
    ASSERT_TRUE(SaveConfig(opened.password, opened.folder, opened.xmlText, again).Saved());
    EXPECT_EQ(Config(), config);
    EXPECT_EQ(Enc(), enc);
  }
}

TEST_F(SaveConfigTest, SavesAndOpensOnSeveralThreadsAtOnce) {
  const std::string xml = LargeConfiguration(300);
  ASSERT_TRUE(SealConfig("pw", folder / "one", xml).Saved());
  const std::string expected = *ReadFile(folder / "one/Torvane.enc");
  std::vector<std::thread> threads;
  // One element for each thread, so they need no lock. This relies on int: the elements of a
  // vector<bool> can share a byte, and writing them from several threads would be a data race.
  std::vector<int> matches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The other variables are
    // captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::string target = folder / ("t" + std::to_string(t));
      for (int round = 0; round < 3; ++round) {
        // A failed save ends the thread early, which leaves its count below 3 and fails the
        // comparison at the end.
        if (!SealConfig("pw", target, xml).Saved()) return;
        // The expected file holds two digits for each byte of text plus CR LF, so twice the opened
        // size plus 2 must equal its size.
        if (ReadFile(target + "/Torvane.enc") == expected &&
            OpenProtectedConfig(target).xmlText.size() * 2 + 2 == expected.size()) {
          ++matches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(matches, std::vector<int>(4, 3));
}

}  // namespace
