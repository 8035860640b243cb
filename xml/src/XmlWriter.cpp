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
#include "XmlTreeWalk.h"

namespace torvane::xml {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr char kIndentUnit = '\t';

class TXmlTextWriter {
 public:
  // Text already in out (earlier items of a node list) is not this writer's content.
  explicit TXmlTextWriter(std::string& out) : FOut(out), FStart(out.size()), FScanned(out.size()) {}

  void Write(TXmlNode& top) {
    const bool topCompact = WritesCompact(&top);
    WalkTree<Layout>(
        top,
        [&](TXmlNode& node, TOpenNode<Layout>* parent, Layout& layout) {
          if (!parent) return WriteNode(node, {0, 0, topCompact, false}, layout);
          // A document passes its own depth on to its children.
          const Layout& outer = parent->Data;
          const int32_t depth = outer.IsDocument ? outer.Depth : outer.Depth + 1;
          return WriteNode(node, {depth, 0, outer.Compact, false}, layout);
        },
        [&](TOpenNode<Layout>& open) {
          if (!open.Data.IsDocument) CloseElement(*open.Node, open.Data);
        });
  }

 private:
  // How an element (or document) is laid out, and where its content began.
  struct Layout {
    int32_t Depth;  // indentation level of the element; a document passes its own on
    size_t ContentStart;
    bool Compact;
    bool IsDocument;
  };

  // A line break of the layout's own: it is the last one written, so the scan for line breaks in
  // content can start after it.
  void AppendLineBreak() {
    FOut += kLineBreak;
    FLastLineBreak = FOut.size() - 1;
    FScanned = FOut.size();
  }

  // Starts the line of an element or closing tag at depth: CR LF and depth TABs, or only what of
  // them the text written last does not already end with. Text read back from this writer's
  // output holds the line starts the writer put after it; adding them again would make the text
  // grow on every load and write, so a saved text written again gives the same bytes. Only the
  // whole line start counts: a text ending in CR LF alone, or in other TABs, gets its own.
  void AppendLineStart(int32_t depth, size_t from) {
    const size_t indent = static_cast<size_t>(depth);
    if (!EndsWithLineStart(indent, from)) {
      AppendLineBreak();
      FOut.append(indent, kIndentUnit);
    }
  }

  // Whether the bytes written since from end with CR LF and indent TABs.
  bool EndsWithLineStart(size_t indent, size_t from) const {
    const size_t size = FOut.size();
    if (size < from + kLineBreak.size() + indent) return false;
    // Mostly the end of a tag: one byte tells.
    if (FOut.back() != (indent > 0 ? kIndentUnit : kLineBreak.back())) return false;
    const char* tail = FOut.data() + size - indent;
    if (std::string_view(tail - kLineBreak.size(), kLineBreak.size()) != kLineBreak) return false;
    for (size_t i = 0; i < indent; ++i)
      if (tail[i] != kIndentUnit) return false;
    return true;
  }

  // Whether a CR or LF was written at or after position from. Every byte is scanned at most once
  // over the whole serialisation: the scan resumes where the previous question (or the last
  // layout line break) left it, and the bytes the writer rewrites later (start-tag placeholders)
  // never become line breaks.
  bool LineBreakSince(size_t from) {
    const char* data = FOut.data();
    const size_t end = FOut.size();
    if (end > FScanned) {
      const size_t length = end - FScanned;
      for (const int breakByte : {'\n', '\r'}) {
        const void* last = memrchr(data + FScanned, breakByte, length);
        if (last == nullptr) continue;
        const size_t at = static_cast<size_t>(static_cast<const char*>(last) - data);
        if (FLastLineBreak == kNone || at > FLastLineBreak) FLastLineBreak = at;
      }
      FScanned = end;
    }
    return FLastLineBreak != kNone && FLastLineBreak >= from;
  }

  std::string_view NameOf(TXmlNode* node, int32_t id) const {
    return node->FNameTable->NameView(id);
  }

