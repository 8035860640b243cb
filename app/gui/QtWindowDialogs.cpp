#include "QtWindowDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include "WindowTexts.h"

namespace torvane::gui {

namespace {

// Qt's own dialog, never the desktop's: a desktop dialog keeps its own history and settings.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::DontUseNativeDialog;

// The folder dialog opens where the desktop's does: on the desktop, or at home without one.
QString DesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  return QDir(desktop).exists() ? desktop : QDir::homePath();
}

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  // No owner: the box is modal to the whole application and centred on the screen.
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);  // messages quote XML; "<b>" must not turn bold
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

std::optional<QString> TQtWindowDialogs::ChooseFileToOpen(QWidget* owner) {
  // No title and no starting folder: the dialog's defaults. XML files first, all files second.
  const QString file = QFileDialog::getOpenFileName(
      owner, QString(), QString(), QString::fromUtf8(text::kOpenFilters), nullptr, kDialogOptions);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

std::optional<QString> TQtWindowDialogs::ChooseFolder(QWidget* owner, const QString& prompt,
                                                      const QString& start) {
  const QString folder =
      QFileDialog::getExistingDirectory(owner, prompt, start.isEmpty() ? DesktopFolder() : start,
                                        kDialogOptions | QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void TQtWindowDialogs::ShowMessage(const QString& title, const QString& text) {
  ShowBox(QMessageBox::NoIcon, title, text);
}

void TQtWindowDialogs::ShowErrorReport(const QString& title, const QString& text) {
  ShowBox(QMessageBox::Critical, title, text);
}

bool TQtWindowDialogs::AskYesNo(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

void KeepNoSettings() {
  // A path below /dev/null can never be a folder.
  const QString nowhere = QStringLiteral("/dev/null/torvaneguard-keeps-no-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

}  // namespace torvane::gui
