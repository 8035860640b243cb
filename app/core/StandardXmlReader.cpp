#include "StandardXmlReader.h"

#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "StandardReaderWords.h"

namespace torvane::app {

namespace {

// One byte per character: each byte's Unicode character (or -1 for none) from the system's
// converter. Multi-byte and stateful encodings are left to the reader, which then refuses them
// as unknown.
int XMLCALL SingleByteEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  const iconv_t converter = iconv_open("UTF-32LE", name);
  if (converter == reinterpret_cast<iconv_t>(-1)) return XML_STATUS_ERROR;
  bool singleByte = true;
  for (int byte = 0; byte < 256 && singleByte; ++byte) {
    char in = static_cast<char>(byte);
    char* inAt = &in;
    size_t inLeft = 1;
    uint32_t out = 0;
    char* outAt = reinterpret_cast<char*>(&out);
    size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == EINVAL) singleByte = false;  // the first byte of a longer character
      info->map[byte] = -1;
    } else {
      info->map[byte] = outLeft == 0 && out <= 0x10FFFF ? static_cast<int>(out) : -1;
    }
  }
  iconv_close(converter);
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return singleByte ? XML_STATUS_OK : XML_STATUS_ERROR;
}

class TExpatRun {
 public:
  TExpatRun(std::string_view text, size_t maxChanges)
      : FText(text), FMaxChanges(maxChanges), FParser(XML_ParserCreate(nullptr)) {}
  ~TExpatRun() {
    if (FParser) XML_ParserFree(FParser);
  }
  TExpatRun(const TExpatRun&) = delete;
  TExpatRun& operator=(const TExpatRun&) = delete;

  StandardReading Run() {
    if (!FParser) throw std::bad_alloc();
    XML_SetUserData(FParser, this);
    XML_SetElementHandler(FParser, &StartElement, &EndElement);
    XML_SetCharacterDataHandler(FParser, &CharacterData);
    XML_SetStartDoctypeDeclHandler(FParser, &StartDoctype);
    XML_SetUnknownEncodingHandler(FParser, &SingleByteEncoding, nullptr);
    // The reader takes an int length: a large text goes in pieces.
    constexpr size_t kPiece = size_t{1} << 24;
    size_t at = 0;
    do {
      const size_t piece = std::min(kPiece, FText.size() - at);
      const bool last = at + piece == FText.size();
      if (XML_Parse(FParser, FText.data() + at, static_cast<int>(piece), last) != XML_STATUS_OK) {
        Refused();
        break;
      }
      at += piece;
    } while (at < FText.size());
    return std::move(FResult);
  }

 private:
  static TExpatRun& Of(void* data) { return *static_cast<TExpatRun*>(data); }

  size_t Offset() const {
    const XML_Index index = XML_GetCurrentByteIndex(FParser);
    return index < 0 ? FText.size() : std::min(static_cast<size_t>(index), FText.size());
  }

  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    TExpatRun& run = Of(data);
    const bool cleared = run.FDepth == 1 && !run.FConfigSeen && std::strcmp(name, "config") == 0;
    if (cleared) run.FConfigSeen = true;
    ++run.FDepth;
    run.FRootSeen = true;
    if (cleared) return;
    // A standard reader turns a raw TAB, LF or CR in a value into a space: one left in the value
    // came from a character reference.
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2) {
      if (std::strpbrk(attribute[1], "\t\n\r")) {
        const size_t tag = run.Offset();
        const auto length = static_cast<size_t>(std::max(XML_GetCurrentByteCount(run.FParser), 0));
        run.NoteReferencesIn(tag, run.FText.substr(tag, length), true);
        return;
      }
    }
  }

  static void XMLCALL EndElement(void* data, const XML_Char*) {
    TExpatRun& run = Of(data);
    if (run.FDepth > 0 && --run.FDepth == 0) run.FRootEnded = true;
  }

  // A CR in character data came from a reference: the reader turns raw line ends into LF.
  static void XMLCALL CharacterData(void* data, const XML_Char* chars, int length) {
    TExpatRun& run = Of(data);
    if (length == 1 && chars[0] == '\r') {
      const size_t at = run.Offset();
      run.NoteReferencesIn(at, run.FText.substr(at, 16), false);
    }
  }

  static void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                   int hasInternalSubset) {
    TExpatRun& run = Of(data);
    if (hasInternalSubset) run.FResult.internalSubset = run.Offset();
  }

  // Notes the character references in `bytes` (at `offset` of the text) that change once sealed:
  // in a start tag every one, in text the first.
  void NoteReferencesIn(size_t offset, std::string_view bytes, bool inAttribute) {
    const char* codes = inAttribute ? "\t\n\r" : "\r";
    for (size_t at = bytes.find("&#"); at != std::string_view::npos;
         at = bytes.find("&#", at + 2)) {
      const size_t end = bytes.find(';', at);
      if (end == std::string_view::npos) return;
      const std::string_view reference = bytes.substr(at, end + 1 - at);
      const long code = CharacterReferenceCode(reference);
      if (code <= 0 || code > 127 || !std::strchr(codes, static_cast<char>(code))) continue;
      if (FResult.changedReferences.size() >= FMaxChanges) return;
      FResult.changedReferences.push_back(
          {offset + at, ChangedReferenceWords(reference, static_cast<char>(code), inAttribute),
           reference.size()});
      if (!inAttribute) return;
    }
  }

  void Refused() {
    FResult.refused = true;
    const ReaderPlace place = !FRootSeen   ? ReaderPlace::BeforeRoot
                              : FRootEnded ? ReaderPlace::AfterRoot
                                           : ReaderPlace::InRoot;
    FResult.refusal = RefusalNote(XML_GetErrorCode(FParser), FText, Offset(), place);
  }

  std::string_view FText;
  size_t FMaxChanges;
  XML_Parser FParser;
  size_t FDepth = 0;
  bool FRootSeen = false;
  bool FRootEnded = false;
  bool FConfigSeen = false;
  StandardReading FResult;
};

}  // namespace

StandardReading ReadAsStandardReader(std::string_view text, size_t maxChangedReferences) {
  return TExpatRun(text, maxChangedReferences).Run();
}

}  // namespace torvane::app
