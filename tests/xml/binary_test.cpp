// The binary form of whole documents: the exact bytes, round trips that keep value kinds, the
// stream and file paths, and malformed forms, which must fail cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TorvaneXml.h"
#include "XmlBinaryIO.h"
#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlNameTable.h"
#include "XmlNode.h"
#include "XmlTestSupport.h"

using namespace ::torvane::xml::test_support;

namespace torvane::xml {
namespace {

// A compact integer, for building forms by hand.
std::string Int(int32_t v) {
  if (v >= 0 && v <= 127) return Bytes({v});
  if (v >= 128 && v <= 32511) return Bytes({128 + v / 256, v % 256});
  auto u = static_cast<uint32_t>(v);
  return Bytes({0xFF, static_cast<int>(u & 0xFF), static_cast<int>(u >> 8 & 0xFF),
                static_cast<int>(u >> 16 & 0xFF), static_cast<int>(u >> 24)});
}

std::string Id32(int32_t id) {
  auto u = static_cast<uint32_t>(id);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>(u >> 8 & 0xFF),
                static_cast<int>(u >> 16 & 0xFF), static_cast<int>(u >> 24)});
}

const std::string kHeader = std::string(BinXmlSignature) + Bytes({0, 0, 0, 0});

Ref<IXmlDocument> NewPrivateDocument() {
  return NewXmlDocument("", "1.0", "", NewXmlNameTable());
}

TXmlNode& Obj(const Ref<IXmlNode>& node) {
  return *TXmlNode::FromInterface(node);
}
TXmlDocument& Doc(const Ref<IXmlDocument>& doc) {
  return static_cast<TXmlDocument&>(*TXmlNode::FromInterface(doc.get()));
}

// Sets an attribute record directly, so these tests do not depend on the attribute operations.
void AddAttr(const Ref<IXmlNode>& node, std::string_view name, const Variant& value) {
  TXmlNode& n = Obj(node);
  n.FAttrs.push_back({n.FNameTable->GetID(name), value});
}

// The worked example: the five fixed names, a (5) and x (6); element a with x="1" and text hi.
const std::string kExample =
    kHeader + Bytes({0x07}) + Bytes({0x05}) + "#text" + Bytes({0x0E}) + "#cdata-section" +
    Bytes({0x08}) + "#comment" + Bytes({0x09}) + "#document" + Bytes({0x03}) + "xml" +
    Bytes({0x01}) + "a" + Bytes({0x01}) + "x" + Bytes({0x90, 0x00, 0x07}) +
    Bytes({0x61, 0x01, 0x05, 0x00, 0x00, 0x00}) + Bytes({0x78, 0x01, 0x06, 0x00, 0x00, 0x00}) +
    Bytes({0x83, 0x28, 0x01, 0x00, 0x00, 0x00, 0x00}) +
    Bytes({0x87, 0xB6, 0x01, 0x02, 0x00, 0x00, 0x00}) +
    Bytes({0x8A, 0xC2, 0x01, 0x01, 0x00, 0x00, 0x00}) +
    Bytes({0x8C, 0xF1, 0x01, 0x04, 0x00, 0x00, 0x00}) +
    Bytes({0x8D, 0x82, 0x01, 0x03, 0x00, 0x00, 0x00}) + Bytes({0x00, 0x01}) +
    Bytes({0x01, 0x05, 0x00}) + Bytes({0x01, 0x06, 0x81, 0x00, 0x01, 0x31}) + Bytes({0x01}) +
    Bytes({0x03, 0x81, 0x00, 0x02, 0x68, 0x69});

Ref<IXmlDocument> ExampleDocument() {
  auto doc = NewPrivateDocument();
  auto a = doc->AppendElement("a");
  AddAttr(a, "x", Variant::String("1"));
  a->AppendText("hi");
  return doc;
}

TEST(BinaryXmlTest, WorkedExampleByteForByte) {
  EXPECT_EQ(ExampleDocument()->GetBinaryXml(), kExample);

  auto doc = NewXmlDocument();
  doc->LoadBinaryXml(kExample);
  auto a = doc->GetRootElement();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetNodeName(), "a");
  ASSERT_EQ(Obj(a).AttrCount(), 1);
  EXPECT_EQ(a->GetAttrName(0), "x");
  EXPECT_EQ(Obj(a).FAttrs[0].Value.Type(), varString);
  EXPECT_EQ(a->GetText(), "hi");
  // The loaded table is the stored one, bucket layout included: saving again gives the same bytes.
  EXPECT_EQ(doc->GetBinaryXml(), kExample);
}

TEST(BinaryXmlTest, EmptyDocumentEndsWithAnEmptyNodeRecord) {
  const std::string form = NewPrivateDocument()->GetBinaryXml();
  EXPECT_EQ(form.substr(0, 18), kHeader);
  EXPECT_EQ(form.substr(form.size() - 2), Bytes({0x00, 0x00}));
  auto doc = NewXmlDocument();
  doc->AppendElement("old");
  doc->LoadBinaryXml(form);
  EXPECT_EQ(doc->GetChildNodes()->Count(), 0);
}

