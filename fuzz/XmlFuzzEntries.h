// The checks behind the fuzz targets, shared by the libFuzzer programs (clang) and the corpus
// replay in the test suite (gcc). Each entry takes any bytes and returns "" when the library
// behaved soundly, or a description of the fault. Rejecting malformed input with the library's
// own errors is sound; any other exception escapes to the caller as a fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "TorvaneXml.h"
#include "XmlMessages.h"
#include "XmlNameTable.h"

namespace torvane::fuzz {

using namespace torvane::xml;

// Every input gets a table of its own, so that names from earlier inputs do not pile up.
inline Ref<IXmlDocument> NewFuzzDocument() {
  return NewXmlDocument("", "1.0", "", NewXmlNameTable());
}

// Runs an operation; returns false when the library refused it with one of its own errors, and
// the message of that error in message.
template <class Operation>
bool TryLibrary(Operation&& operation, std::string* message = nullptr) {
  try {
    operation();
    return true;
  } catch (const EXmlError& e) {
    if (message) *message = e.what();
  } catch (const EConvertError& e) {
    if (message) *message = e.what();
  } catch (const EReadError& e) {
    if (message) *message = e.what();
  }
  return false;
}

// A document of its own for each input, with white space preserved (the compact layout) or not
// (the indented layout).
inline Ref<IXmlDocument> NewFuzzDocument(bool preserveWhiteSpace) {
  Ref<IXmlDocument> doc = NewFuzzDocument();
  doc->SetPreserveWhiteSpace(preserveWhiteSpace);
  return doc;
}

// Loads the bytes as XML text in one layout; what loads must write, and the written text is a
// fixed point: loaded again and written again, it gives the same bytes, and so does the tree
// after a trip through the binary form.
inline std::string CheckTextRoundTrip(std::string_view data, bool preserveWhiteSpace) {
  const std::string layout = preserveWhiteSpace ? " (compact layout)" : " (indented layout)";
  Ref<IXmlDocument> doc = NewFuzzDocument(preserveWhiteSpace);
  if (!TryLibrary([&] { doc->LoadXmlText(data); })) return {};
  std::string text;
  // A binary form in the bytes may hold typed values without a text form.
  if (!TryLibrary([&] { text = doc->GetXmlText(); })) return {};
  Ref<IXmlDocument> again = NewFuzzDocument(preserveWhiteSpace);
  std::string message;
  if (!TryLibrary([&] { again->LoadXmlText(text); }, &message))
    return "written text does not load again" + layout + ": " + message + "\n--- text ---\n" + text;
  // A tree read from the binary form may hold what no text reads back as (blank or adjacent
  // text nodes): its first write need not be a fixed point, its text is.
  if (IsBinaryXml(data)) return {};
  const std::string second = again->GetXmlText();
  if (second != text)
    return "written text, loaded and written again, differs" + layout + "\n--- first ---\n" + text +
           "\n--- second ---\n" + second;
  Ref<IXmlDocument> fromBinary = NewFuzzDocument(preserveWhiteSpace);
  if (!TryLibrary([&] { fromBinary->LoadBinaryXml(doc->GetBinaryXml()); }, &message))
    return "binary form does not load" + layout + ": " + message;
  const std::string third = fromBinary->GetXmlText();
  if (third != text)
    return "the tree through the binary form writes other text" + layout + "\n--- text ---\n" +
           text + "\n--- through the binary form ---\n" + third;
  return {};
}

// Loads the bytes as XML text, in both layouts.
inline std::string CheckTextLoad(std::string_view data) {
  for (const bool preserveWhiteSpace : {false, true}) {
    std::string fault = CheckTextRoundTrip(data, preserveWhiteSpace);
    if (!fault.empty()) return fault;
  }
  return {};
}

// Loads the bytes as the binary form; what loads must save, the same bytes to a string as to a
// stream, and the saved form must load again (in both string encodings). The tree is also written
// as text: the binary form carries typed values, and one without a text form (a date outside years
// 1-9999) is refused with EConvertError, as it is for a value set through the API.
inline std::string CheckBinaryLoad(std::string_view data) {
  Ref<IXmlDocument> doc = NewFuzzDocument();
  if (!TryLibrary([&] { doc->LoadBinaryXml(data); })) return {};
  TryLibrary([&] { doc->GetXmlText(); });
  const std::string saved = doc->GetBinaryXml();
  std::ostringstream narrow;
  doc->SaveBinaryXmlStream(narrow, 0);
  if (narrow.str() != saved) return "the string and the stream save differ";
  std::string message;
  Ref<IXmlDocument> again = NewFuzzDocument();
  if (!TryLibrary([&] { again->LoadBinaryXml(saved); }, &message))
    return "saved binary form does not load again: " + message;
  if (again->GetBinaryXml() != saved) return "the saved binary form loads back differently";
  // The wide form refuses strings that are not UTF-8; what it writes gives back every string.
  std::ostringstream wide;
  if (!TryLibrary([&] { doc->SaveBinaryXmlStream(wide, BinXmlWideStrings); }, &message)) {
    if (message != msg::kBinWriteWide) return "the wide binary save fails: " + message;
    if (!wide.str().empty()) return "a refused wide binary save wrote bytes";
    return {};
  }
  Ref<IXmlDocument> fromWide = NewFuzzDocument();
  if (!TryLibrary([&] { fromWide->LoadBinaryXml(wide.str()); }, &message))
    return "saved wide binary form does not load again: " + message;
  if (fromWide->GetBinaryXml() != saved) return "the wide binary form loads back differently";
  return {};
}

// A stream over fixed bytes that cannot seek, handing out at most blockSize bytes per refill:
// the reader's path for pipes and sockets.
class BlockStreamBuf : public std::streambuf {
 public:
  BlockStreamBuf(std::string_view data, size_t blockSize) : FData(data), FBlock(blockSize) {}

