#include "XmlFinding.h"

#include <algorithm>

namespace torvane::gui {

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

}  // namespace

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
  return {FLine, offset - FLineStart + 1};
}

XmlFinding FindingAt(TLineCounter& lines, XmlFinding::Kind kind, size_t offset,
                     const std::string& what) {
  const std::string_view text = lines.Text();
  const TextPosition position = lines.At(offset);
  XmlFinding finding{kind,
                     "Line " + std::to_string(position.line) + ", column " +
                         std::to_string(position.column) + ": " + what,
                     std::min(offset, text.size()), 0};
  // A mistake at a line's end or at the text's end marks the character before it, so that
  // something can be seen.
  while (finding.offset > 0 && (finding.offset == text.size() || IsBreak(text[finding.offset]))) {
    --finding.offset;
    if (!IsBreak(text[finding.offset])) break;
  }
  if (text.empty()) return finding;
  constexpr size_t kLongestMark = 64;
  size_t end = finding.offset + 1;
  const auto endsToken = [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '=' || c == '/';
  };
  while (end < text.size() && end - finding.offset < kLongestMark && !endsToken(text[end])) ++end;
  finding.length = end - finding.offset;
  return finding;
}

}  // namespace torvane::gui
