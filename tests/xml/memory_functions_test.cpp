// The library's memory functions: its own storage comes from the functions a program sets, and
// memory that runs out there is std::bad_alloc. The functions here wrap malloc, realloc and free,
// so storage taken before they were set may be given back to them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "TorvaneXml.h"

namespace torvane::xml {
namespace {

struct TCounts {
  int allocations = 0;
  int reallocations = 0;
  int frees = 0;
  bool refuse = false;
};
TCounts gCounts;

void* CountedAllocate(size_t size) {
  if (gCounts.refuse) return nullptr;
  ++gCounts.allocations;
  return std::malloc(size);
}
void* CountedReallocate(void* block, size_t size) {
  if (gCounts.refuse) return nullptr;
  ++gCounts.reallocations;
  return std::realloc(block, size);
}
void CountedFree(void* block) {
  ++gCounts.frees;
  std::free(block);
}

// Sets the counting functions while it lives, then the defaults again.
class TCountingMemory {
 public:
  TCountingMemory() {
    gCounts = {};
    SetXmlMemoryFunctions({CountedAllocate, CountedReallocate, CountedFree});
  }
  ~TCountingMemory() { SetXmlMemoryFunctions({}); }
};

TEST(XmlMemoryFunctions, TheLibrarysOwnStorageComesFromThem) {
  {
    const TCountingMemory counting;
    EXPECT_EQ(GetXmlMemoryFunctions().Allocate, &CountedAllocate);
    Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", NewXmlNameTable());
    std::string text = "<root>";
    for (int i = 0; i < 300; ++i) text += "<item n='" + std::to_string(i) + "'/>";
    text += "<long v='" + std::string(20000, 'x') + "'/></root>";
    doc->LoadXmlText(text);
    EXPECT_EQ(doc->GetRootElement()->GetChildNodes()->Count(), 301);
    EXPECT_GT(gCounts.allocations, 300);  // a block per node, at least
    doc = nullptr;
    EXPECT_GT(gCounts.frees, 0);  // the long value and the large child array go back
  }
  // A set with a null function puts the defaults back.
  EXPECT_NE(GetXmlMemoryFunctions().Allocate, &CountedAllocate);
  EXPECT_NE(GetXmlMemoryFunctions().Allocate, nullptr);
}

TEST(XmlMemoryFunctions, MemoryThatRunsOutThereIsBadAlloc) {
  const TCountingMemory counting;
  Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  doc->LoadXmlText("<root/>");
  const std::string longText(20000, 'y');
  gCounts.refuse = true;
  // Values longer than the pool's blocks, and child arrays of many nodes, always ask.
  EXPECT_THROW(doc->GetRootElement()->SetAttr("v", longText), std::bad_alloc);
  gCounts.refuse = false;
  EXPECT_EQ(doc->GetXmlText(), "\r\n<root/>");
  doc->GetRootElement()->SetAttr("v", longText);
  EXPECT_EQ(doc->GetRootElement()->GetAttr("v", ""), longText);
}

}  // namespace
}  // namespace torvane::xml
