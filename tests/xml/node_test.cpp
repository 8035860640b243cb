#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlPool.h"
#include "XmlTestSupport.h"

using namespace torvane::xml;
using torvane::xml::test_support::ExpectXmlError;

namespace {

Ref<IXmlDocument> NewDocument() {
  return NewXmlDocument("root");
}

std::string ChildSummary(const Ref<IXmlNode>& node) {
  std::string out;
  auto list = node->GetChildNodes();
  for (int32_t i = 0; i < list->Count(); ++i)
    out += list->Item(i)->GetNodeName() + "=" + list->Item(i)->GetText() + ";";
  return out;
}

void AddAttr(const Ref<IXmlNode>& node, std::string_view name, Variant value) {
  TXmlNode* object = TXmlNode::FromInterface(node);
  object->FAttrs.push_back(TXmlAttrData{object->FNameTable->GetID(name), std::move(value)});
}

std::string AttrNameAt(const Ref<IXmlNode>& node, int32_t index) {
  TXmlNode* object = TXmlNode::FromInterface(node);
  return object->FNameTable->GetName(object->FAttrs[index].NameID);
}

TEST(NodeKinds, NamesTypesAndAsOperations) {
  auto doc = NewDocument();
  struct Case {
    Ref<IXmlNode> node;
    TXmlNodeType type;
    const char* name;
    int as;  // which As operation answers: 0 element, 1 text, 2 CDATA, 3 comment, 4 PI, -1 none
  };
  const std::vector<Case> cases = {
      {doc->CreateElement("item"), NODE_ELEMENT, "item", 0},
      {doc->CreateText("t"), NODE_TEXT, "#text", 1},
      {doc->CreateCDATASection("c"), NODE_CDATA_SECTION, "#cdata-section", 2},
      {doc->CreateComment("c"), NODE_COMMENT, "#comment", 3},
      {doc->CreateProcessingInstruction("pi", "d"), NODE_PROCESSING_INSTRUCTION, "pi", 4},
      {Ref<IXmlNode>(doc), NODE_DOCUMENT, "#document", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.node->GetNodeType(), c.type) << c.name;
    EXPECT_EQ(c.node->GetNodeName(), c.name);
    EXPECT_EQ(c.node->GetNameID(), c.node->GetNameTable()->GetID(c.name));
    const Ref<IXmlNode> as[] = {c.node->AsElement(), c.node->AsText(), c.node->AsCDATASection(),
                                c.node->AsComment(), c.node->AsProcessingInstruction()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(as[i] == c.node, i == c.as) << c.name << " As #" << i;
  }
}

TEST(NodeText, ElementSimpleValueMovesAheadOfNewChildren) {
  auto doc = NewDocument();
  auto element = doc->GetRootElement();
  element->SetText("v");
  EXPECT_EQ(element->GetText(), "v");
  EXPECT_EQ(element->GetChildNodes()->Count(), 1);  // asking for the list migrates the value
  element->AppendElement("x")->SetText("w");
  EXPECT_EQ(ChildSummary(element), "#text=v;x=w;");
  EXPECT_EQ(element->GetText(), "v w");
}

TEST(NodeText, TypedSimpleValueKeepsItsKindUntilMigrated) {
  auto doc = NewDocument();
  auto element = doc->CreateElement("n");
  EXPECT_EQ(element->GetDataType(), varString);  // empty value
  element->SetValue(Variant::Integer(42));
  EXPECT_EQ(element->GetDataType(), varInteger);
  EXPECT_EQ(element->GetValue().IntPayload(), 42);
  EXPECT_EQ(element->GetText(), "42");
  element->AppendComment("c");
  EXPECT_EQ(element->GetDataType(), varString);
  EXPECT_EQ(element->GetValue().Type(), varString);
  EXPECT_EQ(ChildSummary(element), "#text=42;#comment=c;");
}

TEST(NodeText, ElementJoinsElementTextAndCDATAChildren) {
  auto doc = NewDocument();
  auto element = doc->CreateElement("e");
  element->AppendText("a");
  element->AppendElement("b")->SetText("b");
  element->AppendComment("c");
  element->AppendCDATA("  d  ");
  element->AppendText("");
  element->AppendProcessingInstruction("p", "p");
  element->AppendElement("nested")->AppendElement("deeper")->SetText("e");
  EXPECT_EQ(element->GetText(), "a b d e");
  element->SetText("only");
  EXPECT_EQ(element->GetChildNodes()->Count(), 1);
  EXPECT_EQ(element->GetText(), "only");
}

TEST(NodeText, TextValueAndCharacterDataByKind) {
  auto doc = NewDocument();
  auto text = doc->CreateText("t");
  text->SetValue(Variant::Boolean(true));
  EXPECT_EQ(text->GetDataType(), varBoolean);
  EXPECT_EQ(text->GetText(), "1");
  text->SetText("x");
  EXPECT_EQ(text->GetDataType(), varString);

  auto pi = doc->CreateProcessingInstruction("p", " data ");
  EXPECT_EQ(pi->GetText(), " data ");
  pi->SetValue(Variant::Integer(7));
  EXPECT_EQ(pi->GetText(), "7");
  EXPECT_EQ(pi->GetDataType(), varString);
}

TEST(NodeText, CommentsAndCDATAAreTrimmedUnlessTheDocumentPreservesWhiteSpace) {
  auto doc = NewDocument();
  auto root = doc->GetRootElement();
  const std::string padded = "\t\n  x \x01 ";
  auto comment = root->AppendComment(padded);
  auto cdata = root->AppendCDATA(padded);
  auto detached = doc->CreateComment(padded);
  EXPECT_EQ(comment->GetText(), "x");
  EXPECT_EQ(cdata->GetText(), "x");
  EXPECT_EQ(root->GetText(), "x");
  EXPECT_EQ(detached->GetText(), "x");
  doc->SetPreserveWhiteSpace(true);
  EXPECT_EQ(comment->GetText(), padded);
  EXPECT_EQ(root->GetText(), padded);
  EXPECT_EQ(detached->GetText(), "x");  // in no document: the library default decides
  EXPECT_EQ(comment->GetValue().TextPayload(), padded);
}

TEST(NodeAttrs, ClearAttrsLeavesNoAttributes) {
  auto doc = NewDocument();
  auto element = doc->GetRootElement();
  element->ClearAttrs();
  EXPECT_EQ(TXmlNode::FromInterface(element)->AttrCount(), 0);
  AddAttr(element, "a", "1");
  AddAttr(element, "b", "2");
  element->ClearAttrs();
  EXPECT_EQ(TXmlNode::FromInterface(element)->AttrCount(), 0);
  EXPECT_GE(TXmlNode::FromInterface(element)->FAttrs.capacity(), 2u) << "the room stays";
}

TEST(NodeNavigation, SiblingsParentsAndOwnerDocument) {
  auto doc = NewDocument();
  auto root = doc->GetRootElement();
  auto a = root->AppendElement("a");
  auto b = root->AppendElement("b");
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(b->GetNextSibling(), nullptr);
  EXPECT_EQ(b->GetParentNode(), root);
  EXPECT_EQ(b->GetOwnerDocument(), doc);
  EXPECT_EQ(doc->GetOwnerDocument(), doc);
  auto loose = doc->CreateElement("loose");
  EXPECT_EQ(loose->GetParentNode(), nullptr);
  EXPECT_EQ(loose->GetNextSibling(), nullptr);
  EXPECT_EQ(loose->GetOwnerDocument(), nullptr);
  EXPECT_EQ(loose->GetChildNodes(), loose->GetChildNodes());  // created once
}

TEST(NodeChanges, NonChildReferencesAndMissingNodes) {
  auto doc = NewDocument();
  auto root = doc->GetRootElement();
  auto a = root->AppendElement("a");
  auto stranger = doc->CreateElement("stranger");
  root->InsertBefore(doc->CreateElement("first"), a);
  root->InsertBefore(doc->CreateElement("last"), stranger);  // not a child: appended
  root->InsertBefore(doc->CreateElement("end"), nullptr);
  root->ReplaceChild(doc->CreateElement("never"), stranger);
  EXPECT_EQ(root->RemoveChild(stranger), -1);
  EXPECT_EQ(ChildSummary(root), "first=;a=;last=;end=;");

  auto replacement = doc->CreateElement("b");
  root->ReplaceChild(replacement, a);
  EXPECT_EQ(a->GetParentNode(), nullptr);
  EXPECT_EQ(replacement->GetParentNode(), root);
  EXPECT_EQ(root->RemoveChild(replacement), 1);
  EXPECT_EQ(ChildSummary(root), "first=;last=;end=;");

  EXPECT_THROW(root->AppendChild(nullptr), EInvalidCast);
  EXPECT_THROW(root->InsertBefore(nullptr, a), EInvalidCast);
  EXPECT_THROW(root->ReplaceChild(nullptr, a), EInvalidCast);
  EXPECT_THROW(root->RemoveChild(nullptr), EInvalidCast);
  EXPECT_EQ(root->GetChildNodes()->Count(), 3);
}

TEST(NodeChanges, ANodeCannotGoUnderItselfOrItsDescendants) {
  auto doc = NewDocument();
  auto root = doc->GetRootElement();
  auto child = root->AppendElement("child");
  auto grandchild = child->AppendElement("grandchild");
  auto leaf = grandchild->AppendElement("leaf");
  const std::vector<std::pair<const char*, std::function<void()>>> inserts = {
      {"append self", [&] { child->AppendChild(child); }},
      {"append parent", [&] { grandchild->AppendChild(child); }},
      {"append document", [&] { leaf->AppendChild(doc); }},
      {"insert ancestor", [&] { leaf->InsertBefore(root, nullptr); }},
      {"replace with ancestor", [&] { grandchild->ReplaceChild(child, leaf); }},
  };
  const std::string before = ChildSummary(root) + ChildSummary(child) + ChildSummary(grandchild);
  for (const auto& [what, insert] : inserts) {
    try {
      insert();
      ADD_FAILURE() << what;
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), msg::kNodeCycle) << what;
    }
    EXPECT_EQ(ChildSummary(root) + ChildSummary(child) + ChildSummary(grandchild), before);
  }
  EXPECT_EQ(leaf->GetParentNode(), grandchild);
}

