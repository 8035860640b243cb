/*
 * Encodes integers, strings and variants as the bytes of the binary form and decodes them again.
 * Readers and writers work on a window from FBufPos to FBufEnd, and a block that does not fit it
 * goes to the derived class, which refills, flushes, starts a chunk or fails. Constructing a
 * writer emits signature and options; constructing a reader takes in the options, since they
 * decide how later strings are stored. Each read must match the write of the same place, because
 * the form has no marks to resynchronize on. What a writer collected is complete in its target
 * after Flush.
 */
#include "XmlBinaryIO.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <limits>
#include <ostream>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlMessages.h"
#include "XmlValues.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

namespace {

constexpr char kStreamReadError[] = "Stream read error";
constexpr char kStreamWriteError[] = "Stream write error";

// The form is little-endian throughout; these turn host integers into that order and back.
template <class U>
U ToLittle(U v) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    // The lowest byte of v is pushed in first and ends up highest: 0x1234 passes through 0x34 to
    // 0x3412. Applying it twice restores the value, so one function serves both directions.
    U r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) r = static_cast<U>((r << 8) | ((v >> (8 * i)) & 0xFF));
    return r;
  }
}

// The type argument fixes how many bytes are taken from the form, so changing it at a call shifts
// everything read after it.
template <class U>
U ReadRaw(TBinXmlReader& reader) {
  U v;
  reader.ReadBlock(&v, sizeof v);
  return ToLittle(v);
}

template <class U>
void WriteRaw(TBinXmlWriter& writer, U v) {
  v = ToLittle(v);
  writer.WriteBlock(&v, sizeof v);
}

void SwapUnitsOnBigEndian(std::u16string& units) {
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& u : units) u = ToLittle(u);
  }
}

}  // namespace

// ---- Reader -------------------------------------------------------------------------------------

namespace {
// A stream's string or byte run is read in steps of at least this many bytes.
constexpr size_t kGrowingStep = 64 * 1024;
}  // namespace

// Memory grows with the data that really arrives, since a failing ReadBlock throws before the next
// step is allocated. With at most 64 KiB at hand, 150000 chars are read as 65536, 65536 and 18928;
// for char16_t a step is half as many units. Zero units leave out empty, which matters for the
// reused FScratch.
template <class Text>
void TBinXmlReader::ReadGrowing(Text& out, size_t units) {
  constexpr size_t unit = sizeof(typename Text::value_type);
  out.clear();
  while (out.size() < units) {
    const size_t step = std::max<size_t>(static_cast<size_t>(AtHand()), kGrowingStep) / unit;
    const size_t done = out.size();
    out.resize(done + std::min(units - done, step));
    ReadBlock(out.data() + done, (out.size() - done) * unit);
  }
}

void TBinXmlReader::FailRead() {
  ThrowXmlError(XmlErrorCode::BinaryReadError);
}

// The options are four raw bytes, not the variable-length form of ReadInt.
void TBinXmlReader::ReadOptions() {
  FOptions = ReadRaw<uint32_t>(*this);
}

// Reads the three forms made by WriteIntSlow: a first byte below 0x80 is the value, 0xFF announces
// four little-endian bytes, and anything between is the high part of a two-byte value. Bytes 129
// and 44 give (129 - 128) * 256 + 44 = 300.
int32_t TBinXmlReader::ReadIntSlow() {
  // Five bytes are the longest form, so one test covers every access below; nearer to the end of
  // the window the bytes are fetched singly, across a refill if need be.
  if (FBufEnd - FBufPos >= 5) {
    const auto* p = reinterpret_cast<const uint8_t*>(FBufPos);
    if (p[0] < 0x80) {
      ++FBufPos;
      return p[0];
    }
    if (p[0] != 0xFF) {
      FBufPos += 2;
      return (p[0] - 0x80) * 256 + p[1];
    }
    uint32_t v = static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                 static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24;
    FBufPos += 5;
    return static_cast<int32_t>(v);
  }
  uint8_t first = ReadByte();
  if (first < 0x80) return first;
  if (first != 0xFF) return (first - 0x80) * 256 + ReadByte();
  return static_cast<int32_t>(ReadRaw<uint32_t>(*this));
}

