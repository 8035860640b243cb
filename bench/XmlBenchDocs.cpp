/*
 * Builds XML documents as strings and keeps a count of elements beside each text. The generated
 * ones write the opening, append elements until a size or a count is reached, then close what is
 * open. Where their words and numbers vary, these come from a Sequence created inside the
 * generator, so no document depends on which others were built before it. The document made from
 * files on disk instead strips each file's prolog, tests the remainder inside the common root and
 * joins what passes.
 */
#include "XmlBenchDocs.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace torvane::bench {
namespace {

// A fixed pseudo-random sequence (xorshift), so that documents are varied but reproducible.
class Sequence {
 public:
  // The state starts non-zero and must stay so: zero would yield zero forever, and these shifts
  // and XORs never lead from a non-zero state to zero. Changing the seed, or adding a draw
  // anywhere, changes the text that follows.
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  // Gives 0 to limit - 1; limit must not be 0, as it is a divisor.
  uint32_t Below(uint32_t limit) { return Next() % limit; }

 private:
  uint32_t FState = 2463534242u;
};

const char* const Words[] = {"alpha", "bravo",  "charlie", "delta",  "echo",   "foxtrot",
                             "golf",  "hotel",  "india",   "juliet", "kilo",   "lima",
                             "mike",  "oscar",  "papa",    "quebec", "romeo",  "sierra",
                             "tango", "victor", "whiskey", "x-ray",  "yankee", "zulu"};
constexpr uint32_t WordCount = sizeof(Words) / sizeof(Words[0]);

// Puts single spaces between the words and none at either end, so callers add their own
// separators. Each word costs one draw from the sequence.
void AppendWords(std::string& out, Sequence& seq, int count) {
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += Words[seq.Below(WordCount)];
  }
}

// Counts start and empty-element tags by the character after each "<": "<a><b/></a>" gives 2, as
// "</a>" is skipped along with comments, declarations and instructions.
size_t CountElements(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next != '/' && next != '!' && next != '?') ++count;
  }
  return count;
}

// Where the first element starts (the first "<" that opens no comment, instruction or
// declaration), or npos.
size_t FirstElement(std::string_view text) {
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    // A "<" that is the last character counts as "!", so it is never reported as an element.
    const char next = at + 1 < text.size() ? text[at + 1] : '!';
    if (next != '!' && next != '?') return at;
  }
  return std::string_view::npos;
}

// The text of a file without what may stand only at the start of a document: a byte order mark,
// the XML declaration, and the document type declaration with its internal subset. Empty when
// the declarations do not end.
std::string WithoutProlog(std::string_view text) {
  // The mark has to go first, because the test for the declaration looks only at the very start of
  // the text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.substr(0, 5) == "<?xml") {
    const size_t end = text.find("?>");
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 2);
  }
  const size_t doctype = text.find("<!DOCTYPE");
  // A "<!DOCTYPE" after the first element is content, for instance inside a comment, and stays.
  // With no element at all, FirstElement gives npos and the declaration is still removed.
  if (doctype == std::string_view::npos || doctype > FirstElement(text)) return std::string(text);
  size_t end = text.find('>', doctype);
  // In `<!DOCTYPE a [<!ENTITY b "c">]><a/>` the first ">" closes the entity, not the document
  // type. A "[" before that ">" shows there is a subset, so the search moves on to "]" and the ">"
  // after it, leaving "<a/>". A "[" further on belongs to the content and is ignored.
  const size_t subset = text.find('[', doctype);
  if (subset != std::string_view::npos && subset < end) {
    end = text.find(']', subset);
    if (end != std::string_view::npos) end = text.find('>', end);
  }
  if (end == std::string_view::npos) return {};
  // What stands before the document type declaration, such as a comment, is kept.
  return std::string(text.substr(0, doctype)) + std::string(text.substr(end + 1));
}

}  // namespace

