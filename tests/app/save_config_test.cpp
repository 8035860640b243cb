#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SaveConfig.h"
#include "TestFiles.h"
#include "TextCipher.h"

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
  std::string Enc() const { return *ReadFile(folder / "Torvane.enc"); }
  std::string Config() const { return *ReadFile(folder / "Torvane.config"); }
  bool ConfigCarries(const std::string& password) const {
    return Config().find("password=\"" + password + "\"/>") != std::string::npos;
  }
  // The plain text back from Torvane.enc, after checking its one-line form.
  std::string Decrypted(const std::string& password) const {
    const std::string enc = Enc();
    EXPECT_GE(enc.size(), 2u);
    EXPECT_EQ(enc.substr(enc.size() - 2), "\r\n");
    return DecryptText(password, enc.substr(0, enc.size() - 2));
  }

  TempFolder folder;
  RecordingSink sink;
};

TEST_F(SaveConfigTest, WritesBothFilesAndSaysSo) {
  const SaveResult result =
      SaveConfig("0123456789abcdef-tail", folder / "out/nested", kEditorText, sink);
  ASSERT_TRUE(result.Saved()) << result.error;
  EXPECT_EQ(sink.shown, Names{"The files have been saved."});
  EXPECT_EQ(FolderEntries(folder / "out/nested"), (Names{"Torvane.config", "Torvane.enc"}));

  // The password is cut to 16 characters for both files.
  const std::string enc = *ReadFile(folder / "out/nested/Torvane.enc");
  EXPECT_EQ(enc.size(), 2 * kSerialized.size() + 2);
  EXPECT_EQ(enc.find_first_not_of("0123456789abcdef"), enc.size() - 2);
  EXPECT_EQ(enc, torvane::cipher::EncryptText("0123456789abcdef", kSerialized) + "\r\n");
  EXPECT_EQ(DecryptText("0123456789abcdef", enc.substr(0, enc.size() - 2)), kSerialized);
  EXPECT_NE(ReadFile(folder / "out/nested/Torvane.config")->find("password=\"0123456789abcdef\"/>"),
            std::string::npos);
  EXPECT_EQ(FileMode(folder / "out/nested/Torvane.enc"), 0600u);
}

TEST_F(SaveConfigTest, StripsOnlyTheFirstConfigChildOfTheRoot) {
  const std::string text =
      "<root><config a=\"1\" b=\"2\"><x y=\"z\"/></config><config c=\"3\"/></root>";
  ASSERT_TRUE(SaveConfig("pw", folder.Path(), text, sink).Saved());
  EXPECT_EQ(Decrypted("pw"),
            "\r\n<root>\r\n\t<config>\r\n\t\t<x y=\"z\"/>\r\n\t</config>\r\n\t<config "
            "c=\"3\"/>\r\n</root>");
}

TEST_F(SaveConfigTest, FailuresAfterThePasswordAreSilentAndKeepTheOldEncryptedFile) {
  struct Case {
    const char* what;
    std::string xmlText;
    SaveStep step;
  };
  const Case cases[] = {
      {"malformed", "<root><config></root>", SaveStep::Parse},
      {"unclosed", "<root><config/>", SaveStep::Parse},
      {"empty text", "", SaveStep::RootElement},
      {"white space only", " \r\n\t\r\n", SaveStep::RootElement},
      {"comment only", "<!-- nothing -->", SaveStep::RootElement},
      {"no config child", "<root><other a=\"1\"/></root>", SaveStep::ConfigElement},
      {"config nested deeper", "<root><a><config x=\"1\"/></a></root>", SaveStep::ConfigElement},
      {"config is the root", "<config x=\"1\"/>", SaveStep::ConfigElement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder / "Torvane.enc", "from an earlier run\r\n");
    WriteFile(folder / "Torvane.config", "old");
    RecordingSink quiet;
    const SaveResult result = SaveConfig("new-password", folder.Path(), c.xmlText, quiet);
    EXPECT_EQ(result.failedStep, c.step);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(quiet.shown.empty());
    EXPECT_TRUE(ConfigCarries("new-password"));
    EXPECT_EQ(Enc(), "from an earlier run\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), (Names{"Torvane.config", "Torvane.enc"}));
  }
}

TEST_F(SaveConfigTest, AFailedParseCreatesNoEncryptedFile) {
  const SaveResult result = SaveConfig("pw", folder.Path(), "<root", sink);
  EXPECT_EQ(result.failedStep, SaveStep::Parse);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(FolderEntries(folder.Path()), Names{"Torvane.config"});
}

TEST_F(SaveConfigTest, AnEmptyPasswordWritesNothing) {
  const SaveResult result = SaveConfig("", folder / "missing", kEditorText, sink);
  EXPECT_EQ(result.failedStep, SaveStep::Password);
  EXPECT_EQ(sink.shown, Names{"Please insert the password."});
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST_F(SaveConfigTest, AnEncryptedFileThatCannotBeReplacedFailsSilently) {
  std::filesystem::create_directory(folder / "Torvane.enc");
  const SaveResult result = SaveConfig("pw", folder.Path(), kEditorText, sink);
  EXPECT_EQ(result.failedStep, SaveStep::EncryptedFile);
  EXPECT_NE(result.error.find("Torvane.enc"), std::string::npos) << result.error;
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(ConfigCarries("pw"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Torvane.enc"));
}

TEST_F(SaveConfigTest, AWriteBrokenOffHalfWayKeepsTheOldEncryptedFile) {
  WriteFile(folder / "Torvane.enc", "from an earlier run\r\n");
  SaveResult result;
  {
    FileSizeLimit limit(300);  // room for Torvane.config, not for the cipher text
    result = SaveConfig("pw", folder.Path(), kEditorText, sink);
  }
  EXPECT_EQ(result.failedStep, SaveStep::EncryptedFile);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(ConfigCarries("pw"));
  EXPECT_EQ(Enc(), "from an earlier run\r\n");
  EXPECT_EQ(FolderEntries(folder.Path()), (Names{"Torvane.config", "Torvane.enc"}));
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
  ASSERT_GT(expected.size(), 16500u);
  ASSERT_TRUE(SaveConfig("pw", folder.Path(), text, sink).Saved());
  EXPECT_EQ(Decrypted("pw"), expected);
}

}  // namespace
