// TorvaneXml: an XML document object model with interned names, an XML text reader and writer,
// typed attribute access and a compact binary form. This is the library's one public header.
//
// Objects live by reference counting and are used through Ref<I> of the interfaces below; an
// empty Ref is "none". Names are interned in a name table and handled as int32_t ids; every
// operation on names comes as a pair, one taking the name as text and one its id. Failures are
// EXmlError (or the platform errors of XmlErrors.h) with the library's message texts.
//
// Threads. A document, its nodes and its name table are used by one thread at a time; nothing
// in them is locked. Documents made without a table of their own use the default table of the
// thread that makes them (DefaultNameTable), so documents made on different threads are
// independent: each thread may load, edit, write and release its own at the same time as the
// others. Documents that share a table (one passed to NewXmlDocument, or the default table of
// one thread) are one unit: use them from one thread at a time, and hand them to another thread
// only through a synchronisation (a mutex, a queue, a thread's start or join). Moving a node into
// a document on another table reads the node's table, so both tables must be free to use then.
// Reference counts are atomic and the library's storage may be given back on any thread: a tree
// built on one thread may be released on another, once the builder has handed it over.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "XmlBase.h"
#include "XmlErrors.h"
#include "XmlVariant.h"

namespace torvane::xml {

class IXmlNode;
class IXmlNodeList;
class IXmlDocument;

enum TXmlNodeType : int32_t {
  NODE_ELEMENT = 1,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
};

// Interns names: dense ids from 0, the five fixed names first ("#text" 0, "#cdata-section" 1,
// "#comment" 2, "#document" 3, "xml" 4). The empty name is id -1 and is never stored.
class IXmlNameTable : public TXmlBase {
 public:
  virtual int32_t GetID(std::string_view name) = 0;
  virtual std::string GetName(int32_t id) = 0;  // "" for -1 or an id the table does not hold
};

// Negative when a sorts before b, 0 when equal, positive when after.
using TXmlNodeCompare = int32_t (*)(IXmlNode* a, IXmlNode* b);

// An ordered list of nodes: a node's child list (it has an owner) or a detached list.
class IXmlNodeList : public TXmlBase {
 public:
  virtual int32_t Count() = 0;
  virtual Ref<IXmlNode> Item(int32_t index) = 0;  // EXmlError when out of range
  virtual std::string GetXmlText() = 0;
  virtual void Sort(TXmlNodeCompare compare) = 0;
  virtual int32_t IndexOf(const Ref<IXmlNode>& node) = 0;
  virtual void Add(const Ref<IXmlNode>& node) = 0;
  virtual void Insert(const Ref<IXmlNode>& node, int32_t index) = 0;  // -1: at the end
  virtual int32_t Remove(const Ref<IXmlNode>& node) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
};

// Every node is used through IXmlNode; the kinds' own interfaces have exactly its operations.
class IXmlNode : public TXmlBase {
 public:
  virtual int32_t GetSourceLine() = 0;
  virtual int32_t GetSourcePos() = 0;
  virtual Ref<IXmlNameTable> GetNameTable() = 0;
  virtual std::string GetNodeName() = 0;
  virtual int32_t GetNameID() = 0;
  virtual TXmlNodeType GetNodeType() = 0;
  virtual std::string GetText() = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual TVarType GetDataType() = 0;
  virtual Variant GetValue() = 0;
  virtual void SetValue(const Variant& value) = 0;
  virtual std::string GetXmlText() = 0;
  virtual Ref<IXmlNode> CloneNode(bool deep) = 0;
  virtual Ref<IXmlNode> GetParentNode() = 0;
  virtual Ref<IXmlDocument> GetOwnerDocument() = 0;
  virtual Ref<IXmlNode> GetNextSibling() = 0;
  virtual Ref<IXmlNodeList> GetChildNodes() = 0;
  virtual void AppendChild(const Ref<IXmlNode>& node) = 0;
  virtual void InsertBefore(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& refChild) = 0;
  virtual void ReplaceChild(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& oldChild) = 0;
  virtual int32_t RemoveChild(const Ref<IXmlNode>& node) = 0;
  virtual Ref<IXmlNode> AppendElement(int32_t nameId) = 0;
  virtual Ref<IXmlNode> AppendElement(std::string_view name) = 0;
  virtual Ref<IXmlNode> AppendText(std::string_view text) = 0;
  virtual Ref<IXmlNode> AppendCDATA(std::string_view text) = 0;
  virtual Ref<IXmlNode> AppendComment(std::string_view text) = 0;
  virtual Ref<IXmlNode> AppendProcessingInstruction(int32_t targetId, std::string_view data) = 0;
  virtual Ref<IXmlNode> AppendProcessingInstruction(std::string_view target,
                                                    std::string_view data) = 0;
  virtual std::string GetChildText(std::string_view name, std::string_view def) = 0;
  virtual std::string GetChildText(int32_t nameId, std::string_view def) = 0;
  virtual void SetChildText(std::string_view name, std::string_view text) = 0;
  virtual void SetChildText(int32_t nameId, std::string_view text) = 0;
  virtual Ref<IXmlNode> RequireChild(int32_t nameId) = 0;
  virtual Ref<IXmlNode> RequireChild(std::string_view name) = 0;
  virtual Ref<IXmlNode> GetOrAddChild(int32_t nameId) = 0;
  virtual Ref<IXmlNode> GetOrAddChild(std::string_view name) = 0;
  virtual void RemoveAllChildren() = 0;
  virtual Ref<IXmlNodeList> SelectChildElements(std::string_view name) = 0;
  virtual Ref<IXmlNodeList> SelectChildNodes(int32_t nameId) = 0;
  virtual Ref<IXmlNode> FindChildElement(std::string_view name) = 0;
  virtual Ref<IXmlNode> FindElementByAttr(std::string_view elementName, std::string_view attrName,
                                          const Variant& value) = 0;
  virtual Ref<IXmlNodeList> FindElementsByAttr(std::string_view elementName,
                                               std::string_view attrName, const Variant& value) = 0;

