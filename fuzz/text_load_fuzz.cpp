// libFuzzer target: XML text load, write, reload and write again, in both layouts.
#include <cstdio>
#include <cstdlib>

#include "XmlFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault =
      torvane::fuzz::CheckTextLoad(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
