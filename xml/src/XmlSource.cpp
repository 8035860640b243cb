#include "XmlSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "XmlErrors.h"
#include "XmlMemory.h"
#include "XmlMessages.h"

namespace torvane::xml {

// A token starts in its own bytes (FInline); a buffer is taken only for a longer one.
TXmlToken::TXmlToken(const TXmlSource& source) : FSource(source) {}

TXmlToken::~TXmlToken() {
  if (FBuf != FInline) XmlFree(FBuf);
}

void TXmlToken::Grow(size_t n) {
  const size_t needed = FLength + n;
  if (needed < FLength) throw std::bad_alloc();
  // Doubling, but no further than the rest of the input could fill: text copied from the input
  // is still part of that rest, and a reference's character is shorter than the reference.
  const size_t left = FSource.BytesLeft();
  const size_t bound = left > SIZE_MAX - FLength ? SIZE_MAX : FLength + left;
  size_t capacity = FCapacity > SIZE_MAX / 2 ? SIZE_MAX : FCapacity * 2;
  capacity = std::max(needed, std::min(capacity, bound));
  const bool wasInline = FBuf == FInline;
  void* grown = XmlReallocate(wasInline ? nullptr : FBuf, capacity);
  if (!grown) throw std::bad_alloc();
  if (wasInline) std::memcpy(grown, FInline, FLength);
  FBuf = static_cast<char*>(grown);
  FCapacity = capacity;
}

TXmlSource::~TXmlSource() = default;

int32_t TXmlSource::DisplayColumnOf(int32_t line, int32_t column) const noexcept {
  // The bytes before the position on its line: the reader counts the first line from 0 and every
  // other line from 1.
  const int64_t bytesBefore = std::max<int64_t>(line == 0 ? column : column - int64_t{1}, 0);
  int64_t chars = bytesBefore + 1;
  if (line == Line() && column <= FColumn && FBlockBegin != nullptr) {
    // At the end of the input the position is that of the last character, which FCur has passed.
    const int64_t back = (FColumn - column) + (Eof() && FCur != FBlockBegin ? 1 : 0);
    if (back <= FCur - FBlockBegin) {
      const char* at = FCur - back;
      const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
      const int64_t inBlock = std::min<int64_t>(bytesBefore, at - FBlockBegin);
      for (const char* p = at - inBlock; p != at; ++p) chars -= continues(*p);
      // A position inside a character (the end of the input) is that character's.
      if (at != FEnd && continues(*at)) --chars;
    }
  }
  return Clamp(chars);
}

TXmlStrSource::TXmlStrSource(std::string_view text) {
  FBlockBegin = FCur = text.data();
  FEnd = text.data() + text.size();
  Start();
}

int64_t TXmlStmSource::RemainingSize(std::istream& stream) {
  if (!stream.good()) return -1;
  const std::istream::pos_type here = stream.tellg();
  if (here == std::istream::pos_type(-1)) {
    stream.clear();
    return -1;
  }
  if (!stream.seekg(0, std::ios::end)) {
    stream.clear();
    stream.seekg(here);
    return -1;
  }
  const std::istream::pos_type end = stream.tellg();
  stream.seekg(here);
  if (end == std::istream::pos_type(-1) || !stream) {
    stream.clear();
    stream.seekg(here);
    return -1;
  }
  return std::max<int64_t>(0, static_cast<int64_t>(end - here));
}

TXmlStmSource::TXmlStmSource(std::istream& stream, int32_t bufSize, std::string_view prefix)
    : FStream(stream), FBufSize(std::max<int32_t>({bufSize, 1, int32_t(prefix.size())})) {
  FBuffer = std::make_unique<char[]>(static_cast<size_t>(FBufSize));
  FRemaining = RemainingSize(stream);
  if (!prefix.empty()) {
    std::memcpy(FBuffer.get(), prefix.data(), prefix.size());
    FBlockBegin = FCur = FBuffer.get();
    FEnd = FCur + prefix.size();
  }
  Start();
}

bool TXmlStmSource::Refill() {
  if (FRemaining == 0) return false;
  char* buf = FBuffer.get();
  if (FRemaining < 0) {
    // The stream cannot tell its size: take what it gives until it ends.
    FStream.read(buf, FBufSize);
    const std::streamsize got = FStream.gcount();
    if (got <= 0) {
      if (FStream.bad()) throw EReadError(msg::kStreamRead);
      FRemaining = 0;
      return false;
    }
    FBlockBegin = FCur = buf;
    FEnd = buf + got;
    return true;
  }
  const std::streamsize want =
      static_cast<std::streamsize>(std::min<int64_t>(FRemaining, FBufSize));
  FStream.read(buf, want);
  if (FStream.gcount() != want) throw EReadError(msg::kStreamRead);
  FRemaining -= want;
  FBlockBegin = FCur = buf;
  FEnd = buf + want;
  return true;
}

}  // namespace torvane::xml
