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
  return NewXmlDocument("", "1.0", "", Ref<IXmlNameTable>(new TXmlNameTable()));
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

// Loads the bytes as XML text; what loads must write, and the written text must load again.
inline std::string CheckTextLoad(std::string_view data) {
  Ref<IXmlDocument> doc = NewFuzzDocument();
  if (!TryLibrary([&] { doc->LoadXmlText(data); })) return {};
  const std::string text = doc->GetXmlText();
  Ref<IXmlDocument> again = NewFuzzDocument();
  std::string message;
  if (!TryLibrary([&] { again->LoadXmlText(text); }, &message))
    return "written text does not load again: " + message + "\n--- text ---\n" + text;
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
