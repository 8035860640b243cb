// Throughput of EncryptText beside a plain loop that follows the cipher's description word for
// word (a key byte array, a sub-key array rebuilt per byte, hex digits appended one by one).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "TextCipher.h"

namespace {

// Returns two lowercase hex digits per text byte, or an empty string when the password is empty or
// over 16 bytes. The accumulator a and carry s run on across bytes, while w and m start afresh for
// each one.
std::string StraightforwardEncrypt(const std::string& password, const std::string& text) {
  if (password.empty() || password.size() > 16) return {};
  std::array<uint8_t, 16> key{};
  for (std::size_t j = 0; j < password.size(); ++j) key[j] = static_cast<uint8_t>(password[j]);
  uint16_t a = 0, s = 0;
  std::string out;
  for (const char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    std::array<uint16_t, 8> w{};
    uint16_t m = 0;
    for (uint16_t i = 0; i < 8; ++i) {
      const uint16_t pair = static_cast<uint16_t>(key[2 * i] * 256 + key[2 * i + 1]);
      // w[i - 1] already holds the rewritten value stored at the end of the previous step, so the
      // steps must run in order.
      w[i] = i == 0 ? pair : static_cast<uint16_t>(w[i - 1] ^ pair);
      const uint16_t old = w[i];
      // The sum is computed in int and cannot overflow: at most 20021 * 65542 + 346 * 65535 +
      // 65535, about 1.33 billion. The cast then reduces it modulo 65,536.
      a = static_cast<uint16_t>(0x015A * old + 0x4E35 * (a + i) + s);
      s = static_cast<uint16_t>(0x015A * old);
      w[i] = static_cast<uint16_t>(0x4E35 * old + 1);
      m ^= static_cast<uint16_t>(w[i] ^ a);
    }
    // The plain byte enters the key only after m is computed, so it affects the masks of later
    // bytes, not its own.
    for (uint8_t& k : key) k ^= c;
    const uint8_t e = static_cast<uint8_t>(c ^ (m >> 8) ^ (m & 0xFF));
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", e);
    out += digits;
  }
  return out;
}

// Gives exactly size bytes; the final cut may split an element, which is harmless to a byte-wise
// cipher.
std::string SampleText(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (int i = 0; text.size() < size; ++i) {
    text += "\r\n\t<item name=\"entry" + std::to_string(i) + "\" value=\"" + std::to_string(i * 7) +
            "\"/>";
  }
  text.resize(size);
  return text;
}

void BM_EncryptText(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(torvane::cipher::EncryptText("secret", text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_StraightforwardLoop(benchmark::State& state) {
  const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(StraightforwardEncrypt("secret", text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_DecryptText(benchmark::State& state) {
  const std::string cipher =
      torvane::cipher::EncryptText("secret", SampleText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(torvane::cipher::DecryptText("secret", cipher));
  // Counts plain bytes, not the hex digits read, which are twice as many, so the rate compares
  // directly with encryption.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

constexpr int64_t k16K = 16 * 1024;
constexpr int64_t k1M = 1024 * 1024;

}  // namespace

BENCHMARK(BM_EncryptText)->Arg(k16K)->Arg(k1M);
BENCHMARK(BM_StraightforwardLoop)->Arg(k16K)->Arg(k1M);
BENCHMARK(BM_DecryptText)->Arg(k16K)->Arg(k1M);