TEST(NodeChanges, CyclesAreFoundAlsoThroughListsThatNoLongerParentTheNode) {
  // x sits twice in y's list; removing one copy clears x's parent link while y still holds
  // it, so only the lists show that y is above x.
  auto doc = NewDocument();
  auto y = doc->CreateElement("y");
  auto x = doc->CreateElement("x");
  y->AppendChild(x);
  y->AppendChild(x);
  y->RemoveChild(x);
  ASSERT_EQ(x->GetParentNode(), nullptr);
  EXPECT_THROW(x->AppendChild(y), EXmlError);
  EXPECT_EQ(x->GetChildNodes()->Count(), 0);
}

TEST(NodeClone, ShallowAndDeepCopies) {
  auto doc = NewDocument();
  auto root = doc->GetRootElement();
  auto element = root->AppendElement("e");
  AddAttr(element, "a", "1");
  AddAttr(element, "b", Variant::Integer(2));
  element->ClearAttrs();
  AddAttr(element, "c", "3");  // one live record, spare capacity behind it
  element->AppendText("t");
  element->AppendElement("child")->AppendCDATA("cd");

  auto shallow = element->CloneNode(false);
  EXPECT_EQ(shallow->GetNodeName(), "e");
  EXPECT_EQ(shallow->GetParentNode(), nullptr);
  EXPECT_EQ(shallow->GetChildNodes()->Count(), 0);
  EXPECT_EQ(TXmlNode::FromInterface(shallow)->FAttrs.size(), 1u);
  EXPECT_EQ(AttrNameAt(shallow, 0), "c");

  auto valued = doc->CreateElement("v");
  valued->SetValue(Variant::Double(1.5));
  EXPECT_EQ(valued->CloneNode(false)->GetDataType(), varDouble);

  auto deep = element->CloneNode(true);
  EXPECT_EQ(deep->GetParentNode(), nullptr);
  EXPECT_EQ(ChildSummary(deep), "#text=t;child=cd;");
  EXPECT_EQ(deep->GetText(), "t cd");
  deep->GetChildNodes()->Item(1)->SetText("changed");
  EXPECT_EQ(element->GetText(), "t cd");  // the copy shares nothing

  auto text = doc->CreateText("x");
  text->AppendText("never copied");
  EXPECT_EQ(text->CloneNode(true)->GetChildNodes()->Count(), 0);
  auto pi = doc->CreateProcessingInstruction("target", "data");
  AddAttr(pi, "a", "1");
  auto piCopy = pi->CloneNode(true);
  EXPECT_EQ(piCopy->GetNodeName(), "target");
  EXPECT_EQ(piCopy->GetText(), "data");
  EXPECT_EQ(TXmlNode::FromInterface(piCopy)->AttrCount(), 0);
}

