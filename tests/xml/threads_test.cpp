// Independent documents on independent threads, as the public header's thread model promises.
// The suite runs these under AddressSanitizer; scripts/test also runs them in a ThreadSanitizer
// build (TORVANE_TSAN), which reports any race between the threads.
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TorvaneXml.h"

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

}  // namespace
