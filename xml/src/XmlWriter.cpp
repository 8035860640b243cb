// The tree walk of the XML text writer, and the node, list and document entry points.
//
// One buffer serves the whole serialisation. An element writes its start tag, then its content
// (children or simple value) straight after it; when the element ends, the content range decides
// how the tag is closed: an empty range turns the start tag into an empty-element tag, and in the
// indented layout a range holding a line break puts the closing tag on a line of its own. This
// gives the same bytes as building each element's content apart and copying it into the parent,
// without copying inner text once per level.
#include "XmlWriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <utility>

#include "XmlDocument.h"
#include "XmlEscape.h"
#include "XmlFileSave.h"
#include "XmlMessages.h"
#include "XmlNode.h"
#include "XmlNodeList.h"
#include "XmlTextOutput.h"
#include "XmlTreeWalk.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

namespace {

constexpr char kIndentUnit = '\t';

// Writes one layout: every element written from one top node uses the layout of that node's
// document (only a document has a flag of its own, and a document is never below another node).
template <bool Indented>
class TXmlTextWriter {
 public:
  // Text already in out (earlier items of a node list) is not this writer's content.
  explicit TXmlTextWriter(std::string& out) : FOut(out), FStart(FOut.Size()) {}

  void Write(TXmlNode& top) {
    WalkTree<Layout>(
        top,
        [&](TXmlNode& node, TOpenNode<Layout>* parent, Layout& layout) {
          if (!parent) return WriteNode(node, 0, layout);
          // A document passes its own depth on to its children.
          const Layout& outer = parent->Data;
          return WriteNode(node, outer.IsDocument ? outer.Depth : outer.Depth + 1, layout);
        },
        [&](TOpenNode<Layout>& open) {
          if (!open.Data.IsDocument) CloseElement(*open.Node, open.Data);
        },
        AskForText);
  }

 private:
  // Where an open element's (or document's) content began, and its indentation level.
  struct Layout {
    size_t ContentStart;
    int32_t Depth;  // a document passes its own on
    bool IsDocument;
  };

  // Asks the cache for the text a node keeps apart from itself (a long value, character data),
  // a few nodes before the writer copies it.
  static void AskForText(TXmlNode& node) noexcept {
    const Variant* value;
    switch (node.Kind()) {
      case NODE_ELEMENT:
        value = &static_cast<TXmlElement&>(node).FValue;
        break;
      case NODE_TEXT:
        value = &static_cast<TXmlText&>(node).FValue;
        break;
      case NODE_CDATA_SECTION:
      case NODE_COMMENT:
        __builtin_prefetch(static_cast<TXmlCharacterData&>(node).FData.data());
        return;
      default:
        return;
    }
    if (const void* block = TVariantAccess::BlockAddress(*value)) __builtin_prefetch(block);
  }

  // The byte that ends a start tag until its content is known: CloseElement turns it into ">"
  // or, when the content is empty, "/" before the final ">".
  static constexpr char kPlaceholder = Indented ? '>' : ' ';

  // Notes that the bytes just written at position hold a line break (the indented layout
  // puts a closing tag on a line of its own after content that does).
  void NoteLineBreak(bool found, size_t position) noexcept {
    if (Indented && found) FLastLineBreak = position;
  }

  void PutEscaped(std::string_view text) {
    const size_t position = FOut.Size();
    NoteLineBreak(AppendEscapedXml(FOut, text), position);
  }
  void PutRaw(std::string_view text) {
    const size_t position = FOut.Size();
    NoteLineBreak(AppendRawXml(FOut, text), position);
  }

  // Starts the line of an element or closing tag at depth: CR LF and depth TABs, or only what of
  // them the text written last does not already end with. Text read back from this writer's
  // output holds the line starts the writer put after it; adding them again would make the text
  // grow on every load and write, so a saved text written again gives the same bytes. Only the
  // whole line start counts: a text ending in CR LF alone, or in other TABs, gets its own.
  void AppendLineStart(int32_t depth, size_t from) {
    const size_t indent = static_cast<size_t>(depth);
    if (EndsWithLineStart(indent, from)) return;
    char* cursor = FOut.Room(2 + indent);
    cursor[0] = '\r';
    cursor[1] = '\n';
    FLastLineBreak = FOut.Size() + 1;
    PutIndent(cursor + 2, indent);
  }

