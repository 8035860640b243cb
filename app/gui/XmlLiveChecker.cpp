#include "XmlLiveChecker.h"

#include <sys/resource.h>
#include <unistd.h>

#include "ConfigXmlCheck.h"

namespace torvane::gui {

namespace {

// On Linux a nice value is a thread's own.
constexpr int kCheckNice = 10;

}  // namespace

TXmlLiveChecker::TXmlLiveChecker(std::function<std::string()> snapshot,
                                 std::chrono::milliseconds pause, QObject* parent)
    : QObject(parent), FSnapshot(std::move(snapshot)) {
  FPause.setSingleShot(true);
  FPause.setInterval(pause);
  connect(&FPause, &QTimer::timeout, this, [this] {
    if (FRunning) {
      FPending = true;
    } else {
      Start();
    }
  });
}

TXmlLiveChecker::~TXmlLiveChecker() {
  // A result the thread posts now is dropped with this object's pending events.
  if (FWorker.joinable()) FWorker.join();
}

void TXmlLiveChecker::TextChanged() {
  ++FGeneration;
  FPause.start();
}

void TXmlLiveChecker::Start() {
  if (FWorker.joinable()) FWorker.join();  // has finished: its result has arrived
  const uint64_t generation = FGeneration;
  try {
    FWorker = std::thread([this, generation, text = FSnapshot()] {
      // Below the GUI thread, so that on a busy machine keys are not kept waiting by a check.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kCheckNice);
      std::vector<XmlFinding> findings = app::CheckConfigXml(text);
      QMetaObject::invokeMethod(
          this,
          [this, generation, findings = std::move(findings)]() mutable {
            Finished(generation, std::move(findings));
          },
          Qt::QueuedConnection);
    });
    FRunning = true;
  } catch (const std::exception&) {
    // No memory for a copy of the text, or no thread: this text goes unchecked, typing goes on.
  }
}

void TXmlLiveChecker::Finished(uint64_t generation, std::vector<XmlFinding> findings) {
  FRunning = false;
  if (generation == FGeneration) emit Checked(findings);
  if (FPending) {
    FPending = false;
    Start();
  }
}

}  // namespace torvane::gui
