/*
 * Checks what opening a saved pair of files gives back: its text, password and paths, or an error
 * that names a file and a reason. The fixture seals a good pair with SealConfig before a test body
 * runs. The body then damages, swaps or links Torvane.config or Torvane.enc and calls
 * OpenProtectedConfig, mostly through OpenError, which turns the exception into a value to
 * compare. The pointer file is read first, because it holds the name and the password needed for
 * the encrypted one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PointerConfig.h"
#include "ProtectedConfig.h"
#include "SaveConfig.h"
#include "TestFiles.h"
#include "TextCipher.h"

using namespace torvane::app;
using namespace torvane::app::testing;

namespace {

const std::string kXml = "<root><config a=\"1\"><item>x</item></config></root>";
// What a save makes of kXml. The attribute a is gone, and the text starts with the line break that
// goes before the root element, as kXml has no XML declaration to come first.
const std::string kSaved =
    "\r\n<root>\r\n\t<config>\r\n\t\t<item>x</item>\r\n\t</config>\r\n</root>";

// Inserts both arguments as they are, without escaping, so a password with a TAB, a quote, & or <
// must be passed in as entities.
std::string PointerTo(const std::string& file, const std::string& password) {
  return "<configServer><config file=\"" + file + "\" password=\"" + password +
         "\"/></configServer>";
}

class ProtectedConfigTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a folder
  // without a good pair.
  void SetUp() override { ASSERT_TRUE(SealConfig("pw", folder.Path(), kXml).Saved()); }

  // The error OpenProtectedConfig raises for the folder, or a failure when it opens.
  ProtectedConfigError OpenError(const std::string& path) {
    try {
      OpenProtectedConfig(path);
    } catch (const ProtectedConfigError& error) {
      return error;
    }
    // ADD_FAILURE records the failure and goes on; an ASSERT does not compile in a function that
    // returns a value. The empty error gives the caller something to compare.
    ADD_FAILURE() << path << " opened";
    return ProtectedConfigError("", "");
  }

  TempFolder folder;
};

TEST_F(ProtectedConfigTest, OpensAFolderOrItsPointerFile) {
  // The folder without and with a final slash, then the pointer file itself. The results must be
  // equal, with a single slash at the end of opened.folder.
  for (const std::string& path : {folder.Path(), folder.Path() + "/", folder / "Torvane.config"}) {
    const ProtectedConfig opened = OpenProtectedConfig(path);
    EXPECT_EQ(opened.xmlText, kSaved);
    EXPECT_EQ(opened.password, "pw");
    EXPECT_EQ(opened.folder, folder.Path() + "/");
    EXPECT_EQ(opened.pointerFile, folder / "Torvane.config");
    EXPECT_EQ(opened.encryptedFile, folder / "Torvane.enc");
  }
  // The overload that fills a document given by the caller must hold the same text that the other
  // one returns as xmlText.
  const auto document = torvane::xml::NewXmlDocument();
  OpenProtectedConfig(folder.Path(), document);
  EXPECT_EQ(document->GetRootElement()->GetNodeName(), "root");
  EXPECT_EQ(document->GetXmlText(), kSaved);
}

TEST_F(ProtectedConfigTest, APointerFileNamingAnotherFileAndAPasswordWithEntities) {
  const std::string password = "a\t\"&<b";
  // Encrypted here without a line end and with a text that no save would produce: "<x/>" has no
  // config child. It comes back unchanged, so opening decrypts the text without laying it out
  // again.
  WriteFile(folder / "other.enc", torvane::cipher::EncryptText(password, "<x/>"));
  WriteFile(folder / "p.config", PointerTo("other.enc", "a&#9;&quot;&amp;&lt;b"));
  const ProtectedConfig opened = OpenProtectedConfig(folder / "p.config");
  EXPECT_EQ(opened.password, password);
  EXPECT_EQ(opened.xmlText, "<x/>");
}

TEST_F(ProtectedConfigTest, EveryFailureNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    std::string pointer;    // Torvane.config's new content, or "" to keep it
    std::string encrypted;  // Torvane.enc's new content, or "" to keep it
    std::string file;       // the file the error names
    std::string reason;     // a part of the reason
  };
  const std::string pointer = folder / "Torvane.config";
  const std::string enc = folder / "Torvane.enc";
  // The error names the pointer file when its own content is at fault and the encrypted file when
  // that one is missing or unreadable. In "00zz" the first two digits are good, hence offset 2;
  // "0123456789abcdefg" has 17 bytes, one more than the key takes.
  const Case cases[] = {
      {"pointer not XML", "<configServer>", "", pointer, "not a pointer file"},
      {"other root", "<other><config file=\"Torvane.enc\" password=\"pw\"/></other>", "", pointer,
       "not a pointer file"},
      {"no password", "<configServer><config file=\"Torvane.enc\"/></configServer>", "", pointer,
       "not a pointer file"},
      {"parent folder", PointerTo("../x", "pw"), "", pointer, "not a plain file name"},
      {"absolute path", PointerTo("/etc/passwd", "pw"), "", pointer, "not a plain file name"},
      {"sub folder", PointerTo("sub/x", "pw"), "", pointer, "not a plain file name"},
      {"dot dot", PointerTo("..", "pw"), "", pointer, "not a plain file name"},
      {"empty name", PointerTo("", "pw"), "", pointer, "not a plain file name"},
      {"named file missing", PointerTo("gone.enc", "pw"), "", folder / "gone.enc", "No such file"},
      {"password too long", PointerTo("Torvane.enc", "0123456789abcdefg"), "", pointer,
       "longer than 16"},
      {"empty password", PointerTo("Torvane.enc", ""), "", pointer, "password is empty"},
      {"bad hex", "", "00zz\r\n", enc, "offset 2"},
      {"odd hex", "", "abc\r\n", enc, "odd number"},
      {"wrong password", PointerTo("Torvane.enc", "other"), "", enc, "does not decrypt to XML"},
  };
  const std::string goodPointer = *ReadFile(pointer);
  const std::string goodEnc = *ReadFile(enc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are written again for each case, so the damage of one case does not reach the
    // next.
    WriteFile(pointer, c.pointer.empty() ? goodPointer : c.pointer);
    WriteFile(enc, c.encrypted.empty() ? goodEnc : c.encrypted);
    const ProtectedConfigError error = OpenError(folder.Path());
    EXPECT_EQ(error.File(), c.file);
    EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << error.Reason();
    EXPECT_EQ(std::string(error.what()), c.file + ": " + error.Reason());
  }
}

TEST_F(ProtectedConfigTest, TextThatDoesNotDecryptToXmlIsRefusedWithoutAPosition) {
  // A damaged text under the right password cannot be told from a wrong password.
  for (const std::string text : {"<a>\r\n<b></a>", "no markup", "<!-- only a comment -->"}) {
    WriteFile(folder / "Torvane.enc", torvane::cipher::EncryptText("pw", text) + "\r\n");
    const ProtectedConfigError error = OpenError(folder.Path());
    EXPECT_EQ(error.Reason(), "does not decrypt to XML: is the password right?");
    // -1 means that the error carries no position in the text.
    EXPECT_EQ(error.Line(), -1);
  }
}

TEST_F(ProtectedConfigTest, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
  std::filesystem::remove(folder / "Torvane.enc");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo((folder / "Torvane.enc").c_str(), 0600), 0);
  EXPECT_EQ(OpenError(folder.Path()).Reason(), "not a regular file");
  // The FIFO is still in place, yet the reason changes: the missing pointer file is noticed before
  // the encrypted file is looked at.
  std::filesystem::remove(folder / "Torvane.config");
  EXPECT_NE(OpenError(folder.Path()).Reason().find("No such file"), std::string::npos);
}

TEST_F(ProtectedConfigTest, FindsThePointerFileThatProtectsAChosenFile) {
  WriteFile(folder / "plain.xml", kXml);
  WriteFile(folder / "lonely.config", PointerTo("missing.enc", "pw"));
  struct Case {
    std::string chosen;
    std::optional<std::string> pointer;
  };
  // A pointer file counts only if the file it names exists, so lonely.config gives nothing.
  // plain.xml lies beside a good pair, but no pointer file names it.
  const Case cases[] = {
      {folder / "Torvane.config", folder / "Torvane.config"},
      {folder / "Torvane.enc", folder / "Torvane.config"},
      {folder / "plain.xml", std::nullopt},
      {folder / "lonely.config", std::nullopt},
      {folder / "nothing-here", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProtectingPointerFile(c.chosen), c.pointer) << c.chosen;
  }
}

constexpr char kWrongKey[] = "does not decrypt to XML: is the password right?";

TEST_F(ProtectedConfigTest, AWrongPasswordIsAlwaysSaid) {
  // Every password but the right one, for a short text and a long one.
  const std::string longXml = "<root><config/>" + std::string(2000, 'x') + "</root>";
  for (const std::string& xml : {kXml, longXml}) {
    ASSERT_TRUE(SealConfig("right", folder.Path(), xml).Saved());
    const std::string enc = *ReadFile(folder / "Torvane.enc");
    // Near misses in case, length and a trailing blank, the right word doubled, and a password
    // that fills the 16 bytes.
    for (const std::string wrong : {"Right", "righ", "right ", "r", "0123456789abcdef", "wrong",
                                    "x", "rightright", "\t", "pw"}) {
      SCOPED_TRACE(wrong);
      // A raw TAB in an attribute is read as a blank, so it has to be written as a character
      // reference to arrive as a TAB.
      std::string escaped = wrong == "\t" ? "&#9;" : wrong;
      WriteFile(folder / "Torvane.config", PointerTo("Torvane.enc", escaped));
      const ProtectedConfigError error = OpenError(folder.Path());
      EXPECT_EQ(error.File(), folder / "Torvane.enc");
      EXPECT_EQ(error.Reason(), kWrongKey);
    }
  }
}

TEST_F(ProtectedConfigTest, ACutOrPaddedEncryptedFileNeverOpens) {
  const std::string enc = *ReadFile(folder / "Torvane.enc");
  // The hex digits without the CR LF at the end.
  const std::size_t digits = enc.size() - 2;
  // Every cut before the last digit.
  for (std::size_t size = 0; size < digits; ++size) {
    SCOPED_TRACE(size);
    WriteFile(folder / "Torvane.enc", enc.substr(0, size));
    const ProtectedConfigError error = OpenError(folder.Path());
    EXPECT_EQ(error.Reason(), size == 0 ? "the file is empty" : "the file is cut short");
  }
  struct Case {
    const char* what;
    std::string content;
    std::string reason;
  };
  // Offsets count bytes from the start of the file. After half a byte-order mark the error points
  // at offset 2, where the mark's third byte is due. Dropping one digit but keeping the line end
  // gives "odd number" and not "cut short". In the last cases the offset is that of the first byte
  // after the line end, or after the digits.
  const Case cases[] = {
      {"only a line end", "\r\n", "the file is empty"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "the file is empty"},
      {"half a byte-order mark", "\xEF\xBB" + enc, "other than 0-9 or a-f at offset 2"},
      {"upper case digits", "AB" + enc, "other than 0-9 or a-f at offset 0"},
      {"a digit lost inside", enc.substr(1), "odd number of hex digits"},
      {"a second line", enc + enc, "other than 0-9 or a-f at offset " + std::to_string(enc.size())},
      {"zero bytes after the line", enc + std::string(100, '\0'),
       "other than 0-9 or a-f at offset " + std::to_string(enc.size())},
      {"zero bytes instead of the line end", enc.substr(0, digits) + std::string(4096, '\0'),
       "other than 0-9 or a-f at offset " + std::to_string(digits)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder / "Torvane.enc", c.content);
    const ProtectedConfigError error = OpenError(folder.Path());
    EXPECT_EQ(error.File(), folder / "Torvane.enc");
    EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << error.Reason();
  }
}

TEST_F(ProtectedConfigTest, WhatAnEditorMayDoToTheLineIsTolerated) {
  const std::string enc = *ReadFile(folder / "Torvane.enc");
  const std::string digits = enc.substr(0, enc.size() - 2);
  for (const std::string& content : {"\xEF\xBB\xBF" + enc, digits + "\n", digits, digits + "\r",
                                     "\xEF\xBB\xBF" + digits + "\n"}) {
    WriteFile(folder / "Torvane.enc", content);
    EXPECT_EQ(OpenProtectedConfig(folder.Path()).xmlText, kSaved);
  }
}

TEST_F(ProtectedConfigTest, AHugePaddedFileIsRefusedAtItsFirstWrongByte) {
  // A sparse gigabyte of zero bytes after the digits, as a crash of some file systems leaves it:
  // refused where the zeros begin (reading it whole first would take a gigabyte of memory).
  const std::string enc = *ReadFile(folder / "Torvane.enc");
  WriteFile(folder / "Torvane.enc", enc.substr(0, enc.size() - 2));
  // Growing a file with truncate adds a hole that reads as zero bytes but takes up almost no disk
  // space. off_t{1} makes the shift happen in the type that truncate takes.
  ASSERT_EQ(truncate((folder / "Torvane.enc").c_str(), off_t{1} << 30), 0);
  const ProtectedConfigError error = OpenError(folder.Path());
  EXPECT_NE(error.Reason().find("offset " + std::to_string(enc.size() - 2)), std::string::npos)
      << error.Reason();
}

TEST_F(ProtectedConfigTest, ALinkAtTheEncryptedFileIsFollowedOnlyInsideTheFolder) {
  TempFolder elsewhere;
  std::filesystem::rename(folder / "Torvane.enc", folder / "real.enc");
  std::filesystem::create_symlink("real.enc", folder / "Torvane.enc");
  EXPECT_EQ(OpenProtectedConfig(folder.Path()).xmlText, kSaved);

  // The content and the password stay right from here on, so the refusal rests on where the link
  // leads. The target is tried as an absolute path and as one relative to the folder.
  std::filesystem::rename(folder / "real.enc", elsewhere / "Torvane.enc");
  for (const std::string& target :
       {elsewhere / "Torvane.enc",
        "../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/Torvane.enc"}) {
    SCOPED_TRACE(target);
    // create_symlink fails when the name is taken. remove deletes the link itself and leaves its
    // target alone.
    std::filesystem::remove(folder / "Torvane.enc");
    std::filesystem::create_symlink(target, folder / "Torvane.enc");
    const ProtectedConfigError error = OpenError(folder.Path());
    EXPECT_EQ(error.File(), folder / "Torvane.enc");
    EXPECT_EQ(error.Reason(), "a link to a file outside the pointer file's folder");
  }
}

}  // namespace
