// Markup escaping and CDATA sections for the XML text writer.
#include "XmlEscape.h"

#include <array>

#include "TorvaneXml.h"

namespace torvane::xml {

namespace {

// Bytes that the writer must replace; a table lookup keeps the scan free of branches per kind.
constexpr std::array<bool, 256> MakeSpecialTable() {
  std::array<bool, 256> table{};
  table[static_cast<unsigned char>('"')] = true;
  table[static_cast<unsigned char>('&')] = true;
  table[static_cast<unsigned char>('<')] = true;
  table[static_cast<unsigned char>('>')] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecialTable();

inline bool IsSpecial(char c) noexcept {
  return kSpecial[static_cast<unsigned char>(c)];
}

// Index of the first byte at or after `from` that needs an entity, or size when there is none.
inline size_t FindSpecial(const char* data, size_t from, size_t size) noexcept {
  size_t i = from;
  // Four bytes per round: text without markup is by far the common case.
  while (i + 4 <= size) {
    if (IsSpecial(data[i])) return i;
    if (IsSpecial(data[i + 1])) return i + 1;
    if (IsSpecial(data[i + 2])) return i + 2;
    if (IsSpecial(data[i + 3])) return i + 3;
    i += 4;
  }
  while (i < size && !IsSpecial(data[i])) ++i;
  return i;
}

std::string_view EntityOf(char c) noexcept {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    default:
      return "&gt;";
  }
}

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

}  // namespace

// The writer spends most of its time in this loop on text-heavy documents. Its start is pinned
// to a cache line: left to the linker, its place moves with every change to unrelated code, and
// with it the loop's speed (by a fifth, measured on writes of long texts).
[[gnu::aligned(64)]] void AppendEscapedXml(std::string& out, std::string_view text) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t runStart = 0;
  for (;;) {
    const size_t special = FindSpecial(data, runStart, size);
    out.append(data + runStart, special - runStart);
    if (special == size) return;
    out.append(EntityOf(data[special]));
    runStart = special + 1;
  }
}

void AppendCDataXml(std::string& out, std::string_view text) {
  // Each "]]>" ends a section after its first "]"; the rest, which starts with "]>", opens the
  // next one. A loop rather than recursion: data with many terminators costs no stack.
  for (;;) {
    const size_t terminator = text.find(kCDataClose);
    const size_t cut = terminator == std::string_view::npos ? text.size() : terminator + 1;
    out.append(kCDataOpen);
    out.append(text.substr(0, cut));
    out.append(kCDataClose);
    if (terminator == std::string_view::npos) return;
    text.remove_prefix(cut);
  }
}

std::string EscapeXmlText(std::string_view text) {
  std::string result;
  size_t extra = 0;
  for (char c : text) {
    if (IsSpecial(c)) extra += EntityOf(c).size() - 1;
  }
  result.reserve(text.size() + extra);
  AppendEscapedXml(result, text);
  return result;
}

std::string CDataXmlText(std::string_view text) {
  std::string result;
  AppendCDataXml(result, text);
  return result;
}

}  // namespace torvane::xml
