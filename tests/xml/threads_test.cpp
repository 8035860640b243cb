// Independent documents on independent threads, as the public header's thread model promises.
// The suite runs these under AddressSanitizer; scripts/test also runs them in a ThreadSanitizer
// build (TORVANE_TSAN), which reports any race between the threads.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TorvaneXml.h"
#include "XmlNode.h"
#include "XmlRefCounts.h"

using namespace torvane::xml;

namespace {

// Loads, edits, writes (as text and in both binary forms) and releases documents made without a
// table, with names of its own beside shared ones; returns what went wrong, or "".
std::string LoadEditWriteRelease(const std::string& tag, int rounds) {
  const std::string xml = "<root><item id=\"1\">one</item><!--c--><" + tag + "/></root>";
  for (int i = 0; i < rounds; ++i) {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->LoadXmlText(xml);
    Ref<IXmlNode> root = doc->GetRootElement();
    root->AppendElement(tag + "-" + std::to_string(i))->SetIntAttr("n", i);
    root->FindChildElement("item")->SetAttr(tag, "x");
    const std::string text = doc->GetXmlText();
    Ref<IXmlDocument> again = NewXmlDocument();
    again->LoadBinaryXml(doc->GetBinaryXml());
    if (again->GetXmlText() != text) return "binary form differs in round " + std::to_string(i);
    std::ostringstream wide;
    doc->SaveBinaryXmlStream(wide, BinXmlWideStrings);
    again->LoadBinaryXml(wide.str());
    if (again->GetXmlText() != text) return "wide form differs in round " + std::to_string(i);
    again->LoadXmlText(text);
    if (again->GetXmlText() != text) return "text form differs in round " + std::to_string(i);
  }
  return {};
}

TEST(Threads, EachThreadHasItsOwnDefaultTable) {
  Ref<IXmlNameTable> here = DefaultNameTable(), there;
  std::thread([&] { there = DefaultNameTable(); }).join();
  EXPECT_NE(here, there);
  EXPECT_EQ(NewXmlDocument()->GetNameTable(), here);
}

TEST(Threads, IndependentDocumentsOnTwoThreadsAtOnce) {
  std::string faults[2];
  std::thread first([&] { faults[0] = LoadEditWriteRelease("first", 200); });
  std::thread second([&] { faults[1] = LoadEditWriteRelease("second", 200); });
  first.join();
  second.join();
  EXPECT_EQ(faults[0], "");
  EXPECT_EQ(faults[1], "");
}

// A tree built on one thread and handed over is released on another, while the builder goes on
// building on its own table.
TEST(Threads, ATreeBuiltOnOneThreadIsReleasedOnAnother) {
  constexpr int kTrees = 50;
  std::vector<std::promise<Ref<IXmlDocument>>> handed(kTrees);
  std::thread builder([&] {
    for (auto& promise : handed) {
      Ref<IXmlDocument> doc = NewXmlDocument("root");
      for (int i = 0; i < 100; ++i)
        doc->GetRootElement()->AppendElement("e")->SetAttr("v", std::to_string(i));
      promise.set_value(std::move(doc));
    }
  });
  std::thread releaser([&] {
    for (auto& promise : handed) {
      Ref<IXmlDocument> doc = promise.get_future().get();
      EXPECT_EQ(doc->GetRootElement()->GetChildNodes()->Count(), 100);
      doc = nullptr;  // the whole tree goes here, on this thread
    }
  });
  builder.join();
  releaser.join();
}

// Texts of a read tree lie with the tree; copies of them taken on the reading thread and
// released on another, while the reading thread releases the document, keep them until the last.
TEST(Threads, TextsOfAReadTreeReleasedOnAnotherThreadAsItsDocumentGoes) {
  std::string xml = "<root>";
  for (int i = 0; i < 200; ++i)
    xml += "<a>a text long enough for a block, number " + std::to_string(i) + "</a>";
  xml += "</root>";
  for (int round = 0; round < 20; ++round) {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->LoadXmlText(xml);
    std::vector<Variant> texts;
    Ref<IXmlNodeList> items = doc->GetRootElement()->GetChildNodes();
    for (int i = 0; i < items->Count(); ++i)
      texts.push_back(items->Item(i)->GetChildNodes()->Item(0)->GetValue());
    items = nullptr;
    std::thread other([texts = std::move(texts)]() mutable {
      for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].TextPayload(),
                  "a text long enough for a block, number " + std::to_string(i));
      texts.clear();
    });
    doc = nullptr;
    other.join();
  }
}

