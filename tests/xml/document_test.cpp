/*
 * Creates documents with NewXmlDocument and checks through the public interfaces what they hold
 * after being made, reinitialised, given text, cloned or extended with new nodes. Each test builds
 * its own documents, but those made without a name table share the default one, so names
 * registered by one test can already be there in the next. For that reason ids are compared with
 * each other and never with fixed numbers. A document made with a root name has two children, the
 * declaration and then the root, and several counts below rest on that.
 */
#include <gtest/gtest.h>

#include <string>

#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlTestSupport.h"

using namespace torvane::xml;
using torvane::xml::test_support::ExpectXmlError;

namespace {

TEST(DocumentFactory, WithoutARootNameTheDocumentIsEmpty) {
  auto doc = NewXmlDocument();
  EXPECT_EQ(doc->GetChildNodes()->Count(), 0);
  EXPECT_EQ(doc->GetRootElement(), nullptr);
  EXPECT_EQ(doc->GetText(), "");
  EXPECT_EQ(doc->GetNodeName(), "#document");
  EXPECT_FALSE(doc->GetPreserveWhiteSpace());
}

TEST(DocumentFactory, ARootNameGivesTheDeclarationAndTheRoot) {
  struct Case {
    const char* version;
    const char* encoding;
    const char* declaration;
  };
  // An empty encoding is replaced by UTF-8, but an empty version is written as it is.
  const Case cases[] = {
      {"1.0", "", "version=\"1.0\" encoding=\"UTF-8\""},
      {"1.1", "windows-1251", "version=\"1.1\" encoding=\"windows-1251\""},
      {"", "", "version=\"\" encoding=\"UTF-8\""},
  };
  for (const Case& c : cases) {
    auto doc = NewXmlDocument("root", c.version, c.encoding);
    auto children = doc->GetChildNodes();
    ASSERT_EQ(children->Count(), 2);
    auto declaration = children->Item(0);
    EXPECT_EQ(declaration->GetNodeType(), NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(declaration->GetNodeName(), "xml");
    EXPECT_EQ(declaration->GetText(), c.declaration);
    EXPECT_EQ(children->Item(1)->GetNodeName(), "root");
    EXPECT_EQ(doc->GetRootElement(), children->Item(1));
    EXPECT_EQ(doc->GetRootElement()->GetParentNode(), doc);
  }
}

TEST(DocumentFactory, OnlyTheLibrarysOwnNameTableIsAccepted) {
  struct Foreign : IXmlNameTable {
    int32_t GetID(std::string_view) override { return 0; }
    std::string GetName(int32_t) const override { return {}; }
  };
  // Foreign implements the whole interface and is still refused: the check is on the implementing
  // class, not on the interface.
  EXPECT_THROW(NewXmlDocument("root", "1.0", "", Ref<IXmlNameTable>(new Foreign)), EInvalidCast);
  Ref<IXmlNameTable> own = NewXmlNameTable();
  EXPECT_EQ(NewXmlDocument("", "1.0", "", own)->GetNameTable(), own);
}

TEST(DocumentFactory, DocumentsWithoutATableShareTheDefaultOne) {
  auto a = NewXmlDocument("root");
  auto b = NewXmlDocument();
  EXPECT_EQ(a->GetNameTable(), DefaultNameTable());
  EXPECT_EQ(b->GetNameTable(), DefaultNameTable());
  auto node = a->GetRootElement()->AppendElement("shared-name");
  const int32_t id = node->GetNameID();
  EXPECT_EQ(b->GetNameTable()->GetID("shared-name"), id);
  // The node is taken out of one document and put into the other. Its id stays valid without
  // translation only because both use the same table; the owner changes with the append.
  a->GetRootElement()->RemoveChild(node);
  b->AppendChild(node);
  EXPECT_EQ(node->GetNameID(), id);
  EXPECT_EQ(node->GetOwnerDocument(), b);
}

// One thread reads with several tables in turn, each giving the same names other ids, also a
// table made where an earlier one was released: every read names its nodes right.
TEST(DocumentFactory, ReadsOnOneThreadNameTheirNodesOnEachTable) {
  const std::string xml = "<alpha beta=\"1\"><gamma/></alpha>";
  auto readOn = [&xml](const Ref<IXmlNameTable>& table) {
    auto doc = NewXmlDocument("", "1.0", "", table);
    doc->LoadXmlText(xml);
    auto root = doc->GetRootElement();
    return root->GetNodeName() + " " + root->GetAttrName(0) + " " +
           root->GetChildNodes()->Item(0)->GetNodeName();
  };
  // The table dies at the end of each round, so the next may get the same address, and anything
  // remembered by address alone would then give wrong names. The padding shifts the ids: "beta"
  // follows one pad name in round 0 and three in round 2.
  for (int round = 0; round < 3; ++round) {
    Ref<IXmlNameTable> table = NewXmlNameTable();
    for (int i = 0; i <= round; ++i) table->GetID("pad" + std::to_string(i));
    table->GetID(round == 1 ? "gamma" : "beta");  // the names in another order
    EXPECT_EQ(readOn(table), "alpha beta gamma");
    EXPECT_EQ(readOn(DefaultNameTable()), "alpha beta gamma");
  }
}

TEST(DocumentInit, ReplacesWhateverTheDocumentHeld) {
  auto doc = NewXmlDocument("old");
  doc->AppendComment("c");
  // Set before InitDocument to show that the flag survives while the comment and the old root go.
  doc->SetPreserveWhiteSpace(true);
  auto root = doc->InitDocument("1.0", "", "new");
  ASSERT_EQ(doc->GetChildNodes()->Count(), 2);
  EXPECT_EQ(doc->GetRootElement(), root);
  EXPECT_EQ(root->GetNodeName(), "new");
  EXPECT_TRUE(doc->GetPreserveWhiteSpace());
  // A root without a name, or a declaration that ends early, would not read back: refused, and
  // the document keeps what it held.
  const std::string before = doc->GetXmlText();
  ExpectXmlError([&] { doc->InitDocument("1.0", "", ""); }, msg::kNameId);
  ExpectXmlError([&] { doc->InitDocument("1.0", "", "a b"); }, "Некорректное имя: \"a b\"");
  ExpectXmlError([&] { doc->InitDocument("1.0?><x/><?y", "", "r"); }, msg::kPIEnd);
  // Unchanged text after three refusals shows that the arguments are checked before the old
  // content is removed.
  EXPECT_EQ(doc->GetXmlText(), before);
}

TEST(DocumentText, SetTextLeavesOneTextChildAndGetTextJoins) {
  auto doc = NewXmlDocument("root");
  doc->AppendComment("comment");
  doc->GetRootElement()->SetText("a");
  EXPECT_EQ(doc->GetText(), "a");
  // Setting a value on the document replaces all its children, root and declaration included. The
  // integer is kept as the text "5", so the data type reads back as a string.
  doc->SetValue(Variant::Integer(5));
  ASSERT_EQ(doc->GetChildNodes()->Count(), 1);
  EXPECT_EQ(doc->GetChildNodes()->Item(0)->GetNodeType(), NODE_TEXT);
  EXPECT_EQ(doc->GetText(), "5");
  EXPECT_EQ(doc->GetDataType(), varString);
  EXPECT_EQ(doc->GetRootElement(), nullptr);
}

TEST(DocumentClone, CopiesChildrenButNotTheWhiteSpaceFlag) {
  auto doc = NewXmlDocument("root");
  doc->GetRootElement()->AppendElement("child")->SetText("x");
  doc->SetPreserveWhiteSpace(true);
  auto shallow = doc->CloneNode(false);
  EXPECT_EQ(shallow->GetChildNodes()->Count(), 0);
  auto deep = doc->CloneNode(true);
  // CloneNode returns a plain node. Asking the cloned document for its owner document gives the
  // document interface needed below.
  auto copy = deep->GetOwnerDocument();
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->GetPreserveWhiteSpace());
  // Sharing the table keeps name ids equal in the original and the copy.
  EXPECT_EQ(copy->GetNameTable(), doc->GetNameTable());
  EXPECT_EQ(copy->GetChildNodes()->Count(), 2);
  EXPECT_EQ(copy->GetRootElement()->GetText(), "x");
  EXPECT_NE(copy->GetRootElement(), doc->GetRootElement());
}

TEST(DocumentCreate, CreatedNodesAreLooseUntilAppended) {
  auto doc = NewXmlDocument("root");
  // Elements and processing instructions are made both by name and by name id, and both ways must
  // give equally loose nodes. A loose node already has the document's name table, though it has no
  // owner yet.
  const Ref<IXmlNode> created[] = {
      doc->CreateElement("e"),
      doc->CreateElement(doc->GetNameTable()->GetID("e")),
      doc->CreateText("t"),
      doc->CreateCDATASection("c"),
      doc->CreateComment("c"),
      doc->CreateProcessingInstruction("p", "d"),
      doc->CreateProcessingInstruction(doc->GetNameTable()->GetID("p"), "d"),
  };
  for (const auto& node : created) {
    EXPECT_EQ(node->GetParentNode(), nullptr);
    EXPECT_EQ(node->GetOwnerDocument(), nullptr);
    EXPECT_EQ(node->GetNameTable(), doc->GetNameTable());
    doc->GetRootElement()->AppendChild(node);
    EXPECT_EQ(node->GetOwnerDocument(), doc);
  }
  EXPECT_EQ(doc->CreateText("t")->GetDataType(), varString);
  // Still the declaration and the root: the created nodes went under the root, and the last text
  // was never appended.
  EXPECT_EQ(doc->GetChildNodes()->Count(), 2);
}

}  // namespace