TEST(NodeTables, MovingBetweenTablesKeepsEveryName) {
  auto from = NewXmlDocument("root", "1.0", "", NewXmlNameTable());
  auto to = NewXmlDocument("root", "1.0", "", NewXmlNameTable());
  to->GetNameTable()->GetID("padding so that the ids differ");
  auto moved = from->GetRootElement()->AppendElement("moved");
  AddAttr(moved, "attr", "1");
  moved->AppendElement("inner")->AppendProcessingInstruction("target", "d");
  moved->AppendComment("c");
  from->GetRootElement()->RemoveChild(moved);
  to->GetRootElement()->AppendChild(moved);

  EXPECT_EQ(moved->GetNameTable(), to->GetNameTable());
  EXPECT_EQ(moved->GetNodeName(), "moved");
  EXPECT_EQ(moved->GetNameID(), to->GetNameTable()->GetID("moved"));
  EXPECT_NE(moved->GetNameID(), from->GetNameTable()->GetID("moved"));
  EXPECT_EQ(AttrNameAt(moved, 0), "attr");
  auto pi = moved->GetChildNodes()->Item(0)->GetChildNodes()->Item(0);
  EXPECT_EQ(pi->GetNameTable(), to->GetNameTable());
  EXPECT_EQ(pi->GetNodeName(), "target");
  EXPECT_EQ(moved->GetChildNodes()->Item(1)->GetNodeName(), "#comment");
}