// A document with every value kind, every node kind, simple values and nesting.
Ref<IXmlDocument> RichDocument() {
  auto doc = NewPrivateDocument();
  AddAttr(doc, "docattr", Variant::Integer(9));
  doc->AppendProcessingInstruction("xml", "version=\"1.0\"");
  doc->AppendComment(" note ");
  auto root = doc->AppendElement("root");
  const Variant values[] = {
      Variant::String(std::string(300, 'L')),  // a text in a shared block of the heap
      Variant::Null(),
      Variant::Smallint(-300),
      Variant::Integer(123456),
      Variant::Single(0.25f),
      Variant::Double(3.5),
      Variant::Currency(125000),
      Variant::Date(40605.5),
      Variant::OleStr(u"ол"),
      Variant::Boolean(true),
      Variant::ShortInt(-7),
      Variant::Byte(250),
      Variant::Word(60000),
      Variant::LongWord(3000000000u),
      Variant::Int64(-(1LL << 40)),
      Variant::String("строка"),
      Variant::ByteArray("\x01\x02"),
      Variant::ByteArray(""),
      Variant(),
  };
  int i = 0;
  for (const Variant& v : values) AddAttr(root, "v" + std::to_string(i++), v);
  auto dated = root->AppendElement("dated");
  dated->SetValue(Variant::Date(40605.75));  // a simple value, no children
  auto mixed = root->AppendElement("mixed");
  mixed->AppendText("t");
  mixed->AppendCDATA("<c>");
  mixed->AppendElement("leaf")->SetValue(Variant::Integer(5));
  auto nullText = mixed->AppendText("");
  nullText->SetValue(Variant::Null());
  auto pi = root->AppendProcessingInstruction("pi", "data");
  AddAttr(pi, "pa", Variant::String("p"));
  pi->AppendElement("under-pi");
  doc->AppendComment("");
  return doc;
}

