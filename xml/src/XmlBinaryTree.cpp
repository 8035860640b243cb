#include "XmlBinaryTree.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "XmlErrors.h"
#include "XmlMessages.h"
#include "XmlNameTable.h"
#include "XmlNode.h"
#include "XmlNodeList.h"
#include "XmlTreeWalk.h"
#include "XmlValues.h"

namespace torvane::xml {

namespace {

// The bucket count of every table the library makes. A stored table may have another count;
// beyond this one it must not exceed the bytes in hand, so that a few bytes of input cannot make
// the reader allocate millions of empty buckets.
constexpr int32_t kUsualBucketCount = 4096;

// Smallest stored sizes, for checking counts against the bytes that remain: a name is a length
// and at least one byte; a bucket record an index, a count and an id; an attribute a name id and
// a kind; a child record a kind byte and at least one more byte.
constexpr uint64_t kMinNameBytes = 2;
constexpr uint64_t kMinBucketRecordBytes = 6;
constexpr uint64_t kMinAttrBytes = 2;
constexpr uint64_t kMinChildBytes = 2;

[[noreturn]] void FailRead() {
  ThrowXmlError(XmlErrorCode::BinaryReadError);
}

void SwapIdsOnBigEndian(std::vector<int32_t>& ids) {
  if constexpr (std::endian::native != std::endian::little) {
    for (int32_t& id : ids) {
      const auto v = static_cast<uint32_t>(id);
      id = static_cast<int32_t>(v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24);
    }
  }
}

// ---- Writing ------------------------------------------------------------------------------------

// Whether the form holds the children of a node of that kind below the top: those of elements
// and of processing instructions.
constexpr bool WritesChildrenOf(TXmlNodeType kind) noexcept {
  return kind == NODE_ELEMENT || kind == NODE_PROCESSING_INSTRUCTION;
}

// Calls visit for every node below top whose record the form holds: the children of the top,
// of elements and of processing instructions, with their subtrees.
template <class Visit>
void ForEachWrittenChild(TXmlNode& top, Visit visit) {
  WalkTree<TNoWalkData>(top, [&](TXmlNode& node, TOpenNode<TNoWalkData>* parent, TNoWalkData&) {
    if (!parent) return true;
    visit(node);
    return WritesChildrenOf(node.Kind());
  });
}

// The names of a tree as its top's table knows them. A node may sit in this tree and, inserted
// under a document with another table, use that table: its names are then added to the top's
// table before the table is written, and its ids are translated as it is written.
class TWrittenNames {
 public:
  explicit TWrittenNames(TXmlNameTable& table) : FTable(table) {}

  // Adds the names of every node of top's tree that uses another table; false when there is none
  // (no translation needed). Only a table that has had nodes move away can have such trees.
  bool AddForeignNames(TXmlNode& top) {
    if (!FTable.NodesMovedAway()) return false;
    bool found = false;
    ForEachWrittenChild(top, [&](TXmlNode& node) {
      const TXmlNodeType kind = node.Kind();
      if ((kind != NODE_ELEMENT && kind != NODE_PROCESSING_INSTRUCTION) ||
          node.FNameTable.get() == &FTable)
        return;
      found = true;
      IdOf(node, node.GetNameID());
      for (int32_t a = 0; a < node.AttrCount(); ++a)
        IdOf(node, std::as_const(node.FAttrs)[static_cast<size_t>(a)].NameID);
    });
    return found;
  }

  // The id to write for a name id of node.
  int32_t IdOf(TXmlNode& node, int32_t id) {
    if (node.FNameTable.get() == &FTable) return id;
    return FMaps.IdIn(*node.FNameTable, id);
  }