TEST(NodeTables, ANodeOnAThirdTableInsideTheSubtreeIsMappedFromItsOwnTable) {
  Ref<IXmlNameTable> first = NewXmlNameTable(), second = NewXmlNameTable(),
                     third = NewXmlNameTable();
  second->GetID("filler-1");
  second->GetID("filler-2");
  auto one = NewXmlDocument("", "", "", first);
  auto two = NewXmlDocument("", "", "", second);
  auto three = NewXmlDocument("", "", "", third);
  auto top = one->CreateElement("top");
  auto shared = one->CreateElement("shared");
  AddAttr(shared, "attr", "1");
  top->AppendChild(shared);
  two->AppendChild(shared);  // still in top's list, now on the second table
  three->AppendChild(top);
  EXPECT_EQ(shared->GetNameTable(), third);
  EXPECT_EQ(shared->GetNodeName(), "shared");
  EXPECT_EQ(AttrNameAt(shared, 0), "attr");
}

// Moving a node onto another table adds the names its subtree uses there, not every name of
// its old table.
TEST(NodeTables, AMoveAddsOnlyTheNamesTheSubtreeUses) {
  Ref<IXmlNameTable> big = NewXmlNameTable(), small = NewXmlNameTable();
  for (int i = 0; i < 1000; ++i) big->GetID("filler" + std::to_string(i));
  auto from = NewXmlDocument("root", "1.0", "", big);
  auto to = NewXmlDocument("root", "1.0", "", small);
  auto moved = from->GetRootElement()->AppendElement("moved");
  moved->SetAttr("filler7", "1");
  moved->AppendElement("inner")->AppendProcessingInstruction("target", "d");
  const int32_t before = TXmlNameTable::FromInterface(small.get())->Count();
  to->GetRootElement()->AppendChild(moved);
  EXPECT_EQ(TXmlNameTable::FromInterface(small.get())->Count(), before + 4);
  EXPECT_EQ(moved->GetAttrName(0), "filler7");
  EXPECT_EQ(moved->GetChildNodes()->Item(0)->GetChildNodes()->Item(0)->GetNodeName(), "target");
}

// What would give a tree whose text no reader loads as written (markup that was never a node,
// a nameless or misnamed node) is refused, and the tree stays as it was.
TEST(NodeChanges, ArgumentsThatWouldNotReadBackAreRefused) {
  auto doc = NewXmlDocument("root");
  auto root = doc->GetRootElement();
  auto comment = root->AppendComment("c");
  auto pi = root->AppendProcessingInstruction("pi", "d");
  const std::vector<std::pair<std::function<void()>, std::string>> refused = {
      {[&] { root->AppendElement(INT32_MIN); }, msg::kNameId},
      {[&] { root->AppendElement(-1); }, msg::kNameId},
      {[&] { root->AppendElement("x/><evil"); }, "Некорректное имя: \"x/><evil\""},
      {[&] { root->AppendElement(""); }, msg::kNameId},
      {[&] { root->AppendElement(doc->GetNameTable()->GetID("#comment")); },
       "Некорректное имя: \"#comment\""},
      {[&] { root->AppendProcessingInstruction(1 << 20, "d"); }, msg::kNameId},
      {[&] { root->AppendProcessingInstruction("?x", "d"); }, "Некорректное имя: \"?x\""},
      {[&] { root->GetOrAddChild(-1); }, msg::kNameId},
      {[&] { root->SetChildText("a b", "t"); }, "Некорректное имя: \"a b\""},
      {[&] { root->GetChildText(1 << 20, ""); }, msg::kNameId},
      {[&] { root->RequireChild(-7); }, msg::kNameId},
      {[&] { root->SelectChildNodes(1 << 20); }, msg::kNameId},
      {[&] { doc->CreateElement("1a"); }, "Некорректное имя: \"1a\""},
      {[&] { doc->CreateProcessingInstruction(-1, "d"); }, msg::kNameId},
      {[&] { root->AppendComment("--><evil2/><!--"); }, msg::kCommentEnd},
      {[&] { doc->CreateComment("a-->"); }, msg::kCommentEnd},
      {[&] { comment->SetText("-->"); }, msg::kCommentEnd},
      {[&] { comment->SetValue(Variant::String("x-->y")); }, msg::kCommentEnd},
      {[&] { root->AppendProcessingInstruction("pi", "a?>b"); }, msg::kPIEnd},
      {[&] { doc->CreateProcessingInstruction("pi", "?>"); }, msg::kPIEnd},
      {[&] { pi->SetText("x?><evil/>"); }, msg::kPIEnd},
      // The declaration's data is read as attributes: anything else would not load.
      {[&] { doc->AppendProcessingInstruction("xml", "foo"); }, msg::kDeclarationData},
      {[&] { doc->InitDocument("]]>", "<", "root"); }, msg::kDeclarationData},
  };
  const std::string before = doc->GetXmlText();
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(test_support::MessageOf(refused[i].first), refused[i].second) << "operation " << i;
  EXPECT_EQ(doc->GetXmlText(), before);
  // Close to the refused texts, but sound: they read back as the nodes they were.
  root->AppendComment("a->b--c-");
  root->AppendProcessingInstruction("pi", "a?b>?");
  root->AppendElement("_x-1.y:z")->AppendElement("\xD0\xB8\xD0\xBC\xD1\x8F");
  auto again = NewXmlDocument();
  again->LoadXmlText(doc->GetXmlText());
  auto children = again->GetRootElement()->GetChildNodes();
  ASSERT_EQ(children->Count(), 5);
  EXPECT_EQ(children->Item(2)->GetText(), "a->b--c-");
  EXPECT_EQ(children->Item(4)->GetXmlText(), root->GetChildNodes()->Item(4)->GetXmlText());
}

