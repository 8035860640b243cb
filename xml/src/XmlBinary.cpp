// The document's operations on the binary form: to and from a string, a stream and a file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "XmlBinaryIO.h"
#include "XmlBinaryTree.h"
#include "XmlDocument.h"
#include "XmlErrors.h"
#include "XmlFileSave.h"

namespace torvane::xml {

namespace {

constexpr int32_t kFreshTableBuckets = 4096;

// A binary load replaces the document's content and its name table with a fresh private table.
void ClearForLoad(TXmlDocument& document) {
  document.RemoveAllChildren();
  document.ClearAttrs();
}

void GiveFreshNameTable(TXmlDocument& document) {
  document.FNameTable = Ref<TXmlNameTable>(new TXmlNameTable(kFreshTableBuckets));
}

void ReadDocument(TBinXmlReader& reader, TXmlDocument& document) {
  ReadNameTable(reader, *document.FNameTable);
  document.FArena = TXmlArena::Create(document.FNameTable.get());
  ReadNodeRecord(reader, document, document.FArena);
}

void WriteDocument(TBinXmlWriter& writer, TXmlDocument& document) {
  WriteTree(writer, document);
}

// The stream save once the strings of the form have passed CheckWideStrings (wide forms only).
void SaveCheckedBinaryXmlStream(TXmlDocument& document, std::ostream& stream, uint32_t options) {
  TStmXmlWriter writer(stream, BinXmlBufSize, options);
  WriteDocument(writer, document);
  writer.Flush();
}

}  // namespace

bool IsBinaryXml(std::string_view text) {
  return text.size() >= BinXmlSignatureSize &&
         std::memcmp(text.data(), BinXmlSignature, BinXmlSignatureSize) == 0;
}

std::string TXmlDocument::GetBinaryXml() {
  TStrXmlWriter writer(0);
  WriteDocument(writer, *this);
  writer.Flush();
  return std::move(writer.FData);
}

void TXmlDocument::LoadBinaryXml(std::string_view data) {
  ClearForLoad(*this);
  TStrXmlReader reader(data);  // skips the first 14 bytes as they are
  GiveFreshNameTable(*this);
  ReadDocument(reader, *this);
}

void TXmlDocument::LoadBinaryXmlStream(std::istream& stream) {
  ClearForLoad(*this);
  GiveFreshNameTable(*this);
  TStmXmlReader reader(stream, BinXmlBufSize);
  ReadDocument(reader, *this);
}

void TXmlDocument::SaveBinaryXmlStream(std::ostream& stream, uint32_t options) {
  if (options & BinXmlWideStrings) CheckWideStrings(*this);
  SaveCheckedBinaryXmlStream(*this, stream, options);
}

void TXmlDocument::SaveBinaryXmlFile(const std::string& fileName, uint32_t options) {
  // A form that would be refused leaves any old file of that name as it was.
  if (options & BinXmlWideStrings) CheckWideStrings(*this);
  SaveFileReplacing(fileName,
                    [&](std::ostream& file) { SaveCheckedBinaryXmlStream(*this, file, options); });
}

}  // namespace torvane::xml
