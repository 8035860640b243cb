// What the library's operations leave behind when memory runs out. Every operation of the table
// runs with its first allocation failing, then its second, and so on until it runs through
// without a failure; once with only that allocation failing and once with every later one
// failing too. After each run the operation has either thrown std::bad_alloc or succeeded, the
// documents still write, read back and keep their names apart, an operation that promises to
// change nothing when it fails has changed nothing, and running it again gives what it gives
// without failures. Every block a run took from the pool is back once its objects are gone; the
// leak checker looks after the heap at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FailingAllocator.h"
#include "TorvaneXml.h"
#include "XmlNameTable.h"
#include "XmlNodeList.h"
#include "XmlPool.h"

using namespace torvane::xml;
using torvane::test_support::ArmAllocationFailure;
using torvane::test_support::DisarmAllocationFailure;
using torvane::test_support::FailureMode;
using torvane::test_support::TPoolDrain;

namespace {

// Every kind of node, typed and long values (from the pool and from the value slabs), an element
// whose text is held inline and one whose simple value is typed.
const std::string kLong(600, 'L');
const std::string kDocText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- notes -->\n"
    "<root a=\"1\" b=\"two\">\n"
    "  <item id=\"1\">first</item>\n"
    "  <item id=\"2\" note=\"a value longer than the inline room\">"
    "second<b>bold</b>tail</item>\n"
    "  <long text=\"" +
    kLong + "\">" + kLong +
    "</long>\n"
    "  <empty/><count/>\n"
    "  <![CDATA[ raw <data> ]]>\n"
    "  <?pi some data?>\n"
    "  <deep><d1 x=\"1\"><d2><d3 y=\"2\">x</d3></d2></d1></deep>\n"
    "</root>";
// Names the first document's table does not hold, so that moving its nodes adds names there.
const char kOtherText[] =
    "<other><moved k=\"v\" extra=\"e\" more=\"m\"><inner q=\"1\" r=\"2\">t<leaf s=\"3\"/></inner>"
    "<second/></moved><stays/></other>";

Ref<IXmlDocument> NewDocument() {
  return NewXmlDocument("", "1.0", "", NewXmlNameTable());
}

std::string BinaryOf(const std::string& text) {
  Ref<IXmlDocument> doc = NewDocument();
  doc->LoadXmlText(text);
  return doc->GetBinaryXml();
}

// A file that the saves replace, one per test program.
const std::string& FilePath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("torvane-alloc-failure-" + std::to_string(getpid()) + ".xml"))
                                      .string();
  return path;
}

