// TorvaneXml: an XML document object model with interned names, an XML text reader and writer,
// typed attribute access and a compact binary form. This is the library's one public header.
//
// Objects live by reference counting and are used through Ref<I> of the interfaces below; an
// empty Ref is "none". Names are interned in a name table and handled as int32_t ids; every
// operation on names comes as a pair, one taking the name as text and one its id. Failures are
// EXmlError (or the platform errors of XmlErrors.h): a code (XmlErrorCode) per message of the
// library's table, the Russian text as what(), an English one through Text(), and for the text
// reader the line and column.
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
//
// Conventions of every operation below.
// - Names and ids: an operation taking a name as text interns it first (IXmlNameTable::GetID),
//   so even a getter that only looks a name up adds it to the table; then it behaves as the id
//   form. An id form raises EXmlError ("Ошибка получения имени: ...") for an id the node's table
//   does not hold; -1 (no name) is accepted where a name is looked up, and matches nothing.
// - Names given to nodes and attributes must read back as names ("_" or a letter first, then
//   letters, digits, "-", ".", ":", "_"); others raise EXmlError ("Некорректное имя: ...").
// - Nodes handed in must be the library's own, else EInvalidCast.
// - Getters with a default return it when the thing is missing; Require... raise EXmlError;
//   GetOrAdd... create what is missing; searches return none (an empty Ref) or an empty list.
// - Search names and paths. Every search looks at the node's direct children only. The element
//   searches by text (SelectChildElements, FindChildElement) take one plain name; anything else
//   ("a/b", "*", "") raises EXmlError ("Данная возможность не поддерживается TorvaneXml"). A
//   path of GetPathValue / SetPathValue is "" (the node itself), "@name" (an attribute of the
//   node) or the name of a child element.
// - Typed attribute getters read a stored value of another kind by conversion and raise
//   EConvertError when it does not convert (GetIntAttr of "abc").
// - Lack of memory raises std::bad_alloc (EWriteError from a stream that cannot take the bytes),
//   and the documents stay whole: they write, read back and release as before. An operation that
//   adds, moves, replaces or copies one node, or sets one value or attribute, then leaves the tree
//   as it was, but for names it interned; the loads, InitDocument, SetCDATAText, SetBinaryText,
//   SetChildText, Sort and a document's SetText may stop part way. Releasing never fails.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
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
  // The id of a name, adding the name when it is new; -1 for the empty name. Never throws but
  // std::bad_alloc, and then adds nothing.
  virtual int32_t GetID(std::string_view name) = 0;
  // The name of an id; "" for -1 or an id the table does not hold.
  virtual std::string GetName(int32_t id) const = 0;
};

// Negative when a sorts before b, 0 when equal, positive when after.
using TXmlNodeCompare = int32_t (*)(IXmlNode* a, IXmlNode* b);

// An ordered list of nodes: a node's child list (it has an owner) or a detached list.
class IXmlNodeList : public TXmlBase {
 public:
  // The number of nodes in the list.
  virtual int32_t Count() const = 0;
  // The node at index (from 0); EXmlError when index is outside [0, Count()).
  virtual Ref<IXmlNode> Item(int32_t index) = 0;
  // The XML text of every node of the list, one after the other, as the writer writes them.
  virtual std::string GetXmlText() = 0;
  // Sorts the list in place by compare (a quicksort: equal nodes may change their order).
  virtual void Sort(TXmlNodeCompare compare) = 0;
  // The index of node in the list, or -1.
  virtual int32_t IndexOf(const Ref<IXmlNode>& node) = 0;
  // Appends node and takes a reference to it. In a child list the node gets the owner as parent
  // (and moves to the owner's name table) but is not taken out of another list that holds it;
  // EXmlError when the node is the owner or above it.
  virtual void Add(const Ref<IXmlNode>& node) = 0;
  // Inserts node before index (-1 or Count(): at the end), as Add does otherwise.
  virtual void Insert(const Ref<IXmlNode>& node, int32_t index) = 0;
  // Removes node and returns the index it had, or -1 when it is not in the list.
  virtual int32_t Remove(const Ref<IXmlNode>& node) = 0;
  // Removes the node at index; EXmlError when index is out of range.
  virtual void Delete(int32_t index) = 0;
  // Removes every node (a child list unlinks them from their parent).
  virtual void Clear() = 0;
};

