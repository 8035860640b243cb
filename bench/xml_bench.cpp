// The XML library side by side with pugixml, tinyxml2 and libxml2 on the same generated
// documents: text load and write, the binary form, the name table, tree building through the
// API, and heap per element. Besides the generated documents, one is made of the machine's own
// XML files when the program starts (MakeSystemFilesDoc). Everything runs in one program so that
// ratios come from one run.
//
// Every timed loop starts after one untimed run, on a heap that keeps its freed memory (see
// main); figures are CPU time of the process.
//
// TORVANE_BENCH_MB sets the size of the large documents (default 20), so that a profiler can
// run the same code on a smaller input.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "TorvaneXml.h"
#include "XmlBenchDocs.h"
#include "XmlNameTable.h"
#include "XmlPool.h"

namespace {

using namespace torvane::bench;
using namespace torvane::xml;

size_t LargeDocBytes() {
  const char* mb = std::getenv("TORVANE_BENCH_MB");
  const long value = mb ? std::atol(mb) : 20;
  return static_cast<size_t>(value > 0 ? value : 20) << 20;
}

constexpr size_t kDeepLevels = 2000;
constexpr size_t kDistinctNames = 300000;
constexpr size_t kRecords = 120000;
// The machine's own XML files, up to this many bytes.
const char* const kSystemFilesFolder = "/usr/share";
constexpr size_t kSystemFilesBytes = 6 << 20;
constexpr size_t kBuiltElements = 1000000;

// libxml2: no network, blanks kept; XML_PARSE_HUGE lifts its default nesting limit of 256 so that
// the deep document loads at all.
constexpr int kLibXmlOptions = XML_PARSE_NONET | XML_PARSE_HUGE;

xmlDocPtr LibXmlLoad(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                       kLibXmlOptions);
}

// Whether our library and every peer read text as a document: the files the system document is
// made of, so that every library runs on it.
bool EveryLibraryReads(const std::string& text) {
  try {
    NewXmlDocument()->LoadXmlText(text);
  } catch (const std::exception&) {
    return false;
  }
  // Quietly: libxml2 prints what it refuses.
  xmlDocPtr libxml = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                   kLibXmlOptions | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!libxml) return false;
  xmlFreeDoc(libxml);
  return pugi::xml_document().load_buffer(text.data(), text.size()) &&
         tinyxml2::XMLDocument().Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

// Documents are generated on first use and kept for the whole run.
const std::vector<BenchDoc>& Docs() {
  static const std::vector<BenchDoc> docs = [] {
    const size_t large = LargeDocBytes();
    return std::vector<BenchDoc>{
        MakeConfigDoc(),
        MakeFlatDoc(large),
        MakeTextHeavyDoc(large),
        MakeAttrHeavyDoc(large),
        MakeDeepDoc(kDeepLevels),
        MakeDistinctNamesDoc(kDistinctNames),
        MakeRecordsDoc(kRecords),
        MakeSystemFilesDoc(kSystemFilesFolder, kSystemFilesBytes, EveryLibraryReads)};
  }();
  return docs;
}

const BenchDoc& DocNamed(const std::string& name) {
  for (const BenchDoc& doc : Docs())
    if (doc.name == name) return doc;
  std::abort();
}

// ---- Loading and writing, one small adapter per library ---------------------------------------

struct PugiStringWriter : pugi::xml_writer {
  std::string FOut;
  void write(const void* data, size_t size) override {
    FOut.append(static_cast<const char*>(data), size);
  }
};

void SetInputBytes(benchmark::State& state, const BenchDoc& doc) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
}

void LoadTorvane(benchmark::State& state, const BenchDoc& doc) {
  NewXmlDocument()->LoadXmlText(doc.text);  // warms the heap, interns the names
  for (auto _ : state) {
    Ref<IXmlDocument> xml = NewXmlDocument();
    xml->LoadXmlText(doc.text);
    benchmark::DoNotOptimize(xml.get());
  }
  SetInputBytes(state, doc);
}

// Every load interns its names into a new table: the cost of names never seen before.
void LoadTorvaneFreshTable(benchmark::State& state, const BenchDoc& doc) {
  NewXmlDocument("", "1.0", "", NewXmlNameTable())->LoadXmlText(doc.text);
  for (auto _ : state) {
    Ref<IXmlDocument> xml = NewXmlDocument("", "1.0", "", NewXmlNameTable());
    xml->LoadXmlText(doc.text);
    benchmark::DoNotOptimize(xml.get());
  }
  SetInputBytes(state, doc);
}

void LoadPugi(benchmark::State& state, const BenchDoc& doc) {
  pugi::xml_document().load_buffer(doc.text.data(), doc.text.size());
  for (auto _ : state) {
    pugi::xml_document xml;
    if (!xml.load_buffer(doc.text.data(), doc.text.size())) {
      state.SkipWithError("pugixml refused the document");
      return;
    }
    benchmark::DoNotOptimize(&xml);
  }
  SetInputBytes(state, doc);
}

