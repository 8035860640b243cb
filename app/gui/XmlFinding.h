// What checking the editor's text found: a mistake that stops Save config, or a warning about
// text that our reader accepts and standard XML readers refuse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane::gui {

struct XmlFinding {
  enum class Kind { Error, Warning };
  Kind kind = Kind::Error;
  std::string message;  // "Line 3, column 5: ..." (both counted from 1), UTF-8
  size_t offset = 0;    // the marked bytes of the text
  size_t length = 0;
};

// The byte offset of a position the XML reader names: the line from 0, the column from 0 on the
// first line and from 1 after a line break (CR LF, a lone CR and a lone LF each break a line).
// A position past a line's end stops at that end; past the last line, at the text's end.
size_t OffsetOfReaderPosition(std::string_view text, int line, int column);

// The line and column of byte offsets as people count them: both from 1. Offsets asked for in
// increasing order cost one pass over the text together.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};
class TLineCounter {
 public:
  explicit TLineCounter(std::string_view text) : FText(text) {}
  TextPosition At(size_t offset);
  std::string_view Text() const { return FText; }

 private:
  std::string_view FText;
  size_t FLineStart = 0;
  size_t FLine = 1;
};

// A finding at `offset` marking the token that starts there (a name, a word: up to a blank, a
// markup character or the line's end), at least one byte and never past the text. The message
// starts with the position.
XmlFinding FindingAt(TLineCounter& lines, XmlFinding::Kind kind, size_t offset,
                     const std::string& what);

}  // namespace torvane::gui