std::string TBinXmlReader::ReadAnsiStr() {
  int32_t length = ReadCount(1);
  if (length == 0) return {};
  if (static_cast<size_t>(length) <= static_cast<size_t>(FBufEnd - FBufPos)) {
    std::string text(FBufPos, static_cast<size_t>(length));
    FBufPos += length;
    return text;
  }
  std::string text;
  ReadGrowing(text, static_cast<size_t>(length));
  return text;
}

// The view points into the window or into FScratch, so it holds only until the next read: a refill
// overwrites the buffer and another long string overwrites FScratch. Callers must use or copy it
// before reading on.
std::string_view TBinXmlReader::ReadAnsiView() {
  int32_t length = ReadCount(1);
  if (static_cast<size_t>(length) <= static_cast<size_t>(FBufEnd - FBufPos)) {
    std::string_view text(FBufPos, static_cast<size_t>(length));
    FBufPos += length;
    return text;
  }
  ReadGrowing(FScratch, static_cast<size_t>(length));
  return FScratch;
}

// The stored length counts UTF-16 units, not bytes, so a surrogate pair counts as two.
std::u16string TBinXmlReader::ReadWideChars() {
  int32_t length = ReadCount(2);
  if (length == 0) return {};
  std::u16string units;
  ReadGrowing(units, static_cast<size_t>(length));
  SwapUnitsOnBigEndian(units);
  return units;
}

std::string TBinXmlReader::ReadWideStr() {
  return Utf16ToUtf8(ReadWideChars());
}

std::string TBinXmlReader::ReadStr() {
  return (FOptions & BinXmlWideStrings) ? ReadWideStr() : ReadAnsiStr();
}

std::string_view TBinXmlReader::ReadStrView() {
  if (!(FOptions & BinXmlWideStrings)) return ReadAnsiView();
  // The wide form has to be converted to UTF-8, so the view refers to FScratch here, never to the
  // window.
  FScratch = ReadWideStr();
  return FScratch;
}

// A kind number comes first and decides how many bytes follow. The cases must keep the widths of
// WriteValueSlow. An unknown kind ends the load, as the length of its payload cannot be known and
// so cannot be skipped. Text kinds ignore BinXmlWideStrings: varOleStr is wide and varString is
// bytes under either option.
Variant TBinXmlReader::ReadValueSlow(TXmlArena* arena) {
  const int32_t type = ReadInt();
  switch (type) {
    case varEmpty:
      return Variant();
    case varNull:
      return Variant::Null();
    case varSmallint:
      return Variant::Smallint(static_cast<int16_t>(ReadRaw<uint16_t>(*this)));
    case varInteger:
      return Variant::Integer(static_cast<int32_t>(ReadRaw<uint32_t>(*this)));
    case varSingle:
      return Variant::Single(std::bit_cast<float>(ReadRaw<uint32_t>(*this)));
    case varDouble:
      return Variant::Double(std::bit_cast<double>(ReadRaw<uint64_t>(*this)));
    case varCurrency:
      return Variant::Currency(static_cast<int64_t>(ReadRaw<uint64_t>(*this)));
    case varDate:
      return Variant::Date(std::bit_cast<double>(ReadRaw<uint64_t>(*this)));
    case varOleStr:
      return Variant::OleStr(ReadWideChars());
    // All 16 bits are passed on as a signed number rather than reduced to a bool, so 0xFFFF
    // arrives as -1.
    case varBoolean:
      return Variant::BooleanRaw(static_cast<int16_t>(ReadRaw<uint16_t>(*this)));
    case varShortInt:
      return Variant::ShortInt(static_cast<int8_t>(ReadByte()));
    case varByte:
      return Variant::Byte(ReadByte());
    case varWord:
      return Variant::Word(ReadRaw<uint16_t>(*this));
    case varLongWord:
      return Variant::LongWord(ReadRaw<uint32_t>(*this));
    case varInt64:
      return Variant::Int64(static_cast<int64_t>(ReadRaw<uint64_t>(*this)));
    case varString:
      return TVariantAccess::StringIn(arena, ReadAnsiView());
    case varByteArray:
      return Variant::ByteArray(ReadAnsiView());
    default:
      ThrowXmlError(XmlErrorCode::BinaryValueKindRead);
  }
}

