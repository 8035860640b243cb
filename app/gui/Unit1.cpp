#include "Unit1.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <exception>

#include "EditorBytes.h"
#include "EditorChanges.h"
#include "EditorFindings.h"
#include "ErrorReport.h"
#include "FileBytes.h"
#include "FolderChoice.h"
#include "KeyboardFocus.h"
#include "LineBreaks.h"
#include "OutputFolder.h"
#include "PasswordText.h"
#include "ProgramFile.h"
#include "ProtectedConfig.h"
#include "UnsavedText.h"
#include "UserMessages.h"
#include "WarningNoteSink.h"
#include "WindowTexts.h"
#include "XmlEditorLook.h"
#include "XmlLiveChecker.h"

torvane::gui::TForm1* Form1 = nullptr;

namespace torvane::gui {

namespace {

constexpr QSize kClientSize(639, 364);
constexpr int kWindowFontPixels = 11;
// How long the user pauses typing before the XML is checked, and the mouse rests before the
// mistake under it is explained.
constexpr std::chrono::milliseconds kCheckPause(400);
constexpr int kTipDwellMs = 300;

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

QsciScintilla::EolMode EolModeFor(LineBreak lineBreak) {
  switch (lineBreak) {
    case LineBreak::Lf:
      return QsciScintilla::EolUnix;
    case LineBreak::Cr:
      return QsciScintilla::EolMac;
    case LineBreak::CrLf:
      break;
  }
  return QsciScintilla::EolWindows;
}

// The platform's key for a standard command; `fallback` where it has none (Qt's offscreen and
// Windows key schemes give Quit no key).
QKeySequence StandardKey(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  return keys.isEmpty() ? fallback : keys.constFirst();
}

QString WithKeyLength(const char* text) {
  return QString::fromUtf8(text).arg(app::kPasswordLength);
}

EditorTheme ThemeOf(const QPalette& palette) {
  return EditorThemeFor({palette.color(QPalette::Base), palette.color(QPalette::Text),
                         palette.color(QPalette::Highlight),
                         palette.color(QPalette::HighlightedText),
                         palette.color(QPalette::Window)});
}

class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// What the save command says reaches the user as the window's message box.
class TWindowMessageSink : public app::IMessageSink {
 public:
  TWindowMessageSink(IWindowDialogs& dialogs, const QString& title)
      : FDialogs(dialogs), FTitle(title) {}
  void ShowMessage(const std::string& text) override {
    FDialogs.ShowMessage(FTitle, FromBytes(text));
  }
  void ShowWarning(const std::string& text) override {
    FDialogs.ShowWarning(FTitle, FromBytes(text));
  }

 private:
  IWindowDialogs& FDialogs;
  QString FTitle;
};

}  // namespace

TOpenDialog::TOpenDialog(IWindowDialogs& dialogs, QWidget* owner)
    : QObject(owner), FDialogs(dialogs), FOwner(owner) {}

bool TOpenDialog::Execute() {
  const std::optional<QString> chosen = FDialogs.ChooseFileToOpen(FOwner);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

TForm1::TForm1(const QString& programFile, IWindowDialogs& dialogs, SaveCommand saveConfig,
               QWidget* parent)
    : QWidget(parent),
      FDialogs(dialogs),
      FSaveConfig(std::move(saveConfig)),
      FProgramFile(QFile::encodeName(programFile).toStdString()),
      FTitle(FromBytes(gui::ApplicationTitle(FProgramFile))) {
  CreateControls();
  ConnectCommands();
  AddKeyboardAccess();
  FormCreate();
}

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(text::kWindowCaption) + QString::fromUtf8(text::kModifiedMark));
  // A tool window: a caption with a close box only, and a fixed size.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Qt lets tool windows close without ending the program; this one is the program.
  setAttribute(Qt::WA_QuitOnClose);
  setFixedSize(kClientSize);
  setFont(WindowFont());
  setAutoFillBackground(true);

