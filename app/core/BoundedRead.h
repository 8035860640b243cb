// Reading an untrusted file descriptor to its end without letting it take unbounded memory.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::app {

struct BoundedRead {
  std::string content;    // what was read
  int error = 0;          // the errno of a failed read, 0 otherwise
  bool tooLarge = false;  // more than the allowed bytes were offered
  bool Ok() const { return error == 0 && !tooLarge; }
};

// The rest of `fd`, read until its end (EINTR retried); stops with tooLarge as soon as more than
// `maxBytes` arrive.
BoundedRead ReadToEnd(int fd, std::size_t maxBytes);

}  // namespace torvane::app
