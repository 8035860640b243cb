// The main window driven through its controls, with the dialogs answered by a fake.
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>
#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>

#include "EditorBytes.h"
#include "EditorFindings.h"
#include "EditorTheme.h"
#include "QtWindowDialogs.h"
#include "Unit1.h"

using namespace torvane;
using torvane::gui::SetEditorBytes;
using torvane::gui::TForm1;

namespace {

// Only the text of this path matters to the form, which takes its title and its starting folder
// from it.
const QString kProgramFile = QStringLiteral("/opt/torvane/TorvaneGuard");

// Answers the window's dialogs from queues and records every box it was asked to show.
struct FakeDialogs : gui::IWindowDialogs {
  // Two kinds of cancel end the same way: an empty optional in the queue, and a queue with nothing
  // in it. A test that queues nothing therefore gets dialogs that change nothing.
  std::deque<std::optional<QString>> FFiles, FFolders;
  // The flags tell which kind of box was asked for: error for an error report, warning for a
  // warning, neither for a plain message.
  struct Box {
    QString title, text;
    bool error;
    bool warning = false;
  };
  std::vector<Box> FBoxes;
  // What the window passed along with each request for a folder, kept so that tests can check the
  // prompt, the starting folder and the owner.
  QStringList FFolderPrompts, FFolderStarts;
  QWidget* FFolderOwner = nullptr;
  // Counts the requests, cancelled ones included, so a test can see that Load config ran without
  // giving it a file.
  int FFileDialogs = 0;

  std::optional<QString> ChooseFileToOpen(QWidget*) override {
    ++FFileDialogs;
    return Next(FFiles);
  }
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                      const QString& start) override {
    FFolderOwner = owner;
    FFolderPrompts.push_back(prompt);
    FFolderStarts.push_back(start);
    return Next(FFolders);
  }
  void ShowMessage(const QString& title, const QString& text) override {
    // The warning flag is left to its default of false, here and in the error report.
    FBoxes.push_back({title, text, false});
  }
  void ShowErrorReport(const QString& title, const QString& text) override {
    FBoxes.push_back({title, text, true});
  }
  void ShowWarning(const QString& title, const QString& text) override {
    FBoxes.push_back({title, text, false, true});
  }
  // The answers to Save / Discard / Cancel, and how often it was asked.
  std::deque<gui::UnsavedAnswer> FSaveAnswers;
  QStringList FSaveQuestions;
  gui::UnsavedAnswer AskSaveChanges(const QString&, const QString& text) override {
    // The question is recorded before the queue is looked at, so it is counted even when no answer
    // is waiting.
    FSaveQuestions.push_back(text);
    // Cancel is the answer that leaves the text and the window as they are, so a question a test
    // did not expect destroys nothing.
    if (FSaveAnswers.empty()) return gui::UnsavedAnswer::Cancel;
    const gui::UnsavedAnswer answer = FSaveAnswers.front();
    FSaveAnswers.pop_front();
    return answer;
  }
  std::deque<bool> FAnswers;
  QStringList FQuestions;
  bool AskYesNo(const QString&, const QString& text) override {
    FQuestions.push_back(text);
    // No is the answer when nothing is queued: a pointer file is then loaded as plain text.
    if (FAnswers.empty()) return false;
    const bool answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  }

 private:
  static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) return std::nullopt;
    // A copy is needed here: a reference to the front element would dangle once it is popped.
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// What reached the save command, and what it says back.
struct SaveCall {
  // In the order in which the form passes them to its save function, which fills this struct by
  // position.
  std::string password, folder, xmlText;
};

