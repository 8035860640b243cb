// Markup escaping, character data and CDATA sections for the XML text writer: the loops over
// whole texts (XmlEscape.h has the inline path of short ones).
#include "XmlEscape.h"

#include "TorvaneXml.h"

namespace torvane::xml {

namespace {

using namespace text_blocks;

// Each entity padded to 8 bytes, so that it is stored as one word; its length beside it.
struct TEntity {
  char Text[8];
  size_t Length;
};
constexpr TEntity kQuot = {"&quot;", 6}, kAmp = {"&amp;", 5}, kLt = {"&lt;", 4}, kGt = {"&gt;", 4};
constexpr size_t kLongestEntity = 6;

inline const TEntity& EntityOf(char c) noexcept {
  switch (c) {
    case '"':
      return kQuot;
    case '&':
      return kAmp;
    case '<':
      return kLt;
    default:
      return kGt;
  }
}

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// Copies text to the output block by block, replacing markup characters when Escape is set;
// true when it holds a CR or LF.
//
// The cursor always has room for the rest of the text plus the slack: the room is asked for
// once for the whole text, and again after each entity, which is the only thing that makes the
// output longer than the input.
template <bool Escape>
inline bool CopyText(TXmlTextOutput& out, std::string_view text) {
  const char* from = text.data();
  size_t left = text.size();
  char* to = out.Room(left);
  uint32_t breaks = 0;
  while (left > 0) {
    const size_t count = left < kBlock ? left : kBlock;
    const TBlock block = count == kBlock ? LoadBlock(from) : LoadShortBlock(from, count);
    StoreBlock(to, block);
    // A short block's zero bytes match neither kind of byte.
    breaks |= BreakMask(block);
    const uint32_t special = Escape ? SpecialMask(block) & LowBits(count) : 0;
    if (special == 0) {
      from += count;
      to += count;
      left -= count;
      continue;
    }
    const auto at = static_cast<size_t>(__builtin_ctz(special));
    from += at;
    left -= at;
    out.SetCursor(to + at);
    to = out.Room(left - 1 + kLongestEntity);
    const TEntity& entity = EntityOf(*from);
    std::memcpy(to, entity.Text, sizeof entity.Text);
    to += entity.Length;
    ++from;
    --left;
  }
  out.SetCursor(to);
  return breaks != 0;
}

}  // namespace

// The writer spends most of its time in this loop on text-heavy documents. Its start is pinned
// to a cache line: left to the linker, its place moves with every change to unrelated code, and
// with it the loop's speed.
[[gnu::aligned(64)]] bool AppendEscapedXmlLong(TXmlTextOutput& out, std::string_view text) {
  return CopyText<true>(out, text);
}

bool AppendRawXmlLong(TXmlTextOutput& out, std::string_view text) {
  return CopyText<false>(out, text);
}

bool AppendCDataXml(TXmlTextOutput& out, std::string_view text) {
  // Each "]]>" ends a section after its first "]"; the rest, which starts with "]>", opens the
  // next one. A loop rather than recursion: data with many terminators costs no stack.
  bool breaks = false;
  for (;;) {
    const size_t terminator = text.find(kCDataClose);
    const size_t cut = terminator == std::string_view::npos ? text.size() : terminator + 1;
    out.Put(kCDataOpen);
    breaks |= AppendRawXml(out, text.substr(0, cut));
    out.Put(kCDataClose);
    if (terminator == std::string_view::npos) return breaks;
    text.remove_prefix(cut);
  }
}

std::string EscapeXmlText(std::string_view text) {
  size_t extra = 0;
  for (const char c : text) {
    if (c == '"' || c == '&' || c == '<' || c == '>') extra += EntityOf(c).Length - 1;
  }
  // Room for the result and what the output asks for beyond it: allocated once.
  std::string result;
  result.reserve(text.size() + extra + kLongestEntity + TXmlTextOutput::kSlack);
  {
    TXmlTextOutput out(result);
    AppendEscapedXml(out, text);
  }
  return result;
}

std::string CDataXmlText(std::string_view text) {
  std::string result;
  {
    TXmlTextOutput out(result);
    AppendCDataXml(out, text);
  }
  return result;
}

}  // namespace torvane::xml