  // TABs at the cursor, which has room for them.
  void PutIndent(char* cursor, size_t indent) {
    if (indent <= TXmlTextOutput::kSlack) {
      // Most elements sit less than 17 levels deep: one fixed-size store, cut to length.
      std::memset(cursor, kIndentUnit, TXmlTextOutput::kSlack);
    } else {
      std::memset(cursor, kIndentUnit, indent);
    }
    FOut.SetCursor(cursor + indent);
  }

  // Whether the bytes written since from end with CR LF and indent TABs.
  bool EndsWithLineStart(size_t indent, size_t from) const {
    const size_t size = FOut.Size();
    if (size < from + 2 + indent) return false;
    // Mostly the end of a tag: one byte tells.
    if (FOut.Last() != (indent > 0 ? kIndentUnit : '\n')) return false;
    const char* tail = FOut.At(size - indent);
    if (tail[-2] != '\r' || tail[-1] != '\n') return false;
    for (size_t i = 0; i < indent; ++i)
      if (tail[i] != kIndentUnit) return false;
    return true;
  }

  std::string_view NameOf(TXmlNode* node, int32_t id) const {
    return node->FNameTable->NameView(id);
  }

  void AppendValue(const Variant& value) {
    // String values, the common case, are escaped straight from their payload.
    if (value.Type() == varString) {
      PutEscaped(value.TextPayload());
    } else {
      PutEscaped(XmlValueToStr(value));
    }
  }

  void AppendAttrs(TXmlNode* node) {
    const TXmlAttrStore& attrs = std::as_const(node->FAttrs);
    for (size_t i = 0; i < attrs.size(); ++i) {
      const TXmlAttrData& attr = attrs[i];
      FOut.Put(' ');
      PutRaw(NameOf(node, attr.NameID));
      char* cursor = FOut.Room(2);
      cursor[0] = '=';
      cursor[1] = '"';
      FOut.SetCursor(cursor + 2);
      AppendValue(attr.Value);
      FOut.Put('"');
    }
  }

  // Writes node, or for an element (or document) with children, what comes before them: then it
  // returns true with the layout its children and closing tag follow (open).
  bool WriteNode(TXmlNode& node, int32_t depth, Layout& open) {
    switch (node.Kind()) {
      case NODE_ELEMENT:
        return OpenElement(static_cast<TXmlElement&>(node), depth, open);
      case NODE_TEXT:
        AppendValue(static_cast<TXmlText&>(node).FValue);
        break;
      case NODE_CDATA_SECTION: {
        const size_t position = FOut.Size();
        NoteLineBreak(AppendCDataXml(FOut, static_cast<TXmlCDATASection&>(node).FData), position);
        break;
      }
      case NODE_COMMENT:
        FOut.Put("<!--");
        PutRaw(static_cast<TXmlComment&>(node).FData);
        FOut.Put("-->");
        break;
      case NODE_PROCESSING_INSTRUCTION: {
        auto& pi = static_cast<TXmlProcessingInstruction&>(node);
        FOut.Put("<?");
        PutRaw(NameOf(&pi, pi.FTargetID));
        if (!pi.FData.empty()) {
          FOut.Put(' ');
          PutRaw(pi.FData);
        } else {
          AppendAttrs(&pi);
        }
        FOut.Put("?>");
        break;
      }
      case NODE_DOCUMENT: {
        auto& document = static_cast<TXmlDocument&>(node);
        open = {FOut.Size(), depth, true};
        return document.ChildCount() > 0;
      }
    }
    return false;
  }

