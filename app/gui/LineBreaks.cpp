#include "LineBreaks.h"

#include <algorithm>
#include <cstring>

namespace torvane::gui {

namespace {

// Finds the next occurrence of one byte, remembering it until the scan has passed it, so that
// a text with only LF (or only CR) breaks is not searched again to its end for every line.
class TNextByte {
 public:
  TNextByte(std::string_view bytes, char byte) : FBytes(bytes), FByte(byte) {}

  size_t From(size_t pos) {
    if (FFound != std::string_view::npos && FFound >= pos) return FFound;
    if (FFound == FBytes.size()) return FFound;
    const void* hit = std::memchr(FBytes.data() + pos, FByte, FBytes.size() - pos);
    FFound =
        hit ? static_cast<size_t>(static_cast<const char*>(hit) - FBytes.data()) : FBytes.size();
    return FFound;
  }

 private:
  std::string_view FBytes;
  char FByte;
  size_t FFound = std::string_view::npos;
};

}  // namespace

std::string ToCrLfLines(std::string_view bytes) {
  std::string lines;
  lines.reserve(bytes.size() + bytes.size() / 16);
  TNextByte nextCr(bytes, '\r');
  TNextByte nextLf(bytes, '\n');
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
