// Byte-level readers and writers of the binary XML form: compact integers, the 8-bit and UTF-16
// string forms and typed value records, over a string or a stream.
//
// Every reader and writer works through one window of bytes [FBufPos, FBufEnd): the string reader's
// window is the whole input (read in place), the stream reader's and both writers' window is their
// 65,536-byte block. The common case (the bytes fit the window) is inline and non-virtual; only
// a block that crosses the window's end takes the virtual slow path.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XmlVariant.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

// The block size the library always uses for its stream and string readers and writers.
inline constexpr int32_t BinXmlBufSize = 65536;
// The signature "< binary-xml >" without its terminating zero.
inline constexpr size_t BinXmlSignatureSize = 14;

class TBinXmlReader {
 public:
  TBinXmlReader() = default;
  TBinXmlReader(const TBinXmlReader&) = delete;
  TBinXmlReader& operator=(const TBinXmlReader&) = delete;
  virtual ~TBinXmlReader() = default;

  // The options word of the form being read (bit 0: strings are UTF-16).
  uint32_t FOptions = 0;

  // Bytes not yet handed out, buffered ones included. Every count read from the form is checked
  // against this before anything is allocated for it.
  uint64_t Remaining() const noexcept { return FBeyond + AtHand(); }

  void ReadBlock(void* buf, size_t count) {
    if (count <= static_cast<size_t>(FBufEnd - FBufPos)) {
      std::memcpy(buf, FBufPos, count);
      FBufPos += count;
      return;
    }
    ReadBlockSlow(buf, count);
  }
  uint8_t ReadByte() {
    if (FBufPos != FBufEnd) {
      return static_cast<uint8_t>(*FBufPos++);
    }
    uint8_t b;
    ReadBlockSlow(&b, 1);
    return b;
  }

  // Steps over the next byte when it is b and already in the window; false otherwise.
  bool TakeByteIf(uint8_t b) noexcept {
    if (FBufPos == FBufEnd || static_cast<uint8_t>(*FBufPos) != b) return false;
    ++FBufPos;
    return true;
  }

#if defined(__SSE2__)
  // Reads the usual attribute records while they come, at most count of them, and hands each to
  // take(index, id, form), which may refuse it (false): the record is then left unread, for the
  // general reader. Gives how many were taken. Such a record lies wholly in the window: a
  // one-byte name id, then a String of at most Variant::kSmallBytes bytes in the short form
  // (form, for TVariantAccess::ShortStringFromForm), with 16 bytes readable from the start of its
  // text.
  template <class Take>
  int32_t TakeShortAttrs(int32_t count, Take take) {
    static_assert(std::endian::native == std::endian::little, "as every SSE2 processor");
    const char* p = FBufPos;
    const char* const end = FBufEnd;
    int32_t read = 0;
    for (; read < count; ++read) {
      if (end - p < 4 + 16) break;
      uint32_t head;  // the id, the type's two bytes, the length, from the low byte up
      std::memcpy(&head, p, sizeof head);
      if ((head & 0x00FFFF80u) != 0x00008100u || head >> 24 > Variant::kSmallBytes) break;
      if (!take(read, static_cast<int32_t>(head & 0x7F), p + 1)) break;
      // The next record's place from a load of the length byte of its own, not from the shift
      // of the word above: the records are a chain of positions, and this is its one link.
      p += 4 + static_cast<size_t>(static_cast<uint8_t>(p[3]));
    }
    // Once, after the loop: take does not throw, and the position in a register is what keeps
    // the loop short.
    FBufPos = p;
    return read;
  }
#endif

