// Base64 of byte arrays: the writer's form (optionally broken into lines) and the lenient
// reader that skips white space.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TorvaneXml.h"

namespace torvane::xml {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet, "=" included, count as 0.
uint32_t SextetOf(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

// Each group of three bytes fills 24 bits, the first byte highest, and is cut into four six-bit
// digits. Missing bytes of the last group count as zero bits and their digits become "=": "ab" is
// 0x616200, giving digits 24, 22 and 8 and the text "YWI=". Null data or a count of zero or less
// gives an empty string.
std::string BinToBase64(const void* data, int32_t count, int32_t lineLength) {
  if (data == nullptr || count <= 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  const size_t total = static_cast<size_t>(count);
  const size_t encodedLength = (total + 2) / 3 * 4;
  std::string encoded;
  encoded.reserve(encodedLength);
  for (size_t i = 0; i < total; i += 3) {
    const size_t left = total - i;
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= bytes[i + 2];
    encoded += kAlphabet[(group >> 18) & 63];
    encoded += kAlphabet[(group >> 12) & 63];
    encoded += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    encoded += left > 2 ? kAlphabet[group & 63] : '=';
  }
  if (lineLength <= 0 || encoded.size() <= static_cast<size_t>(lineLength)) return encoded;

  const size_t line = static_cast<size_t>(lineLength);
  std::string lines;
  lines.reserve(encoded.size() + (encoded.size() / line) * 2);
  // Breaks stand between lines, with none after the last: 8 characters at a line length of 3 give
  // lines of 3, 3 and 2. append stops at the end of encoded by itself.
  for (size_t start = 0; start < encoded.size(); start += line) {
    if (start != 0) lines += "\r\n";
    lines.append(encoded, start, line);
  }
  return lines;
}

// A text whose length (without white space) is not a multiple of four is read as if "=" filled
// its last group: "YWJjYQ" gives "abca", like "YWJjYQ==".
std::string Base64ToBin(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    // The cast keeps bytes from 0x80 up from comparing as negative and being dropped; they stay
    // and count as 0. Control characters go along with the spaces.
    if (static_cast<unsigned char>(c) > ' ') compact += c;
  }
  // Checked before the padding, so one to three characters give an empty result; it also makes the
  // look at length - 2 below valid.
  if (compact.size() < 4) return {};
  // The outer remainder turns a fill of 4 into 0 when the length already is a multiple of four.
  compact.append((4 - compact.size() % 4) % 4, '=');

  const size_t length = compact.size();
  size_t resultLength = length / 4 * 3;
  if (compact[length - 2] == '=') {
    resultLength -= 2;
  } else if (compact[length - 1] == '=') {
    resultLength -= 1;
  }
  std::string result(resultLength, '*');

  size_t out = 0;
  for (size_t i = 0; i < length; i += 4, out += 3) {
    const uint32_t group = SextetOf(compact[i]) << 18 | SextetOf(compact[i + 1]) << 12 |
                           SextetOf(compact[i + 2]) << 6 | SextetOf(compact[i + 3]);
    // Padding is judged per group, while out advances by three whatever was written, so after "="
    // in an earlier group the skipped places keep their '*'.
    const size_t produced = compact[i + 2] == '=' ? 1 : compact[i + 3] == '=' ? 2 : 3;
    for (size_t k = 0; k < produced && out + k < resultLength; ++k) {
      result[out + k] = static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
    }
  }
  return result;
}

}  // namespace torvane::xml
