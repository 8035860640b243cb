// The text writer's output: one growing buffer written through a raw cursor.
//
// Appending to a std::string piece by piece checks its capacity, updates its length and writes
// its terminator for every name, quote and bracket; the writer appends several of those per
// node. Here the string is grown ahead of the cursor in steps, and the writer stores bytes
// through the cursor after one room check per piece. Every room check also leaves kSlack bytes
// past the requested room, so that short pieces can be moved as whole 16-byte words whose
// surplus bytes are overwritten by what follows (or cut off at the end).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace torvane::xml {

class TXmlTextOutput {
 public:
  // Bytes that may be stored past the room asked for.
  static constexpr size_t kSlack = 16;

  // Writes after the text out already holds. out must outlive the output and must not be used
  // otherwise until the output is gone, which cuts it to exactly the bytes written.
  explicit TXmlTextOutput(std::string& out) noexcept
      : FOut(out), FBase(out.data()), FPos(FBase + out.size()), FEnd(FPos) {}
  TXmlTextOutput(const TXmlTextOutput&) = delete;
  TXmlTextOutput& operator=(const TXmlTextOutput&) = delete;
  ~TXmlTextOutput() { FOut.resize(Size()); }

  // The cursor, with room for count bytes plus kSlack after it. The buffer may move: pointers
  // into it taken before do not stay valid (positions do).
  char* Room(size_t count) {
    if (static_cast<size_t>(FEnd - FPos) < count + kSlack) Grow(count);
    return FPos;
  }
  // Moves the cursor to the end of bytes just stored at it.
  void SetCursor(char* cursor) noexcept { FPos = cursor; }

  // Bytes written (those out held before included).
  size_t Size() const noexcept { return static_cast<size_t>(FPos - FBase); }
  char* At(size_t position) noexcept { return FBase + position; }
  const char* At(size_t position) const noexcept { return FBase + position; }
  char Last() const noexcept { return FPos[-1]; }

  void Put(char c) {
    char* cursor = Room(1);
    *cursor = c;
    FPos = cursor + 1;
  }
  void Put(std::string_view text) {
    char* cursor = Room(text.size());
    if (!text.empty()) std::memcpy(cursor, text.data(), text.size());
    FPos = cursor + text.size();
  }
  void PutRepeated(char c, size_t count) {
    char* cursor = Room(count);
    std::memset(cursor, c, count);
    FPos = cursor + count;
  }

 private:
  // The string's length runs ahead of the cursor in steps of kStep bytes, within its capacity:
  // the string clears every byte it is lengthened by (it has no way to leave them as they are),
  // and a step that fits the cache is cleared just before it is written, at little cost. Beyond
  // the capacity the string reallocates as it always does, doubling it.
  static constexpr size_t kStep = 32 * 1024;
  void Grow(size_t count) {
    const size_t used = Size();
    const size_t need = used + count + kSlack;
    size_t length = FOut.size() + kStep;
    if (length > FOut.capacity()) length = FOut.capacity();
    if (length < need) length = need;
    FOut.resize(length);
    FBase = FOut.data();
    FPos = FBase + used;
    FEnd = FBase + FOut.size();
  }

  std::string& FOut;
  char* FBase;
  char* FPos;
  char* FEnd;  // the end of the string's bytes; [FPos, FEnd) is free
};

}  // namespace torvane::xml
