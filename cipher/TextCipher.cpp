#include "TextCipher.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace torvane::cipher {

namespace {

constexpr uint32_t kMulW = 0x015A;
constexpr uint32_t kMulA = 0x4E35;

// The generator's state for one call. The key is kept as its eight big-endian byte pairs, the
// form in which the key pass reads it; XOR-ing a byte into every key byte is then XOR-ing the
// byte doubled into every pair.
//
// The cipher's words are 16 bits wide and all its arithmetic is modulo 65,536. The low 16 bits
// of sums, products and XORs depend only on the low 16 bits of their operands, so the words are
// held in 32-bit registers and never masked on the way; only the mask's low 16 bits are read.
class TKeyStream {
 public:
  explicit TKeyStream(const std::string& password) {
    std::array<uint8_t, 16> key{};
    for (std::size_t j = 0; j < password.size(); ++j) key[j] = static_cast<uint8_t>(password[j]);
    for (std::size_t k = 0; k < 8; ++k) FKeyPairs[k] = uint32_t{key[2 * k]} << 8 | key[2 * k + 1];
  }

  // One key pass: eight steps over the sub-key words, giving the byte mask folded to one byte
  // (high byte XOR low byte of the XOR of the step results).
  uint8_t NextMask() {
    uint32_t a = FAccumulator;
    uint32_t s = FCarry;
    uint32_t w = 0;  // the sub-key word the previous step left behind
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      // Each sub-key word chains on the value the previous step stored, not the one it read.
      w ^= FKeyPairs[i];
      const uint32_t scaled = kMulW * w;
      // kMulA * (a + i) with the constant part split off, so that only one multiply and one add
      // stand between one step's accumulator and the next.
      a = kMulA * a + (scaled + s + kMulA * i);
      s = scaled;
      w = kMulA * w + 1;
      mask ^= w ^ a;
    }
    FAccumulator = a;
    FCarry = s;
    return static_cast<uint8_t>((mask >> 8) ^ mask);
  }

  // Feeds a plain byte back into every key byte.
  void Feed(uint8_t plain) {
    const uint32_t doubled = uint32_t{plain} << 8 | plain;
    for (uint32_t& pair : FKeyPairs) pair ^= doubled;
  }

 private:
  std::array<uint32_t, 8> FKeyPairs{};
  uint32_t FAccumulator = 0;
  uint32_t FCarry = 0;
};

bool IsUsablePassword(const std::string& password) {
  return !password.empty() && password.size() <= MaxPasswordLength;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// -1 for anything but a lowercase hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncryptText(const std::string& password, const std::string& text) {
  if (!IsUsablePassword(password)) return {};
  TKeyStream stream(password);
  std::string out(2 * text.size(), '\0');
  char* digits = out.data();
  for (const char ch : text) {
    const uint8_t plain = static_cast<uint8_t>(ch);
    const uint8_t cipher = static_cast<uint8_t>(plain ^ stream.NextMask());
    stream.Feed(plain);
    *digits++ = kHexDigits[cipher >> 4];
    *digits++ = kHexDigits[cipher & 0x0F];
  }
  return out;
}

std::string DecryptText(const std::string& password, const std::string& hex) {
  if (password.empty()) throw std::invalid_argument("The password is empty.");
  if (password.size() > MaxPasswordLength) {
    throw std::invalid_argument("The password is longer than 16 characters.");
  }
  if (hex.size() % 2 != 0) {
    throw std::invalid_argument("The cipher text has an odd number of digits (" +
                                std::to_string(hex.size()) + ").");
  }
  TKeyStream stream(password);
  std::string out(hex.size() / 2, '\0');
  for (std::size_t n = 0; n < out.size(); ++n) {
    const int high = HexValue(hex[2 * n]);
    const int low = HexValue(hex[2 * n + 1]);
    if (high < 0 || low < 0) {
      const std::size_t at = high < 0 ? 2 * n : 2 * n + 1;
      throw std::invalid_argument(
          "The cipher text holds a character other than 0-9 or a-f at "
          "offset " +
          std::to_string(at) + ".");
    }
    const uint8_t plain = static_cast<uint8_t>((high << 4 | low) ^ stream.NextMask());
    stream.Feed(plain);
    out[n] = static_cast<char>(plain);
  }
  return out;
}

}  // namespace torvane::cipher