// Every node is used through IXmlNode; the kinds' own interfaces have exactly its operations.
class IXmlNode : public TXmlBase {
 public:
  // The line (from 0) where the reader found the node; -1 for a node not read from text.
  virtual int32_t GetSourceLine() const = 0;
  // The column where the reader found the node, as its messages count it; -1 when not read.
  virtual int32_t GetSourcePos() const = 0;
  // The name table that holds the ids of this node and its attributes.
  virtual Ref<IXmlNameTable> GetNameTable() = 0;
  // The tag, the PI target, or the kind's fixed name ("#text", "#comment", ...).
  virtual std::string GetNodeName() = 0;
  // The id of GetNodeName() in the node's table.
  virtual int32_t GetNameID() const = 0;
  // The kind of the node.
  virtual TXmlNodeType GetNodeType() const = 0;
  // The node's text: its value, or for an element and a document its children's texts joined.
  virtual std::string GetText() = 0;
  // Replaces the text; an element drops its children and holds the text. EXmlError for "-->" in
  // a comment or "?>" in a PI.
  virtual void SetText(std::string_view text) = 0;
  // The kind of GetValue(): varString but for a text node or an element holding a typed value.
  virtual TVarType GetDataType() = 0;
  // The node's value: its typed value where it has one, else GetText() as a String.
  virtual Variant GetValue() = 0;
  // Sets the value (kept typed where the node can, else as text); EConvertError for a kind with no
  // text form.
  virtual void SetValue(const Variant& value) = 0;
  // The node and its subtree as XML text, in the writer's indented layout.
  virtual std::string GetXmlText() = 0;
  // A parentless copy on the same table: with its attributes, and with its subtree when deep.
  virtual Ref<IXmlNode> CloneNode(bool deep) = 0;
  // The parent, or none.
  virtual Ref<IXmlNode> GetParentNode() = 0;
  // The document at the top of the node's tree, or none when the tree has none.
  virtual Ref<IXmlDocument> GetOwnerDocument() = 0;
  // The next child of the parent, or none (costs a search of the parent's list).
  virtual Ref<IXmlNode> GetNextSibling() = 0;
  // The live child list (made on first use; an element's text child becomes a node then).
  virtual Ref<IXmlNodeList> GetChildNodes() = 0;
  // Appends node as IXmlNodeList::Add does on the child list (it is not taken from its old list).
  virtual void AppendChild(const Ref<IXmlNode>& node) = 0;
  // Inserts newChild before refChild, at the end when refChild is none or not a child.
  virtual void InsertBefore(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& refChild) = 0;
  // Puts newChild in oldChild's place; nothing happens when oldChild is not a child.
  virtual void ReplaceChild(const Ref<IXmlNode>& newChild, const Ref<IXmlNode>& oldChild) = 0;
  // Removes a child and returns its former index, or -1 when it is not a child.
  virtual int32_t RemoveChild(const Ref<IXmlNode>& node) = 0;
  // Appends a new element with that name and returns it.
  virtual Ref<IXmlNode> AppendElement(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual Ref<IXmlNode> AppendElement(std::string_view name) = 0;
  // Appends a new text node and returns it.
  virtual Ref<IXmlNode> AppendText(std::string_view text) = 0;
  // Appends a new CDATA section and returns it (the writer splits it at "]]>").
  virtual Ref<IXmlNode> AppendCDATA(std::string_view text) = 0;
  // Appends a new comment; EXmlError when text holds "-->".
  virtual Ref<IXmlNode> AppendComment(std::string_view text) = 0;
  // Appends a new PI; EXmlError for "?>" in data, or "xml" data that is not quoted attributes.
  virtual Ref<IXmlNode> AppendProcessingInstruction(int32_t targetId, std::string_view data) = 0;
  // Interns target, then as the id form.
  virtual Ref<IXmlNode> AppendProcessingInstruction(std::string_view target,
                                                    std::string_view data) = 0;
  // Interns name, then as the id form.
  virtual std::string GetChildText(std::string_view name, std::string_view def) = 0;
  // The text of the first child of that name (any kind), or def.
  virtual std::string GetChildText(int32_t nameId, std::string_view def) = 0;
  // Interns name, then as the id form.
  virtual void SetChildText(std::string_view name, std::string_view text) = 0;
  // Sets the text of the first child of that name, appending an element when there is none.
  virtual void SetChildText(int32_t nameId, std::string_view text) = 0;
  // The first child of that name; EXmlError ("Ошибка: не найден дочерний элемент ...") when none.
  virtual Ref<IXmlNode> RequireChild(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual Ref<IXmlNode> RequireChild(std::string_view name) = 0;
  // The first child of that name, appending a new element when there is none.
  virtual Ref<IXmlNode> GetOrAddChild(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual Ref<IXmlNode> GetOrAddChild(std::string_view name) = 0;
  // Removes every child (and an element's inline text).
  virtual void RemoveAllChildren() = 0;
  // A detached list of the child elements of that plain name (interned); see the search names
  // above.
  virtual Ref<IXmlNodeList> SelectChildElements(std::string_view name) = 0;
  // A detached list of the children of any kind with that name id.
  virtual Ref<IXmlNodeList> SelectChildNodes(int32_t nameId) = 0;
  // The first child element of that plain name (interned), or none; see the search names above.
  virtual Ref<IXmlNode> FindChildElement(std::string_view name) = 0;
  // The first child element named elementName whose attribute attrName equals value (as
  // Variant::Equals), or none; interns both names.
  virtual Ref<IXmlNode> FindElementByAttr(std::string_view elementName, std::string_view attrName,
                                          const Variant& value) = 0;
  // A detached list of every child element FindElementByAttr would match.
  virtual Ref<IXmlNodeList> FindElementsByAttr(std::string_view elementName,
                                               std::string_view attrName, const Variant& value) = 0;

  // Attributes (stored order; by-name operations intern the name first).
  // The number of attributes.
  virtual int32_t GetAttrCount() const = 0;
  // The name id of the attribute at index; EXmlError when index is out of range.
  virtual int32_t GetAttrNameID(int32_t index) = 0;
  // The name of the attribute at index; EXmlError when index is out of range.
  virtual std::string GetAttrName(int32_t index) = 0;
  // Interns name, then as the id form.
  virtual void RemoveAttr(std::string_view name) = 0;
  // Removes the attribute when present; the others keep their order.
  virtual void RemoveAttr(int32_t nameId) = 0;
  // Removes every attribute.
  virtual void ClearAttrs() = 0;
  // Whether the attribute is present.
  virtual bool HasAttr(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual bool HasAttr(std::string_view name) = 0;
  // The kind of the attribute's value; varEmpty when absent.
  virtual TVarType GetAttrType(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual TVarType GetAttrType(std::string_view name) = 0;
  // The attribute's value as stored, or def.
  virtual Variant GetVarAttr(int32_t nameId, const Variant& def) = 0;
  // Interns name, then as the id form.
  virtual Variant GetVarAttr(std::string_view name, const Variant& def) = 0;
  // Sets the value (a new attribute goes last); EXmlError for id -1 or an invalid name,
  // EConvertError for a kind the library cannot store.
  virtual void SetVarAttr(int32_t nameId, const Variant& value) = 0;
  // Interns name, then as the id form.
  virtual void SetVarAttr(std::string_view name, const Variant& value) = 0;
  // The value as stored; EXmlError ("Не задан атрибут ...") when absent.
  virtual Variant RequireVarAttr(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual Variant RequireVarAttr(std::string_view name) = 0;
  // The value as text (VarToStr); EXmlError ("Не задан атрибут ...") when absent.
  virtual std::string RequireAttr(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual std::string RequireAttr(std::string_view name) = 0;
  // The value as text (VarToStr), or def.
  virtual std::string GetAttr(int32_t nameId, std::string_view def) = 0;
  // Interns name, then as the id form.
  virtual std::string GetAttr(std::string_view name, std::string_view def) = 0;
  // Sets a String value, as SetVarAttr.
  virtual void SetAttr(int32_t nameId, std::string_view value) = 0;
  // Interns name, then as the id form.
  virtual void SetAttr(std::string_view name, std::string_view value) = 0;
  // The value as a boolean (VarToBool), or def; EConvertError when it does not read as one.
  virtual bool GetBoolAttr(int32_t nameId, bool def) = 0;
  // Interns name, then as the id form.
  virtual bool GetBoolAttr(std::string_view name, bool def) = 0;
  // Sets a Boolean value, as SetVarAttr.
  virtual void SetBoolAttr(int32_t nameId, bool value) = 0;
  // Interns name, then as the id form.
  virtual void SetBoolAttr(std::string_view name, bool value) = 0;
  // The value as a 32-bit integer (VarToInt32), or def; EConvertError when it does not read as one.
  virtual int32_t GetIntAttr(int32_t nameId, int32_t def) = 0;
  // Interns name, then as the id form.
  virtual int32_t GetIntAttr(std::string_view name, int32_t def) = 0;
  // Sets an Integer value, as SetVarAttr.
  virtual void SetIntAttr(int32_t nameId, int32_t value) = 0;
  // Interns name, then as the id form.
  virtual void SetIntAttr(std::string_view name, int32_t value) = 0;
  // The value as a date, texts read as XmlStrToDateTime, or def; EConvertError when it does not
  // read as one.
  virtual TDateTime GetDateTimeAttr(int32_t nameId, TDateTime def) = 0;
  // Interns name, then as the id form.
  virtual TDateTime GetDateTimeAttr(std::string_view name, TDateTime def) = 0;
  // Sets a Date value, as SetVarAttr.
  virtual void SetDateTimeAttr(int32_t nameId, TDateTime value) = 0;
  // Interns name, then as the id form.
  virtual void SetDateTimeAttr(std::string_view name, TDateTime value) = 0;
  // The value as a number (texts with "." or ","), or def; EConvertError when it does not read as
  // one.
  virtual double GetFloatAttr(int32_t nameId, double def) = 0;
  // Interns name, then as the id form.
  virtual double GetFloatAttr(std::string_view name, double def) = 0;
  // As GetFloatAttr; EXmlError ("Не задан атрибут ...") when absent.
  virtual double RequireFloatAttr(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual double RequireFloatAttr(std::string_view name) = 0;
  // Sets a Double value, as SetVarAttr.
  virtual void SetFloatAttr(int32_t nameId, double value) = 0;
  // Interns name, then as the id form.
  virtual void SetFloatAttr(std::string_view name, double value) = 0;
  // Interns name, then as the id form.
  virtual int32_t GetHexAttr(std::string_view name, int32_t def) = 0;
  // A text value read as hexadecimal, a number as itself, or def; EConvertError for a text that is
  // not hexadecimal.
  virtual int32_t GetHexAttr(int32_t nameId, int32_t def) = 0;
  // Interns name, then as the id form.
  virtual void SetHexAttr(std::string_view name, int32_t value, int32_t digits) = 0;
  // Sets the value as uppercase hexadecimal text of at least digits digits; EXmlError for a width
  // past what any value needs.
  virtual void SetHexAttr(int32_t nameId, int32_t value, int32_t digits) = 0;
  // Interns name, then as the id form.
  virtual int32_t GetEnumAttr(std::string_view name, const std::vector<std::string>& values,
                              int32_t def) = 0;
  // The index in values of the value's text (case ignored), or def when absent; EXmlError
  // ("Неверное значение атрибута ...") for a text not listed.
  virtual int32_t GetEnumAttr(int32_t nameId, const std::vector<std::string>& values,
                              int32_t def) = 0;
  // Interns name, then as the id form.
  virtual int32_t RequireEnumAttr(std::string_view name,
                                  const std::vector<std::string>& values) = 0;
  // As GetEnumAttr; EXmlError ("Не найден атрибут ...") when absent.
  virtual int32_t RequireEnumAttr(int32_t nameId, const std::vector<std::string>& values) = 0;

  // Content helpers.
  // Replaces the text and CDATA children by CDATA sections that join to text (cut after each "]]").
  virtual void SetCDATAText(std::string_view text) = 0;
  // Replaces the text by the base64 form of count bytes, lines of lineLength characters (0: one
  // line).
  virtual void SetBinaryText(const void* data, int32_t count, int32_t lineLength) = 0;
  // The bytes that the node's text holds in base64 (white space is skipped).
  virtual std::string GetBinaryText() = 0;
  // The texts of the text and CDATA children joined, without those of deeper nodes.
  virtual std::string GetChildrenText() = 0;
  // The value at path (see the search names above); an empty String when the attribute or child is
  // missing.
  virtual Variant GetPathValue(std::string_view path) = 0;
  // Sets the value at path, appending the child element when it is missing.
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
  // The first element child, or none.
  virtual Ref<IXmlElement> GetRootElement() = 0;
  // The document in the binary form, with 8-bit strings.
  virtual std::string GetBinaryXml() = 0;
  // Whether the readers keep text runs of white space only (default DefaultPreserveWhiteSpace).
  virtual bool GetPreserveWhiteSpace() const = 0;
  // Sets GetPreserveWhiteSpace for later loads.
  virtual void SetPreserveWhiteSpace(bool value) = 0;
  // Replaces the content by an XML declaration (encoding "" means DefaultEncoding) and a root
  // element; returns the root.
  virtual Ref<IXmlElement> InitDocument(std::string_view version, std::string_view encoding,
                                        int32_t rootNameId) = 0;
  // Interns rootName, then as the id form.
  virtual Ref<IXmlElement> InitDocument(std::string_view version, std::string_view encoding,
                                        std::string_view rootName) = 0;
  // A new parentless element on the document's table.
  virtual Ref<IXmlElement> CreateElement(int32_t nameId) = 0;
  // Interns name, then as the id form.
  virtual Ref<IXmlElement> CreateElement(std::string_view name) = 0;
  // A new parentless text node.
  virtual Ref<IXmlText> CreateText(std::string_view text) = 0;
  // A new parentless CDATA section.
  virtual Ref<IXmlCDATASection> CreateCDATASection(std::string_view text) = 0;
  // A new parentless comment; EXmlError when text holds "-->".
  virtual Ref<IXmlComment> CreateComment(std::string_view text) = 0;
  // Interns target, then as the id form.
  virtual Ref<IXmlProcessingInstruction> CreateProcessingInstruction(std::string_view target,
                                                                     std::string_view data) = 0;
  // A new parentless PI; EXmlError as AppendProcessingInstruction.
  virtual Ref<IXmlProcessingInstruction> CreateProcessingInstruction(int32_t targetId,
                                                                     std::string_view data) = 0;
  // Replaces the content by the parsed text; EXmlError naming the line and column for
  // malformed text.
  virtual void LoadXmlText(std::string_view text) = 0;
  // Replaces the content and the table by the binary form; EXmlError ("Ошибка чтения данных." and
  // others) for malformed data.
  virtual void LoadBinaryXml(std::string_view data) = 0;
  // Loads the rest of the stream, text or binary form (told by its signature); EReadError when the
  // stream fails.
  virtual void LoadXmlStream(std::istream& stream) = 0;
  // Loads a file as LoadXmlStream; EFOpenError when it cannot be opened, reader errors name the
  // file.
  virtual void LoadXmlFile(const std::string& fileName) = 0;
  // Loads a resource compiled into the program; nothing happens when there is none of that type and
  // name.
  virtual void LoadXmlResource(std::string_view resourceType, std::string_view resourceName) = 0;
  // Writes GetXmlText() to the stream; EWriteError when the stream refuses it.
  virtual void SaveXmlStream(std::ostream& stream) = 0;
  // Writes GetXmlText() to a new or truncated file; EFCreateError when it cannot be created.
  virtual void SaveXmlFile(const std::string& fileName) = 0;
  // Writes the binary form (options: BinXmlWideStrings); EXmlError for a value or string the form
  // cannot hold, EWriteError.
  virtual void SaveBinaryXmlStream(std::ostream& stream, uint32_t options) = 0;
  // Writes the binary form to a file; EFCreateError when it cannot be created.
  virtual void SaveBinaryXmlFile(const std::string& fileName, uint32_t options) = 0;
};

// ---- Library defaults -------------------------------------------------------------------------

// The table of every document that the calling thread makes without one of its own: one per
// thread, created on the thread's first use and alive while the thread or any document uses it.
Ref<IXmlNameTable> DefaultNameTable();
// The encoding that InitDocument declares when none is given: the 8-bit code page, UTF-8 here.
inline constexpr char DefaultEncoding[] = "UTF-8";
// Whether new documents keep text runs of white space only.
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

// A new document on nameTable (the calling thread's DefaultNameTable() when none), initialised by
// InitDocument(version, encoding, rootElementName) when a root name is given; EInvalidCast for a
// table that is not the library's own, EXmlError as InitDocument.
Ref<IXmlDocument> NewXmlDocument(std::string_view rootElementName = "",
                                 std::string_view version = "1.0", std::string_view encoding = "",
                                 const Ref<IXmlNameTable>& nameTable = {});

// ---- Values and text forms ----------------------------------------------------------------------

// The XML text form of a value, as the writer puts it into XML text; EConvertError for a kind
// outside the table.
std::string XmlValueToStr(const Variant& value);
// The general text conversion that the attribute getters read ("C" locale conventions);
// EConvertError for a kind that has no text.
std::string VarToStr(const Variant& value);
// Typed readings of a value, as the typed attribute getters read them; each raises
// EConvertError when the value does not read as that kind.
int32_t VarToInt32(const Variant& value);       // texts as whole decimal numbers
bool VarToBool(const Variant& value);           // numbers: 0 false; texts: numbers, True/False
double VarToFloat(const Variant& value);        // numeric kinds directly, others as text
TDateTime VarToDateTime(const Variant& value);  // String/OleStr as XmlStrToDateTime text
// The text form of a number: 15 significant digits at most, "." as the decimal separator.
std::string XmlFloatToStr(double value);
// Reads a number written with "." or ","; EConvertError when the text is not one.
double XmlStrToFloat(std::string_view text);
// The text form of a date, as the writer writes Date values.
std::string XmlDateTimeToStr(TDateTime value);
// Reads XmlDateTimeToStr's form; EConvertError on an impossible date.
TDateTime XmlStrToDateTime(std::string_view text);
// The base64 form of count bytes, cut into lines of lineLength characters (0: one line).
std::string BinToBase64(const void* data, int32_t count, int32_t lineLength);
// The bytes of a base64 text; white space is skipped, a text too short for one byte gives "".
std::string Base64ToBin(std::string_view text);

// ---- Writer helpers -----------------------------------------------------------------------------

// The text with "&", "<", ">" and '"' replaced by their entities, as the writer escapes text.
std::string EscapeXmlText(std::string_view text);
// The text as CDATA sections, cut so that none holds "]]>".
std::string CDataXmlText(std::string_view text);

// ---- Range-for --------------------------------------------------------------------------------

// Walks a node list by index: for (Ref<IXmlNode> child : node->GetChildNodes()) { ... }. The end
// is checked against Count() at every step, so the loop may remove nodes behind it or append
// nodes, which it then visits.
class TXmlNodeListIterator {
 public:
  struct End {};
  TXmlNodeListIterator(IXmlNodeList* list, int32_t index) noexcept : FList(list), FIndex(index) {}
  Ref<IXmlNode> operator*() const { return FList->Item(FIndex); }
  TXmlNodeListIterator& operator++() noexcept {
    ++FIndex;
    return *this;
  }
  bool operator==(End) const { return FIndex >= FList->Count(); }

 private:
  IXmlNodeList* FList;
  int32_t FIndex;
};
inline TXmlNodeListIterator begin(IXmlNodeList& list) noexcept {
  return {&list, 0};
}
inline TXmlNodeListIterator::End end(IXmlNodeList&) noexcept {
  return {};
}
inline TXmlNodeListIterator begin(const Ref<IXmlNodeList>& list) noexcept {
  return begin(*list);
}
inline TXmlNodeListIterator::End end(const Ref<IXmlNodeList>& list) noexcept {
  return end(*list);
}

// One attribute of a node, as the attribute range gives it.
struct TXmlAttribute {
  int32_t NameID;
  std::string Name;
  Variant Value;
};

// The attributes of a node in their stored order: for (const TXmlAttribute& a :
// XmlAttributes(node)). Each step reads the attribute by its name id, so a walk costs a search per
// attribute.
class TXmlAttributeRange {
 public:
  explicit TXmlAttributeRange(Ref<IXmlNode> node) noexcept : FNode(std::move(node)) {}

  class Iterator {
   public:
    Iterator(IXmlNode* node, int32_t index) noexcept : FNode(node), FIndex(index) {}
    TXmlAttribute operator*() const {
      const int32_t id = FNode->GetAttrNameID(FIndex);
      return {id, FNode->GetAttrName(FIndex), FNode->GetVarAttr(id, Variant())};
    }
    Iterator& operator++() noexcept {
      ++FIndex;
      return *this;
    }
    bool operator==(TXmlNodeListIterator::End) const { return FIndex >= FNode->GetAttrCount(); }

   private:
    IXmlNode* FNode;
    int32_t FIndex;
  };
  Iterator begin() const noexcept { return {FNode.get(), 0}; }
  TXmlNodeListIterator::End end() const noexcept { return {}; }

 private:
  Ref<IXmlNode> FNode;
};
inline TXmlAttributeRange XmlAttributes(Ref<IXmlNode> node) noexcept {
  return TXmlAttributeRange(std::move(node));
}

// ---- Binary form --------------------------------------------------------------------------------

// Whether the bytes begin with the binary form's signature.
bool IsBinaryXml(std::string_view text);

}  // namespace torvane::xml