// The reader works directly on the caller's bytes, which must outlive it and any view it returned.
TStrXmlReader::TStrXmlReader(std::string_view data) {
  FBufPos = data.data();
  FBufEnd = data.data() + data.size();
  // The signature is read past without being compared. Input too short for signature and options
  // fails here already.
  char signature[BinXmlSignatureSize];
  ReadBlock(signature, sizeof signature);
  ReadOptions();
}

void TStrXmlReader::ReadBlockSlow(void*, size_t) {
  // The window is the whole input: a block that does not fit it is longer than what remains.
  FailRead();
}

// Unlike TStrXmlReader this one takes no signature: the stream must already stand behind it, at
// the options. The length is found by seeking to the end and back, so that counts can be checked
// against what is left.
TStmXmlReader::TStmXmlReader(std::istream& stream, int32_t bufSize)
    : FStream(stream), FBuffer(new char[static_cast<size_t>(bufSize)]), FBufSize(bufSize) {
  std::istream::pos_type position = FStream.tellg();
  std::istream::pos_type size = -1;
  if (position != std::istream::pos_type(-1) && FStream.seekg(0, std::ios::end)) {
    size = FStream.tellg();
    FStream.seekg(position);
  }
  if (size == std::istream::pos_type(-1) || !FStream) {
    // No size to check counts against: take the rest of the stream into memory instead, so
    // the checks stay exact and nothing is allocated beyond what the stream really holds.
    FStream.clear();
    FWholeRest.assign(std::istreambuf_iterator<char>(FStream), std::istreambuf_iterator<char>());
    FBufPos = FWholeRest.data();
    FBufEnd = FBufPos + FWholeRest.size();
  } else {
    // The window starts empty, so the first read goes to ReadBlockSlow, which fills it. FBeyond
    // counts the stream's bytes not yet taken into the buffer; a position past the end gives 0
    // instead of wrapping around.
    FBufPos = FBufEnd = FBuffer.get();
    FBeyond = size > position ? static_cast<uint64_t>(size - position) : 0;
  }
  ReadOptions();
}

void TStmXmlReader::ReadFromStream(char* dst, uint64_t count) {
  if (count == 0) return;
  FStream.read(dst, static_cast<std::streamsize>(count));
  // The size was measured beforehand, so a short read means that the stream itself failed or
  // shrank; this is reported apart from a form that claims too much.
  if (static_cast<uint64_t>(FStream.gcount()) != count) throw EReadError(kStreamReadError);
}

// Takes what is buffered, reads the rest straight into the destination, then refills the buffer.
// With 10 bytes buffered and 5000 beyond, a block of 30 takes 10 and 20, leaving 4980 to refill
// from. The block must be longer than the buffered part, or count - buffered would wrap around.
void TStmXmlReader::ReadBlockSlow(void* buf, size_t count) {
  // Tested before anything is consumed, so a refused block leaves the window as it was.
  if (Remaining() < count) FailRead();
  auto* dst = static_cast<char*>(buf);
  size_t buffered = static_cast<size_t>(FBufEnd - FBufPos);
  std::memcpy(dst, FBufPos, buffered);
  FBufPos = FBufEnd;
  ReadFromStream(dst + buffered, count - buffered);
  FBeyond -= count - buffered;
  // Capped by FBeyond, so the refill never asks for bytes past the measured end; at the end it is
  // 0 and the window stays empty.
  uint64_t refill = std::min<uint64_t>(FBeyond, static_cast<uint64_t>(FBufSize));
  ReadFromStream(FBuffer.get(), refill);
  FBeyond -= refill;
  FBufPos = FBuffer.get();
  FBufEnd = FBufPos + refill;
}

// ---- Writer -------------------------------------------------------------------------------------

void TBinXmlWriter::WriteHeader() {
  // The derived constructors call this after setting up their window, which WriteBlock needs.
  WriteBlock(BinXmlSignature, BinXmlSignatureSize);
  WriteRaw<uint32_t>(*this, FOptions);
}

void TBinXmlWriter::FailTooLong() {
  ThrowXmlError(XmlErrorCode::BinaryStringTooLong);
}