std::string FileContent() {
  std::ifstream file(FilePath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Two documents on tables of their own, an old file, and what an operation made or returned.
struct TFixture {
  Ref<IXmlDocument> FDoc = NewDocument();
  Ref<IXmlDocument> FOther = NewDocument();
  Ref<IXmlNode> FMade;
  std::string FResult;

  TFixture() {
    FDoc->LoadXmlText(kDocText);
    FOther->LoadXmlText(kOtherText);
    FDoc->GetRootElement()->FindChildElement("count")->SetValue(Variant(int32_t{42}));
    std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << "(the old file)";
  }
  ~TFixture() { std::filesystem::remove(FilePath()); }
  Ref<IXmlNode> Root() { return FDoc->GetRootElement(); }
  Ref<IXmlNode> Moved() { return FOther->GetRootElement()->FindChildElement("moved"); }
};

// What the tests compare: the documents' texts, the text of the node made and the result, with
// the long values shortened so that a difference reads well.
std::string StateOf(TFixture& f) {
  std::string state = f.FDoc ? f.FDoc->GetXmlText() : "(released)";
  state += "\n--\n" + f.FOther->GetXmlText() + "\n--\n";
  if (f.FMade) state += f.FMade->GetXmlText();
  state += "\n--\n" + f.FResult + "\n--\n" + FileContent();
  for (size_t at; (at = state.find(kLong)) != std::string::npos;)
    state.replace(at, kLong.size(), "L*600");
  return state;
}

// The table finds every name it holds at its id.
void ExpectSoundTable(const Ref<IXmlNameTable>& names) {
  TXmlNameTable* table = TXmlNameTable::FromInterface(names.get());
  for (int32_t id = 0; id < table->Count(); ++id)
    ASSERT_EQ(table->GetID(std::string(table->NameView(id))), id) << table->GetName(id);
}

// The document's text and its binary form read back as the same text, and its table is sound.
void ExpectSound(const Ref<IXmlDocument>& doc) {
  if (!doc) return;
  const std::string text = doc->GetXmlText();
  Ref<IXmlDocument> fromText = NewDocument();
  fromText->LoadXmlText(text);
  EXPECT_EQ(fromText->GetXmlText(), text);
  Ref<IXmlDocument> fromBinary = NewDocument();
  fromBinary->LoadBinaryXml(doc->GetBinaryXml());
  EXPECT_EQ(fromBinary->GetXmlText(), text);
  ExpectSoundTable(doc->GetNameTable());
}

struct Case {
  const char* name;
  std::function<void(TFixture&)> run;
  // A failed run leaves the documents, the node made and the result as they were.
  bool changesNothingOnFailure;
};

const std::vector<Case>& Cases() {
  static const std::string otherBinary = BinaryOf(kOtherText);
  static const std::vector<Case> cases = {
      {"LoadXmlText", [](TFixture& f) { f.FDoc->LoadXmlText(kOtherText); }, false},
      {"LoadBinaryXml", [](TFixture& f) { f.FDoc->LoadBinaryXml(otherBinary); }, false},
      {"LoadXmlStream of the binary form",
       [](TFixture& f) {
         std::istringstream stream(otherBinary);
         f.FDoc->LoadXmlStream(stream);
       },
       false},
      {"GetXmlText", [](TFixture& f) { f.FResult = f.FDoc->GetXmlText(); }, true},
      {"GetBinaryXml", [](TFixture& f) { f.FResult = f.FDoc->GetBinaryXml(); }, true},
      // The old file goes when the stream cannot allocate its buffer after opening the file.
      {"SaveXmlFile", [](TFixture& f) { f.FDoc->SaveXmlFile(FilePath()); }, true},
      {"SaveBinaryXmlStream with wide strings",
       [](TFixture& f) {
         std::ostringstream stream;
         f.FDoc->SaveBinaryXmlStream(stream, BinXmlWideStrings);
         f.FResult = stream.str();
       },
       true},
      {"GetText joins the texts", [](TFixture& f) { f.FResult = f.Root()->GetText(); }, true},
      {"CloneNode deep", [](TFixture& f) { f.FMade = f.Root()->CloneNode(true); }, true},
      {"CloneNode of the document", [](TFixture& f) { f.FMade = f.FDoc->CloneNode(true); }, true},
      {"AppendChild from another table", [](TFixture& f) { f.Root()->AppendChild(f.Moved()); },
       true},
      {"InsertBefore from another table",
       [](TFixture& f) { f.Root()->InsertBefore(f.Moved(), f.Root()->FindChildElement("empty")); },
       true},
      {"ReplaceChild from another table",
       [](TFixture& f) { f.Root()->ReplaceChild(f.Moved(), f.Root()->FindChildElement("empty")); },
       true},
      {"Add to a child list on the same table",
       [](TFixture& f) { f.Root()->GetChildNodes()->Add(f.FDoc->CreateElement("fresh")); }, true},
      {"AppendElement with a new name", [](TFixture& f) { f.Root()->AppendElement("novel"); },
       true},
      {"SetAttr adds an attribute", [](TFixture& f) { f.Root()->SetAttr("c", kLong); }, true},
      {"SetAttr replaces a value",
       [](TFixture& f) { f.Root()->SetAttr("b", "a value longer than the inline room"); }, true},
      {"SetText drops the children", [](TFixture& f) { f.Root()->SetText(kLong); }, true},
      {"GetChildNodes of an inline text",
       [](TFixture& f) {
         f.FResult = std::to_string(f.Root()->FindChildElement("long")->GetChildNodes()->Count());
       },
       true},
      {"GetChildNodes of a typed value",
       [](TFixture& f) {
         f.FResult = std::to_string(f.Root()->FindChildElement("count")->GetChildNodes()->Count());
       },
       true},
      {"SelectChildElements",
       [](TFixture& f) { f.FResult = f.Root()->SelectChildElements("item")->GetXmlText(); }, true},
      {"FindElementsByAttr",
       [](TFixture& f) {
         f.FResult = f.Root()->FindElementsByAttr("item", "id", Variant("2"))->GetXmlText();
       },
       true},
      {"SetPathValue adds a child",
       [](TFixture& f) { f.Root()->SetPathValue("added", Variant(1.5)); }, true},
      {"SetCDATAText", [](TFixture& f) { f.Root()->SetCDATAText("a]]>b]]>c"); }, false},
      {"SetBinaryText", [](TFixture& f) { f.Root()->SetBinaryText(kLong.data(), 400, 76); }, false},
      {"SetChildText adds a child", [](TFixture& f) { f.Root()->SetChildText("note", kLong); },
       false},
      {"SetText of the document", [](TFixture& f) { f.FDoc->SetText(kLong); }, false},
      {"InitDocument", [](TFixture& f) { f.FDoc->InitDocument("1.0", "", "fresh"); }, false},
      {"Sort",
       [](TFixture& f) {
         f.Root()->GetChildNodes()->Sort(
             [](IXmlNode* a, IXmlNode* b) { return a->GetNodeName().compare(b->GetNodeName()); });
       },
       false},
      {"GetID of new names",
       [](TFixture& f) {
         const Ref<IXmlNameTable> table = f.FDoc->GetNameTable();
         std::string ids;
         for (int i = 0; i < 40; ++i)
           ids += std::to_string(table->GetID("n" + std::to_string(i))) + " ";
         f.FResult = ids;
       },
       false},
      {"NewXmlDocument",
       [](TFixture& f) { f.FMade = NewXmlDocument("top", "1.0", "", NewXmlNameTable()); }, true},
  };
  return cases;
}

int FailureCount() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Runs one case with the n-th allocation failing; false once a run needed no failure or found a
// fault.
bool RunFailing(const Case& c, int64_t n, FailureMode mode, const std::string& expected) {
  SCOPED_TRACE(::testing::Message() << c.name << ", allocation " << n
                                    << (mode == FailureMode::Once ? " alone" : " and later"));
  const int failures = FailureCount();
  const int64_t poolBytes = PoolStats().BlockBytesInUse;
  bool hit = false;
  {
    TFixture f;
    const std::string before = StateOf(f);
    bool failed = false;
    {
      TPoolDrain drain;
      ArmAllocationFailure(n, mode);
      try {
        c.run(f);
      } catch (const std::bad_alloc&) {
        failed = true;
      } catch (const EWriteError&) {
        failed = true;  // the stream could not grow its buffer: it refused the bytes
      } catch (const std::exception& e) {
        DisarmAllocationFailure();
        ADD_FAILURE() << "threw " << e.what();
        return false;
      }
      hit = DisarmAllocationFailure();
    }
    EXPECT_FALSE(failed && !hit) << "threw std::bad_alloc of its own";
    try {
      ExpectSound(f.FDoc);
      ExpectSound(f.FOther);
      if (failed) {
        if (c.changesNothingOnFailure) {
          EXPECT_EQ(StateOf(f), before) << "a failed run changed things";
        }
        c.run(f);
      }
      EXPECT_EQ(StateOf(f), expected);
      ExpectSound(f.FDoc);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the checks threw " << e.what();
    }
  }
  EXPECT_EQ(PoolStats().BlockBytesInUse, poolBytes) << "pooled blocks were not given back";
  return hit && FailureCount() == failures;
}

// The failures reach the library's own allocators: a renamed one would silently stop counting.
TEST(AllocationFailure, ReachesTheLibrarysOwnAllocators) {
  Ref<TXmlNodeList> list(new TXmlNodeList(nullptr));
  const std::pair<const char*, std::function<void()>> allocations[] = {
      {"a pooled block", [] { Ref<TXmlNodeList>(new TXmlNodeList(nullptr)); }},
      {"a long value block", [] { Variant::String(kLong); }},
      {"a node array from malloc", [&] { list->Reserve(100); }},
  };
  for (const auto& [what, allocate] : allocations) {
    TPoolDrain drain;
    ArmAllocationFailure(1, FailureMode::Once);
    EXPECT_THROW(allocate(), std::bad_alloc) << what;
    EXPECT_TRUE(DisarmAllocationFailure()) << what;
  }
}

TEST(AllocationFailure, EveryOperationFailsCleanly) {
  for (const Case& c : Cases()) {
    TFixture clean;
    c.run(clean);
    const std::string expected = StateOf(clean);
    for (FailureMode mode : {FailureMode::Once, FailureMode::FromThenOn}) {
      int64_t n = 1;
      while (RunFailing(c, n, mode, expected)) ++n;
    }
  }
}

// Releasing cannot fail: the list of objects waiting for their destruction may have to grow,
// and when it cannot, the objects are destroyed all the same. Each run is on a thread of its own,
// whose list starts empty.
TEST(AllocationFailure, ReleasingATreeDestroysItAll) {
  for (FailureMode mode : {FailureMode::Once, FailureMode::FromThenOn}) {
    for (int64_t n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n);
      bool hit = false;
      int64_t blocksLeft = 0;
      std::thread([&] {
        const int64_t poolBytes = PoolStats().BlockBytesInUse;
        {
          TFixture f;
          ArmAllocationFailure(n, mode);
          f.FDoc = nullptr;
          f.FOther = nullptr;
          hit = DisarmAllocationFailure();
        }
        blocksLeft = PoolStats().BlockBytesInUse - poolBytes;
      }).join();
      EXPECT_EQ(blocksLeft, 0);
      if (!hit || blocksLeft != 0) break;
    }
  }
}

}  // namespace