 private:
  TXmlNameTable& FTable;
  TNameMaps FMaps{FTable};
};

// Writes the attributes and the child count of node; true when its children follow.
bool WriteRecordHead(TBinXmlWriter& writer, TXmlNode& node, TWrittenNames* names) {
  writer.WriteInt(node.AttrCount());
  for (int32_t i = 0; i < node.AttrCount(); ++i) {
    const TXmlAttrData& attr = std::as_const(node.FAttrs)[static_cast<size_t>(i)];
    writer.WriteInt(names ? names->IdOf(node, attr.NameID) : attr.NameID);
    writer.WriteTreeValue(attr.Value);
  }
  // An element's inline text child is written as the text record it stands for.
  if (node.Kind() == NODE_ELEMENT && static_cast<TXmlElement&>(node).HasInlineText()) {
    writer.WriteInt(1);
    writer.WriteByte(static_cast<uint8_t>(NODE_TEXT));
    writer.WriteTreeValue(static_cast<TXmlElement&>(node).FValue);
    return false;
  }
  const int32_t count = node.ChildCount();
  writer.WriteInt(count);
  return count > 0;
}

// ---- Reading ------------------------------------------------------------------------------------

// The id of a tag, a target or an attribute: one the node's table holds, naming a valid name, as
// the API and the text reader give every node. A node without a name (-1), or one named "#text"
// or "1x", would be written as text that no reader takes back. Inline: every element and
// attribute record starts with one.
[[gnu::always_inline]] inline int32_t ReadNameId(TBinXmlReader& reader,
                                                 const TXmlNameTable& table) {
  const int32_t id = reader.ReadInt();
  if (!table.HoldsValidName(id)) FailRead();
  return id;
}

// Notes in the arena, when there is one, what a node of class T (an element or a processing
// instruction) holds outside it once the node's own record is read (its value, attributes and
// inline text), also when reading it fails.
template <class T>
class TNoteOnceRead {
 public:
  TNoteOnceRead(TXmlArena* arena, const T& node) noexcept : FArena(arena), FNode(node) {}
  TNoteOnceRead(const TNoteOnceRead&) = delete;
  TNoteOnceRead& operator=(const TNoteOnceRead&) = delete;
  ~TNoteOnceRead() {
    if (!FArena) return;
    FArena->NoteAttrsOf(FNode);
    FArena->NoteValueOf(FNode);
  }

 private:
  TXmlArena* const FArena;
  const T& FNode;
};

// Reads node records level by level with an explicit stack of open child lists.
//
// Every child count still to be read is a promise of at least kMinChildBytes bytes per child.
// A count met deeper in the tree must fit in what remains after the promises of the levels above
// it; otherwise a chain of nested elements, each announcing as many children as the whole
// input could hold, would reserve storage for each level and cost memory quadratic in the input.
class TNodeRecordReader {
 public:
  TNodeRecordReader(TBinXmlReader& reader, TXmlArena* arena) : FReader(reader), FArena(arena) {}

  void Read(TXmlNode& top) {
    ReadHead(top);
    while (!FStack.empty()) {
      Frame& frame = FStack.back();
      if (frame.Remaining == 0) {
        FStack.pop_back();
        continue;
      }
      --frame.Remaining;
      FPromised -= kMinChildBytes;
      ReadChild(*frame.List);  // may push onto the stack: frame is not used after this
    }
  }

 private:
  struct Frame {
    TXmlNodeList* List;
    int32_t Remaining;
  };

  // Reads the attributes and the child count of the document or of a processing instruction
  // (neither has attributes or children left), and stacks its child list when there are some.
  void ReadHead(TXmlNode& node) {
    node.ClearAttrs();
    // Values go into the arena only with a node of it: the document's own do not.
    TXmlArena* arena = FArena && TXmlRefCounts::ArenaId(node) == FArena->Id() ? FArena : nullptr;
    ReadAttrs(node, FReader.ReadCount(kMinAttrBytes, FPromised), arena);
    const int32_t childCount = ReadChildCount();
    if (childCount > 0) StackChildren(node, childCount);
  }

  // The same for an element just made with room for attrCount attributes, in the arena when
  // there is one; its value is already read.
  void ReadNewElementHead(TXmlElement& element, int32_t attrCount) {
    ReadAttrs(element, attrCount, FArena);
    const int32_t childCount = ReadChildCount();
    if (childCount == 0) return;
    // Children replace the element's simple value, as asking for its child list would. An
    // element with children is written with an empty one.
    if (!element.FValue.IsEmpty()) element.FValue = Variant();
    // A lone text child, the usual <name>text</name>, is kept inline as the text reader does.
    if (childCount == 1 && FReader.TakeByteIf(NODE_TEXT)) {
      element.SetInlineText(FReader.ReadValue(FArena), 0, 0);
      return;
    }
    StackChildren(element, childCount);
  }

  // A child count, checked as the reader's counts are. A child record that fails on its kind
  // byte is that one byte long, so the last record may be one byte short of kMinChildBytes: it
  // then fails with the message for its kind, as it would with more bytes after it.
  int32_t ReadChildCount() {
    const int32_t count = FReader.ReadInt();
    const uint64_t room = FReader.Remaining() + 1;
    if (count < 0 || FPromised > room ||
        static_cast<uint64_t>(count) * kMinChildBytes > room - FPromised)
      FailRead();
    return count;
  }