TEST(NodeTables, IdsTheTableDoesNotHoldMakeNoNode) {
  auto from = NewXmlDocument("", "", "", NewXmlNameTable());
  for (int32_t id : {-1, 1 << 20, INT32_MIN}) {
    ExpectXmlError([&] { from->CreateElement(id); }, msg::kNameId);
  }
}

TEST(NodeLifetime, NodesAndListsOutliveTheirDocumentSafely) {
  Ref<IXmlNode> root, leaf;
  Ref<IXmlNodeList> topList, rootList;
  {
    auto doc = NewDocument();
    root = doc->GetRootElement();
    leaf = root->AppendElement("leaf");
    topList = doc->GetChildNodes();
    rootList = root->GetChildNodes();
  }
  EXPECT_EQ(root->GetParentNode(), nullptr);
  EXPECT_EQ(root->GetOwnerDocument(), nullptr);
  EXPECT_EQ(root->GetNextSibling(), nullptr);
  EXPECT_EQ(topList->Count(), 2);
  EXPECT_EQ(topList->Item(1), root);
  topList->Add(leaf->CloneNode(false));  // the list lost its owner: it is detached now
  EXPECT_EQ(topList->Item(2)->GetParentNode(), nullptr);
  topList->Delete(1);
  topList->Clear();
  root = nullptr;  // the root goes; its list still holds the leaf
  EXPECT_EQ(rootList->Count(), 1);
  EXPECT_EQ(leaf->GetParentNode(), nullptr);
  rootList->Add(leaf->CloneNode(true));
  EXPECT_EQ(rootList->Count(), 2);
}

// Releasing a read tree goes depth first; a node or list held anywhere in it, above or below
// the depth that release keeps track of, survives with its own subtree and without a parent.
TEST(NodeLifetime, HeldPartsOfAReleasedDeepTreeSurviveWhole) {
  constexpr int kDepth = 200;
  std::string xml;
  for (int i = 0; i < kDepth; ++i) xml += "<e n=\"" + std::to_string(i) + "\"><!--c-->";
  for (int i = 0; i < kDepth; ++i) xml += "t</e>";
  Ref<IXmlNode> shallow, deep, comment;
  Ref<IXmlNodeList> list;
  std::string deepText;
  {
    auto doc = NewXmlDocument();
    doc->LoadXmlText(xml);
    Ref<IXmlNode> node = doc->GetRootElement();
    for (int i = 0; i < kDepth - 1; ++i) {
      if (i == 10) shallow = node;
      if (i == 20) list = node->GetChildNodes();
      if (i == 15) comment = node->GetChildNodes()->Item(0);
      if (i == 150) deep = node;
      node = node->GetChildNodes()->Item(1);
    }
    deepText = deep->GetXmlText();
  }
  // The shallow element keeps its whole subtree, with the other held parts in it.
  EXPECT_EQ(shallow->GetParentNode(), nullptr);
  EXPECT_EQ(shallow->GetAttr("n", ""), "10");
  EXPECT_EQ(comment->GetParentNode()->GetAttr("n", ""), "15");
  EXPECT_EQ(deep->GetXmlText(), deepText);
  Ref<IXmlNode> node = shallow;
  for (int i = 10; i < kDepth - 1; ++i) node = node->GetChildNodes()->Item(1);
  EXPECT_EQ(node->GetText(), "t");
  node = nullptr;
  // Without it, each held part is on its own.
  shallow = nullptr;
  EXPECT_EQ(comment->GetParentNode(), nullptr);
  EXPECT_EQ(comment->GetText(), "c");
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Item(1)->GetAttr("n", ""), "21");
  EXPECT_EQ(list->Item(1)->GetParentNode(), nullptr);
  EXPECT_EQ(deep->GetParentNode()->GetAttr("n", ""), "149");  // under the held list
  list = nullptr;
  EXPECT_EQ(deep->GetParentNode(), nullptr);
  EXPECT_EQ(deep->GetXmlText(), deepText);
}

