#include "XmlReader.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "XmlMessages.h"
#include "XmlNamePredictor.h"
#include "XmlReaderNames.h"
#include "XmlShortBytes.h"
#include "XmlThreadState.h"
#include "XmlVariantAccess.h"

namespace torvane::xml {

std::string FormatReaderMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

namespace {

bool IsBlankRun(std::string_view run) noexcept {
  for (char c : run)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// The character a named reference stands for, or 0 for a name that is none of the five.
char EntityChar(std::string_view name) noexcept {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return 0;
}

int DigitValue(char c, int base) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// The storage of the open elements and of the attributes read, which a parse takes over from
// the one before it on its thread and leaves for the next: a small document read again and again
// then allocates neither. A parse that starts while another one on the thread runs (a stream
// that reads through the library) finds none and starts with storage of its own.
struct TXmlParserStorage {
  std::vector<TXmlNode*> Open;
  std::vector<TXmlAttrData> AttrsRead;  // between parses no record holds anything of its own

  // What is kept for the next parse; more is given back, so that one document with very many
  // attributes or levels does not hold memory for the rest of the thread.
  static constexpr size_t kKeptOpen = 1024;
  static constexpr size_t kKeptAttrs = 64;
};

// The thread's kept storage, given back when the thread ends; a parse after that keeps nothing.
struct TXmlKeptParserStorage {
  TXmlParserStorage* Kept;
  void OnThreadEnd() noexcept { delete std::exchange(Kept, nullptr); }
};
using TXmlParserThreadState = TXmlThreadState<TXmlKeptParserStorage>;

// One parse: the content of the document and of every open element is read by one loop, with
// the open elements on an explicit stack, so the depth of the text never reaches the call stack.
class TXmlParser {
 public:
  TXmlParser(TXmlSource& source, TXmlNameTable* names, bool preserveWhiteSpace, TXmlArena* arena)
      : S(source),
        FNames(names),
        FArena(arena),
        FKnown(names->ReaderNames()),
        FPreserve(preserveWhiteSpace),
        FStorage(std::exchange(TXmlParserThreadState::State().Kept, nullptr)) {
    if (FStorage) {
      FOpen.swap(FStorage->Open);
      FAttrsRead.swap(FStorage->AttrsRead);
    }
    // Records for the attributes checked one by one are always there (see AddAttr).
    if (FAttrsRead.size() < kLinearAttrs) FAttrsRead.resize(kLinearAttrs);
  }
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;
  ~TXmlParser() {
    ForgetMovedValues();
    ClearAttrsRead();
    KeepStorage();
  }

  void Run(TXmlNode* owner) {
    FOwner = owner;
    FParent = owner;
    FList = owner->FChildList.get();
    // Room for the usual nesting at once, instead of growing to it step by step.
    FOpen.reserve(32);
    for (;;) {
      ParseContent();
      if (FOpen.empty()) return;  // the end of the text, or an end tag on the top level
      ParseEndTag();
    }
  }

 private:
  struct Pos {
    int32_t line;
    int32_t column;
  };
  // The attributes of one node are checked for repeats by a linear scan up to this count, then
  // through a table indexed by name id, so that no element costs quadratic time.
  static constexpr int32_t kLinearAttrs = 8;

  Pos Here() const noexcept { return {S.Line(), S.Column()}; }

  // Leaves the storage, emptied, for the next parse on the thread (unless the thread is ending).
  void KeepStorage() noexcept {
    if (TXmlParserThreadState::Enter() != ThreadPhase::Live) return;
    if (!FStorage) {
      FStorage.reset(new (std::nothrow) TXmlParserStorage);
      if (!FStorage) return;
    }
    FOpen.clear();
    if (FOpen.capacity() <= TXmlParserStorage::kKeptOpen) FOpen.swap(FStorage->Open);
    if (FAttrsRead.size() <= TXmlParserStorage::kKeptAttrs) FAttrsRead.swap(FStorage->AttrsRead);
    delete std::exchange(TXmlParserThreadState::State().Kept, FStorage.release());
  }

  // ---- Errors (out of line, so that the scanning loops stay small) ----
  [[noreturn, gnu::cold, gnu::noinline]] void Fail(XmlErrorCode code) { FailAt(code, Here()); }
  [[noreturn, gnu::cold, gnu::noinline]] void FailAt(XmlErrorCode code, Pos pos,
                                                     std::vector<std::string> args = {}) {
    throw EXmlError(code, std::move(args), pos.line, pos.column,
                    S.DisplayColumnOf(pos.line, pos.column));
  }
  [[noreturn, gnu::cold, gnu::noinline]] void FailExpected(std::string_view what) {
    FailAt(XmlErrorCode::TextExpected, Here(), {std::string(what)});
  }

  // ---- Nodes ----
  template <class T, class... Args>
  T* AppendNew(Pos pos, Args&&... args) {
    if (!FList) FList = ChildListIn(FArena, *FParent);
    // Room first, so that appending cannot fail once the node exists.
    MakeRoomForOneIn(FArena, *FList);
    T* node = MakeNodeIn<T>(FArena, FNames, std::forward<Args>(args)...);
    node->FSourceLine = pos.line;
    node->FSourcePos = pos.column;
    FList->AppendMade(node);  // the node has the parse's table, which is the owner's
    return node;
  }

  // An element at the end of the current list, with the attributes read in the room made for them
  // in its block. One call for both: every start tag makes one.
  [[gnu::noinline]] TXmlElement* AppendNewElement(Pos pos, int32_t id) {
    return AppendNewElementHere(pos, id);
  }
  // The same, inline: for the scan, which makes most elements.
  [[gnu::always_inline]] TXmlElement* AppendNewElementHere(Pos pos, int32_t id) {
    TXmlElement* element = AppendNew<TXmlElement>(pos, id, static_cast<size_t>(FAttrCount));
    MoveAttrsTo(element);
    return element;
  }

  // Adds an attribute read from the text to the records read: a repeated name replaces the
  // earlier value and keeps its place. The usual case, one of the first kLinearAttrs attributes
  // (the parse starts with records for them), is inline; the rest is in AddAttrElsewhere.
  // readableEnd: the end of the block when the value lies in it (TVariantAccess::StringIn), or
  // nullptr.
  void AddAttr(int32_t id, std::string_view value, const char* readableEnd = nullptr) {
    const int32_t count = FAttrCount;
    if (count >= kLinearAttrs) return AddAttrElsewhere(id, value);
    for (int32_t i = 0; i < count; ++i)
      if (FAttrsRead[static_cast<size_t>(i)].NameID == id) return ReplaceAttr(i, value);
    AppendAttr(id, value, readableEnd);
  }

  // An attribute after the first kLinearAttrs, whose repeats are found through the table by id.
  [[gnu::noinline]] void AddAttrElsewhere(int32_t id, std::string_view value) {
    const int32_t count = FAttrCount;
    if (count == kLinearAttrs) {
      ++FSeenSerial;
      for (int32_t i = 0; i < count; ++i) MarkSeen(FAttrsRead[static_cast<size_t>(i)].NameID, i);
    }
    if (static_cast<size_t>(id) < FSeenStamp.size() && FSeenStamp[id] == FSeenSerial)
      return ReplaceAttr(FSeenIndex[id], value);
    if (static_cast<size_t>(count) == FAttrsRead.size()) {
      ForgetMovedValues();
      FAttrsRead.resize(FAttrsRead.size() * 2);
    }
    AppendAttr(id, value);
    MarkSeen(id, count);
  }

  [[gnu::noinline]] void ReplaceAttr(int32_t index, std::string_view value) {
    if (value.size() > Variant::kSmallBytes) FAttrsHoldBlocks = true;
    FAttrsRead[static_cast<size_t>(index)].Value = TVariantAccess::StringIn(FArena, value);
  }

  // A new record after the others, within the room there is.
  void AppendAttr(int32_t id, std::string_view value, const char* readableEnd = nullptr) {
    if (value.size() > Variant::kSmallBytes) FAttrsHoldBlocks = true;
    // The record past the count needs no destruction: it is written over.
    TXmlAttrData& record = FAttrsRead[static_cast<size_t>(FAttrCount)];
    record.NameID = id;
    new (&record.Value) Variant(TVariantAccess::StringIn(FArena, value, readableEnd));
    ++FAttrCount;
  }

  void MarkSeen(int32_t id, int32_t index) {
    if (static_cast<size_t>(id) >= FSeenStamp.size()) {
      const size_t size = std::max<size_t>(static_cast<size_t>(id) + 1, FNames->FNames.size());
      FSeenStamp.resize(size, 0);
      FSeenIndex.resize(size, 0);
    }
    FSeenStamp[id] = FSeenSerial;
    FSeenIndex[id] = index;
  }

  // Empties the records read (only an earlier failure can have left any).
  void ClearAttrsRead() noexcept {
    for (int32_t i = 0; i < FAttrCount; ++i) FAttrsRead[static_cast<size_t>(i)].Value = Variant();
    FAttrCount = 0;
    FAttrsHoldBlocks = false;
  }

  // Hands the attributes read to the node (a new one, without attributes) as they are, bytewise,
  // and notes in the arena what they hold outside it. The records left behind keep the bytes of
  // the values that moved: the next attributes are built over them without destroying them, and
  // ForgetMovedValues clears them before anything else would. Always inline: the scan makes every
  // element with it, and once the general path calls it from more places the compiler would
  // call it there too.
  [[gnu::always_inline]] void MoveAttrsTo(TXmlNode* node) {
    if (FAttrCount == 0) return;
    const auto count = static_cast<size_t>(FAttrCount);
    node->FAttrs.TakeRecords(FAttrsRead.data(), count, FAttrsHoldBlocks);
    if (FArena) FArena->NoteAttrsOf(*node);
    FMovedBlocks |= FAttrsHoldBlocks;
    FAttrCount = 0;
    FAttrsHoldBlocks = false;
  }

  // Clears the records past the count that may still hold a shared block a node has taken over,
  // before the records are moved (growing) or destroyed.
  void ForgetMovedValues() noexcept {
    if (!FMovedBlocks) return;
    const auto count = static_cast<size_t>(FAttrCount);
    std::memset(static_cast<void*>(FAttrsRead.data() + count), 0,
                (FAttrsRead.size() - count) * sizeof(TXmlAttrData));
    FMovedBlocks = false;
  }

  // ---- Names ----
  // The id of a name through a small cache in front of the name table: a document repeats a
  // few tag and attribute names many times, and a short name is compared here as two words
  // instead of hashed and compared in the table. The table never changes an id it gave out.
  // The hit is inline: the readers intern every tag and attribute name they meet.
  [[gnu::always_inline]] int32_t Intern(std::string_view name) {
    if (std::endian::native != std::endian::little || name.empty() || name.size() > 16)
      return LookUp(name);
    uint64_t head = 0, tail = 0;
    LoadShortBytes(name.data(), name.size(), head, tail);
    return InternShort(name, NameCacheSlot(name.size(), head, tail), head, tail);
  }

  // Intern for a name of 1 to 16 bytes, read into two words by LoadShortBytes, whose cache slot
  // is slot.
  [[gnu::always_inline]] int32_t InternShort(std::string_view name, size_t slot, uint64_t head,
                                             uint64_t tail) {
    const NameCacheEntry& entry = FKnown.Cache[slot];
    if (FKnown.CacheLength[slot] == name.size() && entry.Head == head && entry.Tail == tail)
      return entry.Id;
    return InternMissed(name, slot, head, tail);
  }

  static size_t NameCacheSlot(size_t length, uint64_t head, uint64_t tail) noexcept {
    const uint64_t key = head ^ (tail * 0x9E3779B97F4A7C15u) ^ length;
    return (key * 0x9E3779B97F4A7C15u) >> (64 - kNameCacheBits);
  }

  // The end of the name that starts at p, within [p, end). When it is the name that followed
  // FLastName last time, id is its id and it becomes FLastName; otherwise id is -1, and the
  // caller interns it with InternNext.
  const char* NameEnd(const char* p, const char* end, int32_t& id) noexcept {
    size_t length;
    id = FKnown.Predictor.Match(FLastName, p, end, length);
    if (id >= 0) {
      FLastName = id;
      return p + length;
    }
    while (++p != end && IsXmlNameChar(*p)) {
    }
    return p;
  }

  // The id of a name read after the name FLastName, noted as its successor for the next time; it
  // becomes FLastName. A name that the cache does not keep (one of a run of names met once, see
  // InternMissed) is not expected again; what follows it is expected after any such name (a
  // document names the same attribute after each of its distinct tags, say).
  //
  // The name after the one looked up last is tried first, as LookUp tries it, inline: in a run of
  // names met once each (distinct tags read again with their table) none is in the cache, and
  // the run goes on here without hashing the name or a call.
  [[gnu::always_inline]] int32_t InternNext(std::string_view name) {
    if (FollowsLastLookedUp(name)) {
      FLastName = TXmlNamePredictor::kAfterRun;
      return ++FLastLookedUp;
    }
    return InternNextCached(name);
  }

  int32_t InternNextCached(std::string_view name) {
    if (std::endian::native != std::endian::little || name.empty() ||
        name.size() > TXmlNamePredictor::kMaxLength) {
      FLastName = TXmlNamePredictor::kNone;
      return Intern(name);
    }
    uint64_t head = 0, tail = 0;
    LoadShortBytes(name.data(), name.size(), head, tail);
    const size_t slot = NameCacheSlot(name.size(), head, tail);
    const int32_t id = InternShort(name, slot, head, tail);
    if (FKnown.CacheLength[slot] != name.size() || FKnown.Cache[slot].Id != id) {
      FLastName = TXmlNamePredictor::kAfterRun;
      return id;
    }
    FKnown.Predictor.Note(FLastName, id, name.size(), head, tail);
    FLastName = id;
    return id;
  }

  // Looks up a name the cache does not hold, and keeps it in the cache's slot. A name found next
  // to the one looked up last is one of a run of names in the table's order, each met once
  // (distinct tags, say): it is not kept, so that the run does not push the names the document
  // repeats out of the cache, and break the run at each of them.
  [[gnu::noinline]] int32_t InternMissed(std::string_view name, size_t slot, uint64_t head,
                                         uint64_t tail) {
    NameCacheEntry& entry = FKnown.Cache[slot];
    const int32_t last = FLastLookedUp;
    const int32_t id = LookUp(name);
    if (id >= 0 && id != last + 1) {
      entry = NameCacheEntry{head, tail, id};
      FKnown.CacheLength[slot] = static_cast<uint8_t>(name.size());
    }
    return id;
  }

  // The table's id of a name the cache does not hold. A document read again with the table that
  // first met its names asks for them in the order they were added, so the id after the one
  // looked up last is tried first: one comparison with a name next to the last one, instead of a
  // probe of the table's index, which for a large vocabulary lies mostly outside the cache.
  int32_t LookUp(std::string_view name) {
    if (FollowsLastLookedUp(name)) return ++FLastLookedUp;
    return FLastLookedUp = FNames->GetID(name);
  }

  // Whether name is the table's name after the one LookUp gave last (the first name, before
  // any). Past the table NameView gives the empty name, which names nothing: the empty name
  // never follows.
  bool FollowsLastLookedUp(std::string_view name) const noexcept {
    const std::string_view next = FNames->NameView(FLastLookedUp + 1);
    return next.size() == name.size() && !next.empty() && SameName(next, name);
  }

  // ---- Character level ----
  void ExpectChar(char c) {
    if (S.Eof() || S.CurChar() != c) FailExpected(std::string_view(&c, 1));
    S.NextChar();
  }

  // The text expected holds no line break (markup and names).
  void ExpectText(std::string_view text) {
    // The usual case: the whole text is ahead in the current block.
    const char* p = S.BlockCur();
    if (static_cast<size_t>(S.BlockEnd() - p) >= text.size() &&
        std::memcmp(p, text.data(), text.size()) == 0) {
      S.StepTo<false>(p + text.size());
      return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
      if (S.Eof() || S.CurChar() != text[i]) FailExpected(text.substr(i));
      S.NextChar();
    }
  }

  // A view of the name that stays valid until the source moves on.
  std::string_view ReadName() {
    if (!IsXmlNameStart(S.CurChar())) Fail(XmlErrorCode::NameStartExpected);
    // The usual case: the name ends inside the current block, and is taken from it in place.
    const char* start = S.BlockCur();
    const char* end = NameEndInBlock();
    if (end != S.BlockEnd()) {
      S.StepTo<false>(end);
      return std::string_view(start, static_cast<size_t>(end - start));
    }
    S.NewToken();
    while (!S.Eof() && IsXmlNameChar(S.CurChar())) S.StepTo<true>(NameEndInBlock());
    return S.AcceptTokenView();
  }

  // The end of the name characters from the current one on, within the current block; a name
  // holds no line break.
  const char* NameEndInBlock() const noexcept {
    const char* p = S.BlockCur();
    const char* const end = S.BlockEnd();
    while (p != end && IsXmlNameChar(*p)) ++p;
    return p;
  }

  // Digits of a character reference; `tooBig` once the number passes the last code point.
  uint32_t ReadDigits(int base, bool& tooBig) {
    uint32_t value = 0;
    bool any = false;
    for (int d; !S.Eof() && (d = DigitValue(S.CurChar(), base)) >= 0; S.NextChar()) {
      any = true;
      if (value > 0x10FFFF)
        tooBig = true;
      else
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    if (!any) Fail(base == 16 ? XmlErrorCode::HexNumberExpected : XmlErrorCode::NumberExpected);
    return value;
  }

  // Decodes the reference at the current "&" into the open token and steps over its ";".
  void AppendReference() {
    const Pos at = Here();
    if (!S.NextChar()) Fail(XmlErrorCode::ReferenceExpected);
    if (S.CurChar() == '#') {
      if (!S.NextChar()) Fail(XmlErrorCode::NumberExpected);
      bool tooBig = false;
      uint32_t code;
      if (S.CurChar() == 'x') {
        S.NextChar();
        code = ReadDigits(16, tooBig);
      } else {
        code = ReadDigits(10, tooBig);
      }
      ExpectChar(';');
      char bytes[4];
      const int count = tooBig ? 0 : EncodeCharCode(code, bytes);
      if (count == 0) FailAt(XmlErrorCode::CharCodeInvalid, at);
      S.AppendChars(bytes, static_cast<size_t>(count));
      return;
    }
    const char c = EntityChar(ReadName());
    ExpectChar(';');
    if (c == 0) Fail(XmlErrorCode::UnknownEntity);
    S.AppendChar(c);
  }

  // Appends to the open token every character up to the first one of a, b or c (or the end),
  // a block at a time; line breaks are stepped over one by one so that they are counted.
  void CollectUntil(char a, char b, char c) {
    while (!S.Eof()) {
      const char ch = S.CurChar();
      if (ch == a || ch == b || ch == c) return;
      if (ch == '\r' || ch == '\n') {
        S.AppendChar(ch);
        S.NextChar();
      } else {
        S.StepTo<true>(S.FindInBlock(a, b, c));
      }
    }
  }

  // The text up to the first occurrence of `terminator`, which is stepped over.
  std::string_view ReadUntil(std::string_view terminator) {
    const char last = terminator.back();
    S.NewToken();
    for (;;) {
      CollectUntil(last, last, last);
      if (S.Eof()) FailExpected(terminator);
      S.AppendChar(last);
      S.NextChar();
      TXmlToken* token = S.OpenToken();
      if (token->Text().ends_with(terminator)) {
        token->Truncate(token->Length() - terminator.size());
        return S.AcceptTokenView();
      }
    }
  }

  // An attribute value from its opening quote q; steps over the closing one. A value without
  // references or line breaks is returned in place, without a copy.
  std::string_view ReadQuoted(char q) {
    S.NextChar();
    const char* start = S.BlockCur();
    const char* stop = S.FindInBlock(q, '&', '<');
    if (stop != S.BlockEnd() && *stop == q && S.BlockEnd() - stop > 1) {
      S.StepTo<false>(stop);
      S.NextChar();  // the closing quote; the view's block stays
      return std::string_view(start, static_cast<size_t>(stop - start));
    }
    S.NewToken();
    for (;;) {
      CollectUntil(q, '&', '<');
      if (S.Eof() || S.CurChar() == q) break;
      if (S.CurChar() == '<') Fail(XmlErrorCode::LtInAttrValue);
      AppendReference();
    }
    if (S.Eof()) FailExpected(std::string_view(&q, 1));
    S.NextChar();
    return S.AcceptTokenView();
  }

  // The usual attribute, name="value" or name='value' on one line of the current block with no
  // reference in the value, read straight from the block, followed by the spaces and tabs after
  // it. Returns false, without moving, for anything else: the general path then reads it, with
  // its errors. The current character is a name start.
  bool ReadAttrInBlock() {
    const char* const end = S.BlockEnd();
    const char* const nameStart = S.BlockCur();
    int32_t id;
    const char* p = NameEnd(nameStart, end, id);
    if (end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\'')) return false;
    const std::string_view name(nameStart, static_cast<size_t>(p - nameStart));
    const char q = p[1];
    const char* const valueStart = p + 2;
    const char* stop = FindXmlStop(valueStart, end, q, '&', '<');
    if (stop == end || *stop != q) return false;
    const std::string_view value(valueStart, static_cast<size_t>(stop - valueStart));
    p = stop + 1;
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) return false;  // stepping to the end could read the next block
    // The name is interned only once its value has been read, as on the general path.
    if (id < 0) id = InternNext(name);
    AddAttr(id, value, end);
    S.StepTo<false>(p);  // nothing before p is a line break
    return true;
  }

  // The attributes are collected aside and given to the node at the end, also when reading
  // them fails, so that the node holds every attribute read before the failure.
  void ReadAttributes(TXmlNode* node) {
    try {
      CollectAttributes();
    } catch (...) {
      MoveAttrsTo(node);
      throw;
    }
    MoveAttrsTo(node);
  }

  // Reads the attributes into FAttrsRead.
  void CollectAttributes() {
    if (FAttrCount != 0) ClearAttrsRead();
    CollectMoreAttributes();
  }

  // Reads further attributes after those in FAttrsRead.
  void CollectMoreAttributes() {
    S.SkipBlanks();
    while (!S.Eof() && IsXmlNameStart(S.CurChar())) {
      if (ReadAttrInBlock()) {
        S.SkipBlanks();
        continue;
      }
      // The name is interned only once its value has been read.
      FAttrName.assign(ReadName());
      S.SkipBlanks();
      ExpectChar('=');
      S.SkipBlanks();
      if (S.Eof()) Fail(XmlErrorCode::AttrValueExpected);
      const char q = S.CurChar();
      if (q != '"' && q != '\'') Fail(XmlErrorCode::QuotedValueExpected);
      const std::string_view value = ReadQuoted(q);
      AddAttr(InternNext(FAttrName), value);
      S.SkipBlanks();
    }
  }

  // ---- The usual constructs, straight from the block ----
  // Without the preserve flag, most of a document is text runs without references, elements
  // whose attributes are name="value" without references, end tags that repeat the name, and
  // comments. These are read here, straight from the current block, counting lines as the scan
  // passes them instead of character by character. At anything else (other markup, a reference,
  // a construct that is not whole in the block, anything the general path would refuse) the
  // scan stops at the start of that construct, with the source there, and the general path
  // reads it, with its errors. Names are interned in the order the general path interns them.

  // Lines as the source counts them: every CR, and every LF that does not follow a CR, starts a
  // line; a column is the distance from the last line break (from the start of the input on the
  // first line). A state holds every break up to and including the position it is used for.
  struct LaneLines {
    int64_t Line;
    uintptr_t Anchor;  // the address at column 0 of the line
  };

  static int64_t LaneColumn(const LaneLines& lines, const char* p) noexcept {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p) - lines.Anchor);
  }
  static Pos LanePos(const LaneLines& lines, const char* p) noexcept {
    const int64_t column = LaneColumn(lines, p);
    return {lines.Line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines.Line),
            column > INT32_MAX ? INT32_MAX : static_cast<int32_t>(column)};
  }

  // Counts the line break at q, unless the source counted it already (the scan's start).
  void LaneBreak(LaneLines& lines, const char* q) const noexcept {
    // Past the scan's first two characters, the character before q is the one counted before
    // it; nearer, the source's state tells.
    if (q - FLaneStart > 1) [[likely]] {
      lines.Line += *q == '\r' || q[-1] != '\r';
    } else {
      if (q == FLaneStart) return;
      if (*q == '\r' || FLaneStartCounted != '\r') ++lines.Line;
    }
    lines.Anchor = reinterpret_cast<uintptr_t>(q);
  }

  // The first of a, b, c from p on, counting the line breaks before it; end when there is none.
  const char* LaneFind(LaneLines& lines, const char* p, const char* end, char a, char b,
                       char c) const noexcept {
    for (;;) {
      const char* q = FindXmlStop(p, end, a, b, c);
      if (q == end || !IsLineBreak(*q)) return q;
      LaneBreak(lines, q);
      p = q + 1;
    }
  }

  // The usual run between tags, a line break at p (counted already) and then spaces and tabs up
  // to a "<": the "<", with the LF of a CR LF counted. nullptr for any other run, which the
  // general scan reads. Most runs of an indented document are this, found here sooner than by
  // the scan for the next "<" and the check that all it passed is blank.
  const char* IndentedTag(LaneLines& lines, const char* p, const char* end) const noexcept {
    const char* q = p + 1;
    const bool crlf = *p == '\r' && q != end && *q == '\n';
    if (crlf) ++q;
    while (q != end && (*q == ' ' || *q == '\t')) ++q;
    if (q == end || *q != '<') return nullptr;
    if (crlf) LaneBreak(lines, p + 1);
    return q;
  }

  void ReadUsualInBlock() {
    // A construct handed to the general path mid-way (LaneHandOff) leaves the source after it,
    // where the scan starts again.
    for (FLaneResume = true; FLaneResume && !S.Eof();) {
      FLaneResume = false;
      ReadUsualFromHere();
    }
  }

  void ReadUsualFromHere() {
    const char* const end = S.BlockEnd();
    FLaneStart = S.BlockCur();
    FLaneStartCounted = S.PrevCharCounted();
    LaneLines lines{S.LineCount(), reinterpret_cast<uintptr_t>(FLaneStart) -
                                       static_cast<uintptr_t>(S.ColumnCount())};
    const char* p = FLaneStart;
    for (;;) {
      // A text run up to the next "<".
      const char* lt = nullptr;
      if (IsLineBreak(*p)) {
        LaneBreak(lines, p);
        lt = IndentedTag(lines, p, end);
      }
      const LaneLines atRun = lines;
      if (!lt) {
        lt = *p == '<' || *p == '&' ? p : LaneFind(lines, p + 1, end, '<', '&', '<');
        if (lt == end) {
          lines = atRun;
          break;
        }
        if (*lt == '&') {
          // A run with references, decoded here up to the "<"; at a reference the general path
          // is to read, that path reads the run on from it.
          const char* at;
          // Through a copy, so that the counts of the scan can stay in registers.
          LaneLines decoded = lines;
          const char* const stop = LaneDecodeRun(decoded, p, lt, end, '<', at);
          lines = decoded;
          if (!stop) {
            LaneHandOff(lines, at);
            FLaneResume = true;
            S.NewToken();
            S.AppendChars(FLaneText.data(), FLaneText.size());
            AddRun(CollectRun(), LanePos(atRun, p));
            return;
          }
          AddRun(FLaneText, LanePos(atRun, p));
          lt = stop;
        } else {
          // Runs of white space between the tags are the usual ones; the lane reads without the
          // preserve flag, so they make nothing.
          const std::string_view run(p, static_cast<size_t>(lt - p));
          if (!IsBlankRun(run)) AddRunInBlock(run, LanePos(atRun, p), end);
        }
      }
      p = lt;
      // The markup at "<": each reader gives the position after it, or nullptr, having changed
      // nothing, when the general path is to read it.
      const char* next = nullptr;
      if (end - lt > 1) {
        const char c = lt[1];
        if (c == '/')
          next = LaneEndTag(lt, end);
        else if (c == '!')
          next = LaneComment(lines, lt, end);
        else if (IsXmlNameStart(c))
          next = LaneElement(lines, lt, end);
      }
      if (!next) break;
      p = next;
    }
    if (!FLaneResume) LaneHandOff(lines, p);
  }

  // Decodes a run whose first reference is at amp, from start up to the first `close` ("<" for
  // a text run, the quote for a value), into FLaneText, and returns the position of that close.
  // Returns nullptr at anything the general path is to read: a reference that is not one of the
  // usual ones whole in the block, a "<" in a value, a run that goes on past the block. `at` is
  // then where that path reads on, with the run up to it decoded in FLaneText and the lines
  // counted up to it. At the start of a cache line: with its loop placed as the link happened
  // to place it, text-heavy documents took up to a tenth longer for the same instructions.
  [[gnu::aligned(64)]] const char* LaneDecodeRun(LaneLines& lines, const char* start,
                                                 const char* amp, const char* end, char close,
                                                 const char*& at) {
    FLaneText.assign(start, static_cast<size_t>(amp - start));
    for (;;) {
      at = amp;
      const char* const next = LaneReference(amp, end, FLaneText);
      if (!next) return nullptr;
      at = next;
      const LaneLines atNext = lines;
      const char* const stop = LaneFind(lines, next, end, close, '&', '<');
      if (stop == end || (*stop != close && *stop != '&')) {
        lines = atNext;
        if (*next == '\r' || *next == '\n') LaneBreak(lines, next);
        return nullptr;
      }
      FLaneText.append(next, static_cast<size_t>(stop - next));
      if (*stop == close) return stop;
      amp = stop;
    }
  }

  // The usual reference at amp, whole in the block with a character after it: a character
  // reference to a character, or one of the five named ones. Appends its character to out and
  // returns the position after its ";"; nullptr, with out unchanged, for anything else, which
  // the general path reads.
  static const char* LaneReference(const char* amp, const char* end, std::string& out) {
    const char* p = amp + 1;
    if (p != end && *p == '#') {
      int base = 10;
      if (++p != end && *p == 'x') {
        base = 16;
        ++p;
      }
      const char* const digits = p;
      uint32_t code = 0;
      for (int d; p != end && (d = DigitValue(*p, base)) >= 0 && code <= 0x10FFFF; ++p)
        code = code * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
      char bytes[4];
      const int count = p == digits || end - p < 2 || *p != ';' ? 0 : EncodeCharCode(code, bytes);
      if (count == 0) return nullptr;
      out.append(bytes, static_cast<size_t>(count));
      return p + 1;
    }
    const char* const name = p;
    while (p != end && *p != ';' && p - name < 4) ++p;
    if (end - p < 2 || *p != ';') return nullptr;
    const char c = EntityChar(std::string_view(name, static_cast<size_t>(p - name)));
    if (c == 0) return nullptr;
    out.push_back(c);
    return p + 1;
  }

  // Puts the source at p, with the lines counted up to it, for the general path.
  void LaneHandOff(LaneLines lines, const char* p) noexcept {
    if (p != FLaneStart) S.JumpTo(p, lines.Line, LaneColumn(lines, p));
  }

  // "</name>" closing the innermost open element, with a character after it in the block.
  const char* LaneEndTag(const char* lt, const char* end) {
    if (FOpen.empty()) return nullptr;
    const int32_t id = static_cast<TXmlElement*>(FOpen.back())->FNameID;
    const std::string_view name = FNames->NameView(id);
    const char* p = lt + 2;
    if (static_cast<size_t>(end - p) <= name.size() + 1 || p[name.size()] != '>' ||
        !SameName(std::string_view(p, name.size()), name))
      return nullptr;
    FLastName = TXmlNamePredictor::AfterEndOf(id);
    FOpen.pop_back();
    FParent = FOpen.empty() ? FOwner : FOpen.back();
    FList = FParent->FChildList.get();
    return p + name.size() + 1;
  }

  // "<!--text-->" with a character after it in the block.
  const char* LaneComment(LaneLines& lines, const char* lt, const char* end) {
    if (end - lt < 4 || lt[2] != '-' || lt[3] != '-') return nullptr;
    const LaneLines atStart = lines;
    const char* const text = lt + 4;
    for (const char* p = text;;) {
      const char* gt = LaneFind(lines, p, end, '>', '>', '>');
      if (end - gt < 2) {
        lines = atStart;
        return nullptr;
      }
      if (gt - text >= 2 && gt[-1] == '-' && gt[-2] == '-') {
        AppendNew<TXmlComment>(LanePos(atStart, lt),
                               std::string_view(text, static_cast<size_t>(gt - 2 - text)));
        return gt + 1;
      }
      p = gt + 1;
    }
  }

  // A start tag whose attributes are all name="value" (or with single quotes) without
  // references, with a character after it in the block.
  const char* LaneElement(LaneLines& lines, const char* lt, const char* end) {
    if (FOpen.size() >= static_cast<size_t>(MaxXmlDepth)) return nullptr;
    const LaneLines atStart = lines;
    const char* const nameStart = lt + 1;
    int32_t id;
    const char* p = NameEnd(nameStart, end, id);
    if (p == end) return nullptr;
    if (id < 0) id = InternNext(std::string_view(nameStart, static_cast<size_t>(p - nameStart)));
    if (static_cast<unsigned char>(*p) > 32 && *p != '/' && *p != '>') return nullptr;
    for (;;) {
      // Blanks, then an attribute or the end of the tag.
      for (; p != end && static_cast<unsigned char>(*p) <= 32; ++p)
        if (*p == '\r' || *p == '\n') LaneBreak(lines, p);
      if (p == end || !IsXmlNameStart(*p)) break;
      const char* const attrStart = p;
      const LaneLines atAttr = lines;
      int32_t attrId;
      p = NameEnd(attrStart, end, attrId);
      if (end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\''))
        return LaneFinishElement(atAttr, attrStart, LanePos(atStart, lt), id);
      const char q = p[1];
      const char* const valueStart = p + 2;
      const char* stop = LaneFind(lines, valueStart, end, q, '&', '<');
      std::string_view value(valueStart, static_cast<size_t>(stop - valueStart));
      if (stop != end && *stop == '&') {
        const char* at;
        LaneLines decoded = lines;  // a copy, as above
        stop = LaneDecodeRun(decoded, valueStart, stop, end, q, at);
        lines = decoded;
        value = FLaneText;
      }
      if (!stop || stop == end || *stop != q)
        return LaneFinishElement(atAttr, attrStart, LanePos(atStart, lt), id);
      // A name not predicted is interned once its value has been read, as on the general path;
      // a predicted one is in the table already.
      if (attrId < 0)
        attrId = InternNext(std::string_view(attrStart, static_cast<size_t>(p - attrStart)));
      AddAttr(attrId, value, value.data() == valueStart ? end : nullptr);
      p = stop + 1;
    }
    // "/>" or ">", and a character after it.
    if (p == end) return LaneUndo(lines, atStart);
    const bool empty = *p == '/';
    if (end - p < (empty ? 3 : 2) || (empty ? p[1] != '>' : *p != '>'))
      return LaneFinishElement(lines, p, LanePos(atStart, lt), id);
    TXmlElement* element = AppendNewElementHere(LanePos(atStart, lt), id);
    if (empty) return p + 2;
    FOpen.push_back(element);
    FParent = element;
    FList = nullptr;
    return p + 1;
  }

  // Hands a start tag over to the general path at p, where it reads on after the attributes
  // read so far: the element and its attributes are made as there.
  const char* LaneFinishElement(LaneLines lines, const char* p, Pos pos, int32_t id) {
    LaneHandOff(lines, p);
    FLaneResume = true;
    if (TXmlElement* element = FinishElement(pos, id)) {
      FOpen.push_back(element);
      FParent = element;
      FList = nullptr;
    }
    return nullptr;
  }

  // Drops what a start tag left half read, for the general path to read it again.
  const char* LaneUndo(LaneLines& lines, const LaneLines& atStart) noexcept {
    ClearAttrsRead();
    lines = atStart;
    return nullptr;
  }

  // ---- Constructs ----
  // A run without references or line breaks becomes the node's value straight from the input.
  void ParseText(Pos pos) {
    if (!FPreserve && SkipBlankRun()) return;
    std::string_view run;
    const char* start = S.BlockCur();
    const char* stop = S.FindInBlock('<', '&', '<');
    if (stop != S.BlockEnd() && *stop == '<') {
      S.StepTo<false>(stop);
      run = std::string_view(start, static_cast<size_t>(stop - start));
    } else {
      S.NewToken();
      run = CollectRun();
    }
    AddRun(run, pos);
  }

  // The rest of a text run, with references, into the open token, which it closes.
  std::string_view CollectRun() {
    for (;;) {
      CollectUntil('<', '&', '<');
      if (S.Eof() || S.CurChar() == '<') break;
      AppendReference();
    }
    return S.AcceptTokenView();
  }

  // A text run read at pos becomes content: inline text of the open element, or a text node.
  void AddRun(std::string_view run, Pos pos) {
    if (!FPreserve && IsBlankRun(run)) return;
    AddContentRun(run, pos);
  }

  // A run that the scan read in the block ending at end, not blank. The usual first content of
  // an open element becomes its inline text here, without a call for a short text, which is held
  // in the value itself, or with the one that copies a longer one into the arena; neither needs a
  // note in the arena. The rest goes on to AddContentRun.
  [[gnu::always_inline]] void AddRunInBlock(std::string_view run, Pos pos, const char* end) {
#if defined(__SSE2__)
    if (run.size() <= Variant::kSmallBytes && !run.empty() && end - run.data() >= 16 && !FList &&
        !FOpen.empty()) {
      auto* element = static_cast<TXmlElement*>(FParent);
      if (!element->HasInlineText()) {
        element->SetInlineText(TVariantAccess::ShortStringFrom16(run), pos.line, pos.column);
        return;
      }
    }
#endif
    if (run.size() > Variant::kSmallBytes && run.size() <= TVariantAccess::kMaxArenaText &&
        FArena && !FList && !FOpen.empty()) {
      auto* element = static_cast<TXmlElement*>(FParent);
      if (!element->HasInlineText()) {
        element->SetInlineText(TVariantAccess::TextInArena(*FArena, run), pos.line, pos.column);
        return;
      }
    }
    AddContentRun(run, pos, end);
  }

  // A run that is kept; readableEnd as for AddAttr.
  [[gnu::noinline]] void AddContentRun(std::string_view run, Pos pos,
                                       const char* readableEnd = nullptr) {
    if (!FList && !FOpen.empty() && !run.empty()) {
      // The first content of an open element: kept inline until more content follows. A
      // second run with no node between (a document type declaration makes none) is appended
      // after it, and making the child list turns the first run into its text node.
      auto* element = static_cast<TXmlElement*>(FParent);
      if (!element->HasInlineText()) {
        element->SetInlineText(TVariantAccess::StringIn(FArena, run, readableEnd), pos.line,
                               pos.column);
        if (FArena) FArena->NoteValueOf(*element);
        return;
      }
    }
    AppendNew<TXmlText>(pos, TVariantAccess::StringIn(FArena, run, readableEnd));
  }

  // Without the preserve flag, a run of white space up to the next "<" makes no node: it is
  // stepped over (its line breaks counted) without being collected. False, without moving, when
  // the run holds anything else or does not end inside the current block.
  bool SkipBlankRun() {
    const char* p = S.BlockCur();
    const char* const end = S.BlockEnd();
    while (p != end && static_cast<unsigned char>(*p) <= 32) ++p;
    if (p == end || *p != '<') return false;
    if (p != S.BlockCur()) S.StepCountingTo(p);
    return true;
  }

  // The current character is the one after "<"; returns the element when its content follows.
  TXmlElement* ParseElement(Pos pos) {
    const int32_t id = Intern(ReadName());
    // These two messages name no position; the error still carries it.
    if (S.Eof()) Fail(XmlErrorCode::ElementUnfinished);
    const char c = S.CurChar();
    if (static_cast<unsigned char>(c) > 32 && c != '/' && c != '>')
      Fail(XmlErrorCode::ElementNameBadChar);
    if (FAttrCount != 0) ClearAttrsRead();
    return FinishElement(pos, id);
  }

  // The rest of a start tag with the name id read at pos: the attributes from the current
  // character on, after those in FAttrsRead, and its end.
  TXmlElement* FinishElement(Pos pos, int32_t id) {
    // The element is made once its attributes are read, with room for them in its own block;
    // when reading them fails, it is made with those read so far.
    try {
      CollectMoreAttributes();
    } catch (...) {
      AppendNewElement(pos, id);
      throw;
    }
    TXmlElement* element = AppendNewElement(pos, id);
    if (S.CurChar() == '/') {
      ExpectText("/>");
      return nullptr;
    }
    ExpectChar('>');
    return element;
  }

  void ParsePI(Pos pos) {
    S.NextChar();
    const int32_t id = Intern(ReadName());  // "xml" on most documents: the cache keeps it
    auto* pi = AppendNew<TXmlProcessingInstruction>(pos, id, std::string_view());
    if (id == FNames->FXmlID) {
      // The XML declaration: its pseudo-attributes become the node's attributes. Room for the
      // usual three (version, encoding, standalone) lies in the arena, with the node.
      if (FArena) {
        constexpr uint32_t kUsual = 3;
        void* room = FArena->TakeStorage(kUsual * sizeof(TXmlAttrData));
        pi->FAttrs.UseOwnersStorage(static_cast<TXmlAttrData*>(room), kUsual);
      }
      ReadAttributes(pi);
      ExpectText("?>");
    } else {
      // The white space that separates the target from the data belongs to neither: the writer
      // puts one space there, so keeping it would grow the data on every save.
      S.SkipBlanks();
      pi->FData.assign(ReadUntil("?>"));
      if (FArena) FArena->NoteValueOf(*pi);
    }
  }

  // The current character is the one after "<!".
  void ParseMarkupDeclaration(Pos pos) {
    switch (S.CurChar()) {
      case '-': {
        ExpectText("--");
        const std::string_view text = ReadUntil("-->");
        AppendNew<TXmlComment>(pos, text);
        break;
      }
      case '[': {
        ExpectText("[CDATA[");
        const std::string_view text = ReadUntil("]]>");
        AppendNew<TXmlCDATASection>(pos, text);
        break;
      }
      default:
        // A document type declaration is skipped up to its first ">", internal subset or not.
        ExpectText("DOCTYPE");
        ReadUntil(">");
        break;
    }
  }

  // Reads the content of FParent until the text ends or an end tag begins (the current
  // character is then its "/"); descends into every element that has content.
  void ParseContent() {
    while (!S.Eof()) {
      if (!FPreserve) ReadUsualInBlock();
      ParseText(Here());
      const Pos pos = Here();
      if (S.CurChar() != '<' || S.Eof()) continue;
      if (!S.NextChar()) continue;  // a lone "<" at the very end is dropped
      switch (S.CurChar()) {
        case '/':
          return;
        case '?':
          ParsePI(pos);
          break;
        case '!':
          if (S.NextChar()) ParseMarkupDeclaration(pos);
          break;
        default:
          if (FOpen.size() >= static_cast<size_t>(MaxXmlDepth))
            FailAt(XmlErrorCode::NestingTooDeep, pos);
          if (TXmlElement* element = ParseElement(pos)) {
            FOpen.push_back(element);
            FParent = element;
            FList = nullptr;
          }
          break;
      }
    }
  }

  // Closes the innermost open element: its end tag must repeat its name exactly.
  void ParseEndTag() {
    auto* element = static_cast<TXmlElement*>(FOpen.back());
    const std::string_view name = FNames->NameView(element->FNameID);
    const char* p = S.BlockCur();
    if (static_cast<size_t>(S.BlockEnd() - p) > name.size() + 2 && p[0] == '/' &&
        std::memcmp(p + 1, name.data(), name.size()) == 0 && p[name.size() + 1] == '>') {
      // The usual "</name>" inside the block; a name holds no line break.
      S.StepTo<false>(p + name.size() + 2);
    } else {
      ExpectChar('/');
      ExpectText(name);
      S.SkipBlanks();
      ExpectChar('>');
    }
    FOpen.pop_back();
    FParent = FOpen.empty() ? FOwner : FOpen.back();
    FList = FParent->FChildList.get();
  }

  using NameCacheEntry = TXmlReaderNames::Entry;
  static constexpr int kNameCacheBits = TXmlReaderNames::kCacheBits;

  TXmlSource& S;
  TXmlNameTable* FNames;
  TXmlArena* FArena;  // where the nodes go, or nullptr for the block pool
  // The name cache and the predictor, kept with the table from read to read.
  TXmlReaderNames& FKnown;
  int32_t FLastLookedUp = -1;  // the id LookUp gave last
  // The name read last in the usual constructs, or the end of an element there
  // (TXmlNamePredictor::AfterEndOf), after which the predictor expects the next name.
  int32_t FLastName = TXmlNamePredictor::kNone;
  const bool FPreserve;
  // Where ReadUsualInBlock started, and the character the source had counted last there.
  const char* FLaneStart = nullptr;
  char FLaneStartCounted = 0;
  std::string FLaneText;  // a run or value with references, decoded
  // The general path has read a construct that the scan began: the scan goes on after it.
  bool FLaneResume = false;
  TXmlNode* FOwner = nullptr;
  TXmlNode* FParent = nullptr;    // the node whose content is being read
  TXmlNodeList* FList = nullptr;  // its child list, made when the first child arrives
  std::vector<TXmlNode*> FOpen;   // the open elements, outermost first
  std::string FAttrName;
  // The attributes of the node being read: the first FAttrCount records. The storage stays from
  // node to node; a record past the count holds an empty value or the bytes of an inline one
  // that moved on, neither of which needs destruction.
  std::vector<TXmlAttrData> FAttrsRead;
  int32_t FAttrCount = 0;
  bool FAttrsHoldBlocks = false;  // whether a record read may hold a shared block
  // Whether a record past the count may hold the bytes of a shared block that moved to a node.
  bool FMovedBlocks = false;
  // Past kLinearAttrs attributes: FSeenIndex[id] is the position of name id in FAttrsRead when
  // FSeenStamp[id] is the current serial.
  std::vector<uint64_t> FSeenStamp;
  std::vector<int32_t> FSeenIndex;
  uint64_t FSeenSerial = 0;
  // The thread's kept storage while this parse uses it, or nullptr.
  std::unique_ptr<TXmlParserStorage> FStorage;
};

}  // namespace

int EncodeCharCode(uint32_t code, char out[4]) noexcept {
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

void ParseXml(TXmlNode* owner, TXmlSource& source, TXmlNameTable* names, bool preserveWhiteSpace,
              TXmlArena* arena) {
  assert(owner->FNameTable.get() == names);
  const TXmlArenaLoad load(arena);  // what was made stays, also when reading fails
  TXmlParser parser(source, names, preserveWhiteSpace, arena);
  parser.Run(owner);
}

}  // namespace torvane::xml