  // Reads count attribute records into node, which holds none, with long values in arena when
  // it is given. A record is added once its value is read, so one cut short never shows as an
  // attribute.
  [[gnu::always_inline]] void ReadAttrs(TXmlNode& node, int32_t count, TXmlArena* arena) {
    if (count == 0) return;
    const TXmlNameTable& table = *node.FNameTable;
    TXmlAttrStore& attrs = node.FAttrs;
    // A new element usually has room for all its records already; otherwise room is made as
    // the records arrive.
    const bool roomForAll = attrs.capacity() >= static_cast<size_t>(count);
    if (!roomForAll) attrs.reserve(FReader.RoomFor(count, kMinAttrBytes));
    bool mayHoldBlocks = false;
    for (int32_t i = roomForAll ? ReadShortAttrs(attrs, table, count) : 0; i < count; ++i) {
      if (!roomForAll && attrs.size() == attrs.capacity())
        attrs.reserve(std::min(static_cast<size_t>(count), std::max<size_t>(4, attrs.size() * 2)));
      const int32_t id = ReadNameId(FReader, table);
      const TXmlAttrData& attr =
          attrs.EmplaceBack(id, [this, arena] { return FReader.ReadValue(arena); });
      mayHoldBlocks |= TVariantAccess::HoldsBlock(attr.Value);
    }
    attrs.SettleValues(mayHoldBlocks);
  }

#if defined(__SSE2__)
  // Reads the usual attribute records (TBinXmlReader::TakeShortAttrs) into attrs, which has room
  // for count, up to the first record of another form or of a name not yet known to be valid,
  // which the general loop reads (and refuses, when it is not); gives how many it read. Their
  // short values hold no block. The records are written past the store's end through a pointer
  // of its own and counted once, so that the loop keeps its state in registers.
  int32_t ReadShortAttrs(TXmlAttrStore& attrs, const TXmlNameTable& table, int32_t count) {
    TXmlAttrData* const records = attrs.data() + attrs.size();
    const TXmlNameTable::TValidNames valid = table.KnownValidNames();
    const int32_t read =
        FReader.TakeShortAttrs(count, [&](int32_t i, int32_t id, const char* form) {
          if (!valid.Holds(id)) return false;
          // The value is made in the record, not in a temporary that is then copied there.
          ::new (records + i) TXmlAttrData{id, TVariantAccess::ShortStringFromForm(form)};
          return true;
        });
    attrs.CountWritten(static_cast<size_t>(read));
    return read;
  }
#else
  int32_t ReadShortAttrs(TXmlAttrStore&, const TXmlNameTable&, int32_t) {
    return 0;
  }
#endif

  // Makes room for count children of node, which has none, and stacks its list to be read.
  void StackChildren(TXmlNode& node, int32_t count) {
    TXmlNodeList* list = ChildListIn(FArena, node);
    ReserveIn(FArena, *list, static_cast<int32_t>(FReader.RoomFor(count, kMinChildBytes)));
    FStack.push_back({list, count});
    FPromised += static_cast<uint64_t>(count) * kMinChildBytes;
  }

