// TorvaneGuard: starts the window and runs until it closes.
#include <sys/prctl.h>

#include <QApplication>
#include <QIcon>

#include "QtWindowDialogs.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  // A core dump would hold the password and the plain configuration.
  prctl(PR_SET_DUMPABLE, 0);
  // Nothing is kept between runs: no names under which Qt could file settings, and none of the
  // settings Qt's own dialogs would write.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setOrganizationDomain(QString());
  // The window is laid out in pixels and keeps its size on every screen, as designed.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("torvaneguard"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/torvaneguard.png")));
  torvane::gui::KeepNoSettings();

  torvane::gui::QtWindowDialogs dialogs;
  torvane::gui::TForm1 window(QCoreApplication::applicationFilePath(), dialogs);
  Form1 = &window;
  window.show();
  const int exitCode = application.exec();
  Form1 = nullptr;
  return exitCode;
}
