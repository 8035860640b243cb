// Helpers shared by the library's test programs: byte strings, error capture and streams that
// behave like pipes or lie about their size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ios>
#include <streambuf>
#include <string>
#include <utility>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlNameTable.h"

namespace torvane::xml::test_support {

// A new table from the factory, seen as the library's class for the tests that read its inside.
inline Ref<TXmlNameTable> NewTableInside() {
  return Ref<TXmlNameTable>(TXmlNameTable::FromInterface(NewXmlNameTable().get()));
}

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The line and column that a message names in its "(стр. %d, поз. %d)", or -1 and -1.
inline std::pair<int, int> PositionNamedBy(const std::string& message) {
  int line = -1, column = -1;
  const size_t at = message.rfind("(стр. ");
  if (at == std::string::npos ||
      std::sscanf(message.c_str() + at, "(стр. %d, поз. %d)", &line, &column) != 2)
    return {-1, -1};
  return {line, column};
}

// What every library error must hold together: its position is the one its message names (none
// for a message without one, but for the two element messages that name none and still carry
// it), and its message is its code's text with the position after it.
inline void ExpectConsistent(const EXmlError& e) {
  const bool positionUnnamed =
      e.Code() == XmlErrorCode::ElementUnfinished || e.Code() == XmlErrorCode::ElementNameBadChar;
  if (!positionUnnamed || !e.HasPosition()) {
    EXPECT_EQ(std::make_pair(e.Line(), e.Column()), PositionNamedBy(e.what())) << e.what();
  }
  if (e.FileName().empty()) {
    EXPECT_EQ(std::string(e.what()).rfind(e.Text(XmlLanguage::Russian), 0), 0u) << e.what();
  }
  EXPECT_EQ(e.DisplayLine(), e.HasPosition() ? e.Line() + 1 : 0);
  EXPECT_EQ(e.DisplayColumn() > 0, e.HasPosition());
}

// The message of the library error that the action raises, or "(no error)", checked with
// ExpectConsistent.
template <class F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const EXmlError& e) {
    ExpectConsistent(e);
    return e.what();
  }
  return "(no error)";
}

template <class F>
void ExpectXmlError(F&& action, const char* message) {
  EXPECT_EQ(MessageOf(std::forward<F>(action)), message);
}

// A stream buffer over a string that cannot seek, like a pipe: its size is unknown until read.
class PipeBuf : public std::streambuf {
 public:
  explicit PipeBuf(std::string data) : FData(std::move(data)) {
    setg(FData.data(), FData.data(), FData.data() + FData.size());
  }

 private:
  std::string FData;
};

// A stream buffer that announces (through seeking to its end) more bytes than it delivers.
class ShortBuf : public std::streambuf {
 public:
  ShortBuf(std::string data, std::streamoff announced)
      : FData(std::move(data)), FAnnounced(announced) {
    setg(FData.data(), FData.data(), FData.data() + FData.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (dir == std::ios_base::end) FAtEnd = true;
    if (dir == std::ios_base::cur && off == 0)
      return FAtEnd ? pos_type(FAnnounced) : pos_type(gptr() - eback());
    return dir == std::ios_base::end ? pos_type(FAnnounced + off) : pos_type(off_type(-1));
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    if (pos > pos_type(off_type(FData.size()))) return pos_type(off_type(-1));
    FAtEnd = false;
    setg(eback(), eback() + off_type(pos), egptr());
    return pos;
  }

 private:
  std::string FData;
  std::streamoff FAnnounced;
  bool FAtEnd = false;
};

// A small fixed pseudo-random sequence, so that generated documents and trees are the same in
// every run.
class Sequence {
 public:
  uint32_t Below(uint32_t limit) {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState % limit;
  }

 private:
  uint32_t FState = 2463534242u;
};

}  // namespace torvane::xml::test_support
