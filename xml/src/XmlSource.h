// Character sources for the XML text reader: a string read in place and a stream read in blocks,
// with exact line and column counting and a stack of reusable token buffers.
//
// A source shows its input through a window of bytes [FCur, FEnd): the current character is the
// byte at FCur, and FCur == FEnd means the input is exhausted. When the window runs out, Refill
// asks the concrete source for the next block; the string source has none. Everything the reader
// calls per character is inline, and the only virtual call happens once per block.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane::xml {

// Character classes of the 8-bit code page, as bits of a table.
namespace detail {
enum : uint8_t {
  kClsBreak = 1 << 0,      // CR, LF: the line counting must see these one by one
  kClsNameStart = 1 << 1,  // "_", ASCII letters and every byte >= 0x80
  kClsNameChar = 1 << 2,   // name starts, digits, "-", ".", ":"
};
constexpr uint8_t ClassOf(unsigned c) {
  uint8_t cls = 0;
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
  const bool digit = c >= '0' && c <= '9';
  if (c == '\r' || c == '\n') cls |= kClsBreak;
  if (letter || c == '_') cls |= kClsNameStart;
  if (letter || digit || c == '_' || c == '-' || c == '.' || c == ':') cls |= kClsNameChar;
  return cls;
}
struct CharClassTable {
  uint8_t Classes[256];
  constexpr CharClassTable() : Classes() {
    for (unsigned c = 0; c < 256; ++c) Classes[c] = ClassOf(c);
  }
};
inline constexpr CharClassTable kCharClasses{};
inline bool HasClass(char c, uint8_t cls) noexcept {
  return kCharClasses.Classes[static_cast<unsigned char>(c)] & cls;
}
}  // namespace detail

inline bool IsXmlNameStart(char c) noexcept {
  return detail::HasClass(c, detail::kClsNameStart);
}
inline bool IsXmlNameChar(char c) noexcept {
  return detail::HasClass(c, detail::kClsNameChar);
}
// CR or LF: one look at the table instead of two compares.
inline bool IsLineBreak(char c) noexcept {
  return detail::HasClass(c, detail::kClsBreak);
}

// The first byte in [p, end) that is a, b, c, CR or LF, or end when there is none. Sixteen
// bytes at a time where the processor allows; never reads outside [p, end).
inline const char* FindXmlStop(const char* p, const char* end, char a, char b, char c) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  const __m128i vcr = _mm_set1_epi8('\r'), vlf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, vc),
                                  _mm_or_si128(_mm_cmpeq_epi8(x, vcr), _mm_cmpeq_epi8(x, vlf))));
    if (const int mask = _mm_movemask_epi8(hit))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p != end; ++p) {
    const char ch = *p;
    if (ch == a || ch == b || ch == c || ch == '\r' || ch == '\n') return p;
  }
  return end;
}

class TXmlSource;

// A growable character buffer whose storage is kept between uses. It grows by doubling, but
// never past what the rest of its source's input could add: a token can hold no more than the
// input's bytes (a reference is never shorter than what it stands for), so a run as long as the
// input itself takes its length once, not twice.
class TXmlToken {
 public:
  explicit TXmlToken(const TXmlSource& source);
  TXmlToken(const TXmlToken&) = delete;
  TXmlToken& operator=(const TXmlToken&) = delete;
  ~TXmlToken();

  void Reset() noexcept { FLength = 0; }
  void AddChar(char c) {
    if (FLength == FCapacity) Grow(1);
    FBuf[FLength++] = c;
  }
  void AddText(const char* p, size_t n) {
    if (n > FCapacity - FLength) Grow(n);
    if (n != 0) std::memcpy(FBuf + FLength, p, n);
    FLength += n;
  }
  std::string_view Text() const noexcept { return {FBuf, FLength}; }
  size_t Length() const noexcept { return FLength; }
  size_t Capacity() const noexcept { return FCapacity; }
  void Truncate(size_t length) noexcept { FLength = length; }

 private:
  // Makes room for n more characters.
  void Grow(size_t n);

  // Most tokens (names, short values) fit the token's own bytes: a read of a small document
  // then allocates none.
  static constexpr size_t kInlineCapacity = 32;

