// Replays the fuzz targets' committed corpora (seeds and the inputs of faults found by fuzzing)
// through the same checks, so that the normal sanitizer build guards against regressions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/XmlApiFuzz.h"

namespace {

namespace fs = std::filesystem;
using Check = std::string (*)(std::string_view);

// The separator is added by the path operator, so target "text" gives the folder "text" inside the
// build's corpus folder.
fs::path CorpusDir(const char* target) {
  return fs::path(TORVANE_FUZZ_CORPUS_DIR) / target;
}

// Binary mode and stream-buffer iterators keep each byte, white space and line breaks included, so
// a check sees the input the fuzzer saw.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name serves twice, as the corpus subfolder and as the suffix of the test's name, so it must
// suit both.
struct Target {
  const char* name;
  Check run;
};

class FuzzCorpus : public testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryFileLoadsSoundlyOrIsRejected) {
  const fs::path dir = CorpusDir(GetParam().name);
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Without this an empty folder would pass with nothing checked, since the loop below would not
  // run.
  ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
  for (const fs::path& file : files) {
    // A check returns an empty text when all is well and otherwise says what went wrong. EXPECT
    // goes on to the next file, so one run lists the failures together.
    EXPECT_EQ(GetParam().run(ReadBytes(file)), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(Target{"text", torvane::fuzz::CheckTextLoad},
                                         Target{"binary", torvane::fuzz::CheckBinaryLoad},
                                         Target{"stream", torvane::fuzz::CheckStreamLoad},
                                         Target{"api", torvane::fuzz::CheckApiBuild}),
                         [](const testing::TestParamInfo<Target>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
