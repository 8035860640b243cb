// The editor's XML check on large configurations: the whole check (our reader, the root and
// config hints, the lax-XML scan), the scan alone, and the copy of the text the GUI thread makes
// before handing it to the checking thread. Build in a Release tree with the window, i.e.
// configured with -DCMAKE_BUILD_TYPE=Release -DTORVANE_BUILD_BENCH=ON -DTORVANE_BUILD_TESTS=OFF
// (build/bench-gui), then `cmake --build build/bench-gui --target live_check_bench -j2`.
#include <benchmark/benchmark.h>

#include <string>

#include "LaxXmlScan.h"
#include "XmlLiveCheck.h"

namespace {

// About `megabytes` of a typical configuration: attributes, text, comments, line breaks.
std::string Configuration(size_t megabytes, bool withMistakeAtEnd) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<settings>\r\n  <config version=\"2\">\r\n";
  for (size_t i = 0; text.size() < (megabytes << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "    <entry key=\"k" + n + "\" value=\"some value " + n +
            "\" enabled=\"true\">text &amp; more</entry>\r\n    <!-- comment " + n + " -->\r\n";
  }
  text += withMistakeAtEnd ? "  </config>\r\n</setting>\r\n" : "  </config>\r\n</settings>\r\n";
  return text;
}

void WholeCheck(benchmark::State& state, bool mistake) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)), mistake);
  for (auto _ : state) benchmark::DoNotOptimize(torvane::gui::CheckXmlText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CheckWellFormed(benchmark::State& state) {
  WholeCheck(state, false);
}
void BM_CheckMistakeAtTheEnd(benchmark::State& state) {
  WholeCheck(state, true);
}

void BM_LaxScanOnly(benchmark::State& state) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(torvane::gui::ScanLaxXml(text, 100));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What the GUI thread pays per check: one copy of the editor's text.
void BM_SnapshotCopy(benchmark::State& state) {
  const std::string text = Configuration(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) {
    std::string copy(text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_CheckWellFormed)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckMistakeAtTheEnd)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaxScanOnly)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotCopy)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