  // Attributes (stored order; by-name operations intern the name first).
  virtual int32_t GetAttrCount() = 0;
  virtual int32_t GetAttrNameID(int32_t index) = 0;
  virtual std::string GetAttrName(int32_t index) = 0;
  virtual void RemoveAttr(std::string_view name) = 0;
  virtual void RemoveAttr(int32_t nameId) = 0;
  virtual void ClearAttrs() = 0;
  virtual bool HasAttr(int32_t nameId) = 0;
  virtual bool HasAttr(std::string_view name) = 0;
  virtual TVarType GetAttrType(int32_t nameId) = 0;
  virtual TVarType GetAttrType(std::string_view name) = 0;
  virtual Variant GetVarAttr(int32_t nameId, const Variant& def) = 0;
  virtual Variant GetVarAttr(std::string_view name, const Variant& def) = 0;
  virtual void SetVarAttr(int32_t nameId, const Variant& value) = 0;
  virtual void SetVarAttr(std::string_view name, const Variant& value) = 0;
  virtual Variant RequireVarAttr(int32_t nameId) = 0;
  virtual Variant RequireVarAttr(std::string_view name) = 0;
  virtual std::string RequireAttr(int32_t nameId) = 0;
  virtual std::string RequireAttr(std::string_view name) = 0;
  virtual std::string GetAttr(int32_t nameId, std::string_view def) = 0;
  virtual std::string GetAttr(std::string_view name, std::string_view def) = 0;
  virtual void SetAttr(int32_t nameId, std::string_view value) = 0;
  virtual void SetAttr(std::string_view name, std::string_view value) = 0;
  virtual bool GetBoolAttr(int32_t nameId, bool def) = 0;
  virtual bool GetBoolAttr(std::string_view name, bool def) = 0;
  virtual void SetBoolAttr(int32_t nameId, bool value) = 0;
  virtual void SetBoolAttr(std::string_view name, bool value) = 0;
  virtual int32_t GetIntAttr(int32_t nameId, int32_t def) = 0;
  virtual int32_t GetIntAttr(std::string_view name, int32_t def) = 0;
  virtual void SetIntAttr(int32_t nameId, int32_t value) = 0;
  virtual void SetIntAttr(std::string_view name, int32_t value) = 0;
  virtual TDateTime GetDateTimeAttr(int32_t nameId, TDateTime def) = 0;
  virtual TDateTime GetDateTimeAttr(std::string_view name, TDateTime def) = 0;
  virtual void SetDateTimeAttr(int32_t nameId, TDateTime value) = 0;
  virtual void SetDateTimeAttr(std::string_view name, TDateTime value) = 0;
  virtual double GetFloatAttr(int32_t nameId, double def) = 0;
  virtual double GetFloatAttr(std::string_view name, double def) = 0;
  virtual double RequireFloatAttr(int32_t nameId) = 0;
  virtual double RequireFloatAttr(std::string_view name) = 0;
  virtual void SetFloatAttr(int32_t nameId, double value) = 0;
  virtual void SetFloatAttr(std::string_view name, double value) = 0;
  virtual int32_t GetHexAttr(std::string_view name, int32_t def) = 0;
  virtual int32_t GetHexAttr(int32_t nameId, int32_t def) = 0;
  virtual void SetHexAttr(std::string_view name, int32_t value, int32_t digits) = 0;
  virtual void SetHexAttr(int32_t nameId, int32_t value, int32_t digits) = 0;
  virtual int32_t GetEnumAttr(std::string_view name, const std::vector<std::string>& values,
                              int32_t def) = 0;
  virtual int32_t GetEnumAttr(int32_t nameId, const std::vector<std::string>& values,
                              int32_t def) = 0;
  virtual int32_t RequireEnumAttr(std::string_view name,
                                  const std::vector<std::string>& values) = 0;
  virtual int32_t RequireEnumAttr(int32_t nameId, const std::vector<std::string>& values) = 0;