  // Writes the start tag up to the placeholder byte, then the simple value and the closing tag,
  // or returns true when the children come next.
  bool OpenElement(TXmlElement& element, int32_t depth, Layout& open) {
    if (Indented) AppendLineStart(depth, FStart);
    FOut.Put('<');
    PutRaw(NameOf(&element, element.FNameID));
    AppendAttrs(&element);
    FOut.Put(kPlaceholder);
    open = {FOut.Size(), depth, false};
    const int32_t childCount = element.ChildCount();
    if (childCount == 1 && element.FChildList->ItemAt(0)->Kind() == NODE_TEXT) {
      // The common <name>text</name>: the single text child is written here, without opening.
      AppendValue(static_cast<TXmlText*>(element.FChildList->ItemAt(0))->FValue);
    } else if (childCount > 0) {
      return true;
    } else if (!element.FValue.IsEmpty()) {
      AppendValue(element.FValue);
    }
    CloseElement(element, open);
    return false;
  }

  void CloseElement(TXmlNode& element, const Layout& open) {
    const std::string_view name = NameOf(&element, static_cast<TXmlElement&>(element).FNameID);
    char* placeholder = FOut.At(open.ContentStart - 1);
    if (FOut.Size() == open.ContentStart) {
      *placeholder = '/';
      FOut.Put('>');
      return;
    }
    *placeholder = '>';
    if (Indented && FLastLineBreak != kNone && FLastLineBreak >= open.ContentStart) {
      // Content that ends with CR LF gets only the indentation.
      if (EndsWithLineStart(0, open.ContentStart)) {
        const auto indent = static_cast<size_t>(open.Depth);
        PutIndent(FOut.Room(indent), indent);
      } else {
        AppendLineStart(open.Depth, open.ContentStart);
      }
    }
    char* cursor = FOut.Room(2);
    cursor[0] = '<';
    cursor[1] = '/';
    FOut.SetCursor(cursor + 2);
    PutRaw(name);
    FOut.Put('>');
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  TXmlTextOutput FOut;
  const size_t FStart;  // where this serialisation began in the output
  // A position inside the last text written that holds a CR or LF, or kNone. Texts never
  // straddle the start of an element's content, so "a line break at or after position p" is
  // "FLastLineBreak >= p" for every content start p.
  size_t FLastLineBreak = kNone;
};

}  // namespace

void AppendNodeXml(std::string& out, TXmlNode* node) {
  if (WritesCompact(node)) {
    TXmlTextWriter<false>(out).Write(*node);
  } else {
    TXmlTextWriter<true>(out).Write(*node);
  }
}

// Room for the estimate, an eighth more for entities and children unlike those sampled, and the
// output's slack: one allocation in the common case. Room reserved and not written costs address
// space only, as the output lengthens the string in steps just ahead of what it writes.
static void ReserveFor(std::string& out, size_t estimate) {
  out.reserve(estimate + estimate / 8 + TXmlTextOutput::kSlack);
}

std::string TXmlNode::GetXmlText() {
  std::string out;
  ReserveFor(out, EstimateNodeXmlSize(this));
  AppendNodeXml(out, this);
  return out;
}

std::string TXmlNodeList::GetXmlText() {
  // Each item chooses its layout from its own document: a detached list may mix documents.
  size_t estimate = 0;
  for (int32_t i = 0; i < FCount; ++i) estimate += EstimateNodeXmlSize(FItems[i]);
  std::string out;
  ReserveFor(out, estimate);
  for (int32_t i = 0; i < FCount; ++i) AppendNodeXml(out, FItems[i]);
  return out;
}

void TXmlDocument::SaveXmlStream(std::ostream& stream) {
  const std::string text = GetXmlText();
  if (text.empty()) return;
  try {
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  } catch (const std::ios_base::failure&) {
    // A stream set to throw reports the same failure as one that only sets its state.
    throw EWriteError(msg::kStreamWrite);
  }
  if (!stream) throw EWriteError(msg::kStreamWrite);
}

void TXmlDocument::SaveXmlFile(const std::string& fileName) {
  // The text is built before any file is touched, and goes to a new file that replaces the old
  // one only once it holds all of it.
  const std::string text = GetXmlText();
  SaveFileReplacing(fileName, [&](std::ostream& file) {
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
}

}  // namespace torvane::xml
