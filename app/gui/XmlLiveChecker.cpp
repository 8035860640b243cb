#include "XmlLiveChecker.h"

#include "XmlLiveCheck.h"

namespace torvane::gui {

XmlLiveChecker::XmlLiveChecker(std::function<std::string()> snapshot,
                               std::chrono::milliseconds pause, QObject* parent)
    : QObject(parent), snapshot_(std::move(snapshot)) {
  pause_.setSingleShot(true);
  pause_.setInterval(pause);
  connect(&pause_, &QTimer::timeout, this, [this] {
    if (running_) {
      pending_ = true;
    } else {
      Start();
    }
  });
}

XmlLiveChecker::~XmlLiveChecker() {
  // A result the thread posts now is dropped with this object's pending events.
  if (worker_.joinable()) worker_.join();
}

void XmlLiveChecker::TextChanged() {
  ++generation_;
  pause_.start();
}

void XmlLiveChecker::Start() {
  if (worker_.joinable()) worker_.join();  // has finished: its result has arrived
  const uint64_t generation = generation_;
  try {
    worker_ = std::thread([this, generation, text = snapshot_()] {
      std::vector<XmlFinding> findings = CheckXmlText(text);
      QMetaObject::invokeMethod(
          this,
          [this, generation, findings = std::move(findings)]() mutable {
            Finished(generation, std::move(findings));
          },
          Qt::QueuedConnection);
    });
    running_ = true;
  } catch (const std::exception&) {
    // No memory for a copy of the text, or no thread: this text goes unchecked, typing goes on.
  }
}

void XmlLiveChecker::Finished(uint64_t generation, std::vector<XmlFinding> findings) {
  running_ = false;
  if (generation == generation_) emit Checked(findings);
  if (pending_) {
    pending_ = false;
    Start();
  }
}

}  // namespace torvane::gui