  OpenDialog1 = new TOpenDialog(FDialogs, this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

  memoXML = new QsciScintilla(this);
  memoXML->setObjectName(QStringLiteral("memoXML"));
  memoXML->setGeometry(6, 94, 627, 265);
  SynXMLSyn1 = new QsciLexerXML(memoXML);
  SynXMLSyn1->setObjectName(QStringLiteral("SynXMLSyn1"));
  FollowPalette();  // the button face behind the controls, the editor's colours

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

  // The check's status fills the free strip right of Label3, above the editor; the strip under
  // the editor is 5 pixels high.
  labelCheck = new QLabel(this);
  labelCheck->setObjectName(QStringLiteral("labelCheck"));
  const int checkLeft = Label3->geometry().right() + 9;
  labelCheck->setGeometry(checkLeft, 80, memoXML->geometry().right() + 1 - checkLeft, 13);
  labelCheck->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labelCheck->setTextFormat(Qt::PlainText);

  actionLoadConfig = new QAction(QString::fromUtf8(text::kLoadConfig), this);
  actionSaveConfig = new QAction(QString::fromUtf8(text::kSaveConfig), this);
  actionClose = new QAction(QString::fromUtf8(text::kClose), this);
  actionBrowse = new QAction(QString::fromUtf8(text::kBrowseTip), this);
  actionPasswordCut = editPassword->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                              QLineEdit::TrailingPosition);
  actionPasswordCut->setVisible(false);

  setTabOrder(memoXML, editPassword);
  setTabOrder(editPassword, editPath);
  memoXML->setFocus();
}

void TForm1::ConnectCommands() {
  const auto command = [this](void (TForm1::*handler)()) {
    return [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); };
  };
  for (const Command& each : Commands()) {
    connect(each.action, &QAction::triggered, this, command(each.handler));
    connect(each.button, &QToolButton::clicked, each.action, &QAction::trigger);
  }
  // Enter in a field saves, as the default button of a dialog would.
  connect(editPassword, &QLineEdit::returnPressed, actionSaveConfig, &QAction::trigger);
  connect(editPath, &QLineEdit::returnPressed, actionSaveConfig, &QAction::trigger);
  // The title's mark follows the editor: typing sets it, undoing back to the loaded or saved
  // text clears it.
  connect(memoXML, &QsciScintilla::modificationChanged, this, &QWidget::setWindowModified);
  connect(editPassword, &QLineEdit::textChanged, this, [this](const QString& password) {
    const std::string typed = Bytes(password);
    const std::size_t used = app::CutPassword(typed).size();
    actionPasswordCut->setVisible(used < typed.size());
    actionPasswordCut->setToolTip(QString::fromUtf8(text::kPasswordCutTip).arg(used));
  });

  FLiveChecker = new TXmlLiveChecker([this] { return EditorBytes(*memoXML); }, kCheckPause, this);
  WatchTextChanges(*memoXML, FLiveChecker, [this] { FLiveChecker->TextChanged(); });
  connect(FLiveChecker, &TXmlLiveChecker::Checked, this,
          [this](const std::vector<XmlFinding>& findings) { ShowFindings(findings); });
  memoXML->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME,
                         static_cast<unsigned long>(kTipDwellMs));
  connect(memoXML, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
    const QString tip = FindingTipAt(position);
    if (!tip.isEmpty()) QToolTip::showText(memoXML->viewport()->mapToGlobal(QPoint(x, y)), tip);
  });
  connect(memoXML, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
}

std::array<TForm1::Command, 4> TForm1::Commands() const {
  return {{
      {SpeedButton1, actionLoadConfig, &TForm1::SpeedButton1Click, text::kLoadConfigMnemonic,
       StandardKey(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O))},
      {SpeedButton4, actionSaveConfig, &TForm1::SpeedButton4Click, text::kSaveConfigMnemonic,
       StandardKey(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S))},
      {SpeedButton2, actionClose, &TForm1::SpeedButton2Click, text::kCloseMnemonic,
       StandardKey(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q))},
      // "..." has no letter to underline and no standard key: one of its own, so the keyboard
      // reaches it too.
      {SpeedButton3, actionBrowse, &TForm1::SpeedButton3Click, nullptr,
       QKeySequence(Qt::CTRL | Qt::Key_B)},
  }};
}

