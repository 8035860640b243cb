// Checks the editor's text a short pause after the user stops typing, on a thread of its own, so
// that typing never waits for a check, also in a text of many megabytes. One check runs at a
// time; a result for a text that has changed since is dropped, and the newest text is checked.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "XmlFinding.h"

namespace torvane::gui {

using app::XmlFinding;

class TXmlLiveChecker : public QObject {
  Q_OBJECT
 public:
  // `snapshot` copies the text to check, on the GUI thread.
  TXmlLiveChecker(std::function<std::string()> snapshot, std::chrono::milliseconds pause,
                  QObject* parent);
  // Waits for a check that is still running.
  ~TXmlLiveChecker() override;

  // The text has changed: check it once the user pauses.
  void TextChanged();

 signals:
  // The findings for the editor's current text (empty when all is well).
  void Checked(const std::vector<torvane::app::XmlFinding>& findings);

 private:
  void Start();
  void Finished(uint64_t generation, std::vector<XmlFinding> findings);

  std::function<std::string()> FSnapshot;
  QTimer FPause;
  std::thread FWorker;
  uint64_t FGeneration = 0;  // counts the changes of the text
  bool FRunning = false;
  bool FPending = false;  // the pause ended while a check was running
};

}  // namespace torvane::gui
