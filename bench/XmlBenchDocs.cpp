#include "XmlBenchDocs.h"

#include <cstdint>

namespace torvane::bench {
namespace {

// A fixed pseudo-random sequence (xorshift), so that documents are varied but reproducible.
class Sequence {
 public:
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  uint32_t Below(uint32_t limit) { return Next() % limit; }

 private:
  uint32_t FState = 2463534242u;
};

const char* const Words[] = {"alpha", "bravo",  "charlie", "delta",  "echo",   "foxtrot",
                             "golf",  "hotel",  "india",   "juliet", "kilo",   "lima",
                             "mike",  "oscar",  "papa",    "quebec", "romeo",  "sierra",
                             "tango", "victor", "whiskey", "x-ray",  "yankee", "zulu"};
constexpr uint32_t WordCount = sizeof(Words) / sizeof(Words[0]);

void AppendWords(std::string& out, Sequence& seq, int count) {
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += Words[seq.Below(WordCount)];
  }
}

}  // namespace

BenchDoc MakeConfigDoc() {
  BenchDoc doc{"config", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>\r\n", 1};
  std::string& s = doc.text;
  s += "\t<!-- connection settings -->\r\n";
  s += "\t<config server=\"db01.example.net\" port=\"5432\" user=\"svc_torvane\" "
       "timeout=\"30\" secure=\"1\"/>\r\n";
  ++doc.elements;
  Sequence seq;
  for (int section = 0; doc.text.size() < 3900; ++section) {
    s += "\t<section name=\"s" + std::to_string(section) + "\" enabled=\"1\">\r\n";
    ++doc.elements;
    for (int i = 0; i < 4; ++i) {
      s += "\t\t<option key=\"" + std::string(Words[seq.Below(WordCount)]) + std::to_string(i) +
           "\" value=\"" + std::to_string(seq.Below(100000)) + "\">";
      AppendWords(s, seq, 3);
      s += "</option>\r\n";
      ++doc.elements;
    }
    s += "\t</section>\r\n";
  }
  s += "</configuration>\r\n";
  return doc;
}

BenchDoc MakeFlatDoc(size_t targetBytes) {
  BenchDoc doc{"flat", "<?xml version=\"1.0\"?>\n<items>\n", 1};
  std::string& s = doc.text;
  s.reserve(targetBytes + 256);
  Sequence seq;
  for (uint32_t i = 0; s.size() < targetBytes; ++i) {
    s += "\t<item id=\"";
    s += std::to_string(i);
    s += "\" kind=\"";
    s += Words[seq.Below(WordCount)];
    s += "\">v";
    s += std::to_string(seq.Below(1000000));
    s += "</item>\n";
    ++doc.elements;
  }
  s += "</items>\n";
  return doc;
}

BenchDoc MakeTextHeavyDoc(size_t targetBytes) {
  BenchDoc doc{"text", "<?xml version=\"1.0\"?>\n<book>\n", 1};
  std::string& s = doc.text;
  s.reserve(targetBytes + 8192);
  Sequence seq;
  while (s.size() < targetBytes) {
    s += "\t<para>";
    const int sentences = 10 + static_cast<int>(seq.Below(30));
    for (int i = 0; i < sentences; ++i) {
      AppendWords(s, seq, 6 + static_cast<int>(seq.Below(12)));
      s += seq.Below(8) == 0 ? " &amp; more. " : ". ";
    }
    s += "</para>\n";
    ++doc.elements;
  }
  s += "</book>\n";
  return doc;
}

BenchDoc MakeAttrHeavyDoc(size_t targetBytes) {
  BenchDoc doc{"attrs", "<?xml version=\"1.0\"?>\n<records>\n", 1};
  std::string& s = doc.text;
  s.reserve(targetBytes + 512);
  Sequence seq;
  static const char* const Names[] = {"id",   "name", "owner", "group",
                                      "mode", "size", "stamp", "note"};
  for (uint32_t i = 0; s.size() < targetBytes; ++i) {
    s += "\t<record";
    for (const char* name : Names) {
      s += ' ';
      s += name;
      s += "=\"";
      s += Words[seq.Below(WordCount)];
      if (seq.Below(16) == 0) s += " &lt;x&gt;";
      s += std::to_string(seq.Below(100000));
      s += '"';
    }
    s += "/>\n";
    ++doc.elements;
  }
  s += "</records>\n";
  return doc;
}

BenchDoc MakeDeepDoc(size_t depth) {
  BenchDoc doc{"deep", "<?xml version=\"1.0\"?>\n", depth};
  std::string& s = doc.text;
  for (size_t i = 0; i < depth; ++i) {
    s += "<level n=\"" + std::to_string(i) + "\">t";
  }
  for (size_t i = 0; i < depth; ++i) s += "</level>";
  s += '\n';
  return doc;
}

std::vector<std::string> MakeDistinctNames(size_t count) {
  // Base-36 renderings of a permutation-like sequence: distinct, of mixed lengths and prefixes.
  std::vector<std::string> names;
  names.reserve(count);
  static const char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = (static_cast<uint64_t>(i) * 2654435761u) % 4294967291u + 36 * 36 * 36;
    std::string name = "n";
    while (v) {
      name += Digits[v % 36];
      v /= 36;
    }
    names.push_back(std::move(name));
  }
  return names;
}

BenchDoc MakeDistinctNamesDoc(size_t count) {
  // The flat document's element shape with a distinct tag per element, so that a per-MB
  // comparison with the flat document isolates the cost of the names.
  BenchDoc doc{"names", "<?xml version=\"1.0\"?>\n<names>\n", 1};
  std::string& s = doc.text;
  Sequence seq;
  uint32_t i = 0;
  for (const std::string& name : MakeDistinctNames(count)) {
    s += "\t<" + name + " id=\"" + std::to_string(i++) + "\" kind=\"";
    s += Words[seq.Below(WordCount)];
    s += "\">v" + std::to_string(seq.Below(1000000)) + "</" + name + ">\n";
    ++doc.elements;
  }
  s += "</names>\n";
  return doc;
}

}  // namespace torvane::bench
