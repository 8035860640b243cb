// The library's exception type and the platform errors it raises or lets pass.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace torvane::xml {

// Every failure of the XML library itself: the message comes from the library's message table.
// An error of the text reader also carries the position its message names, line counted from 0
// and column as the reader counts them; every other error has none, and gives -1 for both.
class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  EXmlError(const std::string& message, int32_t line, int32_t column)
      : std::runtime_error(message), FLine(line), FColumn(column) {}

  int32_t Line() const noexcept { return FLine; }
  int32_t Column() const noexcept { return FColumn; }

 private:
  int32_t FLine = -1;
  int32_t FColumn = -1;
};

// An object handed in through an interface is not one of the library's own.
class EInvalidCast : public std::runtime_error {
 public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
  using std::runtime_error::runtime_error;
};

// A value or a text cannot be converted to the requested kind.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be opened for reading: "Cannot open file "%s". %s".
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be created: "Cannot create file "%s". %s".
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream delivered fewer bytes than announced, or refused a write.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace torvane::xml
