// The dialogs and message boxes the window opens. The program uses the real ones
// (TQtWindowDialogs); tests answer them through a fake.
#pragma once

#include <QString>
#include <optional>

#include "UnsavedText.h"

class QWidget;

namespace torvane::gui {

class IWindowDialogs {
 public:
  virtual ~IWindowDialogs() = default;

  // The file-open dialog, modal, offering XML files first and all files second: the chosen
  // file's full path, or nothing when cancelled.
  virtual std::optional<QString> ChooseFileToOpen(QWidget* owner) = 0;

  // The folder dialog, modal, with a prompt, opened at `start` (at the dialog's own starting
  // point when empty): the chosen folder's full path (as the dialog gives it, with or without a
  // trailing '/'), or nothing when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                              const QString& start) = 0;

  // A modal box with the text, one OK button and no icon; returns when dismissed.
  virtual void ShowMessage(const QString& title, const QString& text) = 0;

  // A modal box with a warning icon, the text and one OK button: a command that could not do
  // what was asked, and says why.
  virtual void ShowWarning(const QString& title, const QString& text) = 0;

  // The question before typed text is thrown away, with Save (the default), Discard and Cancel
  // buttons; Escape and the box's close button cancel.
  virtual UnsavedAnswer AskSaveChanges(const QString& title, const QString& text) = 0;

  // A modal question with Yes and No buttons: true for Yes.
  virtual bool AskYesNo(const QString& title, const QString& text) = 0;

  // The default error report: a modal box with a stop icon, the text and one OK button.
  virtual void ShowErrorReport(const QString& title, const QString& text) = 0;
};

}  // namespace torvane::gui