// The two-byte form ends at 32511 because its first byte is then 128 + 126 = 254; 32512 would give
// 255, the mark of the five-byte form. Negative values take five bytes as well: -1 becomes five
// times 0xFF.
void TBinXmlWriter::WriteIntSlow(int32_t value) {
  uint8_t bytes[5];
  // Straight into the free space when the longest form fits, else through a small block.
  uint8_t* out = FBufEnd - FBufPos >= 5 ? reinterpret_cast<uint8_t*>(FBufPos) : bytes;
  size_t size;
  if (value >= 0 && value <= 127) {
    out[0] = static_cast<uint8_t>(value);
    size = 1;
  } else if (value >= 128 && value <= 32511) {
    out[0] = static_cast<uint8_t>(128 + value / 256);
    out[1] = static_cast<uint8_t>(value % 256);
    size = 2;
  } else {
    auto v = static_cast<uint32_t>(value);
    out[0] = 0xFF;
    out[1] = static_cast<uint8_t>(v);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v >> 16);
    out[4] = static_cast<uint8_t>(v >> 24);
    size = 5;
  }
  if (out == bytes) {
    WriteBlock(bytes, size);
  } else {
    FBufPos += size;
  }
}

void TBinXmlWriter::WriteWideStr(std::u16string_view text) {
  // The length goes out in UTF-16 units, as ReadWideChars expects; an empty text is just a zero
  // length.
  WriteInt(CheckedLength(text.size()));
  if (text.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    WriteBlock(text.data(), text.size() * 2);
  } else {
    for (char16_t unit : text) WriteRaw<uint16_t>(*this, unit);
  }
}

void TBinXmlWriter::WriteStr(std::string_view text) {
  if (FOptions & BinXmlWideStrings) {
    // Text that is not UTF-8 would come back as U+FFFD, and two such names as one: the form is
    // refused rather than written unreadable.
    std::u16string units;
    if (!Utf8ToUtf16Exact(text, units)) ThrowXmlError(XmlErrorCode::BinaryStringNotWide);
    WriteWideStr(units);
  } else {
    WriteAnsiStr(text);
  }
}

// Writes the kind, then the payload in the width ReadValueSlow reads for it; a kind added here
// needs its case there too. byReference matters for the two byte-text kinds alone.
void TBinXmlWriter::WriteValueSlow(const Variant& value, bool byReference) {
  const TVarType type = value.Type();
  WriteInt(type);
  // Fetched once for all integer kinds. The casts below keep the low bits, so a Smallint of -1
  // goes out as 0xFFFF and the reader's signed cast restores it.
  const int64_t i = value.IntPayload();
  switch (type) {
    case varEmpty:
    case varNull:
      break;
    case varSmallint:
    case varBoolean:
    case varWord:
      WriteRaw<uint16_t>(*this, static_cast<uint16_t>(i));
      break;
    case varInteger:
    case varLongWord:
      WriteRaw<uint32_t>(*this, static_cast<uint32_t>(i));
      break;
    case varSingle:
      // The payload is narrowed to float first, since this kind has four bytes in the form and
      // varDouble eight.
      WriteRaw<uint32_t>(*this, std::bit_cast<uint32_t>(static_cast<float>(value.FloatPayload())));
      break;
    case varDouble:
    case varDate:
      WriteRaw<uint64_t>(*this, std::bit_cast<uint64_t>(value.FloatPayload()));
      break;
    case varCurrency:
    case varInt64:
      WriteRaw<uint64_t>(*this, static_cast<uint64_t>(i));
      break;
    case varOleStr:
      WriteWideStr(value.WideTextPayload());
      break;
    case varShortInt:
    case varByte:
      WriteByte(static_cast<uint8_t>(i));
      break;
    case varString:
    case varByteArray:
      WriteText(value.TextPayload(), byReference);
      break;
    default:
      ThrowXmlError(XmlErrorCode::BinaryValueKindWrite);
  }
}

namespace {
// Chunks double up to this size; a larger form continues in chunks of this size.
constexpr size_t kMaxChunkSize = 8 << 20;
}  // namespace

TStrXmlWriter::TStrXmlWriter(uint32_t options) : TBinXmlWriter(options) {
  StartChunk(0);
  WriteHeader();
}