// A read tree goes with its document in one go while it is as the reader left it; any change
// (a part or a value held, a node put in or taken out, a list made) must leave held parts whole
// and nothing behind. Each case changes a read document and tells how to read what it holds,
// and what that must read as once the document has gone.
TEST(NodeLifetime, AReadTreeGoesWhateverWasDoneToIt) {
  // Besides: texts and values too long for the arena, which get blocks of their own, also one
  // that moves from its element into a text node, and more attributes than an element's block
  // has room for.
  const std::string huge(5000, 'h');
  std::string many;
  for (int i = 0; i < 24; ++i) many += " m" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!--top--><root a=\"a long attribute value, on the heap\">"
      "<x n=\"1\">a text long enough to need a block of its own</x><y/>"
      "<z><![CDATA[a section long enough for the heap]]><?pi data long enough for the heap?>"
      "<w>1</w><w>2</w><w>3</w><w>4</w><w>5</w><w>6</w></z>"
      "<huge v=\"" +
      huge + "\"" + many + ">" + huge + "</huge><mixed>" + huge + "<c/></mixed></root>";
  using Held = std::pair<std::function<std::string()>, std::string>;
  auto holding = [](const Ref<IXmlNode>& node) {
    return Held{[node] { return node->GetXmlText(); }, node->GetXmlText()};
  };
  auto child = [](const Ref<IXmlDocument>& doc, const char* name) {
    return doc->GetRootElement()->RequireChild(name);
  };
  const std::vector<std::pair<const char*, std::function<Held(const Ref<IXmlDocument>&)>>> cases = {
      {"nothing", [](const Ref<IXmlDocument>&) { return Held{}; }},
      {"an element held", [&](const Ref<IXmlDocument>& doc) { return holding(child(doc, "x")); }},
      {"a value held",
       [&](const Ref<IXmlDocument>& doc) {
         const Variant value = child(doc, "x")->GetValue();
         return Held{[value] { return std::string(value.TextPayload()); },
                     "a text long enough to need a block of its own"};
       }},
      {"a text copied out of the tree without a hold on its node",
       [](const Ref<IXmlDocument>& doc) {
         // As the library's own code may: straight through the lists, taking no reference.
         const TXmlNodeList& top = *TXmlNode::FromInterface(doc.get())->FChildList;
         TXmlNode* root = top.FItems[top.FCount - 1];
         auto* x = static_cast<TXmlElement*>(root->FChildList->FItems[0]);
         const Variant value = x->FValue;
         return Held{[value] { return std::string(value.TextPayload()); },
                     "a text long enough to need a block of its own"};
       }},
      {"a node put on the top level",
       [](const Ref<IXmlDocument>& doc) {
         doc->AppendChild(doc->CreateComment("added after the load, long enough for the heap"));
         return Held{};
       }},
      {"a child list held",
       [&](const Ref<IXmlDocument>& doc) {
         auto list = child(doc, "z")->GetChildNodes();
         auto last = [list] { return list->Item(list->Count() - 1)->GetXmlText(); };
         return Held{last, last()};
       }},
      {"a node taken out",
       [&](const Ref<IXmlDocument>& doc) {
         Ref<IXmlNode> x = child(doc, "x");
         doc->GetRootElement()->RemoveChild(x);
         return holding(x);
       }},
      {"a node put in a read element",
       [&](const Ref<IXmlDocument>& doc) {
         child(doc, "y")->AppendElement("added")->SetText("a new text long enough for a block");
         return Held{};
       }},
      {"a read element's content replaced",
       [&](const Ref<IXmlDocument>& doc) {
         child(doc, "z")->SetText("replaced with a text long enough for a block");
         return Held{};
       }},
      {"the content removed",
       [](const Ref<IXmlDocument>& doc) {
         doc->RemoveAllChildren();
         return Held{};
       }},
      {"read again",
       [&](const Ref<IXmlDocument>& doc) {
         Held held = holding(child(doc, "x"));
         doc->LoadXmlText(xml);
         return held;
       }},
  };
  auto first = NewXmlDocument();
  first->LoadXmlText(xml);  // the names are in the table from now on
  // The binary form also carries the document's own attributes, which are not the tree's.
  first->SetAttr("note", "an attribute of the document itself, long enough for a block");
  const std::string binary = first->GetBinaryXml();
  for (const auto& [name, change] : cases)
    for (const std::string* form : {&xml, &binary}) {
      SCOPED_TRACE(std::string(name) + (form == &binary ? ", from the binary form" : ""));
      const int64_t blocksBefore = PoolStats().BlockBytesInUse;
      const Ref<IXmlNameTable> table = NewXmlNameTable();
      Held held;
      {
        auto doc = NewXmlDocument("", "1.0", "", table);
        doc->LoadXmlText(*form);
        held = change(doc);
        doc->GetXmlText();  // the writer walks whatever is left
      }
      if (held.first) {
        EXPECT_EQ(held.first(), held.second);
      }
      held = Held{};
      // Pooled blocks stay reachable from their slabs, where a leak checker sees no leak.
      EXPECT_EQ(PoolStats().BlockBytesInUse, blocksBefore);
      // Every node's count on its table is given back: a load on another table takes back
      // the counts the thread kept at hand on this one.
      NewXmlDocument()->LoadXmlText("<other/>");
      EXPECT_EQ(table->RefCount(), 1);
    }
}

