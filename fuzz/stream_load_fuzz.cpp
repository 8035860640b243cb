// libFuzzer target: stream load against the string load of the same bytes.
#include <cstdio>
#include <cstdlib>

#include "XmlFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault =
      torvane::fuzz::CheckStreamLoad(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
