// The document node and its own operations. Internal header.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "XmlNode.h"
#include "XmlSource.h"

namespace torvane::xml {

class TXmlDocument final : public TXmlNode, public IXmlDocument {
 public:
  explicit TXmlDocument(TXmlNameTable* nameTable) noexcept : TXmlNode(nameTable, NODE_DOCUMENT) {}
  ~TXmlDocument() override { LetGoOfContent(false); }

  // ---- Node behaviour ----
  Ref<TXmlNode> DoCloneNode(bool deep) override;
  int32_t GetNameID() const override { return FNameTable->FDocumentID; }
  TXmlNodeType GetNodeType() const override { return NODE_DOCUMENT; }
  std::string GetText() override;
  void SetText(std::string_view text) override;
  void RemoveAllChildren() override { LetGoOfContent(true); }

  // ---- IXmlDocument ----
  // The name forms are IXmlDocument's own inline calls of the id forms.
  using IXmlDocument::CreateElement;
  using IXmlDocument::CreateProcessingInstruction;
  using IXmlDocument::InitDocument;
  Ref<IXmlElement> GetRootElement() override;
  std::string GetBinaryXml() override;  // XmlBinary.cpp
  bool GetPreserveWhiteSpace() const override { return FPreserveWhiteSpace; }
  void SetPreserveWhiteSpace(bool value) override { FPreserveWhiteSpace = value; }
  Ref<IXmlElement> InitDocument(std::string_view version, std::string_view encoding,
                                int32_t rootNameId) override;
  Ref<IXmlElement> CreateElement(int32_t nameId) override;
  Ref<IXmlText> CreateText(std::string_view text) override;
  Ref<IXmlCDATASection> CreateCDATASection(std::string_view text) override;
  Ref<IXmlComment> CreateComment(std::string_view text) override;
  Ref<IXmlProcessingInstruction> CreateProcessingInstruction(int32_t targetId,
                                                             std::string_view data) override;
  // XmlReader.cpp
  void LoadXmlText(std::string_view text) override;
  void LoadXmlStream(std::istream& stream) override;
  void LoadXmlFile(const std::string& fileName) override;
  void LoadXmlResource(std::string_view resourceType, std::string_view resourceName) override;
  // XmlWriter.cpp
  void SaveXmlStream(std::ostream& stream) override;
  void SaveXmlFile(const std::string& fileName) override;
  // XmlBinary.cpp
  void LoadBinaryXml(std::string_view data) override;
  void SaveBinaryXmlStream(std::ostream& stream, uint32_t options) override;
  void SaveBinaryXmlFile(const std::string& fileName, uint32_t options) override;
  // The stream load's hand-over once the signature has matched.
  void LoadBinaryXmlStream(std::istream& stream);

  // The loads: the content goes, then the text reader fills the document (in a new arena).
  void LoadFromSource(TXmlSource& source, bool preserve);
  // Lets go of the children: a tree read into the arena goes with it (XmlArena.h) when nothing
  // changed it; otherwise the list is cleared (when clear) or left to the node's own release.
  void LetGoOfContent(bool clear) noexcept;

  bool FPreserveWhiteSpace = DefaultPreserveWhiteSpace;
  // Where the last load made the tree, while the document holds it.
  TXmlArena* FArena = nullptr;
};

}  // namespace torvane::xml
