/*
 * Checks the node list on its own terms: positions, errors, growth, sorting, and what adding or
 * removing a node does to its parent link and reference count. Most tests start from a fixture
 * that builds a fresh document with one root element. The root's child list is an owned list,
 * which sets and clears parents. A list made with a null owner is detached and only holds
 * references, so several tests contrast the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "XmlDocument.h"
#include "XmlMessages.h"

using namespace torvane::xml;

namespace {

// Members initialize in declaration order, so FDoc must stay above FRoot, which is read from it.
struct NodeListTest : ::testing::Test {
  Ref<IXmlDocument> FDoc = NewXmlDocument("root");
  Ref<IXmlNode> FRoot = FDoc->GetRootElement();

  Ref<IXmlNode> Element(const char* name) { return FDoc->CreateElement(name); }
  // Puts a space after each name, the last included, so expected strings end in a space and an
  // empty list gives "".
  static std::string Names(const Ref<IXmlNodeList>& list) {
    std::string names;
    for (int32_t i = 0; i < list->Count(); ++i) names += list->Item(i)->GetNodeName() + " ";
    return names;
  }
  static Ref<IXmlNodeList> Detached() { return Ref<IXmlNodeList>(new TXmlNodeList(nullptr)); }
};

TEST(NodeListGrowth, FollowsTheLibrarysSteps) {
  // A new list has its four inline slots, the first step, from the start.
  Ref<TXmlNodeList> list(new TXmlNodeList(nullptr));
  EXPECT_EQ(list->FItems.size(), 4u);
  // FItems.size() is the capacity here, since it changes with no node added. The steps fit +4 up
  // to 8, +16 up to 64, then a quarter rounded down: 76 + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
  const std::vector<size_t> expected = {8, 12, 28, 44, 60, 76, 95, 118, 147};
  for (size_t step : expected) {
    list->Grow();
    EXPECT_EQ(list->FItems.size(), step);
  }
}

TEST_F(NodeListTest, InsertAddAndPositions) {
  auto list = FRoot->GetChildNodes();
  list->Add(Element("b"));
  // Index -1 appends, as does an index equal to Count() below.
  list->Insert(Element("c"), -1);
  list->Insert(Element("a"), 0);
  list->Insert(Element("ab"), 1);
  list->Insert(Element("d"), list->Count());
  EXPECT_EQ(Names(list), "a ab b c d ");
  EXPECT_EQ(list->IndexOf(list->Item(3)), 3);
  // The lookup goes by identity: this is a new node that merely shares the name of the one in the
  // list.
  EXPECT_EQ(list->IndexOf(Element("a")), -1);
}

TEST_F(NodeListTest, EveryOutOfRangeIndexIsTheListErrorAndChangesNothing) {
  auto list = FRoot->GetChildNodes();
  list->Add(Element("a"));
  list->Add(Element("b"));
  auto node = Element("x");
  // With two nodes held, 2 is out of range for Item and Delete but still valid for Insert, which
  // therefore fails first at 3. Likewise -1 means append for Insert, so its low case is -2.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Item -1", [&] { list->Item(-1); }},
      {"Item Count", [&] { list->Item(2); }},
      {"Delete -1", [&] { list->Delete(-1); }},
      {"Delete Count", [&] { list->Delete(2); }},
      {"Insert -2", [&] { list->Insert(node, -2); }},
      {"Insert Count+1", [&] { list->Insert(node, 3); }},
  };
  for (const auto& [what, call] : calls) {
    try {
      call();
      ADD_FAILURE() << what << " did not fail";
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), msg::kListIndex) << what;
    }
    EXPECT_EQ(Names(list), "a b ") << what;
  }
  EXPECT_EQ(node->GetParentNode(), nullptr);
  // The lambdas capture by reference, so the local is the only holder unless a failed Insert kept
  // a reference.
  EXPECT_EQ(node->RefCount(), 1);
}

TEST_F(NodeListTest, DeleteRemoveAndClearDetachFromTheOwnerOnly) {
  auto owned = FRoot->GetChildNodes();
  auto a = Element("a"), b = Element("b"), c = Element("c");
  owned->Add(a);
  owned->Add(b);
  owned->Add(c);
  auto detached = Detached();
  detached->Add(a);
  detached->Add(b);

  owned->Delete(2);  // the last one: nothing to shift
  EXPECT_EQ(c->GetParentNode(), nullptr);
  EXPECT_THROW(owned->Item(2), EXmlError);
  // Remove returns the index the node had, or -1 when the list does not hold it.
  EXPECT_EQ(owned->Remove(c), -1);
  EXPECT_EQ(Names(owned), "a b ");

  detached->Delete(0);  // a detached list leaves the parent alone
  EXPECT_EQ(a->GetParentNode(), FRoot);
  EXPECT_EQ(detached->Remove(b), 0);
  EXPECT_EQ(b->GetParentNode(), FRoot);

  owned->Clear();
  EXPECT_EQ(owned->Count(), 0);
  EXPECT_EQ(a->GetParentNode(), nullptr);
  EXPECT_EQ(b->GetParentNode(), nullptr);
  EXPECT_EQ(a->RefCount(), 1);  // only the test holds it now
}

TEST_F(NodeListTest, ANodeInTwoOwnedListsIsHeldByBothAndParentedByTheLast) {
  auto other = FRoot->AppendElement("other");
  auto node = Element("n");
  FRoot->AppendChild(node);
  other->AppendChild(node);
  EXPECT_EQ(FRoot->GetChildNodes()->IndexOf(node), 1);
  EXPECT_EQ(other->GetChildNodes()->IndexOf(node), 0);
  EXPECT_EQ(node->GetParentNode(), other);
  // One reference from each list and one from the local variable.
  EXPECT_EQ(node->RefCount(), 3);
}

TEST_F(NodeListTest, ReplaceSwapsTheParentAndTheReference) {
  auto old = FRoot->AppendElement("old");
  auto fresh = Element("fresh");
  auto* list = static_cast<TXmlNodeList*>(FRoot->GetChildNodes().get());
  list->Replace(0, TXmlNode::FromInterface(old));  // the same node: nothing happens
  EXPECT_EQ(old->GetParentNode(), FRoot);
  list->Replace(0, TXmlNode::FromInterface(fresh));
  EXPECT_EQ(old->GetParentNode(), nullptr);
  EXPECT_EQ(old->RefCount(), 1);
  EXPECT_EQ(fresh->GetParentNode(), FRoot);
  EXPECT_EQ(Names(FRoot->GetChildNodes()), "fresh ");
}

int32_t ByName(IXmlNode* a, IXmlNode* b) {
  return a->GetNodeName().compare(b->GetNodeName());
}
// Counts calls for a compare that is a plain function and can carry no state, so the test resets
// it before sorting.
int gCompareCalls = 0;
int32_t CountingCompare(IXmlNode* a, IXmlNode* b) {
  ++gCompareCalls;
  return ByName(a, b);
}
// Claims both a < b and b < a, so a scan that relies on the compare to stop it could run past the
// ends of the list.
int32_t AlwaysLess(IXmlNode*, IXmlNode*) {
  return -1;
}
int32_t AlwaysGreater(IXmlNode*, IXmlNode*) {
  return 1;
}

TEST_F(NodeListTest, SortOrdersByTheCompareFunctionWithoutTouchingLinks) {
  auto list = FRoot->GetChildNodes();
  gCompareCalls = 0;
  list->Sort(CountingCompare);
  // An empty list must be sorted without one call to the compare.
  EXPECT_EQ(gCompareCalls, 0);

  for (const char* name : {"m", "c", "x", "a", "m", "b", "z", "a"}) list->Add(Element(name));
  list->Sort(ByName);
  EXPECT_EQ(Names(list), "a a b c m m x z ");
  for (int32_t i = 0; i < list->Count(); ++i) {
    EXPECT_EQ(list->Item(i)->GetParentNode(), FRoot);
    EXPECT_EQ(list->Item(i)->RefCount(), 2);  // the list's and the temporary's
  }
}

TEST_F(NodeListTest, SortWithAnInconsistentCompareStaysInsideTheList) {
  auto list = Detached();
  for (int i = 0; i < 50; ++i) list->Add(Element(i % 2 ? "odd" : "even"));
  // The second compare sorts the order left by the first. The 25 "odd" names show that no swap
  // lost one kind of node in favour of the other.
  for (auto compare : {AlwaysLess, AlwaysGreater}) {
    list->Sort(compare);
    EXPECT_EQ(list->Count(), 50);
    int odd = 0;
    for (int32_t i = 0; i < list->Count(); ++i) odd += list->Item(i)->GetNodeName() == "odd";
    EXPECT_EQ(odd, 25);
  }
}

TEST_F(NodeListTest, SortOfALargeSortedListNeedsNoDeepStack) {
  auto list = Detached();
  for (int i = 0; i < 20000; ++i) {
    char name[16];
    // Zero padding makes byte order equal numeric order; unpadded, "n10" would sort before "n9".
    // Sorted input is the case where a quicksort with an end pivot recurses once per node.
    snprintf(name, sizeof name, "n%06d", i);
    list->Add(Element(name));
  }
  list->Sort(ByName);
  EXPECT_EQ(list->Item(0)->GetNodeName(), "n000000");
  EXPECT_EQ(list->Item(19999)->GetNodeName(), "n019999");
}

TEST_F(NodeListTest, MissingOrForeignNodesAreRefused) {
  auto list = FRoot->GetChildNodes();
  // A null node is an error even for the lookups, not a -1 result.
  EXPECT_THROW(list->Add(nullptr), EInvalidCast);
  EXPECT_THROW(list->IndexOf(nullptr), EInvalidCast);
  EXPECT_THROW(list->Remove(nullptr), EInvalidCast);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(NodeListTest, AnOwnedListRefusesItsOwnerAndItsAncestors) {
  auto child = FRoot->AppendElement("child");
  auto grandchild = child->AppendElement("grandchild");
  auto list = grandchild->GetChildNodes();
  // The owner itself, its parent and the root: adding one of them would place a node beneath
  // itself.
  for (const auto& node : {grandchild, child, FRoot}) {
    try {
      list->Add(node);
      ADD_FAILURE() << node->GetNodeName();
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), msg::kNodeCycle);
    }
  }
  EXPECT_EQ(list->Count(), 0);
  Detached()->Add(FRoot);  // a detached list is held by no node: no cycle possible
}

}  // namespace
