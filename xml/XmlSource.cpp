/*
 * Hands text to its user as a window from FCur to FEnd. A string source exposes its whole text at
 * once without copying it, so that text must outlive the source. A stream source reloads one
 * buffer on each Refill, which overwrites the previous window. Both set up the window before they
 * call Start.
 */
#include "XmlSource.h"

#include <algorithm>
#include <cstring>

#include "XmlErrors.h"
#include "XmlMessages.h"

namespace torvane::xml {

TXmlSource::~TXmlSource() = default;

TXmlStrSource::TXmlStrSource(std::string_view text) {
  FCur = text.data();
  FEnd = text.data() + text.size();
  Start();
}

// Measures by seeking to the end and back. -1 means unknown; a failed seek has its error flags
// cleared so that reading can go on.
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
  // These bytes come before the rest of the stream and are not part of FRemaining.
  if (!prefix.empty()) {
    std::memcpy(FBuffer.get(), prefix.data(), prefix.size());
    FCur = FBuffer.get();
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
    FCur = buf;
    FEnd = buf + got;
    return true;
  }
  // With 10 bytes left and a buffer of 4, the reads are 4, 4 and 2.
  const std::streamsize want =
      static_cast<std::streamsize>(std::min<int64_t>(FRemaining, FBufSize));
  FStream.read(buf, want);
  // The size was known, so a short read is a failure, not the end.
  if (FStream.gcount() != want) throw EReadError(msg::kStreamRead);
  FRemaining -= want;
  FCur = buf;
  FEnd = buf + want;
  return true;
}

}  // namespace torvane::xml