// A load that fails keeps the part read before the failure; that part goes with the document,
// also when the document reads again.
TEST(NodeLifetime, APartlyReadTreeGoesWithItsDocument) {
  auto doc = NewXmlDocument();
  EXPECT_THROW(doc->LoadXmlText("<root><a>a text long enough for a block</a><b x=\"1\" x=\"2\"/>"),
               EXmlError);
  EXPECT_EQ(doc->GetRootElement()->GetChildNodes()->Item(0)->GetText(),
            "a text long enough for a block");
  doc->LoadXmlText("<other>t</other>");
  auto fresh = NewXmlDocument();
  fresh->LoadXmlText("<other>t</other>");
  EXPECT_EQ(doc->GetXmlText(), fresh->GetXmlText());
}

TEST(NodeLifetime, TreesOutliveTheThreadThatBuiltThemAndDieOnAnother) {
  const std::string xml = "<root><a x=\"1\">one</a><b>two</b><!--c--><?p d?></root>";
  auto reference = NewXmlDocument();
  reference->LoadXmlText(xml);
  const std::string expected = reference->GetXmlText();
  auto loadedAgain = [&] {
    auto doc = NewXmlDocument();
    doc->LoadXmlText(xml);
    return doc->GetXmlText();
  };

  std::vector<Ref<IXmlDocument>> built(16);
  std::thread([&] {
    for (auto& doc : built) {
      doc = NewXmlDocument();
      doc->LoadXmlText(xml);
    }
  }).join();
  // The builder has ended; its memory is now taken over here and by a third thread.
  EXPECT_EQ(loadedAgain(), expected);
  std::string seenThere, builtThere;
  std::thread([&] {
    for (auto& doc : built) {
      seenThere += doc->GetXmlText() == expected ? "." : "x";
      doc = nullptr;
    }
    builtThere = loadedAgain();
  }).join();
  EXPECT_EQ(seenThere, std::string(built.size(), '.'));
  EXPECT_EQ(builtThere, expected);
  EXPECT_EQ(loadedAgain(), expected);
}

// A thread's own objects may release trees after the thread's node memory was handed on, while
// the thread ends; those blocks still go back, and other threads use them.
TEST(NodeLifetime, TreesReleasedAsTheirThreadEndsGiveTheirMemoryBack) {
  const std::string xml = "<root><a x=\"1\">one</a><b>two</b><!--c--><?p d?></root>";
  auto reference = NewXmlDocument();
  reference->LoadXmlText(xml);
  for (int round = 0; round < 3; ++round) {
    std::thread([&] {
      // Made before the thread's first node, so destroyed after its node memory is handed on.
      thread_local std::vector<Ref<IXmlDocument>> kept;
      for (int i = 0; i < 8; ++i) {
        kept.push_back(NewXmlDocument());
        kept.back()->LoadXmlText(xml);
      }
      kept.erase(kept.begin(), kept.begin() + 4);  // these go back while the thread runs
    }).join();
    auto doc = NewXmlDocument();
    doc->LoadXmlText(xml);
    EXPECT_EQ(doc->GetXmlText(), reference->GetXmlText());
  }
}

// A chain of MaxXmlDepth - 1 elements with a text at the bottom: under a root element its
// deepest element is at the deepest level the library takes.
Ref<IXmlNode> DeepChain(const Ref<IXmlDocument>& doc, IXmlNode** bottom) {
  Ref<IXmlNode> top = doc->CreateElement("level");
  Ref<IXmlNode> node = top;
  for (int i = 1; i < MaxXmlDepth - 1; ++i) node = node->AppendElement(i % 2 ? "odd" : "even");
  node->AppendText("bottom");
  AddAttr(node, "deep", "1");
  *bottom = node.get();
  return top;
}