// Sends press and release to the button itself, so it also drives the extra forms that the tests
// create and never show.
void Click(QToolButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// A caption as the user sees it: a mnemonic's "&" only underlines the letter after it.
QString Shown(QString caption) {
  // The pattern takes the character after the "&" with it, so a doubled "&&" turns into one
  // visible "&".
  return caption.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// Contrast of two colours as accessibility guidelines compute it, for checking the editor.
double Contrast(const QColor& a, const QColor& b) {
  // Each channel, from 0 to 1, is first made linear, then the three are weighted by how bright the
  // eye finds them. The weights add up to 1, so white has luminance 1 and black 0.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // Kept apart from the program's own contrast function, so an error there cannot hide itself
  // here. Taking the larger value as the numerator makes the order of the arguments irrelevant.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Scintilla keeps red in the lowest byte: 0x563412 becomes red 0x12, green 0x34, blue 0x56.
// Reading it as the usual RGB would swap red and blue.
QColor SciColour(long bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The constructor derives a whole palette from a button and a window colour; the roles the editor
// uses are then set one by one. Base, Button and Window all differ, so a test notices when a
// colour is taken from the wrong role.
QPalette DarkPalette() {
  QPalette dark(QColor(0x31, 0x36, 0x3B), QColor(0x23, 0x26, 0x29));
  dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
  dark.setColor(QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
  dark.setColor(QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
  dark.setColor(QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
  dark.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
  dark.setColor(QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
  return dark;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed check in a helper marks the test as failed but returns from the helper only, so the
  // calling test carries on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, which then fails a comparison with the expected
// content.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal dialog or box once it is open: checks run inside it, then it closes.
void WhenModalOpens(std::function<void(QWidget*)> inspect) {
  // Has to be called before the dialog is opened, because opening it blocks the caller. The timer
  // fires inside the dialog's own event loop. The function is copied into the timer, but the
  // variables it refers to must live until the dialog has closed.
  QTimer::singleShot(0, [inspect] {
    QWidget* modal = QApplication::activeModalWidget();
    // The timer can fire before a dialog is up; it then tries again on the next turn of the loop.
    if (!modal) return WhenModalOpens(inspect);
    inspect(modal);
    // Closes the dialog as Escape would, which lets the blocked call return. The checks have to be
    // done by then, as the dialog may be gone afterwards.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
}

// Runs the program's event loop, does the action inside it and returns the loop's exit code:
// 0 when the program ended by itself, 1 when the watchdog had to stop a program that kept going.
int RunProgramUntilItEnds(const std::function<void()>& action) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // The action is expected to close the last window, which ends the loop with 0. If it does not,
  // this ends the loop after ten seconds so that the test fails instead of hanging.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(10000);
  // Queued, not called: a quit that comes before the loop has started would be lost and the loop
  // would run on.
  QTimer::singleShot(0, action);
  return QApplication::exec();
}

}  // namespace

// The fixture: Qt Test runs each private slot as a test, with init before and cleanup after it,
// once per row where a slot with the ending "_data" supplies rows. Each run gets a new form whose
// dialogs are faked and whose save function only records. Tests that need real files create
// further forms without a save function of their own, which then use the real one.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Forms hold on to this object, and the save function reaches the two members after it. They
  // stand before FForm so that they are destroyed after it.
  FakeDialogs FDialogs;
  std::vector<SaveCall> FSaves;
  // What the recorded save does next: it may send messages or throw. Empty means that the save
  // works and says nothing.
  std::function<void(app::IMessageSink&)> FSaveReply;
  std::unique_ptr<TForm1> FForm;
  // One folder for the whole run, not one per test: files stay from test to test, so a test that
  // needs a missing file or folder must use a name no other test creates.
  QTemporaryDir FTemp;

  QString TempPath(const QString& name) const { return FTemp.filePath(name); }

  // A pair written by Save config with the real pipeline into TempPath(name); returns the folder.
  QString SavePair(const QString& name, const QString& password, const char* xml) {
    const QString folder = TempPath(name);
    // Leaving out the third argument gives the form its real save function, which creates the
    // folder and writes both files.
    gui::TForm1 window(kProgramFile, FDialogs);
    window.editPassword->setText(password);
    window.editPath->setText(folder);
    SetEditorBytes(*window.memoXML, xml);
    // The message box of this save stays in FDialogs. Callers that count boxes afterwards clear
    // the list first.
    Click(window.SpeedButton4);
    return folder;
  }

 private slots:
  void init() {
    // Nothing may carry over from the test before: leftover answers would be given to the wrong
    // questions.
    FDialogs = FakeDialogs();
    FSaves.clear();
    FSaveReply = nullptr;
    FForm = std::make_unique<TForm1>(kProgramFile, FDialogs,
                                     [this](const std::string& password, const std::string& folder,
                                            const std::string& text, app::IMessageSink& messages) {
                                       // Recorded before the reply runs, because the reply may
                                       // throw and the tests still count the failed call.
                                       FSaves.push_back({password, folder, text});
                                       // Looked up at the time of the save, so a test can set the
                                       // reply after the form has been created.
                                       if (FSaveReply) FSaveReply(messages);
                                       // A result with its default values counts as a save that
                                       // worked: the form then treats the text as saved.
                                       return app::SaveResult{};
                                     });
    FForm->show();
    // Sizes, scroll bars and focus are settled only once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  }
  // Runs after a failed test too, so the form never outlives the test it was made for.
  void cleanup() { FForm.reset(); }

  void startsWithAWritableFolderAnEmptyPasswordAndAnEmptyEditor() {
    // The program's folder cannot be written here (it does not even exist): the home folder.
    QCOMPARE(FForm->editPath->text(), QDir::homePath() + QLatin1Char('/'));
    // The program file need not exist; what counts is that the folder part of its path can be
    // written.
    gui::TForm1 inWritableFolder(TempPath("TorvaneGuard"), FDialogs);
    QCOMPARE(inWritableFolder.editPath->text(), FTemp.path() + QLatin1Char('/'));
    QCOMPARE(FForm->editPassword->text(), QString());
    QCOMPARE(FForm->WholeText(), std::string());
    // The title used for message boxes comes from the program's file name, so it differs in case
    // from the window's caption.
    QCOMPARE(FForm->ApplicationTitle(), QStringLiteral("Torvaneguard"));
  }

  void windowFrameIsAFixedToolWindowCentredOnTheScreen() {
    // The title shows " TorvaneGuard", and a mark while the text has unsaved changes.
    QCOMPARE(FForm->windowTitle(), QStringLiteral(" TorvaneGuard[*]"));
    QVERIFY(!FForm->isWindowModified());
    QCOMPARE(FForm->size(), QSize(639, 364));
    // Equal smallest and largest sizes are what makes the window fixed.
    QCOMPARE(FForm->minimumSize(), FForm->maximumSize());
    const Qt::WindowFlags flags = FForm->windowFlags();
    // The window type takes up several bits that other types share, so it is masked out and
    // compared whole; testing single bits would also accept other types.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QPoint screenCentre = FForm->screen()->geometry().center();
    // Two pixels in all are allowed, since the centre of an even size falls between two pixels and
    // is rounded.
    QVERIFY((FForm->frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    // The window's background is taken from the palette's button colour, so the two roles must
    // agree.
    QCOMPARE(FForm->palette().color(QPalette::Window), FForm->palette().color(QPalette::Button));
    QCOMPARE(QFontInfo(FForm->font()).pixelSize(), 11);
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    // Position and size within the parent, in pixels. For the labels the width is a lower limit.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Panel1") << "Panel1"
                            << "Form1" << QRect(0, 0, 639, 34) << "";
    QTest::newRow("SpeedButton1") << "SpeedButton1"
                                  << "Panel1" << QRect(8, 4, 80, 25) << "Load config";
    QTest::newRow("SpeedButton4") << "SpeedButton4"
                                  << "Panel1" << QRect(96, 4, 80, 25) << "Save config";
    QTest::newRow("SpeedButton2") << "SpeedButton2"
                                  << "Panel1" << QRect(555, 4, 80, 25) << "Close";
    QTest::newRow("Label1") << "Label1"
                            << "Form1" << QRect(4, 38, 46, 13) << "Password";
    QTest::newRow("Label2") << "Label2"
                            << "Form1" << QRect(132, 38, 76, 13) << "Encrypt file path";
    QTest::newRow("editPassword") << "editPassword"
                                  << "Form1" << QRect(4, 54, 121, 21) << "";
    QTest::newRow("editPath") << "editPath"
                              << "Form1" << QRect(132, 54, 474, 21) << "";
    QTest::newRow("SpeedButton3") << "SpeedButton3"
                                  << "Form1" << QRect(611, 54, 23, 22) << "...";
    QTest::newRow("Label3") << "Label3"
                            << "Form1" << QRect(4, 80, 68, 13) << "Torvane.config";
    QTest::newRow("memoXML") << "memoXML"
                             << "Form1" << QRect(6, 94, 627, 265) << "";
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // Controls are found by object name, so renaming one in the form breaks its row here.
    auto* control = FForm->findChild<QWidget*>(name);
    QVERIFY(control);
    // Rows that give Form1 as the parent mean the window itself, so it must carry that object
    // name.
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // A label grows with a wider font instead of cutting its caption off.
      QCOMPARE(Shown(label->text()), caption);
      QCOMPARE(label->height(), geometry.height());
      QVERIFY(label->width() >= geometry.width());
      // The hint is the width the text needs in the font in use, so this is what shows that the
      // caption is not cut off.
      QVERIFY(label->sizeHint().width() <= label->width());
      // The exact size is checked for the other controls only, because a label's width depends on
      // the font.
      return;
    }
    QCOMPARE(control->size(), geometry.size());
    if (auto* button = qobject_cast<QToolButton*>(control)) {
      QCOMPARE(Shown(button->text()), caption);
      QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
      // A button that took the focus would pull it out of the field the user is typing in.
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
  }

  void focusStartsInTheEditorAndMovesToPasswordThenPath() {
    FForm->activateWindow();
    // Focus belongs to the active window, so the checks have to wait until the window system has
    // made this one active.
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QCOMPARE(QApplication::focusWidget(), FForm->memoXML);
    QCOMPARE(FForm->editPassword->echoMode(), QLineEdit::Password);

    QList<QWidget*> order;
    // The chain is circular. With fewer than three stops the walk would come round and list the
    // editor again, and the comparison would fail instead of the loop running for ever.
    for (QWidget* w = FForm->memoXML; order.size() < 3; w = w->nextInFocusChain()) {
      // The editor's inner widgets are part of the chain too; they are not stops of their own for
      // the user.
      const bool insideEditor = w != FForm->memoXML && FForm->memoXML->isAncestorOf(w);
      if ((w->focusPolicy() & Qt::TabFocus) && !insideEditor) order << w;
    }
    QCOMPARE(order, (QList<QWidget*>{FForm->memoXML, FForm->editPassword, FForm->editPath}));
  }

  void editorUsesCourierNewWithoutGutterWithAMarginInside() {
    QsciScintilla* editor = FForm->memoXML;
    QCOMPARE(editor->lexer(), FForm->SynXMLSyn1);
    // All margins are at width 0, so neither line numbers nor symbols take up room to the left of
    // the text.
    for (int margin = 0; margin < editor->margins(); ++margin) {
      QCOMPARE(editor->marginWidth(margin), 0);
    }
    // This is the blank space between the edge and the text, separate from the margins above, and
    // it keeps the first letter off the border.
    QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT) >= 3);
    // A new text starts with CR LF; loading a file can change this to the file's own kind of
    // break.
    QCOMPARE(editor->eolMode(), QsciScintilla::EolWindows);
    for (const gui::TokenStyle& token : gui::XmlTokenStyles(false)) {
      const QFontInfo shown(FForm->SynXMLSyn1->font(token.style));
      QCOMPARE(shown.family(), QStringLiteral("Liberation Mono"));  // "Courier New"
      QCOMPARE(shown.pixelSize(), 13);
    }
  }

  void horizontalScrollBarOnlyForALineWiderThanTheEditor() {
    QsciScintilla* editor = FForm->memoXML;
    SetEditorBytes(*editor, "<r>\r\n<config/>\r\n</r>");
    // Gives the editor time to measure its lines; checked at once, the bar might be hidden just
    // because nothing had been laid out yet.
    QTest::qWait(50);
    QVERIFY(!editor->horizontalScrollBar()->isVisible());
    // Added to the last line, 300 letters are wider than the 627 pixels of the editor. The bar
    // appears after a new layout, so the next check polls.
    editor->append(QString(300, QLatin1Char('x')));
    QTRY_VERIFY(editor->horizontalScrollBar()->isVisible());
  }

  // The editor's colours come from the palette, also when it changes while the program runs,
  // and every kind of token reads well on the paper.
  void editorColoursFollowThePalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void editorColoursFollowThePalette() {
    QFETCH(bool, dark);
    const QPalette original = QApplication::palette();
    // Changed while the form is already open, so what is checked is that it follows a change and
    // not only that it starts with the right colours.
    if (dark) QApplication::setPalette(DarkPalette());
    // Delivers the change to the widgets before their colours are read.
    QCoreApplication::processEvents();
    // The palette belongs to the whole application. A failed check returns from the test early,
    // and without the guard the dark palette would stay on for the tests after it.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    const QPalette palette = QApplication::palette();
    const QColor paper = palette.color(QPalette::Base);
    QsciScintilla* editor = FForm->memoXML;
    QsciLexerXML* lexer = FForm->SynXMLSyn1;

    QCOMPARE(FForm->palette().color(QPalette::Window), palette.color(QPalette::Button));
    QCOMPARE(SciColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK,
                                             QsciScintillaBase::STYLE_DEFAULT)),
             paper);
    QCOMPARE(SciColour(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETFORE)),
             palette.color(QPalette::Text));
    // Collects the look of each token as colour, bold and italic. Two tokens that look the same
    // fall together in the set.
    QSet<QString> looks;
    for (const gui::TokenStyle& token : gui::XmlTokenStyles(dark)) {
      // The cast picks the overload that takes a number as its first argument.
      const QColor ink = SciColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                                         static_cast<unsigned long>(token.style)));
      const QColor back = SciColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK,
                                                          static_cast<unsigned long>(token.style)));
      // A style with a background of its own would show as a patch on the paper.
      QCOMPARE(back, paper);
      QVERIFY2(Contrast(ink, paper) >= 4.5, qPrintable(lexer->description(token.style)));
      const QFont font = lexer->font(token.style);
      looks.insert(QStringLiteral("%1 %2 %3").arg(ink.name()).arg(font.bold()).arg(font.italic()));
    }
    // As many looks as styles means that no two kinds of token look alike, in either set.
    QCOMPARE(looks.size(), qsizetype(gui::XmlTokenStyles(dark).size()));
    // Style 0 is held to the palette's exact text colour, not to a readable one near it.
    QCOMPARE(SciColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0UL)),
             palette.color(QPalette::Text));
  }

  // Tab stays in the editor; Ctrl+Tab and F6 go on along editor, password, folder, and
  // Ctrl+Shift+Tab and Shift+F6 go back, from every field.
  void keysMoveTheFocusAlongTheFields_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("visited");
    // Each list ends at the editor, where the test starts, so the rows cover a full round and the
    // step from the last field back to the first.
    const QStringList onward{"editPassword", "editPath", "memoXML"};
    const QStringList back{"editPath", "editPassword", "memoXML"};
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier)
                              << onward;
    QTest::newRow("F6") << int(Qt::Key_F6) << Qt::KeyboardModifiers() << onward;
    // Qt delivers Tab with Shift as Key_Backtab, so this is the key that arrives for
    // Ctrl+Shift+Tab.
    QTest::newRow("Ctrl+Shift+Tab")
        << int(Qt::Key_Backtab) << (Qt::ControlModifier | Qt::ShiftModifier) << back;
    QTest::newRow("Shift+F6") << int(Qt::Key_F6) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                              << back;
  }

  void keysMoveTheFocusAlongTheFields() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, visited);
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTest::keyClick(FForm->memoXML, Qt::Key_Tab);  // the editor keeps its tab character
    QCOMPARE(FForm->WholeText(), std::string("\t"));
    for (const QString& next : visited) {
      // Sent to the widget that has the focus now, not to the editor, so each field has to pass
      // the key on.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
      QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // Still the one tab from before: none of the keys that moved the focus was also typed as text.
    QCOMPARE(FForm->WholeText(), std::string("\t"));
    QCOMPARE(FForm->editPassword->text(), QString());
  }

  // Every command from the keyboard, wherever the focus is; the buttons still take no focus.
  void shortcutsRunTheCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("command");
    struct Shortcut {
      const char* name;
      Qt::Key key;
      Qt::KeyboardModifier modifier;
      const char* command;
    };
    // The Ctrl keys are shortcuts of their own, while the Alt keys are the underlined letters of
    // the buttons. Browse has no Alt row.
    const Shortcut shortcuts[] = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "load"},
        {"Alt+L", Qt::Key_L, Qt::AltModifier, "load"},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, "save"},
        {"Alt+S", Qt::Key_S, Qt::AltModifier, "save"},
        {"Ctrl+B", Qt::Key_B, Qt::ControlModifier, "browse"},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "close"},
        {"Alt+C", Qt::Key_C, Qt::AltModifier, "close"},
    };
    // The editor and the password field handle keys themselves and might swallow a shortcut, so
    // each one is tried in both: seven shortcuts give fourteen rows.
    for (const char* focus : {"memoXML", "editPassword"}) {
      for (const Shortcut& shortcut : shortcuts) {
        QTest::addRow("%s in %s", shortcut.name, focus)
            << int(shortcut.key) << Qt::KeyboardModifiers(shortcut.modifier) << focus
            << shortcut.command;
      }
    }
  }

  void shortcutsRunTheCommands() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(QString, command);
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    auto* focused = FForm->findChild<QWidget*>(focus);
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    // A mnemonic clicks its button after a short animation.
    const auto ran = [&](const char* which) {
      if (command != which) return false;
      if (command == "load") return FDialogs.FFileDialogs == 1;
      if (command == "save") return FSaves.size() == 1;
      if (command == "browse") return FDialogs.FFolderPrompts.size() == 1;
      return !FForm->isVisible();
    };
    QTRY_VERIFY(ran("load") || ran("save") || ran("browse") || ran("close"));
    // Each command adds one to this sum, and closing adds one through the hidden window. A second
    // command, or one command run twice, would make it 2.
    QCOMPARE(FDialogs.FFileDialogs + FSaves.size() + FDialogs.FFolderPrompts.size() +
                 !FForm->isVisible(),
             size_t{1});  // that command only
    // After closing there is no visible window left to hold the focus.
    if (command != "close") QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(FForm->WholeText(), std::string());  // no key reached the editor as text
  }

  void labelsTakeTheFocusToTheirFieldsAndControlsAreNamed() {
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    const std::pair<Qt::Key, QWidget*> mnemonics[] = {{Qt::Key_P, FForm->editPassword},
                                                      {Qt::Key_E, FForm->editPath},
                                                      {Qt::Key_T, FForm->memoXML}};
    // Sent from wherever the last letter has put the focus, so the letters also have to work from
    // inside the text fields.
    for (const auto& [key, field] : mnemonics) {
      QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
      QCOMPARE(QApplication::focusWidget(), field);
    }
    const std::pair<QToolButton*, QString> tips[] = {
        {FForm->SpeedButton1, "Load config (Ctrl+O)"},
        {FForm->SpeedButton4, "Save config (Ctrl+S)"},
        {FForm->SpeedButton2, "Close (Ctrl+Q)"},
        {FForm->SpeedButton3, "Choose the output folder (Ctrl+B)"}};
    for (const auto& [button, tip] : tips) {
      QCOMPARE(button->toolTip(), tip);
      // Screen readers announce this name; a button that shows "..." would tell their users
      // nothing.
      QVERIFY(!button->accessibleName().isEmpty());
    }
    // The casts give the list a single element type, which the loop needs.
    for (QWidget* field :
         {static_cast<QWidget*>(FForm->memoXML), static_cast<QWidget*>(FForm->editPassword),
          static_cast<QWidget*>(FForm->editPath)}) {
      QVERIFY(!field->accessibleName().isEmpty());
    }
  }

  void enterInAFieldSaves_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    // The main Return key and the Enter key of the keypad have different key codes, so each of
    // them is used in one row.
    QTest::newRow("password, Return") << "editPassword" << int(Qt::Key_Return);
    QTest::newRow("folder, Enter") << "editPath" << int(Qt::Key_Enter);
  }

  void enterInAFieldSaves() {
    QFETCH(QString, field);
    QFETCH(int, key);
    FForm->editPassword->setText(QStringLiteral("pw"));
    // The window is not activated here: the key goes straight to the field.
    QTest::keyClick(FForm->findChild<QLineEdit*>(field), Qt::Key(key));
    QCOMPARE(FSaves.size(), size_t{1});
    QCOMPARE(FSaves[0].password, std::string("pw"));
    // The count stays at 1, so Return in the editor does not start a save.
    QTest::keyClick(FForm->memoXML, Qt::Key_Return);  // in the editor, a line break
    QCOMPARE(FSaves.size(), size_t{1});
  }

  // The XML is checked as the user types: the first mistake is marked with a squiggle, explained
  // by a tooltip there and in the status line; text standard readers refuse is marked as a
  // warning in another colour; a good text clears everything.
  void mistakesAreMarkedAsTheUserTypes() {
    // Typed, or put in at once as a paste does: either way the text changes under the check.
    const auto typed = [this](const QByteArray& text) {
      // The old text is taken out first, so each text is checked by itself and the marks of the
      // one before have to go.
      FForm->memoXML->selectAll();
      FForm->memoXML->removeSelectedText();
      // A text with line breaks goes in at once through the editor's insert, the rest key by key,
      // so both ways of changing the text start the check.
      if (text.contains('\r')) {
        FForm->memoXML->insert(QString::fromUtf8(text));
      } else {
        QTest::keyClicks(FForm->memoXML, QString::fromUtf8(text));
      }
    };
    // The position counts bytes, not characters. The value is above zero where the given mark
    // covers that byte.
    const auto markedAt = [this](int indicator, long position) {
      return FForm->memoXML->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                           static_cast<unsigned long>(indicator), position) > 0;
    };

    typed("<r><other/></r>");
    QTRY_COMPARE(FForm->labelCheck->text(),
                 QStringLiteral("Line 1, column 1: The root element has no \"config\" child "
                                "element."));
    // Byte 1 is the "r" of the root's tag, where the tip must repeat the status line. Byte 10 is
    // the end of <other/>, outside the mark, and has no tip.
    QVERIFY(markedAt(gui::kErrorIndicator, 1));
    QCOMPARE(FForm->FindingTipAt(1), FForm->labelCheck->text());
    QCOMPARE(FForm->FindingTipAt(10), QString());
    // Kept for the warning below, whose text has to be in another colour.
    const QColor errorInk = FForm->labelCheck->palette().color(QPalette::WindowText);

    typed("<r a='1' b='2' a='3'><config/></r>");
    // The second "a" is at byte 15 when counting from 0, which is column 16 when counting from 1.
    // The checks of the mark below use the byte, the message uses the column.
    QTRY_VERIFY(FForm->labelCheck->toolTip().startsWith(
        QStringLiteral("Line 1, column 16: the attribute \"a\" is repeated")));
    QCOMPARE(FForm->Findings().size(), size_t{1});
    QVERIFY(markedAt(gui::kWarningIndicator, 15));
    QVERIFY(!markedAt(gui::kErrorIndicator, 15));
    QVERIFY(FForm->labelCheck->palette().color(QPalette::WindowText) != errorInk);
    // The mouse resting on the mark shows the message.
    emit FForm->memoXML->SCN_DWELLSTART(15, 20, 5);
    QTRY_COMPARE(QToolTip::text(), FForm->labelCheck->toolTip());

    // Columns count characters, as people do: the Cyrillic letters are two bytes each.
    typed("<r><config/><v>\xD0\xB4\xD0\xB0&#13;</v></r>\r\n");  // pasted
    // Before "&#13;" there are 15 single-byte characters and two Cyrillic letters. That makes 17
    // characters, so column 18, but 15 + 4 = 19 bytes, so the mark is at byte 19.
    QTRY_VERIFY(FForm->labelCheck->toolTip().startsWith(
        QStringLiteral("Line 1, column 18: \"&#13;\" in text")));
    QVERIFY(markedAt(gui::kWarningIndicator, 19));

    // Every warning is marked, and the status line's tooltip lists them all.
    typed("<r><config/><v a='&#9;'>&#13;</v></r>\r\n<r2/>");
    // The three are the tab in the attribute, the carriage return in the text and the second root
    // element.
    QTRY_COMPARE(FForm->Findings().size(), size_t{3});
    // Three messages on separate lines are joined by two line breaks. The first starts at byte 18,
    // just after the opening quote, hence column 19.
    QCOMPARE(FForm->labelCheck->toolTip().count(QLatin1Char('\n')), 2);
    QVERIFY(FForm->labelCheck->toolTip().startsWith(QStringLiteral("Line 1, column 19: \"&#9;\"")));
    for (const auto& finding : FForm->Findings()) {
      QVERIFY(markedAt(gui::kWarningIndicator, long(finding.offset)));
    }

    typed("<r>\r\n<config>\r\n</r>");
    // Waits for an error in particular, because the warnings of the text before may still be in
    // the list until the new check has run.
    QTRY_VERIFY(!FForm->Findings().empty() &&
                FForm->Findings()[0].kind == gui::XmlFinding::Kind::Error);
    // An error stands alone in the list, unlike warnings, which are all kept.
    QCOMPARE(FForm->Findings().size(), size_t{1});
    // The squiggle is on the line the reader names: the third.
    QVERIFY(FForm->labelCheck->toolTip().startsWith(QStringLiteral("Line 3, column ")));
    // The first line takes 3 + 2 bytes and the second 8 + 2, so the third starts at byte 15. A
    // place of 14 or more rules out both tags above it.
    QVERIFY(FForm->Findings()[0].offset >= 14);
    QVERIFY(markedAt(gui::kErrorIndicator, long(FForm->Findings()[0].offset)));
    QVERIFY(!markedAt(gui::kErrorIndicator, 2));

    typed("<r><config/></r>");
    QTRY_VERIFY(FForm->Findings().empty());
    QCOMPARE(FForm->labelCheck->text(), QString());
    QVERIFY(!markedAt(gui::kWarningIndicator, 15));
    // The line fills the gap to the right of the label: it starts 8 pixels after it, ends at the
    // editor's right edge, 6 + 627 - 1 = 632, and is as high as the label. Both corners are inside
    // the rectangle.
    QCOMPARE(FForm->labelCheck->geometry(),
             QRect(QPoint(FForm->Label3->geometry().right() + 9, 80), QPoint(632, 92)));
  }

  void loadConfig_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("wholeText");
    // Lines as the editor counts them: a lone CR is a break too, a final break opens one more,
    // empty line, and an empty text still has one.
    QTest::addColumn<int>("lines");
    QTest::newRow("CR LF") << QByteArray("<a>\r\n<b/>\r\n</a>") << QByteArray("<a>\r\n<b/>\r\n</a>")
                           << 3;
    // The file's own line breaks come back as they were.
    QTest::newRow("LF only") << QByteArray("<a>\n<b/>\n</a>") << QByteArray("<a>\n<b/>\n</a>") << 3;
    QTest::newRow("CR only") << QByteArray("<a>\r<b/>\r</a>") << QByteArray("<a>\r<b/>\r</a>") << 3;
    QTest::newRow("mixed") << QByteArray("<a>\n<b/>\r\n</a>\r") << QByteArray("<a>\n<b/>\r\n</a>\r")
                           << 4;
    QTest::newRow("final break") << QByteArray("<a>\n</a>\n") << QByteArray("<a>\n</a>\n") << 3;
    QTest::newRow("UTF-8") << QByteArray("<t>Привет €</t>") << QByteArray("<t>Привет €</t>") << 1;
    // Bytes that are not UTF-8, with a NUL among them. The length is given because a C string
    // would end at that NUL.
    const QByteArray legacy("<t a=\"\xE9t\xE9\">\xFF\xFE\x80\0\x01</t>\n", 22);
    QTest::newRow("not UTF-8") << legacy << legacy << 2;
    QTest::newRow("empty") << QByteArray() << QByteArray() << 1;
  }

  void loadConfig() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, wholeText);
    QFETCH(int, lines);
    // Must be gone after the load. A text set this way does not count as a change, so loading over
    // it asks nothing.
    SetEditorBytes(*FForm->memoXML, "<old/>");
    WriteFile(TempPath("config.xml"), file);
    FDialogs.FFiles.push_back(TempPath("config.xml"));

    Click(FForm->SpeedButton1);
    QVERIFY(FDialogs.FBoxes.empty());
    QCOMPARE(FForm->memoXML->lines(), lines);
    // Bytes that are not UTF-8 cannot survive the way through a QString, so for them the
    // comparison of the saved bytes below has to do.
    if (wholeText.isValidUtf8()) {
      QCOMPARE(FForm->memoXML->text().toUtf8(), wholeText);  // shown as text
    }
    Click(FForm->SpeedButton4);
    QCOMPARE(FSaves.size(), size_t{1});
    // The text goes from the file into the editor and out again by a save, so a break or byte
    // changed on either way shows up here.
    QCOMPARE(QByteArray::fromStdString(FSaves[0].xmlText), wholeText);
  }

  // Enter breaks a line as the loaded text does, with CR LF in a new text.
  void enterBreaksTheLineAsTheTextDoes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("wholeText");
    QTest::newRow("new text") << QByteArray() << QByteArray("<a>\r\n</a>");
    // The file is a single break. The caret is at its start after loading, so the typed text comes
    // before it and the file's break ends up last.
    QTest::newRow("LF file") << QByteArray("\n") << QByteArray("<a>\n</a>\n");
    QTest::newRow("CR file") << QByteArray("\r") << QByteArray("<a>\r</a>\r");
  }
  void enterBreaksTheLineAsTheTextDoes() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, wholeText);
    // An empty file stands for no load at all, so this row checks a new form.
    if (!file.isEmpty()) {
      WriteFile(TempPath("breaks.xml"), file);
      FDialogs.FFiles.push_back(TempPath("breaks.xml"));
      Click(FForm->SpeedButton1);
    }
    QTest::keyClicks(FForm->memoXML, "<a>");
    QTest::keyClick(FForm->memoXML, Qt::Key_Return);
    QTest::keyClicks(FForm->memoXML, "</a>");
    QCOMPARE(QByteArray::fromStdString(FForm->WholeText()), wholeText);
  }

  void undoAfterLoadBringsBackTheTextBeforeTheLoadInOneStep() {
    QTest::keyClicks(FForm->memoXML, "<typed/>");
    // Eight bytes, a NUL and nine more make 18. The length keeps the NUL from ending the text, and
    // the typed "x" makes it 19.
    WriteFile(TempPath("loaded.xml"), QByteArray("<loaded>\0</loaded>", 18));
    FDialogs.FFiles.push_back(TempPath("loaded.xml"));
    // The typed text counts as a change, so the load asks first. Without this answer the fake
    // would cancel and nothing would be loaded.
    FDialogs.FSaveAnswers.push_back(gui::UnsavedAnswer::Discard);
    Click(FForm->SpeedButton1);
    QTest::keyClicks(FForm->memoXML, "x");
    QCOMPARE(FForm->WholeText(), std::string("x<loaded>\0</loaded>", 19));
    // Takes back the "x" alone: typing after a load must not be joined with the load into one
    // step.
    FForm->memoXML->undo();
    QCOMPARE(FForm->WholeText(), std::string("<loaded>\0</loaded>", 18));
    // Now the load goes as a whole. If removing the old text and putting in the new one were
    // separate steps, this would leave an empty editor.
    FForm->memoXML->undo();
    QCOMPARE(FForm->WholeText(), std::string("<typed/>"));
    FForm->memoXML->redo();
    QCOMPARE(FForm->WholeText(), std::string("<loaded>\0</loaded>", 18));
  }

  void unreadableFileIsReportedAndTheEditorKeepsItsLines() {
    SetEditorBytes(*FForm->memoXML, "<kept/>\r\n");
    const QString missing = TempPath("missing.xml");
    FDialogs.FFiles.push_back(missing);

    Click(FForm->SpeedButton1);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(FDialogs.FBoxes[0].error);
    QCOMPARE(FDialogs.FBoxes[0].title, QStringLiteral("Torvaneguard"));
    // The reader's message has no full stop at its end; the form adds it for the report.
    QCOMPARE(FDialogs.FBoxes[0].text,
             "Cannot open file \"" + missing + "\". No such file or directory.");
    // The file is read before the editor is touched, so a failed read leaves the text, its last
    // line break included.
    QCOMPARE(FForm->WholeText(), std::string("<kept/>\r\n"));

    // The program goes on: the next command works.
    WriteFile(TempPath("next.xml"), "<next/>");
    FDialogs.FFiles.push_back(TempPath("next.xml"));
    Click(FForm->SpeedButton1);
    QCOMPARE(FForm->WholeText(), std::string("<next/>"));
  }

  void browse_data() {
    QTest::addColumn<std::optional<QString>>("chosen");
    QTest::addColumn<QString>("path");
    QTest::newRow("no trailing slash")
        << std::optional<QString>("/home/user/out") << "/home/user/out/";
    QTest::newRow("trailing slash")
        << std::optional<QString>("/home/user/out/") << "/home/user/out/";
    QTest::newRow("root folder") << std::optional<QString>("/") << "/";
    QTest::newRow("non-ASCII") << std::optional<QString>("/home/user/Папка") << "/home/user/Папка/";
    // The path is left empty to mean unchanged; the test fills in the field's own text, which it
    // cannot know here.
    QTest::newRow("cancel") << std::optional<QString>() << "";  // the field keeps its text
  }

  void browse() {
    QFETCH(std::optional<QString>, chosen);
    QFETCH(QString, path);
    // Read before the click, so it is the text from before the dialog.
    if (path.isEmpty()) path = FForm->editPath->text();
    FDialogs.FFolders.push_back(chosen);
    Click(FForm->SpeedButton3);
    QCOMPARE(FDialogs.FFolderPrompts,
             QStringList{"Please choose the folder you want to save Torvane.config in."});
    // The dialog has to belong to this window, so that it opens over it and blocks it.
    QCOMPARE(FDialogs.FFolderOwner, FForm.get());
    QCOMPARE(FForm->editPath->text(), path);
  }

  void browseOpensAtTheFieldsFolderWhenItExists() {
    FForm->editPath->setText(FTemp.path());
    // No folder is queued, so the dialog is cancelled. Only the start it was given matters.
    Click(FForm->SpeedButton3);
    FForm->editPath->setText(TempPath("missing"));
    Click(FForm->SpeedButton3);
    // The existing folder is passed with a slash added, the missing one as an empty text, which
    // leaves the choice to the dialog.
    QCOMPARE(FDialogs.FFolderStarts, (QStringList{FTemp.path() + '/', QString()}));
  }

  // The command line's FILE is loaded as Load config loads a chosen file, question included.
  void fileGivenAtStartIsLoadedAsLoadConfigWould() {
    const QString folder = SavePair("start-pair", "pw", "<r><config/></r>");

    // Yes to the question whether to open the protected configuration.
    FDialogs.FAnswers.push_back(true);
    FForm->LoadConfigFile(folder + QStringLiteral("/Torvane.config"));
    QCOMPARE(FDialogs.FQuestions.size(), 1);
    QCOMPARE(FForm->editPassword->text(), QStringLiteral("pw"));

    WriteFile(TempPath("plain.xml"), "<plain/>");
    // This changes the folder of the whole test program, and it stays changed for the tests that
    // follow.
    QVERIFY(QDir::setCurrent(FTemp.path()));
    FForm->LoadConfigFile(QStringLiteral("plain.xml"));  // relative to the current folder
    QCOMPARE(FForm->WholeText(), std::string("<plain/>"));

    // The pair above was written with a message box of its own, which must not be counted here.
    FDialogs.FBoxes.clear();
    FForm->LoadConfigFile(TempPath("missing.xml"));
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(FDialogs.FBoxes[0].error);
    QCOMPARE(FForm->WholeText(), std::string("<plain/>"));
  }

  void cancelledFileDialogChangesNothing() {
    SetEditorBytes(*FForm->memoXML, "<kept/>");
    // No file is queued, and the fake takes that as a cancelled dialog.
    Click(FForm->SpeedButton1);
    QCOMPARE(FForm->WholeText(), std::string("<kept/>"));
    QVERIFY(FDialogs.FBoxes.empty());
  }

  void saveHandsTheThreeTextsAndShowsWhatTheCommandSays() {
    // Quotes, angle brackets and a Cyrillic letter must reach the save untouched: escaping them
    // for XML is not the form's job.
    FForm->editPassword->setText(QStringLiteral("pa\"ss<Ж>"));
    FForm->editPath->setText(QStringLiteral("/tmp/out dir"));
    SetEditorBytes(*FForm->memoXML, "<r>\r\n<config a=\"1\"/>\r\n</r>\r\n");
    FSaveReply = [](app::IMessageSink& messages) { messages.ShowMessage("Сохранено <b>ok</b>"); };

    Click(FForm->SpeedButton4);
    QCOMPARE(FSaves.size(), size_t{1});
    QCOMPARE(FSaves[0].password, std::string("pa\"ss<Ж>"));
    // The folder is handed over as typed, without a slash; completing it is left to the save.
    QCOMPARE(FSaves[0].folder, std::string("/tmp/out dir"));
    QCOMPARE(FSaves[0].xmlText, std::string("<r>\r\n<config a=\"1\"/>\r\n</r>\r\n"));
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(!FDialogs.FBoxes[0].error);
    QCOMPARE(FDialogs.FBoxes[0].title, QStringLiteral("Torvaneguard"));
    // The tags arrive as they are, so the form neither strips nor escapes what the command says.
    QCOMPARE(FDialogs.FBoxes[0].text, QStringLiteral("Сохранено <b>ok</b>"));
  }

  void errorEscapingACommandGoesToTheErrorReport() {
    // Thrown from inside the save function, so it passes through the button's handler. Not caught
    // there, it would end the program.
    FSaveReply = [](app::IMessageSink&) { throw std::runtime_error("Нет памяти"); };
    Click(FForm->SpeedButton4);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(FDialogs.FBoxes[0].error);
    // The full stop is added because the last letter is Cyrillic, and its bytes sort after '.'.
    QCOMPARE(FDialogs.FBoxes[0].text, QStringLiteral("Нет памяти."));
    QVERIFY(FForm->isVisible());
  }

  // A text set by the program, loaded or saved has nothing to lose: Close asks nothing.
  void closeWithNothingChangedEndsTheProgramWithoutAsking() {
    SetEditorBytes(*FForm->memoXML, "<loaded/>");
    // The click happens inside a running event loop, so 0 shows that closing the window ends the
    // program and not just hides it.
    QCOMPARE(RunProgramUntilItEnds([this] { Click(FForm->SpeedButton2); }), 0);
    QVERIFY(!FForm->isVisible());
    QVERIFY(FDialogs.FBoxes.empty());
    QVERIFY(FDialogs.FSaveQuestions.empty());
    QVERIFY(FSaves.empty());
  }

  // Typed text marks the title, and every way of throwing it away asks Save / Discard / Cancel.
  void typedTextIsMarkedAndAskedForBeforeItIsThrownAway_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("goesOn");
    const std::pair<const char*, gui::UnsavedAnswer> answers[] = {
        {"Cancel", gui::UnsavedAnswer::Cancel},
        {"Discard", gui::UnsavedAnswer::Discard},
        {"Save", gui::UnsavedAnswer::Save}};
    // Four ways to throw the text away, with three answers and one failing save each, give sixteen
    // rows.
    for (const char* command : {"Close", "Ctrl+Q", "close box", "Load config"}) {
      for (const auto& [name, answer] : answers) {
        // With a save that works, Cancel is the only answer that stops the command.
        QTest::addRow("%s, %s", command, name)
            << command << int(answer) << true << (answer != gui::UnsavedAnswer::Cancel);
      }
      // A save that fails must stop the command like Cancel, or the text would be lost although
      // the user asked to keep it.
      QTest::addRow("%s, Save fails", command)
          << command << int(gui::UnsavedAnswer::Save) << false << false;
    }
  }
  void typedTextIsMarkedAndAskedForBeforeItIsThrownAway() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, goesOn);
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTest::keyClicks(FForm->memoXML, "<typed/>");
    QVERIFY(FForm->isWindowModified());
    FDialogs.FSaveAnswers.push_back(gui::UnsavedAnswer(answer));
    // The value is copied into the reply, which is stored in the fixture and would otherwise refer
    // to a variable of this test.
    FSaveReply = [saveSucceeds](app::IMessageSink&) {
      if (!saveSucceeds) throw std::runtime_error("no room");  // said as an error report
    };
    // Prepared for each row, but only Load config takes it from the queue.
    WriteFile(TempPath("other.xml"), "<other/>");
    FDialogs.FFiles.push_back(TempPath("other.xml"));

    const std::function<void()> run = [&] {
      if (command == "Close") Click(FForm->SpeedButton2);
      if (command == "Ctrl+Q") QTest::keyClick(FForm->memoXML, Qt::Key_Q, Qt::ControlModifier);
      if (command == "close box") FForm->close();
      if (command == "Load config") Click(FForm->SpeedButton1);
    };
    // These rows leave the program running. In an event loop they would wait for the ten-second
    // watchdog, so the command is run directly.
    if (command == "Load config" || !goesOn) {
      run();
      // The new text is there only if the load went on; in the other rows of this branch the typed
      // text must be untouched.
      QCOMPARE(FForm->WholeText(), command == "Load config" && goesOn ? std::string("<other/>")
                                                                      : std::string("<typed/>"));
    } else {
      QCOMPARE(RunProgramUntilItEnds(run), 0);  // the program ended
    }
    QCOMPARE(FForm->isVisible(), command == "Load config" || !goesOn);
    QCOMPARE(FDialogs.FSaveQuestions,
             QStringList{"The XML text has changes that have not been saved. Save them first?"});
    // True counts as 1: one save when the answer was Save, even if it fails, and none otherwise.
    QCOMPARE(FSaves.size(), size_t(answer == int(gui::UnsavedAnswer::Save)));
    if (!FSaves.empty()) QCOMPARE(FSaves[0].xmlText, std::string("<typed/>"));
    // After a load or a save there is nothing left to lose.
    const bool kept =
        goesOn && (command == "Load config" || answer == int(gui::UnsavedAnswer::Save));
    // Closing after Discard leaves the mark on, since the text was neither saved nor replaced; the
    // window is just gone.
    QCOMPARE(FForm->isWindowModified(), !kept);
  }

  // Undoing back to the loaded text leaves nothing to ask about.
  void undoingEveryChangeClearsTheMark() {
    WriteFile(TempPath("loaded.xml"), "<loaded/>\n");
    FDialogs.FFiles.push_back(TempPath("loaded.xml"));
    Click(FForm->SpeedButton1);
    QVERIFY(!FForm->isWindowModified());
    QTest::keyClicks(FForm->memoXML, "x");
    // The mark compares with the state at the load, so it comes on with the first change and goes
    // off when undo gets back to that state.
    QVERIFY(FForm->isWindowModified());
    FForm->memoXML->undo();
    QVERIFY(!FForm->isWindowModified());
    // With no question asked the window closes at once, and the loop ends with 0.
    QCOMPARE(RunProgramUntilItEnds([this] { FForm->close(); }), 0);
    QVERIFY(FDialogs.FSaveQuestions.empty());
  }

  void closeBoxEndsTheProgramToo() {
    // What the window manager's close box asks for.
    QCOMPARE(RunProgramUntilItEnds([this] { FForm->close(); }), 0);
    QVERIFY(FDialogs.FBoxes.empty());
  }

  // The real pipeline behind Save config.
  void saveWithEmptyPasswordOnlyAsksForIt() {
    gui::TForm1 window(kProgramFile, FDialogs);
    const QString folder = TempPath("not-created");
    window.editPath->setText(folder);
    SetEditorBytes(*window.memoXML, "<r><config/></r>");
    Click(window.SpeedButton4);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    // The password is checked before anything else happens on disk, so the folder from the path
    // field is not created either.
    QCOMPARE(FDialogs.FBoxes[0].text, QStringLiteral("Please insert the password."));
    QCOMPARE(FDialogs.FBoxes[0].title, QStringLiteral("Torvaneguard"));
    QVERIFY(!QFileInfo::exists(folder));
  }

  void saveWithPasswordWritesThePointerFile() {
    gui::TForm1 window(kProgramFile, FDialogs);
    window.editPassword->setText(QStringLiteral("secret"));
    window.editPath->setText(TempPath("out"));  // no trailing slash, not there yet
    SetEditorBytes(*window.memoXML, "<r>\r\n<config a=\"1\"/>\r\n</r>");
    Click(window.SpeedButton4);
    const QByteArray pointer = ReadFile(TempPath("out/Torvane.config"));
    // The pointer file names the encrypted file without a folder, so the two can be moved
    // together.
    QVERIFY(pointer.contains("    <config file=\"Torvane.enc\" password=\"secret\"/>\r\n"));
    const QByteArray encrypted = ReadFile(TempPath("out/Torvane.enc"));
    // The encrypted file is text that ends with a line break.
    QVERIFY(encrypted.endsWith("\r\n"));
    // The success and its notes share one box, so the user has one thing to close.
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    // What the save left out is said with it.
    QCOMPARE(FDialogs.FBoxes[0].text,
             QStringLiteral("The files have been saved.\n\nThe attribute a of <config> is dropped, "
                            "not sealed: Torvane.enc never keeps the attributes of the root's "
                            "first config element."));

    // Text a standard XML reader refuses is saved all the same, and the message says so.
    SetEditorBytes(*window.memoXML, "<r>\r\n<config/>\r\n</r>\r\n<r2/>");
    Click(window.SpeedButton4);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{2});
    // This text has no attribute on <config>, so the note from before is gone. The warning is
    // about the second root element.
    QCOMPARE(FDialogs.FBoxes[1].text,
             QStringLiteral("The files have been saved.\n\nThe sealed XML carries 1 warning: a "
                            "program that reads it with a standard XML reader may refuse it or "
                            "read other values."));
  }

  // The field says how much of a password is used, and marks a longer one.
  void thePasswordFieldSaysItsLimit() {
    QCOMPARE(FForm->editPassword->placeholderText(), QStringLiteral("at most 16 bytes"));
    QVERIFY(FForm->editPassword->toolTip().startsWith(
        QStringLiteral("Only the first 16 bytes of the password are used")));
    QVERIFY(!FForm->actionPasswordCut->isVisible());
    // Sixteen ASCII letters are 16 bytes and just fit, so there is no mark.
    FForm->editPassword->setText(QStringLiteral("0123456789abcdef"));
    QVERIFY(!FForm->actionPasswordCut->isVisible());
    // Fifteen ASCII characters and a letter of two bytes make 17. Cutting at 16 would leave half a
    // letter, so the cut moves back to 15.
    FForm->editPassword->setText(QStringLiteral("0123456789abcdeЖ"));  // Ж would be cut in two
    QVERIFY(FForm->actionPasswordCut->isVisible());
    QCOMPARE(FForm->actionPasswordCut->toolTip(),
             QStringLiteral("This password is longer than the key: only its first 15 bytes will "
                            "be used."));

    gui::TForm1 window(kProgramFile, FDialogs);
    // All in ASCII, 28 bytes, so the cut falls between two letters and the full 16 bytes are used.
    window.editPassword->setText(QStringLiteral("correct horse battery staple"));
    window.editPath->setText(TempPath("cut"));
    SetEditorBytes(*window.memoXML, "<r><config/></r>");
    Click(window.SpeedButton4);
    // The form saves all the same and tells the user about the cut in the success message.
    QCOMPARE(FDialogs.FBoxes.back().text,
             QStringLiteral("The files have been saved.\n\nThe password is longer than the key: "
                            "only its first 16 bytes are used."));
  }

  void aFailedSaveSaysWhyAndPutsTheCaretOnTheMistake() {
    gui::TForm1 window(kProgramFile, FDialogs);
    window.editPassword->setText(QStringLiteral("secret"));
    window.editPath->setText(TempPath("not-saved"));
    // <config> is still open when </r> comes, so the reader finds the mistake on the third line.
    SetEditorBytes(*window.memoXML, "<r>\r\n  <config a=\"1\">\r\n</r>");
    Click(window.SpeedButton4);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(!FDialogs.FBoxes[0].error);
    // A save refused because of the text is a warning. The error report is for errors that escape
    // the command.
    QVERIFY(FDialogs.FBoxes[0].warning);
    QVERIFY2(FDialogs.FBoxes[0].text.startsWith(
                 QStringLiteral("The files have not been saved.\nThe XML text is not well-formed "
                                "at line 3, column ")),
             qPrintable(FDialogs.FBoxes[0].text));
    int line = -1, index = -1;
    window.memoXML->getCursorPosition(&line, &index);
    QCOMPARE(line, 2);
    // The text is checked before the folder is made, so a refused save leaves nothing on disk.
    QVERIFY(!QFileInfo::exists(TempPath("not-saved")));
  }

  // Load config given a saved pair: the question, then the configuration with its password and
  // folder, and Save config writes the same bytes back.
  void loadConfigOffersToOpenASavedPairAndSavesItBackUnchanged() {
    const QString folder =
        SavePair("pair", "pässwort", "<r>\r\n<config a=\"1\"><x>y</x></config>\r\n</r>");
    // Both files are kept as they are now, since the loop saves over them.
    const QByteArray pointer = ReadFile(folder + QStringLiteral("/Torvane.config"));
    const QByteArray encrypted = ReadFile(folder + QStringLiteral("/Torvane.enc"));

    // Either file of the pair can be chosen and leads to the same question and the same result.
    for (const QString& chosen :
         {folder + QStringLiteral("/Torvane.config"), folder + QStringLiteral("/Torvane.enc")}) {
      gui::TForm1 fresh(kProgramFile, FDialogs);
      // Takes out the box of the first save or of the round before. The checks below look at the
      // last entry.
      FDialogs.FBoxes.clear();
      FDialogs.FFiles.push_back(chosen);
      FDialogs.FAnswers.push_back(true);
      Click(fresh.SpeedButton1);
      QCOMPARE(FDialogs.FQuestions.back(),
               QStringLiteral(
                   "This is a TorvaneGuard pointer file. Open the configuration it protects?"));
      // The text is rebuilt from the encrypted file: it starts with a line break, is indented with
      // tabs and has lost the attribute of <config>, so it is not what was typed.
      QCOMPARE(fresh.WholeText(),
               std::string("\r\n<r>\r\n\t<config>\r\n\t\t<x>y</x>\r\n\t</config>\r\n</r>"));
      QCOMPARE(fresh.editPassword->text(), QStringLiteral("pässwort"));
      // The folder is filled in from the chosen file, so the next save goes back to the same
      // place.
      QCOMPARE(fresh.editPath->text(), folder + QLatin1Char('/'));

      Click(fresh.SpeedButton4);
      // No note about a dropped attribute this time, because the opened text no longer has it.
      QCOMPARE(FDialogs.FBoxes.back().text, QStringLiteral("The files have been saved."));
      // Opening and saving again must settle: if the layout or the password changed on the way,
      // the files would differ after each round.
      QCOMPARE(ReadFile(folder + QStringLiteral("/Torvane.config")), pointer);
      QCOMPARE(ReadFile(folder + QStringLiteral("/Torvane.enc")), encrypted);
    }

    // No: the file is loaded as text, as any other.
    gui::TForm1 asText(kProgramFile, FDialogs);
    FDialogs.FFiles.push_back(folder + QStringLiteral("/Torvane.config"));
    // The answer No must leave the password field empty as well, since the pair was not opened.
    FDialogs.FAnswers.push_back(false);
    Click(asText.SpeedButton1);
    QCOMPARE(QByteArray::fromStdString(asText.WholeText()), pointer);
    QVERIFY(asText.editPassword->text().isEmpty());
  }

  void aPairThatCannotBeOpenedIsReportedAndNothingChanges() {
    const QString folder = TempPath("broken");
    QVERIFY(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("/Torvane.config"),
              "<configServer><config file=\"Torvane.enc\" password=\"pw\"/></configServer>");
    // "00" is a pair of hex digits and "zz" is not, so the fault is at offset 2, counted from 0,
    // as the report has to say.
    WriteFile(folder + QStringLiteral("/Torvane.enc"), "00zz\r\n");
    SetEditorBytes(*FForm->memoXML, "<kept/>");
    // Typed by the user before the attempt. The pointer file could be read and holds "pw", but the
    // field may change only when the whole pair opens.
    FForm->editPassword->setText(QStringLiteral("typed"));
    FDialogs.FFiles.push_back(folder + QStringLiteral("/Torvane.config"));
    FDialogs.FAnswers.push_back(true);
    Click(FForm->SpeedButton1);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(FDialogs.FBoxes[0].error);
    QVERIFY2(FDialogs.FBoxes[0].text.contains(QStringLiteral("Torvane.enc")) &&
                 FDialogs.FBoxes[0].text.contains(QStringLiteral("offset 2")),
             qPrintable(FDialogs.FBoxes[0].text));
    QCOMPARE(FForm->WholeText(), std::string("<kept/>"));
    QCOMPARE(FForm->editPassword->text(), QStringLiteral("typed"));
  }

  // A pointer file whose password does not decrypt its encrypted file: said, not opened.
  void aWrongPasswordIsSaidAndNothingChanges() {
    const QString folder = SavePair("wrong", "right", "<r><config/></r>");
    // Rewrites the pointer file alone, so the encrypted file is still the one made with "right".
    WriteFile(folder + QStringLiteral("/Torvane.config"),
              "<configServer><config file=\"Torvane.enc\" password=\"wrong\"/></configServer>");
    SetEditorBytes(*FForm->memoXML, "<kept/>");
    // Drops the message of the save above, so the count below is that of the load.
    FDialogs.FBoxes.clear();
    FDialogs.FFiles.push_back(folder + QStringLiteral("/Torvane.config"));
    FDialogs.FAnswers.push_back(true);
    Click(FForm->SpeedButton1);
    QCOMPARE(FDialogs.FBoxes.size(), size_t{1});
    QVERIFY(FDialogs.FBoxes[0].error);
    QVERIFY2(FDialogs.FBoxes[0].text.contains(
                 QStringLiteral("/Torvane.enc: does not decrypt to XML: is the password right?")),
             qPrintable(FDialogs.FBoxes[0].text));
    QCOMPARE(FForm->WholeText(), std::string("<kept/>"));
    QVERIFY(FForm->editPassword->text().isEmpty());
  }

  // The real dialogs: plain text, the right icon, one OK button, the application's caption.
  void realMessageBoxesShowPlainTextWithOneButton() {
    gui::TQtWindowDialogs real;
    // The starting values differ from what the first box should show, so the checks also fail if
    // the inspection never ran.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title, text;
    Qt::TextFormat format = Qt::RichText;
    qsizetype buttons = 0;
    const auto inspect = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // Inside the lambda a failed check leaves the lambda only; the box is still closed
      // afterwards.
      QVERIFY(box);
      icon = box->icon();
      title = box->windowTitle();
      text = box->text();
      format = box->textFormat();
      buttons = box->buttons().size();
    };
    WhenModalOpens(inspect);
    // Blocks until the box is closed, which is why the inspection had to be arranged one line
    // earlier.
    real.ShowMessage("Torvaneguard", "<b>saved</b>");
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(title, QStringLiteral("Torvaneguard"));
    // The tags are shown as they stand. As rich text they would vanish and turn the word bold.
    QCOMPARE(text, QStringLiteral("<b>saved</b>"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, 1);

    WhenModalOpens(inspect);
    real.ShowErrorReport("Torvaneguard", "Failed.");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);

    WhenModalOpens(inspect);
    real.ShowWarning("Torvaneguard", "Not saved.");
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, 1);

    // The question before text is thrown away: Save first and default, Escape cancels.
    QMessageBox::StandardButtons offered;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      offered = box->standardButtons();
      // Turns the button widget back into its standard value, so it can be compared without
      // knowing its label.
      defaultButton = box->standardButton(box->defaultButton());
      text = box->text();
    });
    // The helper closes the box as Escape does, and that has to count as Cancel.
    QCOMPARE(real.AskSaveChanges("Torvaneguard", "Save?"), gui::UnsavedAnswer::Cancel);
    QCOMPARE(offered, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(defaultButton, QMessageBox::Save);
    QCOMPARE(text, QStringLiteral("Save?"));
  }

  void realDialogsAskWithThePromptStartFolderAndFiltersAndKeepNoSettings() {
    QTemporaryDir config;
    // Points the settings at an empty folder for the rest of the run, so anything a dialog writes
    // will be found there and the user's own settings stay out of it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Has to come before the first dialog, because Qt's file dialog otherwise stores its state,
    // such as the last folder used.
    gui::KeepNoSettings();

    gui::TQtWindowDialogs real;
    QString title;
    QDir directory;
    bool directoriesOnly = false;
    WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      title = dialog->windowTitle();
      directoriesOnly = dialog->fileMode() == QFileDialog::Directory;
    });
    // Closed without a choice, the dialog gives an empty optional and not an empty path.
    QCOMPARE(real.ChooseFolder(FForm.get(), "Choose.", QString()), std::optional<QString>());
    QCOMPARE(title, QStringLiteral("Choose."));
    QVERIFY(directoriesOnly);

    WhenModalOpens(
        [&](QWidget* modal) { directory = qobject_cast<QFileDialog*>(modal)->directory(); });
    // The folder that was passed in is where the dialog opens; the call above passed none.
    QCOMPARE(real.ChooseFolder(FForm.get(), "Choose.", FTemp.path()), std::optional<QString>());
    QCOMPARE(directory.absolutePath(), FTemp.path());

    QStringList filters;
    QString selected;
    // Chosen so that the comparison at the end fails if the inspection never ran.
    int sizeColumn = 0, widestSize = 1;
    WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      filters = dialog->nameFilters();
      selected = dialog->selectedNameFilter();
      // The size column holds a long size whole.
      auto* list = dialog->findChild<QTreeView*>();
      QVERIFY(list);
      // Column 1 of the dialog's file list holds the sizes. Its width is compared with a long size
      // in the list's own font, so the check holds for other fonts.
      sizeColumn = list->header()->sectionSize(1);
      widestSize = list->fontMetrics().horizontalAdvance(QStringLiteral("1023.9 KiB"));
    });
    QCOMPARE(real.ChooseFileToOpen(FForm.get()), std::optional<QString>());
    QCOMPARE(filters, (QStringList{"XML files (*.xml *.config)", "All files (*)"}));
    // The first filter is the one in use at the start, so XML files are what the user sees first.
    QCOMPARE(selected, filters.value(0));
    QVERIFY2(sizeColumn > widestSize, qPrintable(QString::number(sizeColumn)));
    // Hidden files are listed too: after three dialogs nothing at all may have been written.
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
  }

  // The program itself: --help and --version need no display, and without one it says so.
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Part of the expected output, not all of it. An empty text means that nothing is expected on
    // this stream.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: TorvaneGuard [FILE]"
                            << "";
    QTest::newRow("-h with a file") << QStringList{"a.xml", "-h"} << 0 << "Usage:"
                                    << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "TorvaneGuard 0.1"
                               << "";
    // Exit code 1 says that the window cannot be shown, 2 that the command line was wrong, and
    // help and version end with 0.
    QTest::newRow("no display") << QStringList{} << 1 << ""
                                << "no display to show the window on";
    QTest::newRow("a file, no display") << QStringList{"a.xml"} << 1 << ""
                                        << "no display";
    // Qt takes its own option and the value after it, so the mistake reported is "--bogus". The
    // platform also counts as a display, so the answer is not about a missing one.
    QTest::newRow("unknown option") << QStringList{"-platform", "offscreen", "--bogus"} << 2 << ""
                                    << "unknown option \"--bogus\"";
  }

  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables would each let the program find a display. They are removed so that the
    // result does not depend on the session the tests run in.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TORVANE_PROGRAM), arguments);
    // Also stops a program that opens its window after all and would wait for the user.
    QVERIFY(program.waitForFinished(60000));
    // A crash gives an exit code too, so it is ruled out before the code is compared.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    // Every text contains the empty one, so a row without expected output passes here. A row with
    // it also requires that nothing went to the error stream.
    QVERIFY2(stdOut.contains(out) && (out.isEmpty() || stdErr.isEmpty()), qPrintable(stdOut));
    // The same the other way round: an expected error message must come with an empty standard
    // output, so that scripts reading it get nothing false.
    QVERIFY2(stdErr.contains(err) && (err.isEmpty() || stdOut.isEmpty()), qPrintable(stdErr));
  }
};

// Creates the application object that widgets need and runs the class's slots. The generated file
// is included after it because the class is declared in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_qtest.moc"