void TForm1::AddKeyboardAccess() {
  for (const Command& command : Commands()) {
    if (command.mnemonic) command.button->setText(QString::fromUtf8(command.mnemonic));
    const QString caption = command.action->text();
    command.action->setShortcut(command.key);
    command.action->setShortcutContext(Qt::WindowShortcut);
    command.action->setToolTip(
        QStringLiteral("%1 (%2)").arg(caption, command.key.toString(QKeySequence::NativeText)));
    addAction(command.action);  // its key works wherever the focus is in the window
    command.button->setAccessibleName(caption);
    command.button->setToolTip(command.action->toolTip());
  }
  DescribePasswordField();

  // Each label names its field and takes the focus there with Alt and its underlined letter.
  const std::pair<QLabel*, const char*> labels[] = {{Label1, text::kPasswordLabelMnemonic},
                                                    {Label2, text::kPathLabelMnemonic},
                                                    {Label3, text::kConfigLabelMnemonic}};
  for (const auto& [label, mnemonic] : labels) label->setText(QString::fromUtf8(mnemonic));
  Label1->setBuddy(editPassword);
  Label2->setBuddy(editPath);
  Label3->setBuddy(memoXML);
  editPassword->setAccessibleName(QString::fromUtf8(text::kPasswordLabel));
  editPath->setAccessibleName(QString::fromUtf8(text::kPathLabel));
  memoXML->setAccessibleName(QString::fromUtf8(text::kEditorName));
  labelCheck->setAccessibleName(QString::fromUtf8(text::kCheckName));

  // Tab stays in the editor; these keys move on from every field.
  for (QWidget* field : {static_cast<QWidget*>(memoXML), memoXML->viewport(),
                         static_cast<QWidget*>(editPassword), static_cast<QWidget*>(editPath)}) {
    field->installEventFilter(this);
  }
}

void TForm1::DescribePasswordField() {
  editPassword->setPlaceholderText(WithKeyLength(text::kPasswordPlaceholder));
  editPassword->setToolTip(WithKeyLength(text::kPasswordTip));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const FocusStep step = FocusStepForKey(key->key(), key->modifiers());
    if (step != FocusStep::None) {
      QWidget* const fields[] = {memoXML, editPassword, editPath};
      constexpr int kFields = 3;
      QWidget* focused = QApplication::focusWidget();
      int at = 0;  // inside the editor counts as the editor
      for (int i = 0; i < kFields; ++i) {
        if (focused == fields[i]) at = i;
      }
      const int next = (at + (step == FocusStep::Next ? 1 : kFields - 1)) % kFields;
      fields[next]->setFocus(step == FocusStep::Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    FDialogs.ShowErrorReport(FTitle, FromBytes(ErrorReportText(app::UserErrorText(error))));
  } catch (...) {
    FDialogs.ShowErrorReport(FTitle, FromBytes(ErrorReportText(text::kUnknownError)));
  }
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) FollowPalette();
  QWidget::changeEvent(event);
}

void TForm1::FollowPalette() {
  if (palette().color(QPalette::Window) != palette().color(QPalette::Button)) {
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);  // comes back here through the palette change, with equal colours
  }
  if (!memoXML) return;
  const EditorTheme theme = ThemeOf(palette());
  if (memoXML->lexer()) {
    ApplyEditorTheme(*memoXML, *SynXMLSyn1, theme);
  } else {
    SetUpXmlEditor(*memoXML, *SynXMLSyn1, theme);
  }
  if (labelCheck) ShowFindings(FFindings);
}

void TForm1::ShowFindings(std::vector<XmlFinding> findings) {
  FFindings = std::move(findings);
  MarkFindings(*memoXML, FFindings);
  if (FFindings.empty()) {
    labelCheck->clear();
    labelCheck->setToolTip(QString());
    return;
  }
  const XmlFinding& first = FFindings.front();
  const QString message = QString::fromStdString(app::FindingText(first));
  labelCheck->setText(
      labelCheck->fontMetrics().elidedText(message, Qt::ElideRight, labelCheck->width()));
  labelCheck->setToolTip(FindingsList(FFindings));  // every one, the first shown above
  const EditorTheme theme = ThemeOf(palette());
  QPalette ink = labelCheck->palette();
  ink.setColor(QPalette::WindowText,
               first.kind == XmlFinding::Kind::Error ? theme.errorText : theme.warningText);
  labelCheck->setPalette(ink);
}

