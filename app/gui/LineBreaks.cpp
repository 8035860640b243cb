#include "LineBreaks.h"

#include <algorithm>
#include <cstring>

namespace torvane::gui {

namespace {

// Finds the next occurrence of one byte, remembering it until the scan has passed it, so that
// a text with only LF (or only CR) breaks is not searched again to its end for every line.
class NextByte {
 public:
  NextByte(std::string_view bytes, char byte) : bytes_(bytes), byte_(byte) {}

  size_t From(size_t pos) {
    if (found_ != std::string_view::npos && found_ >= pos) return found_;
    if (found_ == bytes_.size()) return found_;
    const void* hit = std::memchr(bytes_.data() + pos, byte_, bytes_.size() - pos);
    found_ =
        hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes_.data()) : bytes_.size();
    return found_;
  }

 private:
  std::string_view bytes_;
  char byte_;
  size_t found_ = std::string_view::npos;
};

}  // namespace

std::string ToCrLfLines(std::string_view bytes) {
  std::string lines;
  lines.reserve(bytes.size() + bytes.size() / 16);
  NextByte nextCr(bytes, '\r');
  NextByte nextLf(bytes, '\n');
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t lineEnd = std::min(nextCr.From(pos), nextLf.From(pos));
    lines.append(bytes.data() + pos, lineEnd - pos);
    if (lineEnd == bytes.size()) break;
    lines.append("\r\n");
    pos = lineEnd + 1;
    if (bytes[lineEnd] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace torvane::gui