// A read makes its tree in an arena, of which there are a few thousand at a time; a thread keeps
// the last one it let go of for its next read, and gives it back when it ends. Far more threads
// than arenas, one after another, each reading a document, leave the arenas to later reads.
TEST(Threads, ArenasKeptByThreadsComeBackWhenTheyEnd) {
  const auto readsInAnArena = [] {
    Ref<IXmlDocument> doc = NewXmlDocument();
    doc->LoadXmlText("<root><a/></root>");
    return TXmlRefCounts::ArenaId(*TXmlNode::FromInterface(doc->GetRootElement())) != 0;
  };
  ASSERT_TRUE(readsInAnArena());
  for (int i = 0; i < 5000; ++i) {
    bool inArena = false;
    std::thread([&] { inArena = readsInAnArena() && readsInAnArena(); }).join();
    ASSERT_TRUE(inArena) << "thread " << i;
  }
  EXPECT_TRUE(readsInAnArena());
}

// The library keeps some state per thread (node memory, value slabs, counts on a name table, the
// list of the deferred release) and hands it back when the thread ends. Destructors of other
// thread-locals that run after that still make, write and release documents, and a tree they
// make outlives the thread.
TEST(Threads, DocumentsMadeAfterTheThreadHandedBackItsState) {
  const std::string longText(3000, 'x');  // longer than the pool's blocks: cut from value slabs
  const std::string xml = "<root><a x=\"" + longText + "\">" + longText + "</a><b>two</b></root>";
  const auto loadAndEdit = [&xml](Ref<IXmlNameTable> table) {
    Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", table);
    doc->LoadXmlText(xml);
    doc->GetRootElement()->AppendElement("c")->SetAttr("y", "z");
    return doc;
  };
  const std::string expected = loadAndEdit(nullptr)->GetXmlText();

  struct Late {
    std::function<Ref<IXmlDocument>(Ref<IXmlNameTable>)> FMake;  // set once the thread runs
    std::string* FFault = nullptr;
    Ref<IXmlDocument>* FHanded = nullptr;
    ~Late() {
      if (!FMake) return;
      *FFault = "";
      for (int round = 0; round < 3; ++round) {
        // The thread's default table is gone by now: the documents get one of their own.
        Ref<IXmlDocument> doc = FMake(NewXmlNameTable());
        Ref<IXmlDocument> again = NewXmlDocument("", "1.0", "", NewXmlNameTable());
        again->LoadBinaryXml(doc->GetBinaryXml());
        if (again->GetXmlText() != doc->GetXmlText()) *FFault += "binary form differs; ";
        *FHanded = doc;  // the last one is handed over, the others are released here
      }
    }
  };
  std::string fault = "not run";
  Ref<IXmlDocument> handed;
  std::thread([&] {
    // Made before the thread's first document, so destroyed after its state was handed back.
    thread_local Late late;
    late.FMake = loadAndEdit;
    late.FFault = &fault;
    late.FHanded = &handed;
    loadAndEdit(nullptr);  // the thread's own state comes to life, and goes back at its end
  }).join();
  EXPECT_EQ(fault, "");
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->GetXmlText(), expected);
  handed = nullptr;  // released here, on another thread than the one that made it
}

}  // namespace