  const TXmlSource& FSource;
  // FInline, or from XmlReallocate once longer, so that a long token grows in place where it can.
  char* FBuf = FInline;
  size_t FLength = 0;
  size_t FCapacity = kInlineCapacity;
  char FInline[kInlineCapacity];
};

class TXmlSource {
 public:
  TXmlSource(const TXmlSource&) = delete;
  TXmlSource& operator=(const TXmlSource&) = delete;
  virtual ~TXmlSource();

  // True when there is no current character.
  bool Eof() const noexcept { return FCur == FEnd; }
  // The current character; #0 at the end (a #0 byte inside the input is an ordinary character).
  char CurChar() const noexcept { return FCurChar; }

  // Line counted from 0; column of the current character (the first character of the input is
  // column 0, the first character after a line break column 1). Saturate instead of wrapping
  // on inputs with more than 2^31 lines or columns.
  int32_t Line() const noexcept { return Clamp(FLine); }
  int32_t Column() const noexcept { return Clamp(FColumn); }
  // The column of a position on the current line (this one, or one read before on it) as people
  // count it: from 1, in UTF-8 characters. For error reports only: it scans the line back. A
  // line that began before the current block counts its bytes there as one character each.
  int32_t DisplayColumnOf(int32_t line, int32_t column) const noexcept;

  // Advances to the next character and counts it; false (and #0) at the end.
  bool NextChar() {
    if (FCur < FEnd) ++FCur;
    if (FCur == FEnd && !Refill()) {
      FCurChar = 0;
      return false;
    }
    Count(*FCur);
    return true;
  }

  void SkipBlanks() {
    while (FCur != FEnd && static_cast<unsigned char>(FCurChar) <= 32) NextChar();
  }

  // Direct access to the current block, for scans that find their end themselves: the current
  // character is at BlockCur(), the block ends at BlockEnd().
  const char* BlockCur() const noexcept { return FCur; }
  const char* BlockEnd() const noexcept { return FEnd; }
  // The first of a, b, c, CR or LF from the current character on, within the current block;
  // BlockEnd() when there is none.
  const char* FindInBlock(char a, char b, char c) const noexcept {
    return FindXmlStop(FCur, FEnd, a, b, c);
  }
  // Steps from the current character to p, a later position of the current block or its end,
  // so that the character at p becomes current (at the block's end the next block is read).
  // The characters before p must hold no line break. With Collect they go into the open token.
  template <bool Collect>
  void StepTo(const char* p) {
    if (p == FCur) return;
    if constexpr (Collect) FToken->AddText(FCur, static_cast<size_t>(p - FCur));
    if (p - FCur > 1) {
      FColumn += p - FCur - 1;
      FPrevChar = p[-1];
      FCur = p - 1;
      FCurChar = *FCur;
    }
    NextChar();
  }

  // Steps from the current character to p, a later position of the current block before its
  // end, counting every character up to p as NextChar would, line breaks included: for runs of
  // white space, whose every character may be a break.
  void StepCountingTo(const char* p) noexcept {
    for (const char* c = FCur + 1; c <= p; ++c) Count(*c);
    FCur = p;
  }

  // For scans of the current block that count lines themselves: the line and column of the
  // current character, and the character counted last (the current one, or #0 when that is the
  // first character of the input, which is not counted).
  int64_t LineCount() const noexcept { return FLine; }
  int64_t ColumnCount() const noexcept { return FColumn; }
  char PrevCharCounted() const noexcept { return FPrevChar; }
  // Makes p, a later position of the current block before its end, the current character, on
  // line `line` at column `column`, as counting every character up to it would.
  void JumpTo(const char* p, int64_t line, int64_t column) noexcept {
    FCur = p;
    FCurChar = *p;
    FPrevChar = *p;
    FLine = line;
    FColumn = column;
  }

  // Token stack: a collection opened while another is open gets the next buffer above it.
  void NewToken() {
    ++FTokenIndex;
    if (FTokenIndex > 0 && static_cast<size_t>(FTokenIndex) > FTokens.size())
      FTokens.push_back(std::make_unique<TXmlToken>(*this));
    FToken = TokenAt(FTokenIndex);
    FToken->Reset();
  }
  // The open token's text, then closes it. The view stays valid until a token is opened at this
  // depth again.
  std::string_view AcceptTokenView() {
    std::string_view text = FToken->Text();
    CloseToken();
    return text;
  }
  void AppendChar(char c) { FToken->AddChar(c); }
  void AppendChars(const char* p, size_t n) { FToken->AddText(p, n); }
  TXmlToken* OpenToken() const noexcept { return FToken; }

