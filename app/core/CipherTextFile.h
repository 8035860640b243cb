// Reading Torvane.enc: one line of lowercase hex digits, checked as it is read, so that a file
// of anything else is refused at its first wrong byte instead of after being read whole.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::app {

struct CipherTextRead {
  std::string digits;    // the hex digits, without a byte-order mark and the line end
  std::string error;     // why the file is not a cipher text; empty when it is one
  bool lineEnd = false;  // the line end was there: the file was not cut short after the digits
  bool Ok() const { return error.empty(); }
};

// Reads the open regular file `fd` of `size` bytes. A UTF-8 byte-order mark before the digits
// (an editor may save one) and CR LF or LF after them are allowed. The errors are "the file is
// empty", "the file is cut short" (an odd number of digits and no line end), "the file is too
// large", a byte other than a digit with its offset, and the system's reason for a failed read.
CipherTextRead ReadCipherText(int fd, std::size_t size, std::size_t maxBytes);

}  // namespace torvane::app