  void AppendValue(const Variant& value) {
    // String values, the common case, are escaped straight from their payload.
    if (value.Type() == varString) {
      AppendEscapedXml(FOut, value.TextPayload());
    } else {
      AppendEscapedXml(FOut, XmlValueToStr(value));
    }
  }

  void AppendAttrs(TXmlNode* node) {
    for (int32_t i = 0; i < node->AttrCount(); ++i) {
      const TXmlAttrData& attr = std::as_const(node->FAttrs)[i];
      FOut += ' ';
      FOut += NameOf(node, attr.NameID);
      FOut += "=\"";
      AppendValue(attr.Value);
      FOut += '"';
    }
  }

  // Writes node, or for an element (or document) with children, what comes before them: then it
  // returns true with the layout its children and closing tag follow (open).
  bool WriteNode(TXmlNode& node, const Layout& at, Layout& open) {
    switch (node.Kind()) {
      case NODE_ELEMENT:
        return OpenElement(static_cast<TXmlElement&>(node), at, open);
      case NODE_TEXT:
        AppendValue(static_cast<TXmlText&>(node).FValue);
        break;
      case NODE_CDATA_SECTION:
        AppendCDataXml(FOut, static_cast<TXmlCDATASection&>(node).FData);
        break;
      case NODE_COMMENT:
        FOut += "<!--";
        FOut += static_cast<TXmlComment&>(node).FData;
        FOut += "-->";
        break;
      case NODE_PROCESSING_INSTRUCTION: {
        auto& pi = static_cast<TXmlProcessingInstruction&>(node);
        FOut += "<?";
        FOut += NameOf(&pi, pi.FTargetID);
        if (!pi.FData.empty()) {
          FOut += ' ';
          FOut += pi.FData;
        } else {
          AppendAttrs(&pi);
        }
        FOut += "?>";
        break;
      }
      case NODE_DOCUMENT: {
        auto& document = static_cast<TXmlDocument&>(node);
        open = {at.Depth, FOut.size(), document.FPreserveWhiteSpace, true};
        return document.ChildCount() > 0;
      }
    }
    return false;
  }

  // Writes the start tag up to a placeholder byte (">" indented, " " compact) that CloseElement
  // rewrites once the content is known, then the simple value and the closing tag, or true when
  // the children come next.
  bool OpenElement(TXmlElement& element, const Layout& at, Layout& open) {
    if (!at.Compact) AppendLineStart(at.Depth, FStart);
    FOut += '<';
    FOut += NameOf(&element, element.FNameID);
    AppendAttrs(&element);
    FOut += at.Compact ? ' ' : '>';
    open = {at.Depth, FOut.size(), at.Compact, false};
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
    const size_t contentLength = FOut.size() - open.ContentStart;
    char& placeholder = FOut[open.ContentStart - 1];
    if (contentLength == 0) {
      placeholder = '/';
      FOut += '>';
      return;
    }
    placeholder = '>';
    if (!open.Compact && LineBreakSince(open.ContentStart)) {
      // Content that ends with CR LF gets only the indentation.
      if (EndsWithLineStart(0, open.ContentStart)) {
        FOut.append(static_cast<size_t>(open.Depth), kIndentUnit);
      } else {
        AppendLineStart(open.Depth, open.ContentStart);
      }
    }
    FOut += "</";
    FOut += NameOf(&element, static_cast<TXmlElement&>(element).FNameID);
    FOut += '>';
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string& FOut;
  const size_t FStart;  // where this serialisation began in FOut
  size_t FScanned;
  size_t FLastLineBreak = kNone;
};

}  // namespace

void AppendNodeXml(std::string& out, TXmlNode* node) {
  TXmlTextWriter(out).Write(*node);
}

// Room for the estimate and a sixteenth more for entities: one allocation in the common case.
static void ReserveFor(std::string& out, size_t estimate) {
  out.reserve(estimate + estimate / 16);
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
