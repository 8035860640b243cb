/*
 * Collects a descriptor's bytes in blocks of up to 64 KiB, testing the limit before each append so
 * the content never outgrows it.
 */
#include "BoundedRead.h"

#include <unistd.h>

#include <cerrno>

namespace torvane::app {

BoundedRead ReadToEnd(int fd, std::size_t maxBytes) {
  BoundedRead result;
  char block[65536];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    if (got == 0) return result;
    // Exactly maxBytes bytes still pass; on overflow the earlier blocks stay in content.
    if (result.content.size() + static_cast<std::size_t>(got) > maxBytes) {
      result.tooLarge = true;
      return result;
    }
    result.content.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace torvane::app
