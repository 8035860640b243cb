// The check behind the API fuzz target: the input bytes are a program of public operations
// (node operations, typed attributes, value conversions) on two documents, and every tree it
// builds must have text and binary forms that load back. Shared by the libFuzzer program and the
// corpus replay in the test suite.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "XmlFuzzEntries.h"
#include "XmlNode.h"

namespace torvane::fuzz {

// Reads the operations' arguments from the input; past its end every read gives zeros.
class ApiInput {
 public:
  explicit ApiInput(std::string_view data) : FData(data) {}
  bool Done() const noexcept { return FPos >= FData.size(); }
  uint8_t Byte() { return FPos < FData.size() ? static_cast<uint8_t>(FData[FPos++]) : 0; }
  template <class T>
  T Raw() {
    T value{};
    char bytes[sizeof(T)] = {};
    for (char& b : bytes) b = static_cast<char>(Byte());
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  // Up to 15 raw bytes, or one of the texts that sit on the edge of what may be written.
  std::string Text() {
    static const char* const kEdges[] = {"-->", "?>",           "]]>",         "<",   "&",
                                         " ",   "\r\n",         "\xFF",        "a--", "?",
                                         "-",   "\xEF\xBF\xBD", "\xED\xA0\x80"};
    const uint8_t b = Byte();
    if (b >= 0xF0) return kEdges[(b - 0xF0) % std::size(kEdges)];
    std::string text;
    for (int i = 0; i < b % 16; ++i) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  // A name: mostly from a small set, so that trees share names, sometimes raw bytes.
  std::string Name() {
    static const char* const kNames[] = {
        "a",   "b", "item",  "x:y", "_z", "\xD0\xB8\xD0\xBC\xD1\x8F", "\xFF", "\xFE", "1bad",
        "a b", "",  "#text", "xml", "q"};
    const uint8_t b = Byte();
    if (b < 0xE0) return kNames[b % std::size(kNames)];
    return Text();
  }
  // A name id: a small one (often held), -1, or anything.
  int32_t Id() {
    const uint8_t b = Byte();
    if (b < 0xC0) return b % 24;
    if (b < 0xE0) return -1;
    return Raw<int32_t>();
  }
  Variant Value() {
    switch (Byte() % 20) {
      case 0:
        return Variant();
      case 1:
        return Variant::Null();
      case 2:
        return Variant::Smallint(Raw<int16_t>());
      case 3:
        return Variant::Integer(Raw<int32_t>());
      case 4:
        return Variant::Single(Raw<float>());
      case 5:
        return Variant::Double(Raw<double>());
      case 6:
        return Variant::Currency(Raw<int64_t>());
      case 7:
        return Variant::Date(Raw<int16_t>() * 3.25);
      case 8: {
        std::u16string units;
        for (int i = Byte() % 6; i > 0; --i) units.push_back(Raw<char16_t>());
        return Variant::OleStr(units);
      }
      case 9:
        return Variant::Boolean(Byte() & 1);
      case 10:
        return Variant::ShortInt(Raw<int8_t>());
      case 11:
        return Variant::Byte(Byte());
      case 12:
        return Variant::Word(Raw<uint16_t>());
      case 13:
        return Variant::LongWord(Raw<uint32_t>());
      case 14:
        return Variant::Int64(Raw<int64_t>());
      case 15:
        return Variant::ByteArray(Text());
      default:
        return Variant::String(Text());
    }
  }

 private:
  std::string_view FData;
  size_t FPos = 0;
};

// Nodes reached from top (through child lists, as often as they are reached) and the deepest
// level, up to a bound: a node may sit in a list twice, so a tree can stand for far more nodes
// than were made.
inline bool TreeWithin(IXmlNode* top, size_t maxVisits, size_t maxDepth) {
  struct Item {
    IXmlNode* node;
    size_t depth;
  };
  std::vector<Item> pending{{top, 0}};
  size_t visits = 0;
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (++visits > maxVisits || item.depth > maxDepth) return false;
    const TXmlNode* node = TXmlNode::FromInterface(item.node);
    if (!node->FChildList) continue;
    for (int32_t i = 0; i < node->FChildList->FCount; ++i)
      pending.push_back({node->FChildList->FItems[i], item.depth + 1});
  }
  return true;
}

// The text of the document, loaded again into a fresh document with the same white-space flag:
// it must load, and the loaded tree's text must load back to itself. Returns a fault, or "" (text
// is set to the written text; empty when the tree has a value without a text form, which is refused
// with EConvertError).
inline std::string CheckTextForm(IXmlDocument& doc, std::string& text) {
  text.clear();
  if (!TryLibrary([&] { text = doc.GetXmlText(); })) return {};
  Ref<IXmlDocument> again = NewFuzzDocument();
  again->SetPreserveWhiteSpace(doc.GetPreserveWhiteSpace());
  std::string message;
  if (!TryLibrary([&] { again->LoadXmlText(text); }, &message))
    return "written text does not load again: " + message + "\n--- text ---\n" + text;
  // A first save may differ from the next (white space the reader drops, a declaration's data
  // read as attributes); from the loaded tree on, load and write are a fixed point.
  const std::string reloaded = again->GetXmlText();
  Ref<IXmlDocument> third = NewFuzzDocument();
  third->SetPreserveWhiteSpace(doc.GetPreserveWhiteSpace());
  if (!TryLibrary([&] { third->LoadXmlText(reloaded); }, &message))
    return "text written after a load does not load again: " + message;
  if (third->GetXmlText() != reloaded)
    return "load and write are no fixed point\n--- written ---\n" + reloaded +
           "\n--- loaded ---\n" + third->GetXmlText();
  return {};
}

// The binary forms (8-bit and UTF-16 strings) of the document must load back to a tree with the
// same text. The wide form may refuse strings that are not UTF-8, writing nothing; a document
// among the nodes is refused by both.
inline std::string CheckBinaryForms(IXmlDocument& doc, const std::string& text) {
  for (uint32_t options : {0u, BinXmlWideStrings}) {
    std::ostringstream form;
    std::string message;
    if (!TryLibrary([&] { doc.SaveBinaryXmlStream(form, options); }, &message)) {
      const bool wideRefusal = options == BinXmlWideStrings && message == msg::kBinWriteWide;
      if (!wideRefusal && message != msg::kBinWriteNode) return "binary save fails: " + message;
      if (wideRefusal && !form.str().empty()) return "a refused wide save wrote bytes";
      continue;
    }
    Ref<IXmlDocument> loaded = NewFuzzDocument();
    loaded->SetPreserveWhiteSpace(doc.GetPreserveWhiteSpace());
    if (!TryLibrary([&] { loaded->LoadBinaryXml(form.str()); }, &message))
      return "binary form (options " + std::to_string(options) + ") does not load: " + message;
    std::string again;
    if (!TryLibrary([&] { again = loaded->GetXmlText(); }, &message))
      return "binary form loads to a tree without text: " + message;
    if (again != text)
      return "binary form (options " + std::to_string(options) + ") loads back as another text" +
             "\n--- written ---\n" + text + "\n--- loaded ---\n" + again;
  }
  return {};
}

// Runs the operations that the bytes describe on two documents (on two tables, or sharing one),
// then checks the text and binary forms of both. Library errors from single operations are part
// of the program; any other exception escapes as a fault.
inline std::string CheckApiBuild(std::string_view data) {
  ApiInput in(data);
  const uint8_t setup = in.Byte();
  Ref<IXmlNameTable> first = NewXmlNameTable();
  Ref<IXmlNameTable> second = (setup & 1) ? first : NewXmlNameTable();
  Ref<IXmlDocument> docs[2] = {NewXmlDocument("", "1.0", "", first),
                               NewXmlDocument("", "1.0", "", second)};
  docs[0]->SetPreserveWhiteSpace(setup & 2);
  docs[1]->SetPreserveWhiteSpace(setup & 4);
  std::vector<Ref<IXmlNode>> nodes{docs[0], docs[1]};
  auto pick = [&]() -> IXmlNode& { return *nodes[in.Byte() % nodes.size()]; };
  auto keep = [&](const Ref<IXmlNode>& node) {
    if (node && nodes.size() < 64) nodes.push_back(node);
  };
  auto docOf = [&]() -> IXmlDocument& { return *docs[in.Byte() & 1]; };

  constexpr size_t kMaxVisits = 4000, kMaxDepth = 400;
  while (!in.Done()) {
    const uint8_t op = in.Byte();
    TryLibrary([&] {
      switch (op % 32) {
        case 0:
          keep(pick().AppendElement(in.Name()));
          break;
        case 1:
          keep(pick().AppendElement(in.Id()));
          break;
        case 2:
          keep(pick().AppendText(in.Text()));
          break;
        case 3:
          keep(pick().AppendCDATA(in.Text()));
          break;
        case 4:
          keep(pick().AppendComment(in.Text()));
          break;
        case 5:
          keep(pick().AppendProcessingInstruction(in.Name(), in.Text()));
          break;
        case 6:
          keep(pick().AppendProcessingInstruction(in.Id(), in.Text()));
          break;
        case 7:
          pick().SetAttr(in.Name(), in.Text());
          break;
        case 8:
          pick().SetVarAttr(in.Name(), in.Value());
          break;
        case 9:
          pick().SetIntAttr(in.Id(), in.Raw<int32_t>());
          break;
        case 10:
          pick().SetHexAttr(in.Name(), in.Raw<int32_t>(), in.Raw<int8_t>());
          break;
        case 11:
          pick().SetBoolAttr(in.Id(), in.Byte() & 1);
          break;
        case 12:
          pick().SetFloatAttr(in.Name(), in.Raw<double>());
          break;
        case 13:
          pick().SetDateTimeAttr(in.Name(), in.Raw<int16_t>() * 1.5);
          break;
        case 14:
          pick().SetValue(in.Value());
          break;
        case 15:
          pick().SetText(in.Text());
          break;
        case 16: {
          IXmlNode& parent = pick();
          parent.AppendChild(Ref<IXmlNode>(&pick()));
          break;
        }
        case 17: {
          IXmlNode& parent = pick();
          IXmlNode& child = pick();
          parent.InsertBefore(Ref<IXmlNode>(&child), Ref<IXmlNode>(&pick()));
          break;
        }
        case 18: {
          IXmlNode& parent = pick();
          IXmlNode& child = pick();
          parent.ReplaceChild(Ref<IXmlNode>(&child), Ref<IXmlNode>(&pick()));
          break;
        }
        case 19: {
          IXmlNode& parent = pick();
          parent.RemoveChild(Ref<IXmlNode>(&pick()));
          break;
        }
        case 20: {
          IXmlNode& node = pick();
          if (TreeWithin(&node, kMaxVisits / 4, kMaxDepth)) keep(node.CloneNode(in.Byte() & 1));
          break;
        }
        case 21:
          (in.Byte() & 1) ? pick().RemoveAttr(in.Name()) : pick().ClearAttrs();
          break;
        case 22: {
          IXmlNode& node = pick();
          if (in.Byte() & 1) {
            node.SetCDATAText(in.Text());
          } else {
            const std::string bytes = in.Text();
            node.SetBinaryText(bytes.data(), static_cast<int32_t>(bytes.size()), in.Byte() % 8);
          }
          break;
        }
        case 23:
          pick().SetChildText(in.Name(), in.Text());
          break;
        case 24:
          keep(pick().GetOrAddChild(in.Id()));
          break;
        case 25:
          pick().SetPathValue(in.Byte() & 1 ? "@" + in.Name() : in.Name(), in.Value());
          break;
        case 26: {
          // Value conversions of an attribute, of values and of texts.
          IXmlNode& node = pick();
          const std::string name = in.Name();
          TryLibrary([&] { node.GetIntAttr(name, 0); });
          TryLibrary([&] { node.GetBoolAttr(name, false); });
          TryLibrary([&] { node.GetFloatAttr(name, 0); });
          TryLibrary([&] { node.GetHexAttr(name, 0); });
          TryLibrary([&] { node.GetDateTimeAttr(name, 0); });
          TryLibrary([&] { node.GetEnumAttr(name, {"a", "B", "\xD0\x94\xD0\x90"}, 0); });
          TryLibrary([&] { node.GetAttr(in.Id(), ""); });
          const Variant value = in.Value();
          TryLibrary([&] { XmlValueToStr(value); });
          TryLibrary([&] { VarToStr(value); });
          const std::string text = in.Text();
          TryLibrary([&] { XmlStrToFloat(text); });
          TryLibrary([&] { XmlStrToDateTime(text); });
          TryLibrary([&] { Base64ToBin(text); });
          break;
        }
        case 27:
          docOf().SetPreserveWhiteSpace(in.Byte() & 1);
          break;
        case 28:
          pick().RemoveAllChildren();
          break;
        case 29: {
          IXmlDocument& doc = docOf();
          switch (in.Byte() % 4) {
            case 0:
              keep(doc.CreateElement(in.Name()));
              break;
            case 1:
              keep(doc.CreateComment(in.Text()));
              break;
            case 2:
              keep(doc.CreateProcessingInstruction(in.Name(), in.Text()));
              break;
            default:
              keep(doc.InitDocument(in.Text(), in.Text(), in.Name()));
              break;
          }
          break;
        }
        case 30: {
          Ref<IXmlNodeList> list = pick().GetChildNodes();
          if (list->Count() > 0) list->Delete(in.Byte() % list->Count());
          break;
        }
        default: {
          Ref<IXmlNodeList> list = pick().GetChildNodes();
          list->Insert(Ref<IXmlNode>(&pick()), list->Count() > 0 ? in.Byte() % list->Count() : -1);
          break;
        }
      }
    });
    // A tree far larger than the operations that made it is no use to check; stop building.
    if (!TreeWithin(docs[0].get(), kMaxVisits, kMaxDepth) ||
        !TreeWithin(docs[1].get(), kMaxVisits, kMaxDepth))
      return {};
  }
  for (const Ref<IXmlDocument>& doc : docs) {
    std::string text;
    if (std::string fault = CheckTextForm(*doc, text); !fault.empty()) return fault;
    if (text.empty()) continue;
    if (std::string fault = CheckBinaryForms(*doc, text); !fault.empty()) return fault;
  }
  return {};
}

}  // namespace torvane::fuzz