  // A compact integer; the one-byte form, the most frequent, is read here.
  int32_t ReadInt() {
    if (FBufPos != FBufEnd && static_cast<uint8_t>(*FBufPos) < 0x80) {
      return static_cast<uint8_t>(*FBufPos++);
    }
    return ReadIntSlow();
  }
  // Bytes already in hand: the whole rest of a form held in memory, what the buffer holds of a
  // stream. A count read from a stream is only a claim (a sparse file announces gigabytes it does
  // not hold), so storage for items is made for what the bytes in hand can hold and grows as
  // items arrive: memory follows the bytes present.
  uint64_t AtHand() const noexcept {
    return static_cast<uint64_t>(FBufEnd - FBufPos);
  }
  // Room to make ahead for count items of at least bytesPerItem bytes each.
  size_t RoomFor(int32_t count, uint64_t bytesPerItem) const noexcept {
    const uint64_t fits = AtHand() / bytesPerItem;
    return static_cast<size_t>(fits < static_cast<uint64_t>(count) ? fits : count);
  }

  // A compact integer that counts items of at least bytesPerItem bytes each: fails with the read
  // error when it is negative or when the bytes that remain, less the bytes already promised to
  // other pending items (promised), cannot hold that many items.
  int32_t ReadCount(uint64_t bytesPerItem, uint64_t promised = 0) {
    const int32_t count = ReadInt();
    const uint64_t remaining = Remaining();
    if (count < 0 || promised > remaining ||
        static_cast<uint64_t>(count) * bytesPerItem > remaining - promised)
      FailRead();
    return count;
  }

  std::string ReadAnsiStr();
  // The 8-bit form without a copy where possible: a view into the input, valid until the next
  // read from this reader.
  std::string_view ReadAnsiView();
  std::u16string ReadWideChars();
  std::string ReadWideStr();       // UTF-16 form, converted to UTF-8
  std::string ReadStr();           // the form chosen by bit 0 of FOptions
  std::string_view ReadStrView();  // as ReadStr; valid until the next read from this reader

  // A long text goes into arena when there is one: the value must then be held by an object of
  // that arena (XmlVariantAccess.h). Returned rather than assigned, so that the caller constructs
  // the value where it goes instead of assigning over one.
  Variant ReadValue(TXmlArena* arena = nullptr) {
    // The usual value, a String shorter than 128 bytes wholly in the window: its type 256 is
    // the two bytes 0x81 0x00, its length one byte.
    const size_t window = static_cast<size_t>(FBufEnd - FBufPos);
#if defined(__SSE2__)
    // Most of them fit the value's inline bytes and have 16 bytes of the window from their type.
    if (window >= 16 && FBufPos[0] == '\x81' && FBufPos[1] == 0 &&
        static_cast<uint8_t>(FBufPos[2]) <= Variant::kSmallBytes) {
      const char* const form = FBufPos;
      FBufPos += 3 + static_cast<size_t>(form[2]);
      return TVariantAccess::ShortStringFromForm(form);
    }
#endif
    if (window >= 3 && FBufPos[0] == '\x81' && FBufPos[1] == 0 &&
        static_cast<uint8_t>(FBufPos[2]) < 0x80 && window >= 3 + static_cast<size_t>(FBufPos[2])) {
      const size_t length = static_cast<size_t>(FBufPos[2]);
      const std::string_view text(FBufPos + 3, length);
      FBufPos += 3 + length;
      return TVariantAccess::StringIn(arena, text, FBufEnd);
    }
    if (window >= 1 && FBufPos[0] == varEmpty) {  // an element's value beside its children
      ++FBufPos;
      return Variant();
    }
    return ReadValueSlow(arena);
  }

 protected:
  // Moves count bytes when the window does not hold them all; fails with the read error when
  // fewer than count bytes remain.
  virtual void ReadBlockSlow(void* buf, size_t count) = 0;
  int32_t ReadIntSlow();
  Variant ReadValueSlow(TXmlArena* arena);
  [[noreturn]] static void FailRead();
  void ReadOptions();
  // Reads units units of Text's kind into out, which grows as they arrive (see AtHand).
  template <class Text>
  void ReadGrowing(Text& out, size_t units);