void LoadTinyXml2(benchmark::State& state, const BenchDoc& doc) {
  tinyxml2::XMLDocument().Parse(doc.text.data(), doc.text.size());
  for (auto _ : state) {
    tinyxml2::XMLDocument xml;
    if (xml.Parse(doc.text.data(), doc.text.size()) != tinyxml2::XML_SUCCESS) {
      state.SkipWithError(xml.ErrorStr());
      return;
    }
    benchmark::DoNotOptimize(&xml);
  }
  SetInputBytes(state, doc);
}

void LoadLibXml2(benchmark::State& state, const BenchDoc& doc) {
  if (xmlDocPtr warm = LibXmlLoad(doc.text)) xmlFreeDoc(warm);
  for (auto _ : state) {
    xmlDocPtr xml = LibXmlLoad(doc.text);
    if (!xml) {
      state.SkipWithError("libxml2 refused the document");
      return;
    }
    xmlFreeDoc(xml);
  }
  SetInputBytes(state, doc);
}

void WriteTorvane(benchmark::State& state, const BenchDoc& doc) {
  Ref<IXmlDocument> xml = NewXmlDocument();
  xml->LoadXmlText(doc.text);
  for (auto _ : state) {
    std::string out = xml->GetXmlText();
    benchmark::DoNotOptimize(out.data());
  }
  SetInputBytes(state, doc);
}

void WritePugi(benchmark::State& state, const BenchDoc& doc) {
  pugi::xml_document xml;
  xml.load_buffer(doc.text.data(), doc.text.size());
  for (auto _ : state) {
    PugiStringWriter writer;
    xml.save(writer, "\t", pugi::format_default);
    benchmark::DoNotOptimize(writer.FOut.data());
  }
  SetInputBytes(state, doc);
}

