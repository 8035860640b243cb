// Deterministic XML documents for the benchmarks, generated in memory so that no large file is
// committed. Every generator gives the same bytes on every run and machine.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace torvane::bench {

struct BenchDoc {
  std::string name;
  std::string text;
  size_t elements = 0;  // element count, for per-element figures
};

// A small configuration like the ones users protect (about 4 KB).
BenchDoc MakeConfigDoc();
// Many small elements with two attributes and a short text each.
BenchDoc MakeFlatDoc(size_t targetBytes);
// Few elements with long paragraphs of text, a few entity references among them.
BenchDoc MakeTextHeavyDoc(size_t targetBytes);
// Elements carrying eight attributes each, some values with entity references.
BenchDoc MakeAttrHeavyDoc(size_t targetBytes);
// Elements nested depth levels deep, with an attribute and a text at every level.
BenchDoc MakeDeepDoc(size_t depth);
// The flat document's elements, each with a tag name of its own.
BenchDoc MakeDistinctNamesDoc(size_t names);

// Small records, each after a comment of its own, indented with spaces as people write them.
BenchDoc MakeRecordsDoc(size_t records);
// The XML files under folder (the machine's own, from /usr/share) joined under one root, each
// without its declaration and document type: real documents with comments, white space and
// mixed content. A file is taken only when readable accepts its text as a whole document, files
// go in the order of their paths, and those that would take the document past maxBytes are left
// out, so that every run on one machine gives the same bytes. Whatever is there (a machine with
// few files gives a small document) is fine for comparing libraries on the same bytes.
BenchDoc MakeSystemFilesDoc(const std::string& folder, size_t maxBytes,
                            const std::function<bool(const std::string&)>& readable);

// The distinct names used by MakeDistinctNamesDoc, in document order.
std::vector<std::string> MakeDistinctNames(size_t count);

}  // namespace torvane::bench
