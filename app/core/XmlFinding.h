// What checking an XML text found: a mistake that stops a save, or a warning about text that our
// reader accepts but a standard XML reader refuses or reads differently once sealed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane::app {

struct XmlFinding {
  enum class Kind { Error, Warning };
  Kind kind = Kind::Error;
  std::string what;   // plain words, UTF-8, without the position
  size_t line = 1;    // as people count: from 1
  size_t column = 1;  // in characters, from 1
  size_t offset = 0;  // the marked bytes of the text
  size_t length = 0;
};

// "Line 3, column 5: <what>", as the window shows a finding.
std::string FindingText(const XmlFinding& finding);

// The byte offset of a position the XML reader names: the line from 0, the column from 0 on the
// first line and from 1 after a line break (CR LF, a lone CR and a lone LF each break a line).
// A position past a line's end stops at that end; past the last line, at the text's end.
size_t OffsetOfReaderPosition(std::string_view text, int line, int column);

// The line and column of byte offsets as people count them: both from 1, the column in
// characters of UTF-8 (a byte that is not part of a well-formed UTF-8 character counts as one).
// Offsets asked for in increasing order cost one pass over the text together.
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

// The number of characters in these bytes, as TLineCounter counts them.
size_t Utf8Characters(std::string_view bytes);

// A finding at `offset` marking the token that starts there (a name, a word: up to a blank, a
// markup character or the line's end), at least one byte and never past the text.
XmlFinding FindingAt(TLineCounter& lines, XmlFinding::Kind kind, size_t offset, std::string what);

}  // namespace torvane::app