// Closes the current chunk by noting its used bytes, then opens one with room for at least count.
// Earlier chunks are neither moved nor regrown, so collecting a large form copies its bytes once
// more only in Flush. An outsized count gets a chunk of its own size without changing the
// doubling.
void TStrXmlWriter::StartChunk(size_t count) {
  if (!FChunks.empty())
    FChunks.back().Used = static_cast<size_t>(FBufPos - FChunks.back().Bytes.get());
  const size_t size = std::max(FNextChunkSize, count);
  FNextChunkSize = std::min(FNextChunkSize * 2, kMaxChunkSize);
  FChunks.push_back({std::unique_ptr<char[]>(new char[size]), 0});
  FBufPos = FChunks.back().Bytes.get();
  FBufEnd = FBufPos + size;
}

// Joins the chunks, with the referenced texts put back in their places, and appends them to FData.
// The total is reserved first so that the appends do not reallocate.
void TStrXmlWriter::Flush() {
  if (FChunks.empty()) return;
  FChunks.back().Used = static_cast<size_t>(FBufPos - FChunks.back().Bytes.get());
  size_t total = FData.size() + FPieceBytes;
  for (const Chunk& chunk : FChunks) total += chunk.Used;
  FData.reserve(total);
  auto piece = FPieces.begin();
  for (size_t i = 0; i < FChunks.size(); ++i) {
    const char* bytes = FChunks[i].Bytes.get();
    size_t done = 0;
    // Pieces were recorded in writing order, so one forward pass meets them all. A chunk with 100
    // used bytes and a piece at offset 40 gives 40 bytes, the piece's text, then the other 60.
    for (; piece != FPieces.end() && piece->ChunkIndex == i; ++piece) {
      FData.append(bytes + done, piece->Offset - done);
      FData.append(piece->Text);
      done = piece->Offset;
    }
    FData.append(bytes + done, FChunks[i].Used - done);
  }
  // Later writes start a new chunk.
  FChunks.clear();
  FPieces.clear();
  FPieceBytes = 0;
  // The empty window sends the next block to WriteBlockSlow, which opens a chunk; keeping the old
  // pointers would write into freed memory.
  FBufPos = FBufEnd = nullptr;
}

// Records just the view and the place where it belongs, without copying the text. The characters
// must therefore stay alive and unchanged until Flush.
void TStrXmlWriter::WriteLongTreeText(std::string_view text) {
  // After a Flush there is no chunk to take an offset in.
  if (FChunks.empty()) StartChunk(0);
  const size_t offset = static_cast<size_t>(FBufPos - FChunks.back().Bytes.get());
  FPieces.push_back({FChunks.size() - 1, offset, text});
  FPieceBytes += text.size();
}

void TStrXmlWriter::WriteBlockSlow(const void* buf, size_t count) {
  // A block is not split: the free tail of the old chunk stays unused, and the noted size keeps it
  // out of the result.
  StartChunk(count);
  std::memcpy(FBufPos, buf, count);
  FBufPos += count;
}

// The stream is held by reference and must outlive the writer, whose destructor may still write to
// it.
TStmXmlWriter::TStmXmlWriter(std::ostream& stream, int32_t bufSize, uint32_t options)
    : TBinXmlWriter(options), FStream(stream), FBuffer(new char[static_cast<size_t>(bufSize)]()) {
  FBufPos = FBuffer.get();
  FBufEnd = FBufPos + bufSize;
  WriteHeader();
}

TStmXmlWriter::~TStmXmlWriter() {
  // After a failed save the bytes collected so far still reach the stream; a second failure
  // here has nowhere to go.
  try {
    // Errors are swallowed here, so a caller that must learn of a failed write has to call Flush
    // itself beforehand.
    Flush();
  } catch (...) {
  }
}

void TStmXmlWriter::WriteToStream(const void* buf, size_t count) {
  if (count == 0) return;
  FStream.write(static_cast<const char*>(buf), static_cast<std::streamsize>(count));
  if (!FStream) throw EWriteError(kStreamWriteError);
}

void TStmXmlWriter::Flush() {
  size_t buffered = static_cast<size_t>(FBufPos - FBuffer.get());
  // The position is reset before the write: if that throws, the destructor's Flush finds an empty
  // buffer and does not send the same bytes twice.
  FBufPos = FBuffer.get();
  WriteToStream(FBuffer.get(), buffered);
}

void TStmXmlWriter::WriteBlockSlow(const void* buf, size_t count) {
  // The buffered bytes are older and must reach the stream first. The block then bypasses the
  // buffer, so its size does not matter.
  Flush();
  WriteToStream(buf, count);
}

}  // namespace torvane::xml
