// The main window driven through its controls, with the dialogs answered by a fake.
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <memory>
#include <stdexcept>

#include "EditorBytes.h"
#include "QtWindowDialogs.h"
#include "Unit1.h"
#include "XmlEditorLook.h"

using namespace torvane;
using torvane::gui::SetEditorBytes;
using torvane::gui::TForm1;

namespace {

const QString kProgramFile = QStringLiteral("/opt/torvane/TorvaneGuard");

// Answers the window's dialogs from queues and records every box it was asked to show.
struct FakeDialogs : gui::IWindowDialogs {
  std::deque<std::optional<QString>> files, folders;
  struct Box {
    QString title, text;
    bool error;
  };
  std::vector<Box> boxes;
  QStringList folderPrompts;
  QWidget* folderOwner = nullptr;

  std::optional<QString> ChooseFileToOpen(QWidget*) override { return Next(files); }
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt) override {
    folderOwner = owner;
    folderPrompts.push_back(prompt);
    return Next(folders);
  }
  void ShowMessage(const QString& title, const QString& text) override {
    boxes.push_back({title, text, false});
  }
  void ShowErrorReport(const QString& title, const QString& text) override {
    boxes.push_back({title, text, true});
  }
  std::deque<bool> answers;
  QStringList questions;
  bool AskYesNo(const QString&, const QString& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

 private:
  static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// What reached the save command, and what it says back.
struct SaveCall {
  std::string password, folder, xmlText;
};

void Click(QToolButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal dialog or box once it is open: checks run inside it, then it closes.
void WhenModalOpens(std::function<void(QWidget*)> inspect) {
  QTimer::singleShot(0, [inspect] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return WhenModalOpens(inspect);
    inspect(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
}

// Runs the program's event loop, does the action inside it and returns the loop's exit code:
// 0 when the program ended by itself, 1 when the watchdog had to stop a program that kept going.
int RunProgramUntilItEnds(const std::function<void()>& action) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(10000);
  QTimer::singleShot(0, action);
  return QApplication::exec();
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  std::vector<SaveCall> saves_;
  std::function<void(app::IMessageSink&)> saveReply_;
  std::unique_ptr<TForm1> form_;
  QTemporaryDir temp_;

  QString TempPath(const QString& name) const { return temp_.filePath(name); }

 private slots:
  void init() {
    dialogs_ = FakeDialogs();
    saves_.clear();
    saveReply_ = nullptr;
    form_ = std::make_unique<TForm1>(kProgramFile, dialogs_,
                                     [this](const std::string& password, const std::string& folder,
                                            const std::string& text, app::IMessageSink& messages) {
                                       saves_.push_back({password, folder, text});
                                       if (saveReply_) saveReply_(messages);
                                       return app::SaveResult{};
                                     });
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void startsWithAWritableFolderAnEmptyPasswordAndAnEmptyEditor() {
    // The program's folder cannot be written here (it does not even exist): the home folder.
    QCOMPARE(form_->editPath->text(), QDir::homePath() + QLatin1Char('/'));
    gui::TForm1 inWritableFolder(TempPath("TorvaneGuard"), dialogs_);
    QCOMPARE(inWritableFolder.editPath->text(), temp_.path() + QLatin1Char('/'));
    QCOMPARE(form_->editPassword->text(), QString());
    QCOMPARE(form_->WholeText(), std::string());
    QCOMPARE(form_->ApplicationTitle(), QStringLiteral("Torvaneguard"));
  }

  void windowFrameIsAFixedToolWindowCentredOnTheScreen() {
    QCOMPARE(form_->windowTitle(), QStringLiteral(" TorvaneGuard"));
    QCOMPARE(form_->size(), QSize(639, 364));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    const Qt::WindowFlags flags = form_->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QPoint screenCentre = form_->screen()->geometry().center();
    QVERIFY((form_->frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
    QCOMPARE(QFontInfo(form_->font()).pixelSize(), 11);
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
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
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // A label grows with a wider font instead of cutting its caption off.
      QCOMPARE(label->text(), caption);
      QCOMPARE(label->height(), geometry.height());
      QVERIFY(label->width() >= geometry.width());
      QVERIFY(label->sizeHint().width() <= label->width());
      return;
    }
    QCOMPARE(control->size(), geometry.size());
    if (auto* button = qobject_cast<QToolButton*>(control)) {
      QCOMPARE(button->text(), caption);
      QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
  }

  void focusStartsInTheEditorAndMovesToPasswordThenPath() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->memoXML);
    QCOMPARE(form_->editPassword->echoMode(), QLineEdit::Password);

    QList<QWidget*> order;
    for (QWidget* w = form_->memoXML; order.size() < 3; w = w->nextInFocusChain()) {
      const bool insideEditor = w != form_->memoXML && form_->memoXML->isAncestorOf(w);
      if ((w->focusPolicy() & Qt::TabFocus) && !insideEditor) order << w;
    }
    QCOMPARE(order, (QList<QWidget*>{form_->memoXML, form_->editPassword, form_->editPath}));
  }

  void editorUsesCourierNewWithoutGutterAndAStyleForEveryTokenKind() {
    QsciScintilla* editor = form_->memoXML;
    QCOMPARE(editor->lexer(), form_->SynXMLSyn1);
    for (int margin = 0; margin < editor->margins(); ++margin) {
      QCOMPARE(editor->marginWidth(margin), 0);
    }
    QCOMPARE(editor->eolMode(), QsciScintilla::EolWindows);

    // Every token kind has a look of its own that reads well on the paper.
    const auto luminance = [](const QColor& c) {
      const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
             0.0722 * channel(c.blueF());
    };
    QSet<QString> looks;
    for (const gui::TokenStyle& token : gui::XmlTokenStyles()) {
      const QFont font = form_->SynXMLSyn1->font(token.style);
      const QFontInfo shown(font);
      QCOMPARE(shown.family(), QStringLiteral("Liberation Mono"));  // "Courier New"
      QCOMPARE(shown.pixelSize(), 13);
      const QColor ink = form_->SynXMLSyn1->color(token.style);
      const QColor paper = form_->SynXMLSyn1->paper(token.style);
      const double contrast = (luminance(paper) + 0.05) / (luminance(ink) + 0.05);
      QVERIFY2(contrast >= 4.5, qPrintable(form_->SynXMLSyn1->description(token.style)));
      looks.insert(QStringLiteral("%1 %2 %3").arg(ink.name()).arg(font.bold()).arg(font.italic()));
    }
    QCOMPARE(looks.size(), qsizetype(gui::XmlTokenStyles().size()));
  }

  void loadConfig_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("wholeText");
    QTest::addColumn<int>("lines");
    QTest::newRow("CR LF") << QByteArray("<a>\r\n<b/>\r\n</a>") << QByteArray("<a>\r\n<b/>\r\n</a>")
                           << 3;
    QTest::newRow("LF only") << QByteArray("<a>\n<b/>\n</a>") << QByteArray("<a>\r\n<b/>\r\n</a>")
                             << 3;
    QTest::newRow("CR only") << QByteArray("<a>\r<b/>\r</a>") << QByteArray("<a>\r\n<b/>\r\n</a>")
                             << 3;
    QTest::newRow("final break") << QByteArray("<a>\n</a>\n") << QByteArray("<a>\r\n</a>\r\n") << 3;
    QTest::newRow("UTF-8") << QByteArray("<t>Привет €</t>") << QByteArray("<t>Привет €</t>") << 1;
    const QByteArray legacy("<t a=\"\xE9t\xE9\">\xFF\xFE\x80\0\x01</t>\n", 22);
    QTest::newRow("not UTF-8") << legacy << QByteArray(legacy).replace("\n", "\r\n") << 2;
    QTest::newRow("empty") << QByteArray() << QByteArray() << 1;
  }

  void loadConfig() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, wholeText);
    QFETCH(int, lines);
    SetEditorBytes(*form_->memoXML, "<old/>");
    WriteFile(TempPath("config.xml"), file);
    dialogs_.files.push_back(TempPath("config.xml"));

    Click(form_->SpeedButton1);
    QVERIFY(dialogs_.boxes.empty());
    QCOMPARE(form_->memoXML->lines(), lines);
    if (wholeText.isValidUtf8()) {
      QCOMPARE(form_->memoXML->text().toUtf8(), wholeText);  // shown as text
    }
    Click(form_->SpeedButton4);
    QCOMPARE(saves_.size(), size_t{1});
    QCOMPARE(QByteArray::fromStdString(saves_[0].xmlText), wholeText);
  }

  void enterBreaksTheLineWithCrLf() {
    QTest::keyClicks(form_->memoXML, "<a>");
    QTest::keyClick(form_->memoXML, Qt::Key_Return);
    QTest::keyClicks(form_->memoXML, "</a>");
    QCOMPARE(form_->WholeText(), std::string("<a>\r\n</a>"));
  }

  void undoAfterLoadStopsAtTheLoadedText() {
    QTest::keyClicks(form_->memoXML, "<typed/>");
    WriteFile(TempPath("loaded.xml"), "<loaded/>");
    dialogs_.files.push_back(TempPath("loaded.xml"));
    Click(form_->SpeedButton1);
    QTest::keyClicks(form_->memoXML, "x");
    QCOMPARE(form_->WholeText(), std::string("x<loaded/>"));
    form_->memoXML->undo();
    form_->memoXML->undo();
    QCOMPARE(form_->WholeText(), std::string("<loaded/>"));
  }

  void unreadableFileIsReportedAndTheEditorKeepsItsLines() {
    SetEditorBytes(*form_->memoXML, "<kept/>\r\n");
    const QString missing = TempPath("missing.xml");
    dialogs_.files.push_back(missing);

    Click(form_->SpeedButton1);
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QVERIFY(dialogs_.boxes[0].error);
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Torvaneguard"));
    QCOMPARE(dialogs_.boxes[0].text,
             "Cannot open file \"" + missing + "\". No such file or directory.");
    QCOMPARE(form_->WholeText(), std::string("<kept/>\r\n"));

    // The program goes on: the next command works.
    WriteFile(TempPath("next.xml"), "<next/>");
    dialogs_.files.push_back(TempPath("next.xml"));
    Click(form_->SpeedButton1);
    QCOMPARE(form_->WholeText(), std::string("<next/>"));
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
    QTest::newRow("cancel") << std::optional<QString>() << "";  // the field keeps its text
  }

  void browse() {
    QFETCH(std::optional<QString>, chosen);
    QFETCH(QString, path);
    if (path.isEmpty()) path = form_->editPath->text();
    dialogs_.folders.push_back(chosen);
    Click(form_->SpeedButton3);
    QCOMPARE(dialogs_.folderPrompts,
             QStringList{"Please choose the folder you want to save Torvane.config in."});
    QCOMPARE(dialogs_.folderOwner, form_.get());
    QCOMPARE(form_->editPath->text(), path);
  }

  void cancelledFileDialogChangesNothing() {
    SetEditorBytes(*form_->memoXML, "<kept/>");
    Click(form_->SpeedButton1);
    QCOMPARE(form_->WholeText(), std::string("<kept/>"));
    QVERIFY(dialogs_.boxes.empty());
  }

  void saveHandsTheThreeTextsAndShowsWhatTheCommandSays() {
    form_->editPassword->setText(QStringLiteral("pa\"ss<Ж>"));
    form_->editPath->setText(QStringLiteral("/tmp/out dir"));
    SetEditorBytes(*form_->memoXML, "<r>\r\n<config a=\"1\"/>\r\n</r>\r\n");
    saveReply_ = [](app::IMessageSink& messages) { messages.ShowMessage("Сохранено <b>ok</b>"); };

    Click(form_->SpeedButton4);
    QCOMPARE(saves_.size(), size_t{1});
    QCOMPARE(saves_[0].password, std::string("pa\"ss<Ж>"));
    QCOMPARE(saves_[0].folder, std::string("/tmp/out dir"));
    QCOMPARE(saves_[0].xmlText, std::string("<r>\r\n<config a=\"1\"/>\r\n</r>\r\n"));
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QVERIFY(!dialogs_.boxes[0].error);
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Torvaneguard"));
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Сохранено <b>ok</b>"));
  }

  void errorEscapingACommandGoesToTheErrorReport() {
    saveReply_ = [](app::IMessageSink&) { throw std::runtime_error("Нет памяти"); };
    Click(form_->SpeedButton4);
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QVERIFY(dialogs_.boxes[0].error);
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Нет памяти."));
    QVERIFY(form_->isVisible());
  }

  void closeEndsTheProgramWithoutAsking() {
    SetEditorBytes(*form_->memoXML, "<unsaved/>");
    QCOMPARE(RunProgramUntilItEnds([this] { Click(form_->SpeedButton2); }), 0);
    QVERIFY(!form_->isVisible());
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(saves_.empty());
  }

  void closeBoxEndsTheProgramToo() {
    // What the window manager's close box asks for.
    QCOMPARE(RunProgramUntilItEnds([this] { form_->close(); }), 0);
    QVERIFY(dialogs_.boxes.empty());
  }

  // The real pipeline behind Save config.
  void saveWithEmptyPasswordOnlyAsksForIt() {
    gui::TForm1 window(kProgramFile, dialogs_);
    const QString folder = TempPath("not-created");
    window.editPath->setText(folder);
    SetEditorBytes(*window.memoXML, "<r><config/></r>");
    Click(window.SpeedButton4);
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Please insert the password."));
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Torvaneguard"));
    QVERIFY(!QFileInfo::exists(folder));
  }

  void saveWithPasswordWritesThePointerFile() {
    gui::TForm1 window(kProgramFile, dialogs_);
    window.editPassword->setText(QStringLiteral("secret"));
    window.editPath->setText(TempPath("out"));  // no trailing slash, not there yet
    SetEditorBytes(*window.memoXML, "<r>\r\n<config a=\"1\"/>\r\n</r>");
    Click(window.SpeedButton4);
    const QByteArray pointer = ReadFile(TempPath("out/Torvane.config"));
    QVERIFY(pointer.contains("    <config file=\"Torvane.enc\" password=\"secret\"/>\r\n"));
    const QByteArray encrypted = ReadFile(TempPath("out/Torvane.enc"));
    QVERIFY(encrypted.endsWith("\r\n"));
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("The files have been saved."));
  }

  void aFailedSaveSaysWhyAndPutsTheCaretOnTheMistake() {
    gui::TForm1 window(kProgramFile, dialogs_);
    window.editPassword->setText(QStringLiteral("secret"));
    window.editPath->setText(TempPath("not-saved"));
    SetEditorBytes(*window.memoXML, "<r>\r\n  <config a=\"1\">\r\n</r>");
    Click(window.SpeedButton4);
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QVERIFY(!dialogs_.boxes[0].error);
    QVERIFY2(dialogs_.boxes[0].text.startsWith(
                 QStringLiteral("The files have not been saved.\nThe XML text is not well-formed "
                                "at line 3, column ")),
             qPrintable(dialogs_.boxes[0].text));
    int line = -1, index = -1;
    window.memoXML->getCursorPosition(&line, &index);
    QCOMPARE(line, 2);
    QVERIFY(!QFileInfo::exists(TempPath("not-saved")));
  }

  // Load config given a saved pair: the question, then the configuration with its password and
  // folder, and Save config writes the same bytes back.
  void loadConfigOffersToOpenASavedPairAndSavesItBackUnchanged() {
    const QString folder = TempPath("pair");
    gui::TForm1 window(kProgramFile, dialogs_);
    window.editPassword->setText(QStringLiteral("pässwort"));
    window.editPath->setText(folder);
    SetEditorBytes(*window.memoXML, "<r>\r\n<config a=\"1\"><x>y</x></config>\r\n</r>");
    Click(window.SpeedButton4);
    const QByteArray pointer = ReadFile(folder + QStringLiteral("/Torvane.config"));
    const QByteArray encrypted = ReadFile(folder + QStringLiteral("/Torvane.enc"));

    for (const QString& chosen :
         {folder + QStringLiteral("/Torvane.config"), folder + QStringLiteral("/Torvane.enc")}) {
      gui::TForm1 fresh(kProgramFile, dialogs_);
      dialogs_.boxes.clear();
      dialogs_.files.push_back(chosen);
      dialogs_.answers.push_back(true);
      Click(fresh.SpeedButton1);
      QCOMPARE(dialogs_.questions.back(),
               QStringLiteral(
                   "This is a TorvaneGuard pointer file. Open the configuration it protects?"));
      QCOMPARE(fresh.WholeText(),
               std::string("\r\n<r>\r\n\t<config>\r\n\t\t<x>y</x>\r\n\t</config>\r\n</r>"));
      QCOMPARE(fresh.editPassword->text(), QStringLiteral("pässwort"));
      QCOMPARE(fresh.editPath->text(), folder + QLatin1Char('/'));

      Click(fresh.SpeedButton4);
      QCOMPARE(dialogs_.boxes.back().text, QStringLiteral("The files have been saved."));
      QCOMPARE(ReadFile(folder + QStringLiteral("/Torvane.config")), pointer);
      QCOMPARE(ReadFile(folder + QStringLiteral("/Torvane.enc")), encrypted);
    }

    // No: the file is loaded as text, as any other.
    gui::TForm1 asText(kProgramFile, dialogs_);
    dialogs_.files.push_back(folder + QStringLiteral("/Torvane.config"));
    dialogs_.answers.push_back(false);
    Click(asText.SpeedButton1);
    QCOMPARE(QByteArray::fromStdString(asText.WholeText()), pointer);
    QVERIFY(asText.editPassword->text().isEmpty());
  }

  void aPairThatCannotBeOpenedIsReportedAndNothingChanges() {
    const QString folder = TempPath("broken");
    QVERIFY(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("/Torvane.config"),
              "<configServer><config file=\"Torvane.enc\" password=\"pw\"/></configServer>");
    WriteFile(folder + QStringLiteral("/Torvane.enc"), "00zz\r\n");
    SetEditorBytes(*form_->memoXML, "<kept/>");
    form_->editPassword->setText(QStringLiteral("typed"));
    dialogs_.files.push_back(folder + QStringLiteral("/Torvane.config"));
    dialogs_.answers.push_back(true);
    Click(form_->SpeedButton1);
    QCOMPARE(dialogs_.boxes.size(), size_t{1});
    QVERIFY(dialogs_.boxes[0].error);
    QVERIFY2(dialogs_.boxes[0].text.contains(QStringLiteral("Torvane.enc")) &&
                 dialogs_.boxes[0].text.contains(QStringLiteral("offset 2")),
             qPrintable(dialogs_.boxes[0].text));
    QCOMPARE(form_->WholeText(), std::string("<kept/>"));
    QCOMPARE(form_->editPassword->text(), QStringLiteral("typed"));
  }

  // The real dialogs: plain text, the right icon, one OK button, the application's caption.
  void realMessageBoxesShowPlainTextWithOneButton() {
    gui::QtWindowDialogs real;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title, text;
    Qt::TextFormat format = Qt::RichText;
    int buttons = 0;
    const auto inspect = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      icon = box->icon();
      title = box->windowTitle();
      text = box->text();
      format = box->textFormat();
      buttons = box->buttons().size();
    };
    WhenModalOpens(inspect);
    real.ShowMessage("Torvaneguard", "<b>saved</b>");
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(title, QStringLiteral("Torvaneguard"));
    QCOMPARE(text, QStringLiteral("<b>saved</b>"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, 1);

    WhenModalOpens(inspect);
    real.ShowErrorReport("Torvaneguard", "Failed.");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
  }

  void realFolderDialogAsksWithThePromptAndKeepsNoSettings() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    gui::KeepNoSettings();

    gui::QtWindowDialogs real;
    QString title;
    bool directoriesOnly = false;
    WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      title = dialog->windowTitle();
      directoriesOnly = dialog->fileMode() == QFileDialog::Directory;
    });
    QCOMPARE(real.ChooseFolder(form_.get(), "Choose."), std::optional<QString>());
    QCOMPARE(title, QStringLiteral("Choose."));
    QVERIFY(directoriesOnly);

    WhenModalOpens([](QWidget*) {});
    QCOMPARE(real.ChooseFileToOpen(form_.get()), std::optional<QString>());
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
  }
};

QTEST_MAIN(WindowTest)
#include "window_qtest.moc"
