/*
 * Streams a descriptor through a small state machine that takes an optional byte-order mark, a run
 * of lowercase hex digits and an optional line end, and stops at the first byte that breaks this
 * order. The state, the count of mark bytes and the file offset outlive each block, so a mark or a
 * CR LF split between two reads is still recognised. Once the input ends, the digits are judged as
 * a whole: none at all, or an odd number, is an error.
 */
#include "CipherTextFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace torvane::app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kBlockBytes = 65536;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string WrongByte(std::size_t offset) {
  return "a character other than 0-9 or a-f at offset " + std::to_string(offset);
}

// Where the reader stands in the file's one line.
enum class TLinePart { Mark, Digits, CarriageReturn, Ended };

}  // namespace

CipherTextRead ReadCipherText(int fd, std::size_t size, std::size_t maxBytes) {
  CipherTextRead result;
  if (size > maxBytes) {
    result.error = "the file is too large (" + std::to_string(size) + " bytes; at most " +
                   std::to_string(maxBytes) + ")";
    return result;
  }
  TLinePart part = TLinePart::Mark;
  std::size_t markSeen = 0;
  std::size_t offset = 0;  // of the block's first byte in the file
  char block[kBlockBytes];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      return result;
    }
    if (got == 0) break;
    const std::size_t count = static_cast<std::size_t>(got);
    if (offset + count > maxBytes) {  // the file grew while it was read
      result.error = "the file is too large";
      return result;
    }
    for (std::size_t i = 0; i < count;) {
      const char c = block[i];
      switch (part) {
        case TLinePart::Mark:
          if (markSeen < kByteOrderMark.size() && c == kByteOrderMark[markSeen]) {
            ++markSeen;
            ++i;
            if (markSeen == kByteOrderMark.size()) part = TLinePart::Digits;
            continue;
          }
          if (markSeen != 0) {
            result.error = WrongByte(offset + i);
            return result;
          }
          part = TLinePart::Digits;
          // The byte is not consumed: i stays put, so the Digits case looks at the same character
          // next.
          continue;
        case TLinePart::Digits: {
          std::size_t end = i;
          while (end < count && IsHexDigit(block[end])) ++end;
          // Takes the whole run at once; when it reaches the block's end, the state stays Digits
          // and the next read carries on.
          result.digits.append(block + i, end - i);
          i = end;
          if (i == count) continue;
          if (block[i] == '\r') {
            part = TLinePart::CarriageReturn;
          } else if (block[i] == '\n') {
            part = TLinePart::Ended;
          } else {
            result.error = WrongByte(offset + i);
            return result;
          }
          ++i;
          continue;
        }
        case TLinePart::CarriageReturn:
          if (c != '\n') {
            result.error = WrongByte(offset + i);
            return result;
          }
          part = TLinePart::Ended;
          ++i;
          continue;
        case TLinePart::Ended:
          result.error = WrongByte(offset + i);
          return result;
      }
    }
    // Room for the whole line only once its start has proved to be one.
    if (offset == 0) result.digits.reserve(size);
    offset += count;
  }
  // Three digits and a newline give the odd-number error with 3, while three digits alone count as
  // cut short. An even run without a line end passes with lineEnd false, and so does one that ends
  // in a lone CR.
  result.lineEnd = part == TLinePart::Ended;
  if (result.digits.empty()) {
    result.error = "the file is empty";
  } else if (result.digits.size() % 2 != 0) {
    result.error = result.lineEnd ? "an odd number of hex digits (" +
                                        std::to_string(result.digits.size()) + ")"
                                  : std::string("the file is cut short");
  }
  return result;
}

}  // namespace torvane::app