void WriteTinyXml2(benchmark::State& state, const BenchDoc& doc) {
  tinyxml2::XMLDocument xml;
  if (xml.Parse(doc.text.data(), doc.text.size()) != tinyxml2::XML_SUCCESS) {
    state.SkipWithError(xml.ErrorStr());
    return;
  }
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer(nullptr, false);
    xml.Print(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  SetInputBytes(state, doc);
}

void WriteLibXml2(benchmark::State& state, const BenchDoc& doc) {
  xmlDocPtr xml = LibXmlLoad(doc.text);
  if (!xml) {
    state.SkipWithError("libxml2 refused the document");
    return;
  }
  for (auto _ : state) {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(xml, &out, &size, 1);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
  }
  xmlFreeDoc(xml);
  SetInputBytes(state, doc);
}

// ---- Binary form (MB/s of the document's text form, comparable with the text rows) ------------

// The binary form stores the document's whole name table, so these documents get tables of
// their own: the shared table holds every name the other benchmarks met.
Ref<IXmlDocument> LoadOnOwnTable(const BenchDoc& doc) {
  Ref<IXmlDocument> xml = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  xml->LoadXmlText(doc.text);
  return xml;
}

void BinarySave(benchmark::State& state, const BenchDoc& doc) {
  Ref<IXmlDocument> xml = LoadOnOwnTable(doc);
  for (auto _ : state) {
    std::string data = xml->GetBinaryXml();
    benchmark::DoNotOptimize(data.data());
  }
  SetInputBytes(state, doc);
}

void BinaryLoad(benchmark::State& state, const BenchDoc& doc) {
  const std::string data = LoadOnOwnTable(doc)->GetBinaryXml();
  NewXmlDocument()->LoadBinaryXml(data);
  for (auto _ : state) {
    Ref<IXmlDocument> xml = NewXmlDocument();
    xml->LoadBinaryXml(data);
    benchmark::DoNotOptimize(xml.get());
  }
  SetInputBytes(state, doc);
  state.counters["binary_MB"] = static_cast<double>(data.size()) / (1 << 20);
}

// ---- Name table and tree building ---------------------------------------------------------------

void NameLookup(benchmark::State& state) {
  const std::vector<std::string> names = MakeDistinctNames(kDistinctNames);
  const Ref<IXmlNameTable> own = NewXmlNameTable();
  TXmlNameTable* table = TXmlNameTable::FromInterface(own.get());
  for (const std::string& name : names) table->GetID(name);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(table->GetID(name));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void NameIntern(benchmark::State& state) {
  const std::vector<std::string> names = MakeDistinctNames(kDistinctNames);
  for (auto _ : state) {
    const Ref<IXmlNameTable> own = NewXmlNameTable();
    TXmlNameTable* table = TXmlNameTable::FromInterface(own.get());
    for (const std::string& name : names) benchmark::DoNotOptimize(table->GetID(name));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BuildTree(benchmark::State& state) {
  for (auto _ : state) {
    Ref<IXmlDocument> xml = NewXmlDocument("items");
    Ref<IXmlElement> root = xml->GetRootElement();
    for (size_t i = 0; i < kBuiltElements; ++i) {
      Ref<IXmlNode> item = root->AppendElement("item");
      item->SetAttr("id", std::to_string(i));
      item->SetAttr("kind", "plain");
    }
    benchmark::DoNotOptimize(xml.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBuiltElements));
}

// ---- Heap per element ---------------------------------------------------------------------------

// Bytes in use on the glibc heap (arena and mmapped chunks), from mallinfo2(): this sees malloc
// and operator new alike, chunk overhead included.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Our library keeps its nodes in a block pool whose slabs stay on the heap once taken: what a
// document holds is the pool's blocks in use, plus whatever else it took from the heap itself.
int64_t TorvaneInUse() {
  const TXmlPoolStats pool = PoolStats();
  return static_cast<int64_t>(HeapInUse()) - static_cast<int64_t>(pool.SlabBytes) +
         pool.BlockBytesInUse;
}

int64_t LibraryInUse(bool torvane) {
  return torvane ? TorvaneInUse() : static_cast<int64_t>(HeapInUse());
}

// Heap held by a loaded document. One load is made and freed first so that the allocator is warm
// (and the shared name table, for us, already holds the names).
void HeapPerElement(benchmark::State& state, const BenchDoc& doc,
                    const std::function<std::function<void()>(const std::string&)>& load,
                    bool torvane = false) {
  load(doc.text)();
  int64_t held = 0;
  for (auto _ : state) {
    const int64_t before = LibraryInUse(torvane);
    std::function<void()> release = load(doc.text);
    held = LibraryInUse(torvane) - before;
    release();
  }
  state.counters["heap_B_per_element"] =
      static_cast<double>(held) / static_cast<double>(doc.elements);
  state.counters["heap_MB"] = static_cast<double>(held) / (1 << 20);
}

std::function<void()> HeldTorvane(const std::string& text) {
  auto xml = std::make_shared<Ref<IXmlDocument>>(NewXmlDocument());
  (*xml)->LoadXmlText(text);
  return [xml] { *xml = nullptr; };
}

std::function<void()> HeldPugi(const std::string& text) {
  auto xml = std::make_shared<pugi::xml_document>();
  xml->load_buffer(text.data(), text.size());
  return [xml]() mutable { xml.reset(); };
}

std::function<void()> HeldTinyXml2(const std::string& text) {
  auto xml = std::make_shared<tinyxml2::XMLDocument>();
  xml->Parse(text.data(), text.size());
  return [xml]() mutable { xml.reset(); };
}

std::function<void()> HeldLibXml2(const std::string& text) {
  xmlDocPtr xml = LibXmlLoad(text);
  return [xml] { xmlFreeDoc(xml); };
}

// ---- Registration -------------------------------------------------------------------------------

using DocBench = void (*)(benchmark::State&, const BenchDoc&);

// Figures are CPU time (the default): the machine is shared and the work is single-threaded.
void RegisterForDocs(const std::string& prefix, DocBench bench,
                     const std::vector<std::string>& docNames) {
  for (const std::string& name : docNames) {
    benchmark::RegisterBenchmark((prefix + "/" + name).c_str(), [bench,
                                                                 name](benchmark::State& state) {
      bench(state, DocNamed(name));
    })->Unit(benchmark::kMillisecond);
  }
}

void RegisterAll() {
  const std::vector<std::string> all = {"config", "flat",  "text",    "attrs",
                                        "deep",   "names", "records", "system"};
  const std::vector<std::string> large = {"flat", "text", "attrs"};
  RegisterForDocs("Load/Torvane", LoadTorvane, all);
  RegisterForDocs("Load/pugixml", LoadPugi, all);
  RegisterForDocs("Load/tinyxml2", LoadTinyXml2, all);
  RegisterForDocs("Load/libxml2", LoadLibXml2, all);
  RegisterForDocs("LoadFreshNames/Torvane", LoadTorvaneFreshTable, {"flat", "names"});
  RegisterForDocs("Write/Torvane", WriteTorvane, all);
  RegisterForDocs("Write/pugixml", WritePugi, all);
  RegisterForDocs("Write/tinyxml2", WriteTinyXml2, all);
  RegisterForDocs("Write/libxml2", WriteLibXml2, all);
  RegisterForDocs("BinarySave/Torvane", BinarySave, large);
  RegisterForDocs("BinaryLoad/Torvane", BinaryLoad, large);

  benchmark::RegisterBenchmark("Names/Lookup300k", NameLookup)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Names/Intern300k", NameIntern)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Build/Torvane1M", BuildTree)->Unit(benchmark::kMillisecond);

  const std::pair<const char*, std::function<std::function<void()>(const std::string&)>> held[] = {
      {"Torvane", HeldTorvane},
      {"pugixml", HeldPugi},
      {"tinyxml2", HeldTinyXml2},
      {"libxml2", HeldLibXml2}};
  for (const auto& [library, load] : held) {
    const bool torvane = std::string(library) == "Torvane";
    benchmark::RegisterBenchmark((std::string("Heap/") + library + "/flat").c_str(),
                                 [load = load, torvane](benchmark::State& state) {
                                   HeapPerElement(state, DocNamed("flat"), load, torvane);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process and large blocks on the heap, so that every library runs on
  // a warm heap: otherwise each iteration pays the kernel for fresh pages, whatever the library.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
