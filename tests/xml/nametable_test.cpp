/*
 * Tests the XML name table: the mapping between names and dense int32 ids that documents and nodes
 * use in place of strings. A name's hash selects a bucket of ids, and a lookup must still tell
 * apart the names sharing that bucket. The first group covers lookup, hashing, growth and
 * replacing the content through Assign, which must accept a consistent layout or leave the table
 * untouched. The second group checks the table's reference count while documents and nodes on it
 * are created and released, also across threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TorvaneXml.h"
#include "XmlNameTable.h"
#include "XmlTestSupport.h"

using namespace torvane::xml;

namespace {

Ref<TXmlNameTable> NewTable() {
  return test_support::NewTableInside();
}

TEST(NameTable, StartsWithTheFiveFixedNamesThenCountsOn) {
  auto table = NewTable();
  const char* fixed[] = {"#text", "#cdata-section", "#comment", "#document", "xml"};
  for (int32_t id = 0; id < 5; ++id) {
    EXPECT_EQ(table->GetID(fixed[id]), id);
    EXPECT_EQ(table->GetName(id), fixed[id]);
  }
  EXPECT_EQ(table->FTextID, 0);
  EXPECT_EQ(table->FCDataSectionID, 1);
  EXPECT_EQ(table->FCommentID, 2);
  EXPECT_EQ(table->FDocumentID, 3);
  EXPECT_EQ(table->FXmlID, 4);
  EXPECT_EQ(table->GetID("root"), 5);
  EXPECT_EQ(table->GetID("root"), 5);
  EXPECT_EQ(table->Count(), 6);
}

// Valid ids on a new table are 0 to 4, so 5 is the first one past the end. Looking up the empty
// name must not use up an id, hence the count of 5 after it.
TEST(NameTable, EmptyNameAndUnknownIdsReadAsNothing) {
  auto table = NewTable();
  EXPECT_EQ(table->GetID(""), -1);
  EXPECT_EQ(table->Count(), 5);
  EXPECT_EQ(table->GetName(-1), "");
  EXPECT_EQ(table->GetName(5), "");
  EXPECT_EQ(table->GetName(1 << 30), "");
  EXPECT_EQ(table->NameView(-7), "");
}

TEST(NameTable, NamesAreComparedByteForByte) {
  auto table = NewTable();
  const int32_t item = table->GetID("Item");
  EXPECT_NE(table->GetID("item"), item);
  // The explicit length keeps the trailing NUL as a fifth byte; built from the literal alone, the
  // string would stop at "Item" and match the first id.
  EXPECT_NE(table->GetID(std::string("Item\0", 5)), item);
  EXPECT_EQ(table->GetName(table->GetID(std::string("Item\0", 5))), std::string("Item\0", 5));
}

TEST(NameTable, HashTakesBytesAsUnsignedAndSelectsTheBucket) {
  // The hash multiplies by 33 and adds the next byte: 97 * 33 + 98 = 3299.
  EXPECT_EQ(NameHash("ab"), 3299u);
  // Read as a signed char, this byte would be -23 and would land in bucket 4073 instead of 233.
  EXPECT_EQ(NameHash("\xE9"), 233u);
  auto table = NewTable();
  const int32_t id = table->GetID("\xE9");
  EXPECT_EQ(table->Buckets().size(), 4096u);
  EXPECT_EQ(table->Buckets()[233], std::vector<int32_t>{id});
}

TEST(NameTable, NamesWithTheSameHashKeepTheirOwnIds) {
  // "Aa" and "B@" have the same full 32-bit hash, so they share a bucket and an index probe.
  ASSERT_EQ(NameHash("Aa"), NameHash("B@"));
  auto table = NewTable();
  const int32_t first = table->GetID("Aa");
  const int32_t second = table->GetID("B@");
  EXPECT_NE(first, second);
  EXPECT_EQ(table->GetID("Aa"), first);
  EXPECT_EQ(table->GetID("B@"), second);
  // Both hash to 2242 (65 * 33 + 97 and 66 * 33 + 64); ids stand in the bucket in the order they
  // were added.
  EXPECT_EQ(table->Buckets()[NameHash("Aa") % 4096], (std::vector<int32_t>{first, second}));
}

TEST(NameTable, ASingleBucketStillFindsEveryName) {
  Ref<TXmlNameTable> table(new TXmlNameTable(1));
  // The first pass adds the names, the second must find the same ids. With one bucket, the hash no
  // longer narrows the search there: all 105 ids, five of them fixed, share it.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(table->GetID("n" + std::to_string(i)), 5 + i);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(table->GetID("n" + std::to_string(i)), 5 + i);
  ASSERT_EQ(table->Buckets().size(), 1u);
  EXPECT_EQ(table->Buckets()[0].size(), 105u);
}

TEST(NameTable, ManyNamesStayDenseAndFoundAcrossIndexGrowth) {
  auto table = NewTable();
  const int kNames = 300000;
  // ASSERT stops at the first wrong id instead of reporting up to 300000 failures.
  for (int i = 0; i < kNames; ++i) ASSERT_EQ(table->GetID("name" + std::to_string(i)), 5 + i);
  for (int i = 0; i < kNames; i += 997) EXPECT_EQ(table->GetID("name" + std::to_string(i)), 5 + i);
  EXPECT_EQ(table->Count(), kNames + 5);
  // The bucket sizes must add up to the name count, so growth neither loses an id nor lists one
  // twice.
  size_t listed = 0;
  for (const auto& bucket : table->Buckets()) listed += bucket.size();
  EXPECT_EQ(listed, static_cast<size_t>(table->Count()));
}

TEST(NameTable, AssignTakesASoundStoredLayout) {
  auto source = NewTable();
  source->GetID("alpha");
  source->GetID("beta");
  Ref<TXmlNameTable> target(new TXmlNameTable(16));
  target->GetID("other");
  ASSERT_TRUE(target->Assign(source->FNames, source->Buckets()));
  // The bucket count comes from the source too, replacing the 16 the target was made with.
  EXPECT_EQ(target->Buckets().size(), 4096u);
  EXPECT_EQ(target->GetID("beta"), 6);
  EXPECT_EQ(target->GetID("other"), 7);  // dropped with the old content, so new again
  EXPECT_EQ(target->Buckets()[NameHash("other") % 4096].back(), 7);
}

// Each case breaks one rule of a layout that is otherwise sound where possible, so that no other
// check can refuse it first. "alpha" has id 5, right after the fixed names.
TEST(NameTable, AssignRefusesUnsoundLayoutsAndKeepsTheTable) {
  auto sound = NewTable();
  sound->GetID("alpha");
  const auto names = sound->FNames;
  const auto buckets = sound->Buckets();
  const size_t alphaBucket = NameHash("alpha") % 4096;

  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> buckets;
  };
  std::vector<Case> cases;
  cases.push_back({"no buckets", names, {}});
  {
    auto b = buckets;
    b[alphaBucket].push_back(99);
    cases.push_back({"id beyond the names", names, b});
  }
  {
    auto b = buckets;
    b[alphaBucket].push_back(-1);
    cases.push_back({"negative id", names, b});
  }
  {
    auto b = buckets;
    b[alphaBucket].clear();
    // Id 5 is still listed exactly once, only under a bucket its hash does not select. The modulo
    // wraps if alpha's bucket is the last.
    b[(alphaBucket + 1) % 4096].push_back(5);
    cases.push_back({"id in the wrong bucket", names, b});
  }
  {
    auto b = buckets;
    b[alphaBucket].push_back(5);
    cases.push_back({"id listed twice", names, b});
  }
  {
    auto b = buckets;
    b[alphaBucket].clear();
    cases.push_back({"id not listed", names, b});
  }
  {
    auto n = names;
    n.push_back("alpha");
    auto b = buckets;
    // The second "alpha" gets its own id in the correct bucket, leaving the duplicate name as the
    // only fault.
    b[alphaBucket].push_back(6);
    cases.push_back({"repeated name", n, b});
  }
  {
    auto n = names;
    n[0] = "#txt";
    auto b = buckets;
    // Id 0 moves to the bucket of its new name, so the buckets agree with the names and only the
    // fixed-name rule is broken.
    for (auto& bucket : b) std::erase(bucket, 0);
    b[NameHash("#txt") % 4096].push_back(0);
    cases.push_back({"fixed name changed", n, b});
  }
  cases.push_back({"fixed names missing", {}, {{}}});

  for (const Case& c : cases) {
    auto table = NewTable();
    const int32_t mine = table->GetID("mine");
    EXPECT_FALSE(table->Assign(c.names, c.buckets)) << c.what;
    EXPECT_EQ(table->GetID("mine"), mine) << c.what;
    // "alpha" must be new here and get the next id; any other value would mean that a refused
    // Assign left names behind.
    EXPECT_EQ(table->GetID("alpha"), mine + 1) << c.what;
    EXPECT_EQ(table->Buckets().size(), 4096u) << c.what;
  }
}

TEST(NameTable, OnlyTheLibrarysOwnTableIsAccepted) {
  struct Foreign : IXmlNameTable {
    int32_t GetID(std::string_view) override { return 0; }
    std::string GetName(int32_t) const override { return {}; }
  };
  Ref<IXmlNameTable> foreign(new Foreign);
  EXPECT_THROW(TXmlNameTable::FromInterface(foreign.get()), EInvalidCast);
  EXPECT_THROW(TXmlNameTable::FromInterface(nullptr), EInvalidCast);
  auto own = NewTable();
  EXPECT_EQ(TXmlNameTable::FromInterface(own.get()), own.get());
}

}  // namespace

namespace {

// A document of a few hundred nodes on its own table.
Ref<IXmlDocument> DocumentOn(const Ref<TXmlNameTable>& table) {
  Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", Ref<IXmlNameTable>(table));
  std::string text = "<r>";
  for (int i = 0; i < 300; ++i) text += "<e a='1'>t</e>";
  doc->LoadXmlText(text + "</r>");
  return doc;
}

// Nodes count their table through a per-thread reserve; once the nodes are gone and the thread
// has turned to another table (or ended), only the real holders count.
void TurnToAnotherTable() {
  NewXmlDocument("", "1.0", "", NewXmlNameTable())->AppendElement("x");
}

TEST(NameTableCount, NodesCountTheirTableWhileTheyLive) {
  Ref<TXmlNameTable> table = NewTable();
  Ref<IXmlDocument> doc = DocumentOn(table);
  Ref<IXmlNode> kept = doc->GetRootElement()->GetChildNodes()->Item(7);
  doc = nullptr;
  TurnToAnotherTable();
  EXPECT_GT(table->RefCount(), 1);  // the node kept still counts it
  EXPECT_EQ(kept->GetNameTable().get(), static_cast<IXmlNameTable*>(table.get()));
  // The release has to come before the turn to another table, which is what makes this thread give
  // back the counts it holds in reserve.
  kept = nullptr;
  TurnToAnotherTable();
  EXPECT_EQ(table->RefCount(), 1);
}

TEST(NameTableCount, NodesMadeOnOneThreadAndReleasedOnAnother) {
  Ref<TXmlNameTable> table = NewTable();
  Ref<IXmlDocument> doc;
  std::thread maker([&] { doc = DocumentOn(table); });
  // Joining ends the maker, and with it that thread's reserve of counts.
  maker.join();
  std::thread releaser([&] {
    doc = nullptr;
    // The reserve is per thread, so the turn must happen on the thread that released the nodes;
    // doing it on the main thread would not settle this one's counts.
    TurnToAnotherTable();
  });
  releaser.join();
  EXPECT_EQ(table->RefCount(), 1);
}

}  // namespace
