// TorvaneGuard: reads its command line, starts the window and runs until it closes.
#include <sys/prctl.h>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "QtWindowDialogs.h"
#include "Unit1.h"

namespace {

std::vector<std::string> Arguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string ProgramName(int argc, char* argv[]) {
  return argc > 0 ? QFileInfo(QFile::decodeName(argv[0])).fileName().toStdString()
                  : std::string("TorvaneGuard");
}

}  // namespace

int main(int argc, char* argv[]) {
  using torvane::gui::CommandLineRequest;
  // A core dump would hold the password and the plain configuration.
  prctl(PR_SET_DUMPABLE, 0);
  const std::string program = ProgramName(argc, argv);

  // --help and --version need no display: answered before Qt looks for one.
  const std::vector<std::string> given = Arguments(argc, argv);
  const CommandLineRequest early = torvane::gui::ParseCommandLine(given);
  if (early.action == CommandLineRequest::Action::Help) {
    std::cout << torvane::gui::HelpText(program);
    return 0;
  }
  if (early.action == CommandLineRequest::Action::Version) {
    std::cout << torvane::gui::VersionText();
    return 0;
  }
  if (!torvane::gui::HasDisplay(given, [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
      })) {
    std::cerr << torvane::gui::NoDisplayText(program);
    return torvane::gui::kExitNoDisplay;
  }

  // Nothing is kept between runs: no names under which Qt could file settings, and none of the
  // settings Qt's own dialogs would write.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setOrganizationDomain(QString());
  // Qt scales the whole window with the screen's scale factor: the layout's pixels become the
  // screen's logical pixels, and text, controls, menus and scroll bars all grow together.
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.torvaneguard.TorvaneGuard"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/torvaneguard.png")));
  torvane::gui::KeepNoSettings();

  // Qt has taken its own options out: what is left is ours.
  const CommandLineRequest request = torvane::gui::ParseCommandLine(Arguments(argc, argv));
  if (request.action == CommandLineRequest::Action::Misuse) {
    std::cerr << torvane::gui::MisuseText(program, request.error);
    return torvane::gui::kExitMisuse;
  }

  torvane::gui::TQtWindowDialogs dialogs;
  torvane::gui::TForm1 window(QCoreApplication::applicationFilePath(), dialogs);
  Form1 = &window;
  window.show();
  if (!request.file.empty()) {
    // Once the window is up, so that a question or an error report shows above it.
    const QString file = QFile::decodeName(request.file.c_str());
    QTimer::singleShot(0, &window, [&window, file] { window.LoadConfigFile(file); });
  }
  const int exitCode = application.exec();
  Form1 = nullptr;
  return exitCode;
}
