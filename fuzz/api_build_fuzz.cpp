// libFuzzer target: trees built through the public API; their text and binary forms load back.
#include <cstdio>
#include <cstdlib>

#include "XmlApiFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault =
      torvane::fuzz::CheckApiBuild(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
