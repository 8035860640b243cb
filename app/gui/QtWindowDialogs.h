// The real dialogs: Qt's own file dialogs and message boxes.
#pragma once

#include "WindowDialogs.h"

namespace torvane::gui {

class TQtWindowDialogs : public IWindowDialogs {
 public:
  std::optional<QString> ChooseFileToOpen(QWidget* owner) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                      const QString& start) override;
  void ShowMessage(const QString& title, const QString& text) override;
  void ShowErrorReport(const QString& title, const QString& text) override;
  void ShowWarning(const QString& title, const QString& text) override;
  UnsavedAnswer AskSaveChanges(const QString& title, const QString& text) override;
  bool AskYesNo(const QString& title, const QString& text) override;
};

// Qt's file dialog records its history, last folder and layout in the user's settings when it
// closes. The program keeps nothing between runs, so the user-scope settings are pointed at a
// place that cannot be created: they start empty and every write is dropped. Call before any
// dialog opens.
void KeepNoSettings();

}  // namespace torvane::gui
