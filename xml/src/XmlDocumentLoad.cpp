// The document's load operations over XML text: a string, a stream, a file and a resource.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "XmlDocument.h"
#include "XmlMessages.h"
#include "XmlReader.h"
#include "XmlResources.h"
#include "XmlSource.h"

namespace torvane::xml {

namespace {
constexpr std::streamsize kSignatureSize = sizeof(BinXmlSignature) - 1;

bool IsSignature(const char* bytes) {
  return std::memcmp(bytes, BinXmlSignature, kSignatureSize) == 0;
}
}  // namespace

void TXmlDocument::LoadXmlText(std::string_view text) {
  if (IsBinaryXml(text)) {
    LoadBinaryXml(text);
    return;
  }
  // The former content goes before the parse, so a text that fails to parse does not bring it
  // back.
  RemoveAllChildren();
  ClearAttrs();
  TXmlStrSource source(text);
  LoadFromSource(source, FPreserveWhiteSpace);
}

// Callers empty the document first: that sets FArena to null, and the assignment here would
// otherwise lose an arena still held. The field is set before parsing, so that if ParseXml throws,
// the next LetGoOfContent still finds the arena.
void TXmlDocument::LoadFromSource(TXmlSource& source, bool preserve) {
  FArena = TXmlArena::Create(FNameTable.get());
  ParseXml(this, source, FNameTable.get(), preserve, FArena);
}

void TXmlDocument::LoadXmlStream(std::istream& stream) {
  RemoveAllChildren();
  ClearAttrs();
  const bool preserve = FPreserveWhiteSpace;
  char head[kSignatureSize];
  const int64_t size = TXmlStmSource::RemainingSize(stream);
  // At least one byte must follow the signature; a stream of exactly that size is read as text, as
  // the peek below also ensures.
  if (size > kSignatureSize) {
    if (!stream.read(head, kSignatureSize)) throw EReadError(msg::kStreamRead);
    if (IsSignature(head)) {
      LoadBinaryXmlStream(stream);
      return;
    }
    if (!stream.seekg(-kSignatureSize, std::ios::cur)) throw EReadError(msg::kStreamRead);
  }
  // Sizes too short for the signature test come here too, with nothing read yet.
  if (size >= 0) {
    TXmlStmSource source(stream);
    LoadFromSource(source, preserve);
    return;
  }
  // A stream that cannot seek back: the bytes taken for the signature test come first.
  stream.read(head, kSignatureSize);
  // A short read fails the stream but keeps its bytes, so gcount tells how many to hand on.
  const std::streamsize got = stream.gcount();
  if (got == kSignatureSize && IsSignature(head) &&
      stream.peek() != std::istream::traits_type::eof()) {
    LoadBinaryXmlStream(stream);
    return;
  }
  TXmlStmSource source(stream, TXmlStmSource::kDefaultBufSize,
                       std::string_view(head, static_cast<size_t>(got)));
  LoadFromSource(source, preserve);
}

void TXmlDocument::LoadXmlFile(const std::string& fileName) {
  std::error_code ignored;
  // Opening a directory can succeed on some platforms and fail only at the first read, so it is
  // refused here.
  if (std::filesystem::is_directory(fileName, ignored))
    throw EFOpenError(FormatReaderMessage(msg::kFOpen, fileName.c_str(), std::strerror(EISDIR)));
  errno = 0;
  std::ifstream file(fileName, std::ios::binary);
  if (!file.is_open()) {
    // The library need not set errno when opening fails; a zero would give a message of success.
    const int error = errno ? errno : ENOENT;
    throw EFOpenError(FormatReaderMessage(msg::kFOpen, fileName.c_str(), std::strerror(error)));
  }
  try {
    LoadXmlStream(file);
  } catch (const EXmlError& e) {
    throw EXmlError(e, fileName);
  }
}

void TXmlDocument::LoadXmlResource(std::string_view resourceType, std::string_view resourceName) {
  const std::optional<std::string> bytes = FindXmlResource(resourceType, resourceName);
  // A missing or empty resource leaves the present content untouched.
  if (!bytes || bytes->empty()) return;
  LoadXmlText(*bytes);
}

}  // namespace torvane::xml
