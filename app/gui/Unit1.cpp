#include "Unit1.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "EditorBytes.h"
#include "ErrorReport.h"
#include "FileBytes.h"
#include "FolderChoice.h"
#include "LineBreaks.h"
#include "OutputFolder.h"
#include "ProgramFile.h"
#include "ProtectedConfig.h"
#include "WindowTexts.h"
#include "XmlEditorLook.h"

torvane::gui::TForm1* Form1 = nullptr;

namespace torvane::gui {

namespace {

constexpr QSize kClientSize(639, 364);
constexpr int kWindowFontPixels = 11;

// Texts leave the window as UTF-8 bytes, and file names are bytes on this system.
std::string Bytes(const QString& text) {
  return text.toUtf8().toStdString();
}
QString FromBytes(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The window's font: an 11-pixel sans, Arial's metrics where the system has them.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kWindowFontPixels);
  return font;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* caption,
                            const QRect& geometry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(QString::fromUtf8(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);  // a click leaves the focus where the user had it
  button->setGeometry(geometry);
  return button;
}

// A static text at its place. It grows to its text when the font here is wider than the one
// the layout was drawn with, so that no caption is ever cut off.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QLatin1String(name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(
      QRect(geometry.topLeft(), geometry.size().expandedTo(QSize(label->sizeHint().width(), 0))));
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(geometry);
  return edit;
}

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// What the save command says reaches the user as the window's message box.
class WindowMessageSink : public app::IMessageSink {
 public:
  WindowMessageSink(IWindowDialogs& dialogs, const QString& title)
      : dialogs_(dialogs), title_(title) {}
  void ShowMessage(const std::string& text) override {
    dialogs_.ShowMessage(title_, FromBytes(text));
  }

 private:
  IWindowDialogs& dialogs_;
  QString title_;
};

}  // namespace

TOpenDialog::TOpenDialog(IWindowDialogs& dialogs, QWidget* owner)
    : QObject(owner), dialogs_(dialogs), owner_(owner) {}

bool TOpenDialog::Execute() {
  const std::optional<QString> chosen = dialogs_.ChooseFileToOpen(owner_);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

TForm1::TForm1(const QString& programFile, IWindowDialogs& dialogs, SaveCommand saveConfig,
               QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      saveConfig_(std::move(saveConfig)),
      programFile_(QFile::encodeName(programFile).toStdString()),
      title_(FromBytes(gui::ApplicationTitle(programFile_))) {
  CreateControls();
  ConnectCommands();
  FormCreate();
}

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(text::kWindowCaption));
  // A tool window: a caption with a close box only, and a fixed size.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Qt lets tool windows close without ending the program; this one is the program.
  setAttribute(Qt::WA_QuitOnClose);
  setFixedSize(kClientSize);
  setFont(WindowFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  OpenDialog1 = new TOpenDialog(dialogs_, this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

  memoXML = new QsciScintilla(this);
  memoXML->setObjectName(QStringLiteral("memoXML"));
  memoXML->setGeometry(6, 94, 627, 265);
  SynXMLSyn1 = new QsciLexerXML(memoXML);
  SynXMLSyn1->setObjectName(QStringLiteral("SynXMLSyn1"));
  SetUpXmlEditor(*memoXML, *SynXMLSyn1);

  editPassword = MakeEdit(this, "editPassword", QRect(4, 54, 121, 21));
  editPassword->setEchoMode(QLineEdit::Password);
  Label1 = MakeLabel(this, "Label1", text::kPasswordLabel, QRect(4, 38, 46, 13));
  Label2 = MakeLabel(this, "Label2", text::kPathLabel, QRect(132, 38, 76, 13));
  editPath = MakeEdit(this, "editPath", QRect(132, 54, 474, 21));
  SpeedButton3 = MakeToolButton(this, "SpeedButton3", text::kBrowse, QRect(611, 54, 23, 22));

  // The toolbar along the top edge.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(0, 0, kClientSize.width(), 34);
  SpeedButton1 = MakeToolButton(Panel1, "SpeedButton1", text::kLoadConfig, QRect(8, 4, 80, 25));
  SpeedButton4 = MakeToolButton(Panel1, "SpeedButton4", text::kSaveConfig, QRect(96, 4, 80, 25));
  SpeedButton2 = MakeToolButton(Panel1, "SpeedButton2", text::kClose, QRect(555, 4, 80, 25));

  Label3 = MakeLabel(this, "Label3", text::kConfigLabel, QRect(4, 80, 68, 13));

  setTabOrder(memoXML, editPassword);
  setTabOrder(editPassword, editPath);
  memoXML->setFocus();
}

void TForm1::ConnectCommands() {
  connect(SpeedButton1, &QToolButton::clicked, this,
          [this] { RunCommand(&TForm1::SpeedButton1Click); });
  connect(SpeedButton4, &QToolButton::clicked, this,
          [this] { RunCommand(&TForm1::SpeedButton4Click); });
  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { RunCommand(&TForm1::SpeedButton2Click); });
  connect(SpeedButton3, &QToolButton::clicked, this,
          [this] { RunCommand(&TForm1::SpeedButton3Click); });
}

void TForm1::RunCommand(void (TForm1::*command)()) {
  try {
    (this->*command)();
  } catch (const std::exception& error) {
    dialogs_.ShowErrorReport(title_, FromBytes(ErrorReportText(error.what())));
  } catch (...) {
    dialogs_.ShowErrorReport(title_, FromBytes(ErrorReportText(text::kUnknownError)));
  }
}

void TForm1::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    // The whole window, frame included, sits in the middle of the screen.
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->geometry().center());
    move(frame.topLeft());
  }
  QWidget::showEvent(event);
}