 protected:
  int_type underflow() override {
    if (FPos >= FData.size()) return traits_type::eof();
    const size_t count = std::min(FBlock, FData.size() - FPos);
    char* begin = const_cast<char*>(FData.data() + FPos);
    setg(begin, begin, begin + count);
    FPos += count;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string_view FData;
  size_t FBlock;
  size_t FPos = 0;
};

// Loads the bytes after the first through a stream: a seekable one, or a non-seekable one with
// small refills, chosen by the first byte. A text load from a stream must agree with the load of
// the same bytes from a string: both succeed with the same written text, or both fail with the
// same message.
inline std::string CheckStreamLoad(std::string_view input) {
  if (input.empty()) return {};
  const unsigned char mode = static_cast<unsigned char>(input[0]);
  const std::string_view data = input.substr(1);

  Ref<IXmlDocument> fromStream = NewFuzzDocument();
  std::string streamMessage;
  bool streamLoaded;
  if (mode & 1) {
    BlockStreamBuf buffer(data, 1 + mode / 2);
    std::istream stream(&buffer);
    streamLoaded = TryLibrary([&] { fromStream->LoadXmlStream(stream); }, &streamMessage);
  } else {
    std::istringstream stream{std::string(data)};
    streamLoaded = TryLibrary([&] { fromStream->LoadXmlStream(stream); }, &streamMessage);
  }
  if (streamLoaded) TryLibrary([&] { fromStream->GetXmlText(); });
  if (IsBinaryXml(data)) return {};  // binary forms are CheckBinaryLoad's

  Ref<IXmlDocument> fromString = NewFuzzDocument();
  std::string stringMessage;
  const bool stringLoaded = TryLibrary([&] { fromString->LoadXmlText(data); }, &stringMessage);
  if (stringLoaded != streamLoaded)
    return "stream load " +
           std::string(streamLoaded ? "succeeds" : "fails (" + streamMessage + ")") +
           " but string load " +
           std::string(stringLoaded ? "succeeds" : "fails (" + stringMessage + ")");
  if (!stringLoaded && stringMessage != streamMessage)
    return "messages differ: stream '" + streamMessage + "', string '" + stringMessage + "'";
  if (stringLoaded && fromString->GetXmlText() != fromStream->GetXmlText())
    return "stream and string loads give different trees";
  return {};
}

}  // namespace torvane::fuzz