 protected:
  TXmlSource() = default;

  // Makes [FCur, FEnd) the next block and sets FCurChar without counting; false at the end.
  virtual bool Refill() = 0;
  // Bytes of the input after the current block; UINT64_MAX when unknown.
  virtual uint64_t BytesAfterBlock() const noexcept = 0;

  // Shows the first character without counting it.
  void Start() {
    if (FCur == FEnd && !Refill()) {
      FCurChar = 0;
      return;
    }
    FCurChar = *FCur;
  }

  const char* FBlockBegin = nullptr;  // the current block is [FBlockBegin, FEnd)
  const char* FCur = nullptr;
  const char* FEnd = nullptr;

 private:
  friend class TXmlToken;

  static int32_t Clamp(int64_t v) noexcept { return v > INT32_MAX ? INT32_MAX : int32_t(v); }

  // Bytes of the input from the current character on, which bound a token's growth; the largest
  // size_t when the stream cannot tell.
  size_t BytesLeft() const noexcept {
    const uint64_t left = static_cast<uint64_t>(FEnd - FCur) + BytesAfterBlock();
    return left > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(left);
  }

  void Count(char c) noexcept {
    FCurChar = c;
    if (!detail::HasClass(c, detail::kClsBreak)) {
      ++FColumn;
    } else if (c == '\r' || FPrevChar != '\r') {
      ++FLine;
      FColumn = 0;
    }
    // An LF right after a CR completes that line break: the column stays 0.
    FPrevChar = c;
  }
  void CloseToken() noexcept {
    --FTokenIndex;
    FToken = FTokenIndex >= 0 ? TokenAt(FTokenIndex) : nullptr;
  }

  char FPrevChar = 0;
  char FCurChar = 0;
  int64_t FLine = 0;
  int64_t FColumn = 0;
  // The buffer of token index i: the first one, which most reads need alone, is part of the
  // source, so that a small document makes no token objects.
  TXmlToken* TokenAt(int32_t i) noexcept {
    return i == 0 ? &FFirstToken : FTokens[static_cast<size_t>(i - 1)].get();
  }

  TXmlToken FFirstToken{*this};
  std::vector<std::unique_ptr<TXmlToken>> FTokens;  // the tokens after the first
  int32_t FTokenIndex = -1;
  TXmlToken* FToken = nullptr;
};

// Reads a string in place; the text must outlive the source.
class TXmlStrSource final : public TXmlSource {
 public:
  explicit TXmlStrSource(std::string_view text);

 protected:
  bool Refill() override { return false; }
  uint64_t BytesAfterBlock() const noexcept override { return 0; }
};

// Reads a stream in blocks of a fixed size, from its current position.
//
// When the stream can tell its size (tellg/seekg), the source reads exactly the bytes from the
// current position to the end and raises EReadError ("Stream read error") when the stream
// delivers fewer. A stream that cannot seek is read until it ends. Sizes are 64-bit.
// `prefix` holds bytes already taken from a non-seekable stream; they come first.
class TXmlStmSource final : public TXmlSource {
 public:
  static constexpr int32_t kDefaultBufSize = 65536;

  explicit TXmlStmSource(std::istream& stream, int32_t bufSize = kDefaultBufSize,
                         std::string_view prefix = {});

  // Bytes from the current position to the end, or -1 when the stream cannot tell.
  static int64_t RemainingSize(std::istream& stream);

 protected:
  bool Refill() override;
  uint64_t BytesAfterBlock() const noexcept override {
    return FRemaining < 0 ? UINT64_MAX : static_cast<uint64_t>(FRemaining);
  }

 private:
  std::istream& FStream;
  std::unique_ptr<char[]> FBuffer;
  int32_t FBufSize;
  int64_t FRemaining;  // bytes still to read; -1: read until the stream ends
};

}  // namespace torvane::xml
