#include "QtWindowDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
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

// The file list's columns after the name.
enum FileColumn { kSizeColumn = 1, kTypeColumn = 2, kDateColumn = 3 };

// Qt sizes the file list's columns for short entries and cuts longer ones. The size, type and
// date columns get the width of their widest usual entry in the list's font ("1023.9 KiB", a
// document type, a date in the user's format), and the dialog grows to hold them beside the
// names.
void ShowColumnsWhole(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>();
  if (!list) return;
  const QFontMetrics metrics = list->fontMetrics();
  const int padding = 4 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
  const QString date =
      QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
  const std::pair<FileColumn, QString> widest[] = {{kSizeColumn, QStringLiteral("1023.9 KiB")},
                                                   {kTypeColumn, QStringLiteral("XML document")},
                                                   {kDateColumn, date}};
  QHeaderView* header = list->header();
  int added = 0;
  for (const auto& [column, text] : widest) {
    const int wanted = metrics.horizontalAdvance(text) + padding;
    added += std::max(0, wanted - header->sectionSize(column));
    header->resizeSection(column, std::max(header->sectionSize(column), wanted));
  }
  dialog.resize(dialog.sizeHint().expandedTo(dialog.size()) + QSize(added, 0));
}

}  // namespace

std::optional<QString> TQtWindowDialogs::ChooseFileToOpen(QWidget* owner) {
  // No title and no starting folder: the dialog's defaults. XML files first, all files second.
  QFileDialog dialog(owner, QString(), QString(), QString::fromUtf8(text::kOpenFilters));
  dialog.setOptions(kDialogOptions);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  ShowColumnsWhole(dialog);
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