TEST(NodeDepth, EveryStructuralOperationWorksAtTheDeepestNesting) {
  auto doc = NewDocument();
  IXmlNode* bottom = nullptr;
  auto top = DeepChain(doc, &bottom);
  doc->GetRootElement()->AppendChild(top);
  EXPECT_EQ(bottom->GetOwnerDocument(), doc);
  EXPECT_EQ(top->GetText(), "bottom");

  auto copy = top->CloneNode(true);
  EXPECT_EQ(copy->GetText(), "bottom");

  auto other = NewXmlDocument("root", "1.0", "", NewXmlNameTable());
  other->GetRootElement()->AppendChild(copy);
  IXmlNode* node = copy.get();
  for (int i = 1; i < MaxXmlDepth - 1; ++i) node = node->GetChildNodes()->Item(0).get();
  EXPECT_EQ(node->GetNameTable(), other->GetNameTable());
  EXPECT_EQ(node->GetNodeName(), (MaxXmlDepth - 2) % 2 ? "odd" : "even");
  EXPECT_EQ(AttrNameAt(Ref<IXmlNode>(node), 0), "deep");
  EXPECT_EQ(other->GetText(), "bottom");

  auto docCopy = doc->CloneNode(true);
  EXPECT_EQ(docCopy->GetText(), "bottom");
  top->RemoveAllChildren();
  EXPECT_EQ(top->GetText(), "");
  // The copies and the other document are released at the end of the test, deep as they are.
}

// The library never builds a tree its readers refuse: no element or processing instruction below
// MaxXmlDepth levels, however it would get there. Text may stand at any level.
TEST(NodeDepth, NothingNestsDeeperThanTheReadersTake) {
  auto doc = NewXmlDocument();
  doc->SetPreserveWhiteSpace(true);  // compact text: indented, it would grow as depth squared
  const Ref<IXmlNode> top = doc->AppendElement("e");
  Ref<IXmlNode> deepest = top;
  for (int i = 1; i < MaxXmlDepth; ++i) deepest = deepest->AppendElement("e");
  auto shallow = NewXmlDocument();
  const Ref<IXmlNode> root = shallow->AppendElement("r");
  const Ref<IXmlNode> pair = shallow->CreateElement("p");
  pair->AppendElement("q");

  struct Case {
    const char* what;
    std::function<void()> deepen;
  };
  const Case cases[] = {
      {"AppendElement", [&] { deepest->AppendElement("x"); }},
      {"AppendProcessingInstruction", [&] { deepest->AppendProcessingInstruction("pi", ""); }},
      {"GetOrAddChild", [&] { deepest->GetOrAddChild("x"); }},
      {"SetChildText", [&] { deepest->SetChildText("x", "t"); }},
      {"SetPathValue", [&] { deepest->SetPathValue("x", Variant("t")); }},
      {"AppendChild", [&] { deepest->AppendChild(shallow->CreateElement("x")); }},
      {"InsertBefore", [&] { deepest->InsertBefore(shallow->CreateElement("x"), nullptr); }},
      {"the child list's Add", [&] { deepest->GetChildNodes()->Add(shallow->CreateElement("x")); }},
      {"a subtree one level too deep", [&] { deepest->GetParentNode()->AppendChild(pair); }},
      {"the deep chain moved under a root", [&] { root->AppendChild(top); }},
  };
  const std::string before = doc->GetXmlText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.deepen();
      ADD_FAILURE() << "no error";
    } catch (const EXmlError& e) {
      EXPECT_EQ(e.Code(), XmlErrorCode::TreeTooDeep);
      EXPECT_EQ(e.Text(XmlLanguage::English), "Elements are nested more than 10000 levels deep.");
    }
  }
  EXPECT_EQ(doc->GetXmlText(), before);
  EXPECT_EQ(shallow->GetRootElement(), root);

  // What stays within the limit is taken, and every reader takes the tree back.
  deepest->AppendText("text at the deepest level");
  deepest->AppendComment("c");
  deepest->GetParentNode()->AppendElement("sibling");
  deepest->GetParentNode()->GetParentNode()->AppendChild(pair);
  auto fromText = NewXmlDocument();
  fromText->SetPreserveWhiteSpace(true);
  fromText->LoadXmlText(doc->GetXmlText());
  EXPECT_EQ(fromText->GetXmlText(), doc->GetXmlText());
  auto fromBinary = NewXmlDocument();
  fromBinary->LoadBinaryXml(doc->GetBinaryXml());
  EXPECT_EQ(fromBinary->GetBinaryXml(), doc->GetBinaryXml());
}

}  // namespace