  const char* FBufPos = nullptr;
  const char* FBufEnd = nullptr;
  // Bytes of the input after the window, so that a read from the window moves one pointer only.
  uint64_t FBeyond = 0;

 private:
  std::string FScratch;  // holds a string view's bytes when they do not lie in one window
};

// Reads a form held in memory, in place. The 14 signature bytes are skipped without comparing
// them. The data must outlive the reader.
class TStrXmlReader final : public TBinXmlReader {
 public:
  explicit TStrXmlReader(std::string_view data);

 protected:
  void ReadBlockSlow(void* buf, size_t count) override;
};

// Reads a form from a stream whose signature the caller has read and compared already. Reads
// ahead one block at a time; a block larger than what is buffered is read straight from the
// stream. A stream that cannot tell its size is read to its end first.
class TStmXmlReader final : public TBinXmlReader {
 public:
  TStmXmlReader(std::istream& stream, int32_t bufSize);

 protected:
  void ReadBlockSlow(void* buf, size_t count) override;

 private:
  void ReadFromStream(char* dst, uint64_t count);

  std::istream& FStream;
  std::unique_ptr<char[]> FBuffer;
  int32_t FBufSize;
  std::string FWholeRest;  // the rest of a stream that cannot tell its size
};

class TBinXmlWriter {
 public:
  explicit TBinXmlWriter(uint32_t options) noexcept : FOptions(options) {}
  TBinXmlWriter(const TBinXmlWriter&) = delete;
  TBinXmlWriter& operator=(const TBinXmlWriter&) = delete;
  virtual ~TBinXmlWriter() = default;

  // The options word being written (bit 0: strings as UTF-16).
  uint32_t FOptions;

  void WriteBlock(const void* buf, size_t count) {
    if (count <= static_cast<size_t>(FBufEnd - FBufPos)) {
      std::memcpy(FBufPos, buf, count);
      FBufPos += count;
      return;
    }
    WriteBlockSlow(buf, count);
  }
  void WriteByte(uint8_t b) {
    if (FBufPos != FBufEnd) {
      *FBufPos++ = static_cast<char>(b);
      return;
    }
    WriteBlockSlow(&b, 1);
  }

  // The one- and two-byte forms of a compact integer, the most frequent, are written here.
  void WriteInt(int32_t value) {
    if (FBufEnd - FBufPos >= 2) {
      if (value >= 0 && value <= 127) {
        *FBufPos++ = static_cast<char>(value);
        return;
      }
      if (value >= 128 && value <= 32511) {
        FBufPos[0] = static_cast<char>(128 + value / 256);
        FBufPos[1] = static_cast<char>(value % 256);
        FBufPos += 2;
        return;
      }
    }
    WriteIntSlow(value);
  }
  void WriteAnsiStr(std::string_view text) { WriteText(text, false); }
  void WriteWideStr(std::u16string_view text);
  // The UTF-16 form when bit 0 of FOptions is set, which refuses text that is not UTF-8.
  void WriteStr(std::string_view text);
  void WriteValue(const Variant& value) { WriteValueOf(value, false); }
  // A value of the tree being written. The tree stays unchanged until the writer is flushed, so
  // a writer that collects the form in memory may take a long text of it by reference and copy
  // it once, straight into the result.
  void WriteTreeValue(const Variant& value) { WriteValueOf(value, true); }

 protected:
  // Moves a block that does not fit the free space: the buffered bytes go out first, then the
  // block itself, unbuffered.
  virtual void WriteBlockSlow(const void* buf, size_t count) = 0;
  // A text of at least kLongTreeText bytes of the tree; copied unless the writer takes it by
  // reference.
  virtual void WriteLongTreeText(std::string_view text) { WriteBlock(text.data(), text.size()); }
  static constexpr size_t kLongTreeText = 1024;
  // The signature and the options word; called by the constructors of the concrete writers.
  void WriteHeader();