BenchDoc MakeConfigDoc() {
  // The count starts at 1 for the root element, which is already open in the initial text.
  BenchDoc doc{"config", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>\r\n", 1};
  std::string& s = doc.text;
  s += "\t<!-- connection settings -->\r\n";
  s += "\t<config server=\"db01.example.net\" port=\"5432\" user=\"svc_torvane\" "
       "timeout=\"30\" secure=\"1\"/>\r\n";
  ++doc.elements;
  Sequence seq;
  // The size is tested only between sections, so the text ends somewhat above 3900 bytes but
  // always with whole sections.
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
  // The loop can overshoot the target by at most one item, and the closing tag follows; the extra
  // 256 bytes hold both, so the string never has to grow while it is filled.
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
  // The margin is larger than in the flat document because one paragraph can be long: up to 39
  // sentences of up to 17 words, close to 6000 bytes.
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
      // About one value in sixteen gets the references. They must be written escaped, since a bare
      // "<" is not allowed in an attribute value.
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
  // The outermost level is itself the root, so the count is simply the depth. A depth of 2 gives
  // one level inside the other, each with its "t" before the next tag opens; a depth of 0 leaves a
  // declaration with no root.
  BenchDoc doc{"deep", "<?xml version=\"1.0\"?>\n", depth};
  std::string& s = doc.text;
  for (size_t i = 0; i < depth; ++i) {
    s += "<level n=\"" + std::to_string(i) + "\">t";
  }
  for (size_t i = 0; i < depth; ++i) s += "</level>";
  s += '\n';
  return doc;
}

BenchDoc MakeRecordsDoc(size_t records) {
  BenchDoc doc{
      "records",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated records -->\n<records>\n", 1};
  std::string& s = doc.text;
  Sequence seq;
  for (size_t i = 0; i < records; ++i) {
    s += "  <!-- record " + std::to_string(i) + " -->\n";
    s += "  <record id=\"" + std::to_string(i) + "\" state=\"";
    s += Words[seq.Below(WordCount)];
    s += "\">\n    <name>";
    AppendWords(s, seq, 2);
    s += "</name>\n    <count>" + std::to_string(seq.Below(10000)) + "</count>\n  </record>\n";
    // The record, its name and its count: 10 records make 31 elements with the root.
    doc.elements += 3;
  }
  s += "</records>\n";
  return doc;
}

BenchDoc MakeSystemFilesDoc(const std::string& folder, size_t maxBytes,
                            const std::function<bool(const std::string&)>& readable) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".xml" && it->is_regular_file(error)) files.push_back(it->path());
  }
  // Directory order is unspecified, and the order also decides which files still fit.
  std::sort(files.begin(), files.end());

  const std::string open = "<files>\n", close = "</files>\n";
  BenchDoc doc{"system", open, 1};
  for (const fs::path& file : files) {
    if (fs::file_size(file, error) > maxBytes || error) continue;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // UTF-16 files, and anything else with zero bytes, would not join a UTF-8 document.
    if (text.find('\0') != std::string::npos) continue;
    const std::string body = WithoutProlog(text);
    // Counts the newline and the closing tag too, so that adding a file never takes the finished
    // text past maxBytes. With maxBytes 1000 and 900 bytes so far, a body of 90 fits exactly and
    // one of 91 is skipped; a smaller file later may still be taken. Testing this before readable
    // saves parsing a file that has no room.
    if (doc.text.size() + body.size() + 1 + close.size() > maxBytes) continue;
    if (body.empty() || !readable(open + body + close)) continue;
    doc.text += body;
    doc.text += '\n';
    doc.elements += CountElements(body);
  }
  doc.text += close;
  return doc;
}

std::vector<std::string> MakeDistinctNames(size_t count) {
  // Base-36 renderings of a permutation-like sequence: distinct, of mixed lengths and prefixes.
  std::vector<std::string> names;
  names.reserve(count);
  static const char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = 0; i < count; ++i) {
    // 4294967291 is prime, so multiplying by a constant that is no multiple of it gives a
    // different remainder for each i below it, and the names cannot repeat. Adding 36 cubed
    // guarantees at least four digits.
    uint64_t v = (static_cast<uint64_t>(i) * 2654435761u) % 4294967291u + 36 * 36 * 36;
    std::string name = "n";
    while (v) {
      // Digits come out lowest first: i = 0 gives v = 46656, hence "naaab". The leading "n" keeps
      // a name from starting with a digit, which XML forbids.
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