QString TForm1::FindingTipAt(long position) {
  return FindingMessageAt(*memoXML, FFindings, position);
}

void TForm1::showEvent(QShowEvent* event) {
  if (!FCentred) {
    FCentred = true;
    // The whole window, frame included, sits in the middle of the screen.
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->geometry().center());
    move(frame.topLeft());
  }
  QWidget::showEvent(event);
}

std::string TForm1::WholeText() {
  return EditorBytes(*memoXML);
}

void TForm1::FormCreate() {
  editPath->setText(FromBytes(StartingFolder(FProgramFile, app::HomeFolder(), CanWriteFolder)));
}

void TForm1::SpeedButton1Click() {
  if (!AskBeforeThrowingAwayText()) return;
  if (!OpenDialog1->Execute()) return;
  LoadChosenFile(OpenDialog1->FileName);
}

void TForm1::LoadConfigFile(const QString& file) {
  RunCommand([this, &file] { LoadChosenFile(QFileInfo(file).absoluteFilePath()); });
}

void TForm1::LoadChosenFile(const QString& file) {
  const std::string chosen = QFile::encodeName(file).toStdString();
  if (const std::optional<std::string> pointer = app::ProtectingPointerFile(chosen)) {
    if (FDialogs.AskYesNo(FTitle, QString::fromUtf8(text::kOpenProtectedQuestion))) {
      OpenProtected(*pointer);
      return;
    }
  }
  const TBusyCursor busy;  // a large file takes a moment
  // Read completely before the editor changes, so that a failure leaves its lines alone.
  ShowLoadedText(ReadFileBytes(chosen));
}

void TForm1::OpenProtected(const std::string& pointerFile) {
  const TBusyCursor busy;
  // Decrypted and checked completely before any field changes: a failure leaves them alone.
  const app::ProtectedConfig opened = app::OpenProtectedConfig(pointerFile);
  ShowLoadedText(opened.xmlText);
  editPassword->setText(FromBytes(opened.password));
  editPath->setText(FromBytes(opened.folder));
}

void TForm1::ShowLoadedText(const std::string& bytes) {
  ReplaceEditorBytes(*memoXML, bytes);
  memoXML->setEolMode(EolModeFor(FirstLineBreak(bytes)));
  ResetEditorScrollWidth(*memoXML);
  memoXML->setModified(false);
}

void TForm1::SpeedButton2Click() {
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  RunCommand([this, &mayClose] { mayClose = AskBeforeThrowingAwayText(); });
  if (mayClose) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TForm1::AskBeforeThrowingAwayText() {
  return MayThrowAwayText(
      memoXML->isModified(),
      [this] { return FDialogs.AskSaveChanges(FTitle, QString::fromUtf8(text::kUnsavedQuestion)); },
      [this] { return SaveTypedConfig(); });
}

void TForm1::SpeedButton3Click() {
  const std::string start =
      BrowseStartFolder(Bytes(editPath->text()), app::HomeFolder(), [](const std::string& folder) {
        return QFileInfo(QFile::decodeName(folder.c_str())).isDir();
      });
  const std::optional<QString> folder =
      FDialogs.ChooseFolder(this, QString::fromUtf8(text::kBrowsePrompt), FromBytes(start));
  if (!folder) return;
  editPath->setText(FromBytes(SettleChosenFolder(Bytes(*folder))));
}

void TForm1::SpeedButton4Click() {
  SaveTypedConfig();
}

bool TForm1::SaveTypedConfig() {
  TWindowMessageSink window(FDialogs, FTitle);
  const std::string xmlText = WholeText();
  app::TWarningNoteSink messages(window, xmlText);  // a save past warnings says how many
  const app::SaveResult result =
      FSaveConfig(Bytes(editPassword->text()), Bytes(editPath->text()), xmlText, messages);
  // The message has been shown; a mistake in the XML is also where the caret now is.
  if (result.failedStep == app::SaveStep::Parse) {
    MoveCaretToReaderPosition(*memoXML, result.line, result.column);
  }
  if (result.Saved()) memoXML->setModified(false);  // the pair holds this text now
  return result.Saved();
}

}  // namespace torvane::gui
