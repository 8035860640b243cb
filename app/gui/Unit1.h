// The main window: a password, an output folder and the XML text in a highlighting editor, with
// the commands Load config, Save config, Close and the folder browse "...". The class only wires
// the controls to these commands; the logic lives in the plain helpers beside it and in the save
// pipeline of app/core.
#pragma once

#include <QKeySequence>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SaveConfig.h"
#include "WindowDialogs.h"
#include "XmlFinding.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QsciLexerXML;
class QsciScintilla;

namespace torvane::gui {

using app::XmlFinding;
class TXmlLiveChecker;

// The file-open dialog as a control of the window: Execute runs it modally and, when the user
// confirms, FileName holds the chosen file's full path.
class TOpenDialog : public QObject {
  Q_OBJECT
 public:
  TOpenDialog(IWindowDialogs& dialogs, QWidget* owner);
  bool Execute();
  QString FileName;

 private:
  IWindowDialogs& FDialogs;
  QWidget* FOwner;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // The Save config command; the program runs app::SaveConfig, tests may watch what reaches it.
  using SaveCommand =
      std::function<app::SaveResult(const std::string& password, const std::string& folder,
                                    const std::string& xmlText, app::IMessageSink& messages)>;

  // programFile: the running program file's full path; it gives the folder field's first text
  // and the message boxes' caption.
  TForm1(const QString& programFile, IWindowDialogs& dialogs,
         SaveCommand saveConfig = app::SaveConfig, QWidget* parent = nullptr);

  // The controls, in the window's declaration order.
  TOpenDialog* OpenDialog1 = nullptr;
  QsciScintilla* memoXML = nullptr;
  QsciLexerXML* SynXMLSyn1 = nullptr;
  QLineEdit* editPassword = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* editPath = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QFrame* Panel1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QLabel* Label3 = nullptr;
  // The XML check's one-line status, beside Label3 just above the editor: the first finding.
  QLabel* labelCheck = nullptr;

  // The commands, with their standard keys (Open, Save, Quit; Ctrl+B for the folder); the
  // buttons trigger them too.
  QAction* actionLoadConfig = nullptr;
  QAction* actionSaveConfig = nullptr;
  QAction* actionClose = nullptr;
  QAction* actionBrowse = nullptr;
  // Shown at the end of the password field while the typed password is longer than the key.
  QAction* actionPasswordCut = nullptr;

  // The caption of every message box, from the program file's name.
  QString ApplicationTitle() const { return FTitle; }

  // The editor's whole text, byte for byte: a loaded file's line breaks as the file had them,
  // the lines the user adds broken the same way.
  std::string WholeText();

  // Load config with the file already chosen (the command line's FILE): the pointer-file
  // question, the load, and an error report when the file cannot be read.
  void LoadConfigFile(const QString& file);

  // What the XML check last found in the editor's text, marked there.
  const std::vector<XmlFinding>& Findings() const { return FFindings; }
  // The tooltip the editor shows where the mouse rests on this text position ("" for none).
  QString FindingTipAt(long position);

 public slots:
  void FormCreate();         // start-up: the folder field holds the program's folder
  void SpeedButton1Click();  // Load config
  void SpeedButton2Click();  // Close
  void SpeedButton3Click();  // folder browse "..."
  void SpeedButton4Click();  // Save config

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Close, Ctrl+Q and the close box: asks first when typed text would be thrown away.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Load config given a pointer file (or the file one names): the protected configuration
  // into the editor, with its password and folder, so that Save config writes it back.
  void OpenProtected(const std::string& pointerFile);
  void LoadChosenFile(const QString& file);
  void CreateControls();
  // A toolbar command: its button, its action, what it runs, its caption with the underlined
  // letter (none for "..."), and its key.
  struct Command {
    QToolButton* button;
    QAction* action;
    void (TForm1::*handler)();
    const char* mnemonic;
    QKeySequence key;
  };
  std::array<Command, 4> Commands() const;
  void ConnectCommands();
  void AddKeyboardAccess();
  void DescribePasswordField();
  // Replaces the editor's text with a loaded one, kept as a text with nothing to save.
  void ShowLoadedText(const std::string& bytes);
  // Save config; true when the pair was written.
  bool SaveTypedConfig();
  // Whether a command may throw away the editor's text: asks Save / Discard / Cancel first when
  // it changed since it was last loaded or saved.
  bool AskBeforeThrowingAwayText();
  // Runs a command; an error escaping it goes to the default error report and the program
  // goes on.
  void RunCommand(const std::function<void()>& command);
  // The window's background stays the button face, and the editor's colours follow the palette.
  void FollowPalette();
  void ShowFindings(std::vector<XmlFinding> findings);

  IWindowDialogs& FDialogs;
  SaveCommand FSaveConfig;
  std::string FProgramFile;
  QString FTitle;
  bool FCentred = false;
  TXmlLiveChecker* FLiveChecker = nullptr;
  std::vector<XmlFinding> FFindings;
};

}  // namespace torvane::gui

// The program's one main window.
extern torvane::gui::TForm1* Form1;