std::string TForm1::WholeText() {
  return ToCrLfLines(EditorBytes(*memoXML));
}

void TForm1::FormCreate() {
  editPath->setText(FromBytes(StartingFolder(programFile_, app::HomeFolder(), CanWriteFolder)));
}

void TForm1::SpeedButton1Click() {
  if (!OpenDialog1->Execute()) return;
  const std::string chosen = QFile::encodeName(OpenDialog1->FileName).toStdString();
  if (const std::optional<std::string> pointer = app::ProtectingPointerFile(chosen)) {
    if (dialogs_.AskYesNo(title_, QString::fromUtf8(text::kOpenProtectedQuestion))) {
      OpenProtected(*pointer);
      return;
    }
  }
  const BusyCursor busy;  // a large file takes a moment
  // Read completely before the editor changes, so that a failure leaves its lines alone.
  const std::string bytes = ReadFileBytes(chosen);
  SetEditorBytes(*memoXML, ToCrLfLines(bytes));
}

void TForm1::OpenProtected(const std::string& pointerFile) {
  const BusyCursor busy;
  // Decrypted and checked completely before any field changes: a failure leaves them alone.
  const app::ProtectedConfig opened = app::OpenProtectedConfig(pointerFile);
  SetEditorBytes(*memoXML, ToCrLfLines(opened.xmlText));
  editPassword->setText(FromBytes(opened.password));
  editPath->setText(FromBytes(opened.folder));
}

void TForm1::SpeedButton2Click() {
  close();
}

void TForm1::SpeedButton3Click() {
  const std::optional<QString> folder =
      dialogs_.ChooseFolder(this, QString::fromUtf8(text::kBrowsePrompt));
  if (!folder) return;
  editPath->setText(FromBytes(SettleChosenFolder(Bytes(*folder))));
}

void TForm1::SpeedButton4Click() {
  WindowMessageSink messages(dialogs_, title_);
  const app::SaveResult result =
      saveConfig_(Bytes(editPassword->text()), Bytes(editPath->text()), WholeText(), messages);
  // The message has been shown; a mistake in the XML is also where the caret now is.
  if (result.failedStep == app::SaveStep::Parse) {
    MoveCaretToReaderPosition(*memoXML, result.line, result.column);
  }
}

}  // namespace torvane::gui
