// The document's own operations, the factory and the default name tables.
#include "XmlDocument.h"

#include <utility>

#include "XmlArgChecks.h"
#include "XmlNodeText.h"

namespace torvane::xml {

namespace {
// Each thread has a default table of its own, made on its first use: documents made on different
// threads never share a table unless their callers give them one, so they may be used side by
// side. Documents hold their own references, so the table outlives its thread while they live.
TXmlNameTable* DefaultTable() {
  thread_local const Ref<TXmlNameTable> table(new TXmlNameTable(4096));
  return table.get();
}
}  // namespace

Ref<IXmlNameTable> DefaultNameTable() {
  return Ref<IXmlNameTable>(DefaultTable());
}

Ref<IXmlDocument> NewXmlDocument(std::string_view rootElementName, std::string_view version,
                                 std::string_view encoding, const Ref<IXmlNameTable>& nameTable) {
  TXmlNameTable* table = nameTable ? TXmlNameTable::FromInterface(nameTable.get()) : DefaultTable();
  Ref<TXmlDocument> document(new TXmlDocument(table));
  if (!rootElementName.empty()) document->InitDocument(version, encoding, rootElementName);
  return document;
}

Ref<TXmlNode> TXmlDocument::DoCloneNode(bool deep) {
  Ref<TXmlDocument> copy(new TXmlDocument(FNameTable.get()));
  if (deep) CloneChildrenDeep(this, copy.get());
  return copy;
}

void TXmlDocument::LetGoOfContent(bool clear) noexcept {
  TXmlArena* arena = std::exchange(FArena, nullptr);
  TXmlNodeList* list = FChildList.get();
  if (!arena || arena->Changed() || (list && list->RefCount() > 1)) {
    // Some object may outlive the document, or the arena may not hold all of the tree: the tree
    // goes node by node, and the arena with its last object.
    if (clear && list) list->Clear();
    if (arena) arena->Drop();
    return;
  }
  // The top level holds the arena's nodes, which it gives up uncounted, and perhaps nodes put
  // there after the load, which go as usual.
  if (list) {
    const uint16_t id = arena->Id();
    for (int32_t i = std::exchange(list->FCount, 0); --i >= 0;) {
      TXmlNode* node = std::exchange(list->FItems[i], nullptr);
      if (TXmlRefCounts::ArenaId(*node) != id) {
        node->FParent = nullptr;
        node->Release();
      }
    }
  }
  arena->ReleaseUnchanged();
}

std::string TXmlDocument::GetText() {
  return ChildCount() > 0 ? JoinChildTexts(this) : std::string();
}

void TXmlDocument::SetText(std::string_view text) {
  TXmlNodeList* list = GetChildList();
  list->Clear();
  list->Insert(new TXmlText(FNameTable.get(), Variant::String(text)), 0);
}

Ref<IXmlElement> TXmlDocument::GetRootElement() {
  const TXmlNodeList* list = GetChildList();
  for (int32_t i = 0; i < list->FCount; ++i)
    if (list->FItems[i]->GetNodeType() == NODE_ELEMENT) return list->FItems[i]->AsElement();
  return nullptr;
}

Ref<IXmlElement> TXmlDocument::InitDocument(std::string_view version, std::string_view encoding,
                                            int32_t rootNameId) {
  std::string declaration = "version=\"";
  declaration.append(version);
  declaration.append("\" encoding=\"");
  declaration.append(encoding.empty() ? std::string_view(DefaultEncoding) : encoding);
  declaration.push_back('"');
  CheckNewNameId(*FNameTable, rootNameId);
  CheckPIData(*FNameTable, FNameTable->FXmlID, declaration);
  TXmlNodeList* list = GetChildList();
  list->Clear();
  list->Insert(new TXmlProcessingInstruction(FNameTable.get(), FNameTable->FXmlID, declaration), 0);
  Ref<TXmlElement> root(TXmlElement::New(FNameTable.get(), rootNameId));
  list->Insert(root.get(), 1);
  return root;
}

Ref<IXmlElement> TXmlDocument::CreateElement(int32_t nameId) {
  CheckNewNameId(*FNameTable, nameId);
  return Ref<TXmlNode>(TXmlElement::New(FNameTable.get(), nameId));
}

Ref<IXmlText> TXmlDocument::CreateText(std::string_view text) {
  return Ref<TXmlNode>(new TXmlText(FNameTable.get(), Variant::String(text)));
}

Ref<IXmlCDATASection> TXmlDocument::CreateCDATASection(std::string_view text) {
  return Ref<TXmlNode>(new TXmlCDATASection(FNameTable.get(), text));
}

Ref<IXmlComment> TXmlDocument::CreateComment(std::string_view text) {
  CheckCommentData(text);
  return Ref<TXmlNode>(new TXmlComment(FNameTable.get(), text));
}

Ref<IXmlProcessingInstruction> TXmlDocument::CreateProcessingInstruction(int32_t targetId,
                                                                         std::string_view data) {
  CheckNewNameId(*FNameTable, targetId);
  CheckPIData(*FNameTable, targetId, data);
  return Ref<TXmlNode>(new TXmlProcessingInstruction(FNameTable.get(), targetId, data));
}

}  // namespace torvane::xml