  // One child record, appended to list. The node goes into the list before its contents are
  // read, so that it has its parent while they are.
  void ReadChild(TXmlNodeList& list) {
    TXmlNameTable* table = list.FOwner->FNameTable.get();
    // The open lists are the levels: the document's children are at depth 1.
    const size_t depth = FStack.size();
    const uint8_t kind = FReader.ReadByte();
    switch (kind) {
      case NODE_ELEMENT: {
        if (depth > static_cast<size_t>(MaxXmlDepth)) ThrowXmlError(XmlErrorCode::BinaryTooDeep);
        const int32_t tag = ReadNameId(FReader, *table);
        // The element is made once its attribute count is known, with room for them; when the
        // record ends before that, it is made all the same, as the node read so far.
        Variant value;
        int32_t attrCount = 0;
        try {
          // An element with children has an empty value, one byte.
          if (!FReader.TakeByteIf(varEmpty)) value = FReader.ReadValue(FArena);
          attrCount = FReader.ReadCount(kMinAttrBytes, FPromised);
        } catch (...) {
          AppendNew<TXmlElement>(list, table, tag, size_t{0});
          throw;
        }
        auto* element = AppendNew<TXmlElement>(list, table, tag, static_cast<size_t>(attrCount));
        const TNoteOnceRead<TXmlElement> note(FArena, *element);
        if (!value.IsEmpty()) element->FValue = std::move(value);
        ReadNewElementHead(*element, attrCount);
        break;
      }
      case NODE_TEXT: {
        AppendNew<TXmlText>(list, table, FReader.ReadValue(FArena));
        break;
      }
      case NODE_CDATA_SECTION:
        AppendNew<TXmlCDATASection>(list, table, FReader.ReadStrView());
        break;
      case NODE_PROCESSING_INSTRUCTION: {
        if (depth > static_cast<size_t>(MaxXmlDepth)) ThrowXmlError(XmlErrorCode::BinaryTooDeep);
        const int32_t target = ReadNameId(FReader, *table);
        auto* pi = AppendNew<TXmlProcessingInstruction>(list, table, target, FReader.ReadStrView());
        const TNoteOnceRead<TXmlProcessingInstruction> note(FArena, *pi);
        ReadHead(*pi);
        break;
      }
      case NODE_COMMENT:
        AppendNew<TXmlComment>(list, table, FReader.ReadStrView());
        break;
      default:
        ThrowXmlError(XmlErrorCode::BinaryNodeKindRead);
    }
  }

  // Creates a node on the table of the list's owner and puts it at the end of the list, which
  // holds the only reference. Room is made first, so that appending cannot fail once the node
  // exists.
  template <class T, class... Args>
  T* AppendNew(TXmlNodeList& list, Args&&... args) {
    MakeRoomForOneIn(FArena, list);
    T* node = MakeNodeIn<T>(FArena, std::forward<Args>(args)...);
    list.AppendMade(node);
    return node;
  }