 private:
  // A value record; a long text is taken by reference when byReference is set.
  void WriteValueOf(const Variant& value, bool byReference) {
    if (value.Type() == varEmpty) {  // an element's value beside its children
      WriteByte(varEmpty);
      return;
    }
    if (value.Type() == varString) {  // most values of a tree
      // A short one is its type (0x81 0x00), its length byte and its bytes: moved as one block
      // of fixed size, of which only the bytes that belong to it count as written.
      const char* run = TVariantAccess::InlineStringRun(value);
      if (run && static_cast<size_t>(FBufEnd - FBufPos) >= 3 + Variant::kSmallBytes) {
        FBufPos[0] = '\x81';
        FBufPos[1] = 0;
        std::memcpy(FBufPos + 2, run, 1 + Variant::kSmallBytes);
        FBufPos += 3 + static_cast<uint8_t>(run[0]);
        return;
      }
      WriteInt(varString);
      WriteText(value.TextPayload(), byReference);
      return;
    }
    WriteValueSlow(value, byReference);
  }

  // An 8-bit string whose text is taken by reference when byReference is set and it is long.
  void WriteText(std::string_view text, bool byReference) {
    WriteInt(CheckedLength(text.size()));
    if (byReference && text.size() >= kLongTreeText) {
      WriteLongTreeText(text);
    } else if (!text.empty()) {
      WriteBlock(text.data(), text.size());
    }
  }
  void WriteIntSlow(int32_t value);
  void WriteValueSlow(const Variant& value, bool byReference);
  // A string length as the form stores it; EXmlError when it does not fit.
  static int32_t CheckedLength(size_t length) {
    if (length > static_cast<size_t>(INT32_MAX)) FailTooLong();
    return static_cast<int32_t>(length);
  }
  [[noreturn]] static void FailTooLong();

 protected:
  // The free space that writes go to.
  char* FBufPos = nullptr;
  char* FBufEnd = nullptr;
};

// Collects the form in memory. Writes go straight into a chunk of memory that is never cleared
// first; a full chunk is closed and a larger one started, so that nothing is copied while the
// form grows and its size need not be known in advance. Long texts of the tree are only noted
// where they belong. Flush joins the chunks and those texts into FData: the texts, most of the
// bytes of a text-rich document, are copied once instead of twice.
class TStrXmlWriter final : public TBinXmlWriter {
 public:
  explicit TStrXmlWriter(uint32_t options);
  void Flush();

  std::string FData;

 protected:
  void WriteBlockSlow(const void* buf, size_t count) override;
  void WriteLongTreeText(std::string_view text) override;

 private:
  struct Chunk {
    std::unique_ptr<char[]> Bytes;
    size_t Used;
  };
  // A long text that goes after the first Offset bytes of chunk ChunkIndex.
  struct TextPiece {
    size_t ChunkIndex;
    size_t Offset;
    std::string_view Text;
  };
  // Closes the current chunk and starts one with room for at least count bytes.
  void StartChunk(size_t count);

  std::vector<Chunk> FChunks;  // the last one is being written
  std::vector<TextPiece> FPieces;
  size_t FPieceBytes = 0;
  size_t FNextChunkSize = 64 * 1024;
};

// Writes the form to a stream through one block. Flush writes the buffered bytes out (EWriteError
// when the stream refuses them); destroying the writer writes whatever is still buffered, also
// after a failed save.
class TStmXmlWriter final : public TBinXmlWriter {
 public:
  TStmXmlWriter(std::ostream& stream, int32_t bufSize, uint32_t options);
  ~TStmXmlWriter() override;
  void Flush();

 protected:
  void WriteBlockSlow(const void* buf, size_t count) override;

 private:
  void WriteToStream(const void* buf, size_t count);

  std::ostream& FStream;
  std::unique_ptr<char[]> FBuffer;
};

}  // namespace torvane::xml
