/*
 * Tests reference counting by tracking constructions and destructions in one global, which must be
 * back at zero once each scope drops its references.
 */
#include <gtest/gtest.h>

#include "TorvaneXml.h"

using namespace torvane::xml;

namespace {

int gLiveObjects = 0;

struct Counted : IXmlNameTable {
  Ref<Counted> FChild;
  Counted() { ++gLiveObjects; }
  ~Counted() override { --gLiveObjects; }
  int32_t GetID(std::string_view) override { return -1; }
  std::string GetName(int32_t) const override { return {}; }
};

TEST(RefCounting, ReleasesWhenTheLastReferenceGoes) {
  {
    Ref<Counted> a = new Counted;
    Ref<IXmlNameTable> b = a;
    EXPECT_EQ(a->RefCount(), 2);
    // b still holds the object, so it survives.
    a = nullptr;
    EXPECT_EQ(gLiveObjects, 1);
  }
  EXPECT_EQ(gLiveObjects, 0);
}

TEST(RefCounting, ReleasingAMillionLinksDeepChainNeedsNoStack) {
  {
    // Dropping head releases all 1,000,001 objects; nesting one destructor call per link could
    // exhaust the stack.
    Ref<Counted> head = new Counted;
    Counted* tail = head.get();
    for (int i = 0; i < 1000000; ++i) {
      tail->FChild = new Counted;
      tail = tail->FChild.get();
    }
    EXPECT_EQ(gLiveObjects, 1000001);
  }
  EXPECT_EQ(gLiveObjects, 0);
}

}  // namespace