  TBinXmlReader& FReader;
  TXmlArena* const FArena;  // where the nodes go, or nullptr for the block pool
  std::vector<Frame> FStack;
  uint64_t FPromised = 0;
};

}  // namespace

static void WriteNameTable(TBinXmlWriter& writer, const TXmlNameTable& table) {
  writer.WriteInt(table.Count());
  for (const std::string& name : table.FNames) writer.WriteStr(name);
  const std::vector<std::vector<int32_t>>& buckets = table.Buckets();
  writer.WriteInt(static_cast<int32_t>(buckets.size()));
  const auto nonEmpty = std::count_if(buckets.begin(), buckets.end(),
                                      [](const auto& bucket) { return !bucket.empty(); });
  writer.WriteInt(static_cast<int32_t>(nonEmpty));
  for (size_t index = 0; index < buckets.size(); ++index) {
    const std::vector<int32_t>& ids = buckets[index];
    if (ids.empty()) continue;
    writer.WriteInt(static_cast<int32_t>(index));
    writer.WriteInt(static_cast<int32_t>(ids.size()));
    if constexpr (std::endian::native == std::endian::little) {
      writer.WriteBlock(ids.data(), ids.size() * sizeof(int32_t));
    } else {
      std::vector<int32_t> little(ids);
      SwapIdsOnBigEndian(little);
      writer.WriteBlock(little.data(), little.size() * sizeof(int32_t));
    }
  }
}

void ReadNameTable(TBinXmlReader& reader, TXmlNameTable& table) {
  const int32_t nameCount = reader.ReadCount(kMinNameBytes);
  std::vector<std::string> names;
  names.reserve(reader.RoomFor(nameCount, kMinNameBytes));
  for (int32_t i = 0; i < nameCount; ++i) names.push_back(reader.ReadStr());

  const int32_t bucketCount = reader.ReadInt();
  if (bucketCount < 1 ||
      (bucketCount > kUsualBucketCount && static_cast<uint64_t>(bucketCount) > reader.AtHand()))
    FailRead();
  const int32_t recordCount = reader.ReadCount(kMinBucketRecordBytes);
  if (recordCount > bucketCount) FailRead();

  std::vector<std::vector<int32_t>> buckets(static_cast<size_t>(bucketCount));
  int32_t previous = -1;
  for (int32_t r = 0; r < recordCount; ++r) {
    const int32_t index = reader.ReadInt();
    if (index <= previous || index >= bucketCount) FailRead();
    previous = index;
    const int32_t idCount = reader.ReadCount(sizeof(int32_t));
    if (idCount == 0) FailRead();  // only buckets that hold ids are stored
    std::vector<int32_t>& ids = buckets[static_cast<size_t>(index)];
    // In steps the bytes in hand can hold, so that the ids take memory only as they arrive.
    while (ids.size() < static_cast<size_t>(idCount)) {
      const size_t done = ids.size();
      const size_t step = std::max<size_t>(reader.RoomFor(idCount, sizeof(int32_t)), 1024);
      ids.resize(std::min(static_cast<size_t>(idCount), done + step));
      reader.ReadBlock(ids.data() + done, (ids.size() - done) * sizeof(int32_t));
    }
    SwapIdsOnBigEndian(ids);
  }
  if (!table.Assign(std::move(names), std::move(buckets))) FailRead();
}

// Writes the record of top (without its kind) and the records of its subtree.
static void WriteNodeRecord(TBinXmlWriter& writer, TXmlNode& top, TWrittenNames* names) {
  WalkTree<TNoWalkData>(top, [&](TXmlNode& node, TOpenNode<TNoWalkData>* parent, TNoWalkData&) {
    if (!parent) return WriteRecordHead(writer, node, names);
    const TXmlNodeType kind = node.Kind();
    writer.WriteByte(static_cast<uint8_t>(kind));
    switch (kind) {
      case NODE_ELEMENT: {
        auto& element = static_cast<TXmlElement&>(node);
        writer.WriteInt(names ? names->IdOf(element, element.FNameID) : element.FNameID);
        // The simple value only stands for the content of an element without children.
        static const Variant kEmpty{};
        const bool simple = element.ChildCount() == 0 && !element.HasInlineText();
        writer.WriteTreeValue(simple ? element.FValue : kEmpty);
        return WriteRecordHead(writer, element, names);
      }
      case NODE_TEXT:
        writer.WriteTreeValue(static_cast<TXmlText&>(node).FValue);
        return false;
      case NODE_CDATA_SECTION:
      case NODE_COMMENT:
        writer.WriteStr(static_cast<TXmlCharacterData&>(node).FData);
        return false;
      case NODE_PROCESSING_INSTRUCTION: {
        auto& pi = static_cast<TXmlProcessingInstruction&>(node);
        writer.WriteInt(names ? names->IdOf(pi, pi.FTargetID) : pi.FTargetID);
        writer.WriteStr(pi.FData);
        return WriteRecordHead(writer, pi, names);
      }
      default:
        ThrowXmlError(XmlErrorCode::BinaryNodeKindWrite);
    }
  });
}

void WriteTree(TBinXmlWriter& writer, TXmlNode& top) {
  TXmlNameTable& table = *top.FNameTable;
  TWrittenNames names(table);
  const bool translate = names.AddForeignNames(top);
  WriteNameTable(writer, table);
  WriteNodeRecord(writer, top, translate ? &names : nullptr);
}

void CheckWideStrings(TXmlNode& top) {
  std::u16string units;
  auto check = [&units](std::string_view text) {
    if (!Utf8ToUtf16Exact(text, units)) ThrowXmlError(XmlErrorCode::BinaryStringNotWide);
  };
  const TXmlNameTable& table = *top.FNameTable;
  for (const std::string& name : table.FNames) check(name);
  ForEachWrittenChild(top, [&](TXmlNode& node) {
    switch (node.Kind()) {
      case NODE_CDATA_SECTION:
      case NODE_COMMENT:
        check(static_cast<TXmlCharacterData&>(node).FData);
        break;
      case NODE_ELEMENT:
      case NODE_PROCESSING_INSTRUCTION:
        if (node.Kind() == NODE_PROCESSING_INSTRUCTION)
          check(static_cast<TXmlProcessingInstruction&>(node).FData);
        // The names of a node on another table join the table when the form is written.
        if (node.FNameTable.get() != &table) {
          check(node.FNameTable->NameView(node.GetNameID()));
          for (int32_t a = 0; a < node.AttrCount(); ++a)
            check(node.FNameTable->NameView(
                std::as_const(node.FAttrs)[static_cast<size_t>(a)].NameID));
        }
        break;
      default:
        break;
    }
  });
}

void ReadNodeRecord(TBinXmlReader& reader, TXmlNode& node, TXmlArena* arena) {
  const TXmlArenaLoad load(arena);  // what was made stays, also when reading fails
  TNodeRecordReader(reader, arena).Read(node);
}

}  // namespace torvane::xml