TEST(BinaryXmlTest, RoundTripKeepsTreeKindsAndValueTypes) {
  auto source = RichDocument();
  const std::string form = source->GetBinaryXml();

  auto doc = NewXmlDocument();
  doc->LoadBinaryXml(form);
  EXPECT_EQ(doc->GetBinaryXml(), form);

  ASSERT_EQ(Obj(doc).AttrCount(), 1);
  EXPECT_EQ(doc->GetAttrName(0), "docattr");
  auto children = doc->GetChildNodes();
  ASSERT_EQ(children->Count(), 4);
  EXPECT_EQ(children->Item(0)->GetNodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(children->Item(0)->GetNodeName(), "xml");
  EXPECT_EQ(children->Item(1)->GetNodeType(), NODE_COMMENT);

  auto root = doc->GetRootElement();
  TXmlNode& r = Obj(root);
  TXmlNode& s = Obj(source->GetRootElement());
  ASSERT_EQ(r.AttrCount(), s.AttrCount());
  for (int32_t i = 0; i < r.AttrCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(root->GetAttrName(i), "v" + std::to_string(i));
    EXPECT_EQ(r.FAttrs[i].Value.Type(), s.FAttrs[i].Value.Type());
  }
  auto dated = root->GetChildNodes()->Item(0);
  EXPECT_EQ(dated->GetDataType(), varDate);
  EXPECT_EQ(dated->GetValue().FloatPayload(), 40605.75);
  auto mixed = root->GetChildNodes()->Item(1);
  ASSERT_EQ(mixed->GetChildNodes()->Count(), 4);
  EXPECT_EQ(mixed->GetChildNodes()->Item(1)->GetNodeType(), NODE_CDATA_SECTION);
  EXPECT_EQ(mixed->GetChildNodes()->Item(2)->GetDataType(), varInteger);
  EXPECT_EQ(mixed->GetChildNodes()->Item(3)->GetDataType(), varNull);
  auto pi = root->GetChildNodes()->Item(2);
  EXPECT_EQ(pi->GetNodeName(), "pi");
  EXPECT_EQ(pi->GetText(), "data");
  EXPECT_EQ(pi->GetAttrName(0), "pa");
  EXPECT_EQ(pi->GetChildNodes()->Item(0)->GetNodeName(), "under-pi");
}

// A form whose element, processing instruction or attribute has no name, or a name that is not
// one, is refused with the read error: written as text, the tree would not read back.
TEST(BinaryXmlTest, NodesWithoutAValidNameAreRefused) {
  struct Case {
    const char* what;
    std::function<void(IXmlDocument&, TXmlNode&)> spoil;  // through the library's inside
  };
  const Case cases[] = {
      {"an element without a name",
       [](IXmlDocument&, TXmlNode& root) {
         root.GetChildList()->Append(TXmlElement::New(root.FNameTable.get(), -1));
       }},
      {"an element named #text",
       [](IXmlDocument&, TXmlNode& root) {
         root.GetChildList()->Append(TXmlElement::New(root.FNameTable.get(), 0));
       }},
      {"an instruction without a target",
       [](IXmlDocument&, TXmlNode& root) {
         root.GetChildList()->Append(new TXmlProcessingInstruction(root.FNameTable.get(), -1, ""));
       }},
      {"an attribute named 1x",
       [](IXmlDocument& doc, TXmlNode& root) {
         root.FAttrs.push_back({doc.GetNameTable()->GetID("1x"), Variant::String("v")});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = NewPrivateDocument();
    c.spoil(*source, Obj(source->AppendElement("r")));
    auto doc = NewXmlDocument();
    ExpectXmlError([&] { doc->LoadBinaryXml(source->GetBinaryXml()); }, msg::kBinRead);
  }
}

// Short attribute values are read with one load of 16 bytes: every length up to the longest
// short one and past it, with the rest of the form long or nearly over, comes back as it was.
TEST(BinaryXmlTest, AttributeValuesOfEveryLengthComeBackWhereverTheyLie) {
  auto source = NewPrivateDocument();
  auto root = source->AppendElement("r");
  for (int length = 0; length <= 20; ++length) {
    auto item = root->AppendElement("e");
    item->SetAttr("a", std::string(static_cast<size_t>(length), 'x'));
    item->SetAttr("b", std::string(static_cast<size_t>(20 - length), 'y') + "\xC3\xA9");
    item->SetAttr("c", "z");
  }
  // The last records end the form: fewer than 16 bytes follow their values.
  auto last = root->AppendElement("f");
  last->SetAttr("a", "1234567890abc");
  last->SetAttr("b", "q");
  auto doc = NewXmlDocument();
  doc->LoadBinaryXml(source->GetBinaryXml());
  EXPECT_EQ(doc->GetXmlText(), source->GetXmlText());
  auto items = doc->GetRootElement()->GetChildNodes();
  ASSERT_EQ(items->Count(), 22);
  for (int length = 0; length <= 20; ++length)
    EXPECT_EQ(items->Item(length)->GetAttr("a", "-"),
              std::string(static_cast<size_t>(length), 'x'));
  EXPECT_EQ(items->Item(21)->GetAttr("b", "-"), "q");

  // A short value whose name the table does not hold as a valid one, with much after it.
  auto spoiled = NewPrivateDocument();
  auto top = spoiled->AppendElement("r");
  Obj(top).FAttrs.push_back({spoiled->GetNameTable()->GetID("1x"), Variant::String("v")});
  for (int i = 0; i < 8; ++i) top->AppendElement("e")->SetAttr("a", "long enough to follow");
  ExpectXmlError([&] { NewXmlDocument()->LoadBinaryXml(spoiled->GetBinaryXml()); }, msg::kBinRead);
}

// The loop for short records stops at a name it has not yet seen checked; the records after it
// in the same element are read by the general one, and the next element's by the loop again.
TEST(BinaryXmlTest, AttributeNamesMetForTheFirstTimeAmongKnownOnesComeBack) {
  auto source = NewPrivateDocument();
  auto root = source->AppendElement("r");
  const std::vector<std::vector<const char*>> shapes = {
      {"a"}, {"a", "b"}, {"a", "b", "c"}, {"c", "a", "d", "b"}, {"e", "a"}, {"a", "e", "f"}};
  for (const auto& names : shapes) {
    auto item = root->AppendElement("e");
    for (const char* name : names) item->SetAttr(name, std::string("v-") + name);
  }
  auto doc = NewXmlDocument();
  doc->LoadBinaryXml(source->GetBinaryXml());
  EXPECT_EQ(doc->GetXmlText(), source->GetXmlText());
}

TEST(BinaryXmlTest, ElementWithChildrenStoresAnEmptySimpleValue) {
  auto doc = NewPrivateDocument();
  auto e = doc->AppendElement("e");
  e->SetValue(Variant::Integer(4));
  e->AppendElement("c");  // moves the value into a text child first
  auto loaded = NewXmlDocument();
  loaded->LoadBinaryXml(doc->GetBinaryXml());
  auto le = loaded->GetRootElement();
  EXPECT_EQ(static_cast<TXmlElement&>(Obj(le)).FValue.Type(), varEmpty);
  EXPECT_EQ(le->GetChildNodes()->Count(), 2);
  EXPECT_EQ(le->GetText(), "4");
}

TEST(BinaryXmlTest, LoadReplacesContentAndNameTable) {
  auto doc = NewXmlDocument();  // on the shared table
  doc->AppendElement("old");
  AddAttr(doc, "gone", Variant::Integer(1));
  auto shared = DefaultNameTable();
  const int32_t sharedCount = static_cast<TXmlNameTable&>(*shared).Count();

  doc->LoadBinaryXml(kExample);
  EXPECT_NE(doc->GetNameTable(), shared);
  EXPECT_EQ(static_cast<TXmlNameTable&>(*shared).Count(), sharedCount);
  EXPECT_EQ(Obj(doc).AttrCount(), 0);
  EXPECT_EQ(doc->GetChildNodes()->Count(), 1);
  EXPECT_EQ(doc->GetRootElement()->GetNameTable(), doc->GetNameTable());
}

TEST(BinaryXmlTest, WideStringOptionStoresNamesAsUtf16) {
  auto doc = NewPrivateDocument();
  doc->AppendElement("ключ")->AppendComment("коммент");
  std::ostringstream out;
  doc->SaveBinaryXmlStream(out, BinXmlWideStrings);
  const std::string form = out.str();
  EXPECT_EQ(form.substr(14, 4), Bytes({1, 0, 0, 0}));
  EXPECT_NE(form.find(Bytes({0x03, 'x', 0, 'm', 0, 'l', 0})), std::string::npos);

  auto loaded = NewXmlDocument();
  loaded->LoadBinaryXml(form);
  EXPECT_EQ(loaded->GetRootElement()->GetNodeName(), "ключ");
  EXPECT_EQ(loaded->GetRootElement()->GetChildNodes()->Item(0)->GetText(), "коммент");
  EXPECT_EQ(loaded->GetBinaryXml(), doc->GetBinaryXml());

  // Names and data that are not UTF-8 would come back as U+FFFD (two such names as one, which
  // no table can hold): the save refuses them before it writes anything.
  const std::function<void(IXmlDocument&)> lossy[] = {
      [](IXmlDocument& d) { d.AppendElement("caf\xE9"); },
      [](IXmlDocument& d) { d.GetNameTable()->GetID("\xFF"); },  // a name no node uses
      [](IXmlDocument& d) { d.AppendElement("r")->AppendComment("\xFE"); },
      [](IXmlDocument& d) { d.AppendCDATA("a\xC3"); },
      [](IXmlDocument& d) { d.AppendProcessingInstruction("pi", "\xED\xA0\x80"); },
  };
  const std::string file = (std::filesystem::temp_directory_path() / "torvane-wide.bin").string();
  for (size_t i = 0; i < std::size(lossy); ++i) {
    SCOPED_TRACE(i);
    auto latin = NewPrivateDocument();
    lossy[i](*latin);
    std::ostringstream refused;
    ExpectXmlError([&] { latin->SaveBinaryXmlStream(refused, BinXmlWideStrings); },
                   msg::kBinWriteWide);
    EXPECT_EQ(refused.str(), "");
    { std::ofstream(file) << "old"; }
    ExpectXmlError([&] { latin->SaveBinaryXmlFile(file, BinXmlWideStrings); }, msg::kBinWriteWide);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_NO_THROW(latin->GetBinaryXml());  // the 8-bit form keeps every byte
  }
  std::filesystem::remove(file);

  // Bits other than bit 0 mean nothing and are stored unchanged.
  std::ostringstream other;
  doc->SaveBinaryXmlStream(other, 0x80000002u);
  EXPECT_EQ(other.str().substr(14, 4), Bytes({2, 0, 0, 0x80}));
  EXPECT_EQ(other.str().substr(18), doc->GetBinaryXml().substr(18));
}

TEST(BinaryXmlTest, StreamPathMatchesStringPathOnLargeDocuments) {
  auto doc = NewPrivateDocument();
  auto root = doc->AppendElement("root");
  for (int i = 0; i < 20000; ++i) {
    auto item = root->AppendElement("item" + std::to_string(i % 500));
    AddAttr(item, "n", Variant::Integer(i));
    // Texts of every length up to past the one at which the string writer starts to take them
    // by reference, each with its own letter so that one in the wrong place shows.
    const char letter = static_cast<char>('a' + i % 26);
    if (i % 9 == 0) AddAttr(item, "v", Variant::String(std::string(1000 + i % 64, letter)));
    item->AppendText(std::string(static_cast<size_t>(i % 7 == 0 ? 990 + i % 70 : i % 50), letter));
  }
  root->AppendCDATA(std::string(200000, 'c'));  // larger than one block
  const std::string form = doc->GetBinaryXml();

  std::stringstream stream;
  doc->SaveBinaryXmlStream(stream, 0);
  EXPECT_EQ(stream.str(), form);

  stream.seekg(14);  // the stream load's hand-over comes after the signature
  auto loaded = NewXmlDocument();
  Doc(loaded).LoadBinaryXmlStream(stream);
  EXPECT_EQ(loaded->GetBinaryXml(), form);
}

TEST(BinaryXmlTest, FileSaveWritesTheFormAndReportsCreateErrors) {
  std::string pattern = (std::filesystem::temp_directory_path() / "binary_test_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string path = (dir / "doc.bin").string();
  {
    std::ofstream(path)
        << "previous content that is longer than the form itself.................."
           "........................................................................"
           "........................................................................";
  }
  ExampleDocument()->SaveBinaryXmlFile(path, 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kExample);

  const std::string missing = (dir / "no" / "such.bin").string();
  try {
    ExampleDocument()->SaveBinaryXmlFile(missing, 0);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + missing + "\". No such file or directory");
  }
  std::filesystem::remove_all(dir);

  std::ostringstream refused;
  refused.setstate(std::ios::badbit);
  EXPECT_THROW(ExampleDocument()->SaveBinaryXmlStream(refused, 0), EWriteError);
}

TEST(BinaryXmlTest, SaveErrors) {
  auto doc = NewPrivateDocument();
  AddAttr(doc->AppendElement("e"), "bad", Variant::OfType(varUnknown));
  ExpectXmlError([&] { doc->GetBinaryXml(); }, msg::kBinWriteValue);

  // A document among the children of an element: its kind byte goes out, then the error.
  auto holder = NewPrivateDocument();
  auto e = holder->AppendElement("e");
  auto inner = NewPrivateDocument();
  Obj(e).GetChildList()->Append(&Obj(inner));
  std::ostringstream out;
  ExpectXmlError([&] { holder->SaveBinaryXmlStream(out, 0); }, msg::kBinWriteNode);
  EXPECT_EQ(out.str().back(), '\x09');
  Obj(e).GetChildList()->Clear();
}

TEST(BinaryXmlTest, LoadSkipsTheFirst14BytesWithoutComparing) {
  auto doc = NewXmlDocument();
  doc->LoadBinaryXml("XXXXXXXXXXXXXX" + kExample.substr(14));
  EXPECT_EQ(doc->GetRootElement()->GetNodeName(), "a");
  EXPECT_FALSE(IsBinaryXml("XXXXXXXXXXXXXX" + kExample.substr(14)));
  EXPECT_TRUE(IsBinaryXml(kExample));
  EXPECT_TRUE(IsBinaryXml(BinXmlSignature));
  EXPECT_FALSE(IsBinaryXml(std::string(BinXmlSignature).substr(0, 13)));
}

TEST(BinaryXmlTest, TextLoadsHandOverOnTheSignature) {
  auto doc = NewXmlDocument();
  doc->AppendElement("old");
  ExpectXmlError([&] { doc->LoadXmlText(BinXmlSignature); }, msg::kBinRead);
  EXPECT_EQ(doc->GetChildNodes()->Count(), 0);

  doc->LoadXmlText(kExample);
  EXPECT_EQ(doc->GetRootElement()->GetNodeName(), "a");

  std::istringstream stream(kExample);
  auto fromStream = NewXmlDocument();
  fromStream->LoadXmlStream(stream);
  EXPECT_EQ(fromStream->GetBinaryXml(), kExample);
}

// ---- Malformed forms ----------------------------------------------------------------------------

const std::vector<std::string> kFixedAndAX = {
    "#text", "#cdata-section", "#comment", "#document", "xml", "a", "x"};

std::string Names(const std::vector<std::string>& names) {
  std::string s = Int(static_cast<int32_t>(names.size()));
  for (const auto& n : names) s += Int(static_cast<int32_t>(n.size())) + n;
  return s;
}

// The bucket section of a sound table of these names with 4096 buckets.
std::string Buckets(const std::vector<std::string>& names) {
  std::vector<std::vector<int32_t>> buckets(4096);
  for (size_t id = 0; id < names.size(); ++id)
    buckets[NameHash(names[id]) % 4096].push_back(static_cast<int32_t>(id));
  std::string records;
  int32_t k = 0;
  for (int32_t i = 0; i < 4096; ++i) {
    if (buckets[i].empty()) continue;
    ++k;
    records += Int(i) + Int(static_cast<int32_t>(buckets[i].size()));
    for (int32_t id : buckets[i]) records += Id32(id);
  }
  return Int(4096) + Int(k) + records;
}

const std::string kTable = Names(kFixedAndAX) + Buckets(kFixedAndAX);
// Bucket records of the example table (index, count, id), as stored.
std::string Rec(int32_t index, std::initializer_list<int32_t> ids) {
  std::string s = Int(index) + Int(static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) s += Id32(id);
  return s;
}
const std::string kFixedRecords =
    Rec(808, {0}) + Rec(1974, {2}) + Rec(2754, {1}) + Rec(3313, {4}) + Rec(3458, {3});

// A node may sit in two trees on two tables: it uses the table it was inserted under last. The
// binary form of the other tree writes its names with that tree's ids, adding them to its table.
TEST(BinaryXmlTest, ANodeOnASecondTableIsWrittenWithTheDocumentsIds) {
  auto first = NewPrivateDocument();
  first->LoadXmlText("<root><p/><q/><zz/></root>");
  auto second = NewPrivateDocument();
  for (int i = 0; i < 50; ++i) second->GetNameTable()->GetID("filler" + std::to_string(i));
  auto other = second->AppendElement("other");
  Ref<IXmlNode> q = first->GetRootElement()->GetChildNodes()->Item(1);
  other->AppendChild(q);    // q stays in first's tree as well
  q->SetAttr("late", "1");  // an id that first's table does not hold
  q->AppendElement("under");
  ASSERT_NE(q->GetNameTable(), first->GetNameTable());

  for (auto* doc : {&first, &second}) {
    const std::string text = (*doc)->GetXmlText();
    for (uint32_t options : {0u, BinXmlWideStrings}) {
      SCOPED_TRACE(text + " options " + std::to_string(options));
      std::ostringstream form;
      (*doc)->SaveBinaryXmlStream(form, options);
      auto loaded = NewXmlDocument();
      loaded->LoadBinaryXml(form.str());
      EXPECT_EQ(loaded->GetXmlText(), text);
    }
    auto loaded = NewXmlDocument();
    loaded->LoadBinaryXml((*doc)->GetBinaryXml());
    EXPECT_EQ(loaded->GetXmlText(), text);
  }
  EXPECT_EQ(q->GetNameTable(), second->GetNameTable()) << "writing moves no node";
}

// A stream announces its size, but may not hold it (a sparse file of gigabytes holding a few
// real bytes). Counts and lengths it claims are checked against that size, and storage is made
// only for what has been read: the load fails at the missing bytes having reserved little.
TEST(BinaryXmlTest, AStreamReservesForTheBytesItHoldsNotThoseItClaims) {
  const std::streamoff announced = std::streamoff(5) << 30;
  const std::string children =
      kHeader + kTable + Int(0) + Int(30000000) + Bytes({8}) + Int(1) + "c";
  const std::string attrs = kHeader + kTable + Int(20000000) + Int(5) + Bytes({0});
  const std::string text = kHeader + kTable + Int(0) + Int(1) + Bytes({8}) + Int(1 << 30) + "c";
  for (const std::string* form : {&children, &attrs, &text}) {
    ShortBuf buf(*form, announced);
    std::istream stream(&buf);
    auto doc = NewXmlDocument();
    EXPECT_THROW(doc->LoadXmlStream(stream), EReadError);
    const TXmlNode& node = Obj(doc);
    if (node.FChildList) {
      EXPECT_LT(node.FChildList->FItems.size(), 100000u);
    }
    EXPECT_LT(node.FAttrs.capacity(), 100000u);
  }
}

TEST(BinaryXmlTest, MalformedFormsFailCleanly) {
  struct Case {
    const char* what;
    std::string form;
    const char* message;
  };
  const std::string body = Bytes({0x00, 0x00});
  const std::string elementA = Int(1) + Bytes({0x01}) + Int(5) + Bytes({0x00});
  const Case cases[] = {
      {"empty input", "", msg::kBinRead},
      {"signature only", BinXmlSignature, msg::kBinRead},
      {"header only", kHeader, msg::kBinRead},
      // Name section.
      {"negative name count", kHeader + Int(-1), msg::kBinRead},
      {"name count past the input", kHeader + Int(INT32_MAX) + Bytes({1, 'a'}), msg::kBinRead},
      {"no fixed names", kHeader + Names({"a"}) + Buckets({"a"}) + body, msg::kBinRead},
      {"fixed names out of order",
       kHeader + Names({"#cdata-section", "#text", "#comment", "#document", "xml"}) +
           Buckets({"#cdata-section", "#text", "#comment", "#document", "xml"}) + body,
       msg::kBinRead},
      {"empty name",
       kHeader + Names({"#text", "#cdata-section", "#comment", "#document", "xml", ""}) +
           Int(4096) + Int(6) + Rec(0, {5}) + kFixedRecords + body,
       msg::kBinRead},
      {"repeated name",
       kHeader + Names({"#text", "#cdata-section", "#comment", "#document", "xml", "a", "a"}) +
           Int(4096) + Int(6) + Rec(97, {5, 6}) + kFixedRecords + body,
       msg::kBinRead},
      {"name length past the input", kHeader + Int(7) + Int(5) + "#te", msg::kBinRead},
      // Buckets.
      {"no buckets", kHeader + Names(kFixedAndAX) + Int(0) + Int(0) + body, msg::kBinRead},
      {"negative bucket count", kHeader + Names(kFixedAndAX) + Int(-4096) + Int(0) + body,
       msg::kBinRead},
      {"huge bucket count", kHeader + Names(kFixedAndAX) + Int(INT32_MAX) + Int(0) + body,
       msg::kBinRead},
      {"more records than buckets",
       kHeader + Names(kFixedAndAX) + Int(1) + Int(2) + Rec(0, {0}) + Rec(0, {1}) +
           std::string(100, '\0'),
       msg::kBinRead},
      {"negative record count", kHeader + Names(kFixedAndAX) + Int(4096) + Int(-1) + body,
       msg::kBinRead},
      {"bucket index out of range",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(7) + Rec(97, {5}) + Rec(4096, {6}) +
           kFixedRecords + body,
       msg::kBinRead},
      {"bucket indexes not ascending",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(7) + Rec(120, {6}) + Rec(97, {5}) +
           kFixedRecords + body,
       msg::kBinRead},
      {"bucket index repeated",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(7) + Rec(97, {5}) + Rec(97, {6}) +
           kFixedRecords + body,
       msg::kBinRead},
      {"id in the wrong bucket",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(7) + Rec(97, {6}) + Rec(120, {5}) +
           kFixedRecords + body,
       msg::kBinRead},
      {"id in no bucket",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(6) + Rec(97, {5}) + kFixedRecords + body,
       msg::kBinRead},
      {"id in two buckets",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(8) + Rec(97, {5}) + Rec(98, {5}) +
           Rec(120, {6}) + kFixedRecords + body,
       msg::kBinRead},
      {"id listed twice in its bucket",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(7) + Rec(97, {5, 5}) + Rec(120, {6}) +
           kFixedRecords + body,
       msg::kBinRead},
      {"id the table does not hold",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(8) + Rec(97, {5}) + Rec(120, {6}) +
           Rec(121, {7}) + kFixedRecords + body,
       msg::kBinRead},
      {"negative id in a bucket",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(8) + Rec(97, {5}) + Rec(120, {6}) +
           Rec(121, {-1}) + kFixedRecords + body,
       msg::kBinRead},
      {"empty bucket record",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(8) + Rec(96, {}) + Rec(97, {5}) +
           Rec(120, {6}) + kFixedRecords + body,
       msg::kBinRead},
      {"negative entry count",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(1) + Int(97) + Int(-1) +
           std::string(40, '\0'),
       msg::kBinRead},
      {"entry count past the input",
       kHeader + Names(kFixedAndAX) + Int(4096) + Int(1) + Int(97) + Int(INT32_MAX) +
           std::string(40, '\0'),
       msg::kBinRead},
      // Node records.
      {"negative attribute count", kHeader + kTable + Int(-1), msg::kBinRead},
      {"attribute count past the input", kHeader + kTable + Int(INT32_MAX) + Bytes({6, 0}),
       msg::kBinRead},
      {"attribute name id not held", kHeader + kTable + Int(1) + Int(7) + Bytes({0, 0}),
       msg::kBinRead},
      {"attribute without a name", kHeader + kTable + Int(1) + Int(-1) + Bytes({0, 0}),
       msg::kBinRead},
      {"negative child count", kHeader + kTable + Int(0) + Int(-5), msg::kBinRead},
      {"child count past the input", kHeader + kTable + Int(0) + Int(INT32_MAX) + elementA,
       msg::kBinRead},
      {"element tag not held",
       kHeader + kTable + Int(0) + Int(1) + Bytes({1}) + Int(7) + Bytes({0, 0, 0}), msg::kBinRead},
      {"element tag far out of range",
       kHeader + kTable + Int(0) + Int(1) + Bytes({1}) + Int(INT32_MIN) + Bytes({0, 0, 0}),
       msg::kBinRead},
      {"processing instruction target not held",
       kHeader + kTable + Int(0) + Int(1) + Bytes({7}) + Int(99) + Bytes({0, 0, 0}), msg::kBinRead},
      {"document as a child", kHeader + kTable + Int(0) + Int(1) + Bytes({9, 0, 0}),
       msg::kBinReadNode},
      {"kind 0", kHeader + kTable + Int(0) + Int(1) + Bytes({0, 0, 0}), msg::kBinReadNode},
      {"kind 2", kHeader + kTable + Int(0) + Int(1) + Bytes({2, 0, 0}), msg::kBinReadNode},
      // A wrong kind in the last byte fails on that byte, as it does with bytes after it; a
      // right one there leaves its record cut short.
      {"document as the last byte", kHeader + kTable + Int(0) + Int(1) + Bytes({9}),
       msg::kBinReadNode},
      {"kind 0 as the last byte, after a comment",
       kHeader + kTable + Int(0) + Int(2) + Bytes({8}) + Int(1) + "c" + Bytes({0}),
       msg::kBinReadNode},
      {"kind 2 as the last byte, inside an element",
       kHeader + kTable + Int(0) + Int(1) + Bytes({1, 5, 0}) + Int(0) + Int(1) + Bytes({2}),
       msg::kBinReadNode},
      {"element as the last byte", kHeader + kTable + Int(0) + Int(1) + Bytes({1}), msg::kBinRead},
      {"text as the last byte", kHeader + kTable + Int(0) + Int(1) + Bytes({3}), msg::kBinRead},
      {"text of an unknown value kind", kHeader + kTable + Int(0) + Int(1) + Bytes({3}) + Int(9),
       msg::kBinReadValue},
      {"comment length past the input",
       kHeader + kTable + Int(0) + Int(1) + Bytes({8}) + Int(50) + "abc", msg::kBinRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = NewXmlDocument();
    doc->AppendElement("old");
    ExpectXmlError([&] { doc->LoadBinaryXml(c.form); }, c.message);
    // The document stays usable and releasable whatever was read.
    EXPECT_NO_THROW(doc->GetBinaryXml());
  }
}

TEST(BinaryXmlTest, FormCutShortAtEveryByteFailsAndKeepsWhatWasRead) {
  const std::string form = RichDocument()->GetBinaryXml();
  for (size_t length = 0; length < form.size(); ++length) {
    SCOPED_TRACE(length);
    auto doc = NewXmlDocument();
    ExpectXmlError([&] { doc->LoadBinaryXml(std::string_view(form).substr(0, length)); },
                   msg::kBinRead);
    EXPECT_NO_THROW(doc->GetBinaryXml());
  }

  // Cut inside the second child of the document: the first is there, complete.
  auto doc = NewXmlDocument();
  const std::string two =
      kHeader + kTable + Int(0) + Int(2) + Bytes({8}) + Int(1) + "c" + Bytes({1}) + Int(5);
  ExpectXmlError([&] { doc->LoadBinaryXml(two); }, msg::kBinRead);
  ASSERT_EQ(doc->GetChildNodes()->Count(), 2);
  EXPECT_EQ(doc->GetChildNodes()->Item(0)->GetText(), "c");
  EXPECT_EQ(doc->GetChildNodes()->Item(1)->GetNodeName(), "a");

  // Cut inside an attribute's value: the element is there, without the attribute.
  const std::string cutValue = kHeader + kTable + Int(0) + Int(1) + Bytes({1, 5, 0}) + Int(1) +
                               Int(5) + Int(varDouble) + Bytes({1, 2});
  auto cutAttr = NewXmlDocument();
  ExpectXmlError([&] { cutAttr->LoadBinaryXml(cutValue); }, msg::kBinRead);
  ASSERT_EQ(cutAttr->GetChildNodes()->Count(), 1);
  EXPECT_EQ(cutAttr->GetChildNodes()->Item(0)->GetAttrCount(), 0);

  // A stream cut short fails the same way.
  std::istringstream stream(form.substr(14, form.size() - 20));
  auto fromStream = NewXmlDocument();
  ExpectXmlError([&] { Doc(fromStream).LoadBinaryXmlStream(stream); }, msg::kBinRead);
}

TEST(BinaryXmlTest, NestedCountsCannotPromiseTheSameBytesTwice) {
  // Every level announces 32,000 children, which the bytes after it could hold on their own but
  // not together with the siblings still owed to the levels above. Were each level's count
  // checked alone, 10,000 levels would reserve room for 320 million children.
  std::string form = kHeader + kTable + Int(0) + Int(32000);
  for (int level = 0; level < MaxXmlDepth; ++level) form += Bytes({1, 5, 0}) + Int(0) + Int(32000);
  form += std::string(64000, '\0');
  auto doc = NewXmlDocument();
  ExpectXmlError([&] { doc->LoadBinaryXml(form); }, msg::kBinRead);
  EXPECT_EQ(doc->GetChildNodes()->Count(), 1);
}

// Appends a new element to the node's children behind the API's back, which refuses to nest
// deeper than MaxXmlDepth: a form of such a tree is what another writer could give the reader.
Ref<IXmlNode> AppendInside(const Ref<IXmlNode>& node, TXmlNode* child) {
  Obj(node).GetChildList()->Append(child);
  return Ref<IXmlNode>(child);
}

// A chain of depth nested elements, each holding the next, the deepest holding a text.
Ref<IXmlDocument> Chain(int32_t depth) {
  auto doc = NewPrivateDocument();
  Ref<IXmlNode> node = doc;
  for (int32_t i = 0; i < depth; ++i) {
    node =
        i < MaxXmlDepth
            ? node->AppendElement("e")
            : AppendInside(node, TXmlElement::New(Obj(node).FNameTable.get(), node->GetNameID()));
  }
  node->AppendText("bottom");
  return doc;
}

TEST(BinaryXmlTest, NestingUpToTheLimitWorksAndDeeperIsRefused) {
  const std::string atLimit = Chain(MaxXmlDepth)->GetBinaryXml();
  auto doc = NewXmlDocument();
  doc->LoadBinaryXml(atLimit);
  EXPECT_EQ(doc->GetBinaryXml(), atLimit);

  const std::string tooDeep = Chain(MaxXmlDepth + 1)->GetBinaryXml();
  ExpectXmlError([&] { doc->LoadBinaryXml(tooDeep); }, msg::kBinTooDeep);
  EXPECT_NO_THROW(doc->GetBinaryXml());

  // Processing instructions carry node records too, and count as levels.
  auto piDoc = Chain(MaxXmlDepth);
  Ref<IXmlNode> deepest = piDoc->GetRootElement();
  while (deepest->GetChildNodes()->Item(0)->GetNodeType() == NODE_ELEMENT)
    deepest = deepest->GetChildNodes()->Item(0);
  AppendInside(deepest, new TXmlProcessingInstruction(Obj(deepest).FNameTable.get(),
                                                      piDoc->GetNameTable()->GetID("pi"), ""));
  ExpectXmlError([&] { doc->LoadBinaryXml(piDoc->GetBinaryXml()); }, msg::kBinTooDeep);
}

}  // namespace
}  // namespace torvane::xml