  // Content helpers.
  virtual void SetCDATAText(std::string_view text) = 0;
  virtual void SetBinaryText(const void* data, int32_t count, int32_t lineLength) = 0;
  virtual std::string GetBinaryText() = 0;
  virtual std::string GetChildrenText() = 0;
  virtual Variant GetPathValue(std::string_view path) = 0;
  virtual void SetPathValue(std::string_view path, const Variant& value) = 0;

  // The node itself when it is of that kind, else none.
  virtual Ref<IXmlNode> AsElement() = 0;
  virtual Ref<IXmlNode> AsText() = 0;
  virtual Ref<IXmlNode> AsCDATASection() = 0;
  virtual Ref<IXmlNode> AsComment() = 0;
  virtual Ref<IXmlNode> AsProcessingInstruction() = 0;
};

// The kinds' own interfaces offer exactly the operations of IXmlNode.
using IXmlElement = IXmlNode;
using IXmlCharacterData = IXmlNode;
using IXmlText = IXmlNode;
using IXmlCDATASection = IXmlNode;
using IXmlComment = IXmlNode;
using IXmlProcessingInstruction = IXmlNode;

// The document: a node of kind 9 with the document's own operations. IXmlNode is a virtual base
// so that the document's implementation has one node part.
class IXmlDocument : public virtual IXmlNode {
 public:
  virtual Ref<IXmlElement> GetRootElement() = 0;
  virtual std::string GetBinaryXml() = 0;
  virtual bool GetPreserveWhiteSpace() = 0;
  virtual void SetPreserveWhiteSpace(bool value) = 0;
  virtual Ref<IXmlElement> InitDocument(std::string_view version, std::string_view encoding,
                                        int32_t rootNameId) = 0;
  virtual Ref<IXmlElement> InitDocument(std::string_view version, std::string_view encoding,
                                        std::string_view rootName) = 0;
  virtual Ref<IXmlElement> CreateElement(int32_t nameId) = 0;
  virtual Ref<IXmlElement> CreateElement(std::string_view name) = 0;
  virtual Ref<IXmlText> CreateText(std::string_view text) = 0;
  virtual Ref<IXmlCDATASection> CreateCDATASection(std::string_view text) = 0;
  virtual Ref<IXmlComment> CreateComment(std::string_view text) = 0;
  virtual Ref<IXmlProcessingInstruction> CreateProcessingInstruction(std::string_view target,
                                                                     std::string_view data) = 0;
  virtual Ref<IXmlProcessingInstruction> CreateProcessingInstruction(int32_t targetId,
                                                                     std::string_view data) = 0;
  virtual void LoadXmlText(std::string_view text) = 0;
  virtual void LoadBinaryXml(std::string_view data) = 0;
  virtual void LoadXmlStream(std::istream& stream) = 0;
  virtual void LoadXmlFile(const std::string& fileName) = 0;
  virtual void LoadXmlResource(std::string_view resourceType, std::string_view resourceName) = 0;
  virtual void SaveXmlStream(std::ostream& stream) = 0;
  virtual void SaveXmlFile(const std::string& fileName) = 0;
  virtual void SaveBinaryXmlStream(std::ostream& stream, uint32_t options) = 0;
  virtual void SaveBinaryXmlFile(const std::string& fileName, uint32_t options) = 0;
};

// ---- Library defaults -------------------------------------------------------------------------

// The table of every document that the calling thread makes without one of its own: one per
// thread, created on the thread's first use and alive while the thread or any document uses it.
Ref<IXmlNameTable> DefaultNameTable();
// The encoding that InitDocument declares when none is given: the 8-bit code page, UTF-8 here.
inline constexpr char DefaultEncoding[] = "UTF-8";
inline constexpr bool DefaultPreserveWhiteSpace = false;
// Deepest element nesting the readers accept; every operation works on a tree this deep.
inline constexpr int32_t MaxXmlDepth = 10000;
// The binary form: signature and options bit 0 (strings as UTF-16).
inline constexpr char BinXmlSignature[] = "< binary-xml >";
inline constexpr uint32_t BinXmlWideStrings = 1;

// ---- Factory ------------------------------------------------------------------------------------

// A new, empty name table holding only the five fixed names, for documents that should not
// share the thread's default table.
Ref<IXmlNameTable> NewXmlNameTable();

Ref<IXmlDocument> NewXmlDocument(std::string_view rootElementName = "",
                                 std::string_view version = "1.0", std::string_view encoding = "",
                                 const Ref<IXmlNameTable>& nameTable = {});

// ---- Values and text forms ----------------------------------------------------------------------

// The XML text form of a value, as the writer puts it into XML text.
std::string XmlValueToStr(const Variant& value);
// The general text conversion that the attribute getters read ("C" locale conventions).
std::string VarToStr(const Variant& value);
std::string XmlFloatToStr(double value);
double XmlStrToFloat(std::string_view text);  // EConvertError when not a number
std::string XmlDateTimeToStr(TDateTime value);
TDateTime XmlStrToDateTime(std::string_view text);  // EConvertError on an impossible date
std::string BinToBase64(const void* data, int32_t count, int32_t lineLength);
std::string Base64ToBin(std::string_view text);

// ---- Writer helpers -----------------------------------------------------------------------------

std::string EscapeXmlText(std::string_view text);
std::string CDataXmlText(std::string_view text);

// ---- Binary form --------------------------------------------------------------------------------

bool IsBinaryXml(std::string_view text);

}  // namespace torvane::xml
