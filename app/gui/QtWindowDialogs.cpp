#include "QtWindowDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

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

// The file list's columns: name, size, type, date.
constexpr int kSizeColumn = 1;

// Qt sizes the list's columns for short sizes; the widest size it writes ("1023.9 KiB", in the
// dialog's font) is shown whole.
void ShowSizesWhole(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>();
  if (!list) return;
  const int widest = list->fontMetrics().horizontalAdvance(QStringLiteral("1023.9 KiB"));
  const int padding = 4 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
  QHeaderView* header = list->header();
  header->resizeSection(kSizeColumn, std::max(header->sectionSize(kSizeColumn), widest + padding));
}

}  // namespace

std::optional<QString> TQtWindowDialogs::ChooseFileToOpen(QWidget* owner) {
  // No title and no starting folder: the dialog's defaults. XML files first, all files second.
  QFileDialog dialog(owner, QString(), QString(), QString::fromUtf8(text::kOpenFilters));
  dialog.setOptions(kDialogOptions);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  ShowSizesWhole(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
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

void TQtWindowDialogs::ShowWarning(const QString& title, const QString& text) {
  ShowBox(QMessageBox::Warning, title, text);
}

UnsavedAnswer TQtWindowDialogs::AskSaveChanges(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::ApplicationModal);
  switch (box.exec()) {
    case QMessageBox::Save:
      return UnsavedAnswer::Save;
    case QMessageBox::Discard:
      return UnsavedAnswer::Discard;
    default:
      return UnsavedAnswer::Cancel;
  }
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
