#include "XmlFinding.h"

#include <algorithm>

namespace torvane::app {

namespace {

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

// The offset just after the line break that starts at `at`.
size_t AfterBreak(std::string_view text, size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

size_t LineEnd(std::string_view text, size_t from) {
  const size_t end = text.find_first_of("\r\n", from);
  return end == std::string_view::npos ? text.size() : end;
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// How many bytes the UTF-8 character starting with this byte has; 1 for a byte no character
// starts with.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

}  // namespace

std::string FindingText(const XmlFinding& finding) {
  return "Line " + std::to_string(finding.line) + ", column " + std::to_string(finding.column) +
         ": " + finding.what;
}

size_t OffsetOfReaderPosition(std::string_view text, int line, int column) {
  size_t start = 0;
  for (int passed = 0; passed < line; ++passed) {
    const size_t end = LineEnd(text, start);
    if (end == text.size()) return end;
    start = AfterBreak(text, end);
  }
  const size_t offset = line == 0 ? std::max(column, 0) : std::max(column - 1, 0);
  return std::min(start + offset, LineEnd(text, start));
}

size_t Utf8Characters(std::string_view bytes) {
  size_t characters = 0;
  for (size_t at = 0; at < bytes.size(); ++characters) {
    const size_t length = SequenceLength(static_cast<unsigned char>(bytes[at]));
    size_t whole = 1;
    while (whole < length && at + whole < bytes.size() &&
           IsContinuation(static_cast<unsigned char>(bytes[at + whole]))) {
      ++whole;
    }
    at += whole == length ? length : 1;
  }
  return characters;
}

TextPosition TLineCounter::At(size_t offset) {
  offset = std::min(offset, FText.size());
  if (offset < FLineStart) FLineStart = 0, FLine = 1;  // asked for an earlier line: start over
  for (;;) {
    const size_t end = LineEnd(FText, FLineStart);
    if (end >= offset) break;
    const size_t next = AfterBreak(FText, end);
    if (next > offset) break;  // the LF of a CR LF pair still belongs to this line
    FLineStart = next;
    ++FLine;
  }
  return {FLine, Utf8Characters(FText.substr(FLineStart, offset - FLineStart)) + 1};
}

XmlFinding FindingAt(TLineCounter& lines, XmlFinding::Kind kind, size_t offset, std::string what) {
  const std::string_view text = lines.Text();
  offset = std::min(offset, text.size());
  const TextPosition position = lines.At(offset);
  XmlFinding finding{kind, std::move(what), position.line, position.column, offset, 0};
  // A mistake at a line's end or at the text's end marks the character before it, so that
  // something can be seen.
  while (finding.offset > 0 && (finding.offset == text.size() || IsBreak(text[finding.offset]))) {
    --finding.offset;
    if (!IsBreak(text[finding.offset])) break;
  }
  if (text.empty()) return finding;
  // Whole characters, so that a mark never splits one (a character has at most 3 more bytes).
  for (int back = 0; back < 3 && finding.offset > 0 &&
                     IsContinuation(static_cast<unsigned char>(text[finding.offset]));
       ++back) {
    --finding.offset;
  }
  constexpr size_t kLongestMark = 64;
  size_t end = finding.offset + 1;
  const auto endsToken = [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '=' || c == '/';
  };
  while (end < text.size() && end - finding.offset < kLongestMark && !endsToken(text[end])) ++end;
  while (end < text.size() && IsContinuation(static_cast<unsigned char>(text[end]))) ++end;
  finding.length = end - finding.offset;
  return finding;
}

}  // namespace torvane::app
