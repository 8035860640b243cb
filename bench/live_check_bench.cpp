// The XML check on large configurations, and what the user feels of it while typing.
//
// BM_KeyShown types into the real window (Qt's offscreen platform) holding a configuration of
// the given size, at a typist's pace with pauses that let the background check run and its
// findings arrive. Each iteration is one key: the time from the moment it is due to the moment
// the editor has painted it, so a GUI thread busy with anything else (copying the text for the
// check, marking the findings) shows up as a late key. max_ms is the slowest key of the run.
//
// The others time the check itself (off the GUI thread) and the copy of the text the GUI thread
// makes before handing it over.
//
// Build in a Release tree with the window:
//   cmake -S . -B build/bench-gui -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_BUILD_BENCH=ON
//         -DTORVANE_BUILD_TESTS=OFF
//   cmake --build build/bench-gui --target live_check_bench -j2
//   build/bench-gui/bench/live_check_bench
#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>

#include "ConfigXmlCheck.h"
#include "EditorBytes.h"
#include "StandardXmlReader.h"
#include "Unit1.h"
#include "WindowDialogs.h"

namespace {

// About `megabytes` of a typical configuration: attributes, text, comments, line breaks, and one
// warning at the end, so that the window has a finding to mark after every check.
std::string Configuration(size_t megabytes, bool withMistakeAtEnd = false) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<settings>\r\n  <config version=\"2\">\r\n";
  for (size_t i = 0; text.size() < (megabytes << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "    <entry key=\"k" + n + "\" value=\"some value " + n +
            "\" enabled=\"true\">text &amp; more</entry>\r\n    <!-- comment " + n + " -->\r\n";
  }
  text += withMistakeAtEnd ? "  </config>\r\n</setting>\r\n" : "  </config>\r\n</settings>\r\n";
  return text + "<!-- a -- b -->\r\n";
}

void WholeCheck(benchmark::State& state, bool mistake) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)), mistake);
  for (auto _ : state) benchmark::DoNotOptimize(torvane::app::CheckConfigXml(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CheckWellFormed(benchmark::State& state) {
  WholeCheck(state, false);
}
void BM_CheckMistakeAtTheEnd(benchmark::State& state) {
  WholeCheck(state, true);
}

void BM_StandardReaderOnly(benchmark::State& state) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(torvane::app::ReadAsStandardReader(text, 100));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What the GUI thread pays per check: one copy of the editor's text.
void BM_SnapshotCopy(benchmark::State& state) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string copy(text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Dialogs never open here.
class TNoDialogs : public torvane::gui::IWindowDialogs {
 public:
  std::optional<QString> ChooseFileToOpen(QWidget*) override { return std::nullopt; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
    return std::nullopt;
  }
  void ShowMessage(const QString&, const QString&) override {}
  void ShowWarning(const QString&, const QString&) override {}
  torvane::gui::UnsavedAnswer AskSaveChanges(const QString&, const QString&) override {
    return torvane::gui::UnsavedAnswer::Cancel;
  }
  void ShowErrorReport(const QString&, const QString&) override {}
  bool AskYesNo(const QString&, const QString&) override { return false; }
};

void BM_KeyShown(benchmark::State& state) {
  TNoDialogs dialogs;
  torvane::gui::TForm1 window(QStringLiteral("/usr/bin/TorvaneGuard"), dialogs);
  torvane::gui::SetEditorBytes(*window.memoXML, Configuration(static_cast<size_t>(state.range(0))));
  window.show();
  window.memoXML->setFocus();
  // In the middle of the text, where a user edits.
  window.memoXML->SendScintilla(
      QsciScintillaBase::SCI_GOTOPOS,
      window.memoXML->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2);
  QCoreApplication::processEvents();

  // Three quick keys, then a pause long enough for the check to start and finish.
  constexpr int kGapsMs[] = {90, 120, 70, 1500};
  int key = 0;
  double slowest = 0, latest = 0, slowestPress = 0, slowestPaint = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    const int gap = kGapsMs[key % std::size(kGapsMs)];
    const qint64 due = clock.nsecsElapsed() + qint64{gap} * 1000000;
    const Qt::Key letter = static_cast<Qt::Key>(Qt::Key_A + key % 26);
    ++key;
    double latency = 0;
    QEventLoop loop;
    QTimer::singleShot(gap, Qt::PreciseTimer, &loop, [&] {
      const qint64 fired = clock.nsecsElapsed();
      QKeyEvent press(QEvent::KeyPress, letter, Qt::NoModifier, QString(QChar('a' + key % 26)));
      QCoreApplication::sendEvent(window.memoXML, &press);
      QKeyEvent release(QEvent::KeyRelease, letter, Qt::NoModifier);
      QCoreApplication::sendEvent(window.memoXML, &release);
      const qint64 pressed = clock.nsecsElapsed();
      window.memoXML->viewport()->repaint();  // shown
      const qint64 shown = clock.nsecsElapsed();
      latency = static_cast<double>(shown - due) / 1e9;
      latest = std::max(latest, static_cast<double>(fired - due) / 1e9);
      slowestPress = std::max(slowestPress, static_cast<double>(pressed - fired) / 1e9);
      slowestPaint = std::max(slowestPaint, static_cast<double>(shown - pressed) / 1e9);
      loop.quit();
    });
    loop.exec();
    slowest = std::max(slowest, latency);
    state.SetIterationTime(std::max(latency, 0.0));
  }
  state.counters["max_ms"] = slowest * 1000;
  // Where the slowest parts went: the key's turn came late (the GUI thread was busy), handling
  // the key, painting.
  state.counters["max_late_ms"] = latest * 1000;
  state.counters["max_press_ms"] = slowestPress * 1000;
  state.counters["max_paint_ms"] = slowestPaint * 1000;
  state.counters["findings"] = static_cast<double>(window.Findings().size());
}

BENCHMARK(BM_CheckWellFormed)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckMistakeAtTheEnd)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardReaderOnly)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotCopy)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyShown)->Arg(25)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
