/*
 * Checks the decisions behind the window without opening one: titles and folders, error texts,
 * focus keys, colours, command line, line breaks, the unsaved-text question and reading files.
 * Most tests walk a table of inputs and expected results and pass the case to a single function.
 * Where that function needs the outside world, such as a writable folder, an existing folder, the
 * environment or the user's answer, the test hands in a lambda that plays it. The file-reading
 * tests are the ones that touch the disk, each in a temporary folder of its own that goes away
 * when the test returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "CommandLine.h"
#include "EditorTheme.h"
#include "ErrorReport.h"
#include "FileBytes.h"
#include "FolderChoice.h"
#include "KeyboardFocus.h"
#include "LineBreaks.h"
#include "ProgramFile.h"
#include "UnsavedText.h"
#include "XmlErrors.h"

using namespace torvane::gui;
namespace fs = std::filesystem;

namespace {

// The tables that use this type unpack it under names that fit the test, such as path and title,
// so the two texts have no fixed meaning here.
struct TextCase {
  std::string input;
  std::string expected;
};

// A folder of its own for one test, made by the constructor and removed by the destructor, also
// when an ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "torvane-gui-XXXXXX").string();
    // The call replaces the six X characters in the buffer itself with a unique ending, which is
    // why the pattern is a modifiable string and not a constant.
    FPath = ::mkdtemp(pattern.data());
  }
  // This also removes the named pipe and the file without permissions that a test leaves behind:
  // deleting needs rights on the folder, not on the file.
  ~TempFolder() { fs::remove_all(FPath); }
  fs::path operator/(const std::string& name) const { return FPath / name; }

 private:
  fs::path FPath;
};

// The temporary stream closes at the end of the statement, so the bytes are written before a test
// reads the file back. An existing file is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Turns the open error into its text so that a test can compare the whole message. A read that
// succeeds gives "(no error)", which then shows up plainly in the failed comparison; exceptions of
// another type pass through and fail the test.
std::string OpenErrorOf(const std::string& path, size_t maxBytes = kMaxLoadBytes) {
  try {
    ReadFileBytes(path, maxBytes);
  } catch (const torvane::xml::EFOpenError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace

// The folder goes first, then the name is cut at its first dot: "TorvaneGuard.bin.old" leaves
// "TorvaneGuard", and lowering all but the first character gives "Torvaneguard". A name that
// starts with a dot leaves nothing.
TEST(ProgramFile, TitleIsTheNameUpToItsFirstDotWithTheRestInLowerCase) {
  const TextCase cases[] = {
      {"/opt/torvane/TorvaneGuard", "Torvaneguard"},
      {"/opt/torvane/TorvaneGuard.bin.old", "Torvaneguard"},
      {"/home/my.folder/APP", "App"},    // dots of the folders do not count
      {"/usr/bin/xCONF", "xconf"},       // the first character stays as it is
      {"/opt/ÉDITEUR.exe", "Éditeur"},   // a UTF-8 name is lowered as text
      {"/opt/Ab\xC9Z", "Ab\xC9z"},       // a legacy byte survives, ASCII is lowered
      {"TorvaneGuard", "Torvaneguard"},  // no folder at all
      {"/opt/.hidden", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

// Folder plus file name must give the path back, hence the slash stays with the folder. A bare
// name has no folder and gives an empty text, not "./".
TEST(ProgramFile, FolderKeepsItsTrailingSlash) {
  EXPECT_EQ(ExtractFilePath("/opt/torvane/TorvaneGuard"), "/opt/torvane/");
  EXPECT_EQ(ExtractFilePath("/TorvaneGuard"), "/");
  EXPECT_EQ(ExtractFilePath("TorvaneGuard"), "");
}

TEST(ProgramFile, StartsInTheProgramFolderOnlyWhenItCanBeWritten) {
  // Plays the disk. It knows the folder with its trailing slash only, so the first case also fails
  // if the question is asked about "/home/u/bin".
  const auto writable = [](const std::string& folder) { return folder == "/home/u/bin/"; };
  struct Case {
    std::string programFile, home, starting;
  };
  // The second and third cases differ in the slash after the home folder and must end the same,
  // with one slash. With no home, the program's folder is used although it is not writable.
  const Case cases[] = {
      {"/home/u/bin/TorvaneGuard", "/home/u", "/home/u/bin/"},
      {"/usr/bin/TorvaneGuard", "/home/u", "/home/u/"},
      {"/usr/bin/TorvaneGuard", "/home/u/", "/home/u/"},
      {"/usr/bin/TorvaneGuard", "", "/usr/bin/"},  // no home to go to
      {"TorvaneGuard", "/home/u", "/home/u/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartingFolder(c.programFile, c.home, writable), c.starting) << c.programFile;
  }
}

// The rule compares the last byte with '.', which is 0x2E. The '2' of "Error 42" is 0x32 and gets
// a full stop; '!' is 0x21 and does not, nor does '.' itself. Bytes must be compared as unsigned,
// or a Cyrillic ending would count as negative and sort before the full stop.
TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const TextCase cases[] = {
      {"No such file or directory", "No such file or directory."},
      {"Error 42", "Error 42."},
      {"Already ends.", "Already ends."},
      {"Ожидается \"=\" (стр. 0, поз. 5)", "Ожидается \"=\" (стр. 0, поз. 5)"},  // ')' < '.'
      {"Не задан атрибут", "Не задан атрибут."},  // a Cyrillic letter: its bytes are >= 0x80
      {"Wait!", "Wait!"},
      {"path /", "path /."},  // '/' sorts right after '.'
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorReportText(message), shown) << message;
}

// Settling a folder that is already settled changes nothing, so the function may be applied twice.
// An empty choice stays empty: adding a slash would turn it into the root folder.
TEST(FolderChoice, GetsExactlyOneTrailingSlash) {
  const TextCase cases[] = {
      {"/home/user/out", "/home/user/out/"},
      {"/home/user/out/", "/home/user/out/"},
      {"/", "/"},  // the root folder gets no second slash
      {"", ""},
  };
  for (const auto& [chosen, settled] : cases) EXPECT_EQ(SettleChosenFolder(chosen), settled);
}

TEST(FolderChoice, TheDialogOpensAtTheFieldsFolderWhenItExists) {
  // Knows its folders with a trailing slash, so the field's text has to be completed before the
  // question is put: "/srv" is found as "/srv/".
  const auto isFolder = [](const std::string& folder) {
    return folder == "/home/user/out/" || folder == "/srv/";
  };
  // The first three fields name one folder in three ways: absolute, from "~", and relative, which
  // counts from the home folder given to the call.
  const TextCase cases[] = {
      {"/home/user/out", "/home/user/out/"},
      {"~/out/", "/home/user/out/"},  // as Save config reads the field
      {"out", "/home/user/out/"},
      {"/srv", "/srv/"},
      {"/home/user/missing", ""},  // the dialog's own starting point
      {"", ""},
  };
  for (const auto& [field, start] : cases) {
    EXPECT_EQ(BrowseStartFolder(field, "/home/user", isFolder), start) << field;
  }
}

// Qt reports Shift+Tab as Key_Backtab, but the Tab key with the Shift modifier is accepted as
// well. The modifiers have to match as a whole: adding Alt to Ctrl+Tab or Ctrl to F6 gives no
// step. The keypad flag is the exception and is ignored.
TEST(KeyboardFocus, CtrlTabAndF6MoveOnAndBackOtherKeysStay) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    FocusStep step;
  };
  const Case cases[] = {
      {Qt::Key_Tab, Qt::ControlModifier, FocusStep::Next},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, FocusStep::Previous},
      {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, FocusStep::Previous},
      {Qt::Key_F6, Qt::NoModifier, FocusStep::Next},
      {Qt::Key_F6, Qt::ShiftModifier, FocusStep::Previous},
      {Qt::Key_F6, Qt::KeypadModifier, FocusStep::Next},
      {Qt::Key_Tab, Qt::NoModifier, FocusStep::None},  // the editor's tab character
      {Qt::Key_Backtab, Qt::ShiftModifier, FocusStep::None},
      {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, FocusStep::None},
      {Qt::Key_F6, Qt::ControlModifier, FocusStep::None},
      {Qt::Key_S, Qt::ControlModifier, FocusStep::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FocusStepForKey(c.key, c.modifiers), c.step) << c.key << " " << c.modifiers;
  }
}

// The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance: white on black gives
// 1.05 / 0.05 = 21, in either order, and a colour on itself gives 1. The grey 0x77 on white comes
// to about 4.48, just short of 4.5.
TEST(EditorTheme, ContrastFollowsTheGuidelinesFormula) {
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_NEAR(ContrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0, 1e-9);
  EXPECT_FALSE(IsDarkPaper(Qt::white));
  EXPECT_TRUE(IsDarkPaper(QColor(0x2B, 0x2B, 0x2B)));
}

TEST(EditorTheme, EveryTextColourReadsWellOnAnyPaper) {
  // Common light and dark papers, a mid grey where neither set fits as it is, and a palette
  // whose text colour is its paper's.
  const QColor papers[] = {Qt::white,
                           QColor(0xEF, 0xF0, 0xF1),
                           QColor(0xFF, 0xFF, 0xE0),
                           Qt::black,
                           QColor(0x1E, 0x1E, 0x1E),
                           QColor(0x2B, 0x2B, 0x2B),
                           QColor(0x3C, 0x3F, 0x41),
                           QColor(0x77, 0x77, 0x77),
                           QColor(0x00, 0x00, 0x80)};
  for (const QColor& paper : papers) {
    // A factor of 110 makes the window slightly darker than the paper, so the error and warning
    // texts are measured against a background of their own. Black stays black.
    const QColor window = paper.darker(110);
    // The paper's colour is passed as the text colour too. As given that has a contrast of 1, so
    // the ink passes only if the theme corrects it.
    const EditorTheme theme =
        EditorThemeFor({paper, paper, QColor(0x30, 0x8C, 0xC6), Qt::white, window});
    const std::string name = paper.name().toStdString();
    EXPECT_EQ(theme.paper, paper) << name;
    EXPECT_GE(ContrastRatio(theme.ink, paper), kReadableContrast) << name;
    EXPECT_GE(ContrastRatio(theme.selectionInk, theme.selectionBack), kReadableContrast) << name;
    EXPECT_GE(ContrastRatio(theme.errorText, window), kReadableContrast) << name;
    EXPECT_GE(ContrastRatio(theme.warningText, window), kReadableContrast) << name;
    // The mark is a shape and not a text to be read, so a lower contrast is enough for it.
    EXPECT_GE(ContrastRatio(theme.errorMark, paper), 3.0) << name;
    // An empty or short list would let the loop below pass with styles left unchecked. Both sets
    // are expected to have as many entries as the light one.
    ASSERT_EQ(theme.tokens.size(), XmlTokenStyles(false).size());
    for (const TokenStyle& token : theme.tokens) {
      EXPECT_GE(ContrastRatio(token.colour, paper), kReadableContrast)
          << name << " style " << token.style;
    }
  }
}

// Correction for contrast must leave colours alone where they already read well. Both loops start
// at index 1, so the first entry is not held to its designed colour.
TEST(EditorTheme, DarkPaperGetsTheDarkSetAsDesignedAndTheTextOfThePalette) {
  const QColor paper(0x23, 0x26, 0x29), text(0xFC, 0xFC, 0xFC);
  const EditorTheme theme = EditorThemeFor({paper, text, Qt::blue, Qt::white, paper});
  EXPECT_EQ(theme.ink, text);
  EXPECT_EQ(theme.caret, text);
  // On the usual dark papers the set needs no correction: the colours are the designed ones.
  for (size_t i = 1; i < theme.tokens.size(); ++i) {
    EXPECT_EQ(theme.tokens[i].colour, XmlTokenStyles(true)[i].colour) << theme.tokens[i].style;
  }
  // The same check for the light set, on white paper with black text.
  const EditorTheme light = EditorThemeFor({Qt::white, Qt::black, Qt::blue, Qt::white, Qt::white});
  for (size_t i = 1; i < light.tokens.size(); ++i) {
    EXPECT_EQ(light.tokens[i].colour, XmlTokenStyles(false)[i].colour) << light.tokens[i].style;
  }
}

// Options are judged over the whole line before a mistake counts, so "--bogus --help" still gives
// help. After "--" the rest are file names, and a lone "-" is a file name too. With two files the
// first one is kept in the request although the result is Misuse.
TEST(CommandLine, OptionsAndTheFile) {
  using Action = CommandLineRequest::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string file;
  };
  const Case cases[] = {
      {{}, Action::Run, ""},
      {{"config.xml"}, Action::Run, "config.xml"},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"a.xml", "--version"}, Action::Version, ""},
      {{"--bogus", "--help"}, Action::Help, ""},  // help wins over a mistake
      {{"--", "--help"}, Action::Run, "--help"},  // a file named so
      {{"-"}, Action::Run, "-"},
      {{"--bogus"}, Action::Misuse, ""},
      {{"-platform"}, Action::Misuse, ""},  // Qt's options are gone by the second reading
      {{"a.xml", "b.xml"}, Action::Misuse, "a.xml"},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = ParseCommandLine(c.arguments);
    EXPECT_EQ(request.action, c.action) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.file, c.file);
    // The error text and the action go together: there is a text exactly when the line was
    // misused.
    EXPECT_EQ(request.error.empty(), c.action != Action::Misuse);
  }
  EXPECT_NE(HelpText("TorvaneGuard").find("Usage: TorvaneGuard [FILE]"), std::string::npos);
  // Searching backwards from position 0 can match at the start alone, so a result of 0 means that
  // the text starts with the name and a space.
  EXPECT_EQ(VersionText().rfind("TorvaneGuard ", 0), 0u);
  EXPECT_EQ(MisuseText("tg", "unknown option \"-x\""),
            "tg: unknown option \"-x\"\nTry \"tg --help\" for more information.\n");
}

// The command line counts as well as the environment, because Qt's own option can name a platform
// that needs no screen. A variable that is set but empty counts as not set.
TEST(CommandLine, ADisplayIsThereWhenQtHasAPlatformOrTheSessionADisplay) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    bool display;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{}, {{"DISPLAY", ""}}, false},
      {{}, {{"DISPLAY", ":0"}}, true},
      {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"-platform", "offscreen"}, {}, true},
  };
  for (const Case& c : cases) {
    // Returns an empty text for a variable that is not in the map, so unset and empty look alike
    // to the function.
    const auto environment = [&c](const char* name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::string() : found->second;
    };
    EXPECT_EQ(HasDisplay(c.arguments, environment), c.display);
  }
}

// The editor keeps a loaded file's breaks and breaks new lines the way the file does.
TEST(LineBreaks, TheFirstBreakOfATextSaysHowItBreaksItsLines) {
  // The first break decides, whatever follows: in "a\rb\r\n" the CR is followed by a letter, so it
  // is a break by itself and the later CR LF does not matter. A text without a break gets CR LF.
  // The last text is given with its length, as a C string would end at the NUL before the LF.
  const std::pair<std::string, LineBreak> cases[] = {
      {"a\r\nb\nc", LineBreak::CrLf},
      {"a\nb\r\nc", LineBreak::Lf},
      {"a\rb\r\n", LineBreak::Cr},
      {"a\r", LineBreak::Cr},  // a CR at the very end is a break of its own
      {"\r\n", LineBreak::CrLf},
      {"no break", LineBreak::CrLf},
      {"", LineBreak::CrLf},
      {std::string("\0\n", 2), LineBreak::Lf},
  };
  for (const auto& [text, lineBreak] : cases) EXPECT_EQ(FirstLineBreak(text), lineBreak) << text;
}

// Close and Load config ask only when the text changed, and go on only as the answer says.
TEST(UnsavedText, AskedOnlyForAChangeAndGoesOnAsAnswered) {
  struct Case {
    bool modified;
    UnsavedAnswer answer;
    bool saveSucceeds;
    bool asked, saved, goesOn;
  };
  // In the first case the answer is Cancel and the save would fail, yet the result is to go on:
  // with no change neither may be looked at. Discard goes on without a save, and Save goes on only
  // if the save works.
  const Case cases[] = {
      {false, UnsavedAnswer::Cancel, false, false, false, true},
      {true, UnsavedAnswer::Discard, false, true, false, true},
      {true, UnsavedAnswer::Cancel, true, true, false, false},
      {true, UnsavedAnswer::Save, true, true, true, true},
      {true, UnsavedAnswer::Save, false, true, true, false},  // the failed save said why
  };
  for (const Case& c : cases) {
    // The callbacks raise these flags, so the test sees whether they were called at all and not
    // just what came of them.
    bool asked = false, saved = false;
    const bool goesOn = MayThrowAwayText(
        c.modified,
        [&] {
          asked = true;
          return c.answer;
        },
        [&] {
          saved = true;
          return c.saveSucceeds;
        });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(goesOn, c.goesOn);
  }
}

TEST(FileBytes, ReadsEveryByteUnchanged) {
  TempFolder folder;
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. The bytes include NUL, CR and LF, which a text-mode or C-string read could change or
  // stop at.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Doubling gives 512 bytes, so data also follows the last value, 0xFF.
  bytes += bytes;
  WriteFile(folder / "all.bin", bytes);
  EXPECT_EQ(ReadFileBytes(folder / "all.bin"), bytes);
  WriteFile(folder / "empty.xml", "");
  EXPECT_EQ(ReadFileBytes(folder / "empty.xml"), "");
}

// Each case must be told by its own reason, in one fixed form: the quoted path, then the cause.
// The "%s" in the first name checks that a path is never taken for a format.
TEST(FileBytes, FailuresNameTheFileAndTheReason) {
  TempFolder folder;
  const std::string missing = (folder / "missing %s.xml").string();
  EXPECT_EQ(OpenErrorOf(missing),
            "Cannot open file \"" + missing + "\". No such file or directory");

  // Appending an empty name leaves a trailing slash, so this is the temporary folder itself.
  const std::string directory = (folder / "").string();
  EXPECT_EQ(OpenErrorOf(directory), "Cannot open file \"" + directory + "\". Is a directory");

  // Opening a pipe for plain reading waits until someone writes to it, and here nobody does: if
  // its type were not noticed without waiting, the test would hang. The next path, a device that
  // never ends, would otherwise be read up to the limit.
  const std::string pipe = (folder / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OpenErrorOf(pipe), "Cannot open file \"" + pipe + "\". Not a regular file");
  EXPECT_EQ(OpenErrorOf("/dev/zero"), "Cannot open file \"/dev/zero\". Not a regular file");

  // The limit is inclusive: 101 bytes are refused with a limit of 100 and read whole with a limit
  // of 101.
  const std::string big = (folder / "big.xml").string();
  WriteFile(big, std::string(101, 'x'));
  EXPECT_EQ(OpenErrorOf(big, 100), "Cannot open file \"" + big + "\". File too large");
  EXPECT_EQ(ReadFileBytes(big, 101).size(), 101u);

  // Permissions do not stop root, so the case is left out when the tests run as root, as they may
  // in a container.
  if (::geteuid() != 0) {  // root reads anything
    const std::string locked = (folder / "locked.xml").string();
    WriteFile(locked, "<a/>");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(OpenErrorOf(locked), "Cannot open file \"" + locked + "\". Permission denied");
  }
}
