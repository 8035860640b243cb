/*
 * Checks the text cipher as a pair of functions: EncryptText turns a password and bytes into hex
 * digits, and DecryptText turns those digits back. Fixed answers pin the exact output, while the
 * other tests pin properties such as two digits per byte and feedback that runs from front to
 * back. The two report bad input differently: EncryptText returns an empty string, DecryptText
 * throws std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TextCipher.h"

using torvane::cipher::DecryptText;
using torvane::cipher::EncryptText;

namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
// end. The result starts with a zero byte, so it has to travel as a std::string, not as a C
// string.
std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

bool IsLowercaseHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(EncryptText, MatchesKnownAnswers) {
  // Computed outside this code base, straight from the cipher's description.
  struct Case {
    const char* password;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"secret", "hello", "43980fa9f0"},
      {"0123456789abcdef", "The quick brown fox", "ca04f15682967b2a8cac694e29e71ce2abdab8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncryptText(c.password, c.text), c.expected) << c.password;
  }
}

TEST(EncryptText, RefusesUnusablePasswordsAndEmptyText) {
  struct Case {
    std::string password;
    std::string text;
  };
  const Case cases[] = {
      {"", "hello"},
      {std::string(17, 'p'), "hello"},
      {std::string(1000, 'p'), "hello"},
      {"secret", ""},
  };
  for (const Case& c : cases) {
    // Prints the size because a password here may be 1000 characters long; 17 is the first length
    // past the 16-byte key.
    EXPECT_EQ(EncryptText(c.password, c.text), "") << c.password.size();
  }
}

TEST(EncryptText, GivesTwoLowercaseHexDigitsPerByte) {
  const std::string texts[] = {"x", "\r\n", AllByteValues(), "Пароль: проверка"};
  for (const std::string& text : texts) {
    const std::string cipher = EncryptText("k", text);
    EXPECT_EQ(cipher.size(), 2 * text.size());
    EXPECT_TRUE(IsLowercaseHex(cipher)) << cipher;
    EXPECT_EQ(EncryptText("k", text), cipher) << "same input, same output";
  }
}

TEST(EncryptText, SharedPrefixesGiveSharedDigitsAndAChangeSpreadsForward) {
  const std::string a = EncryptText("secret", "<config a=\"1\"/>");
  const std::string b = EncryptText("secret", "<config b=\"1\"/>");
  // The first eight bytes agree, so do the first 16 digits; the ninth byte differs.
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a.substr(16, 2), b.substr(16, 2));
  // The feedback carries the changed byte into the key, so the rest differs too.
  EXPECT_NE(a.substr(18), b.substr(18));
}

TEST(EncryptText, ShortPasswordsArePaddedWithZeroBytesAndEveryKeyByteCounts) {
  const std::string text = "configuration";
  // The explicit length 5 keeps the two zero bytes, which a plain C string would lose.
  EXPECT_EQ(EncryptText("abc", text), EncryptText(std::string("abc\0\0", 5), text));
  const std::string sixteen = "ABCDEFGHIJKLMNOP";
  // Dropping the sixteenth byte, P, leaves a zero byte in its place, so the two keys differ there
  // alone.
  EXPECT_NE(EncryptText(sixteen, text), EncryptText(sixteen.substr(0, 15), text));
  EXPECT_NE(EncryptText("abc", text), EncryptText("abd", text));
}

TEST(EncryptText, EncryptsTextsPastTheOldSixteenAndAHalfKilobyteLimit) {
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += "<item n=\"" + std::to_string(i) + "\"/>\r\n";
  const std::string cipher = EncryptText("secret", text);
  ASSERT_EQ(cipher.size(), 2 * text.size());
  EXPECT_TRUE(IsLowercaseHex(cipher));
  // A longer text does not change the cipher of its prefix.
  EXPECT_EQ(cipher.substr(0, 33000), EncryptText("secret", text.substr(0, 16500)));
  EXPECT_EQ(DecryptText("secret", cipher), text);
}

TEST(DecryptText, InvertsEncryptText) {
  const std::string passwords[] = {"k", "secret", "0123456789abcdef", "\xff\x01 \t"};
  // The empty text makes the round trip because EncryptText gives an empty string and DecryptText
  // takes that without throwing.
  const std::string texts[] = {"", "a", AllByteValues(), "<root>\r\n\t<config/>\r\n</root>"};
  for (const std::string& password : passwords) {
    for (const std::string& text : texts) {
      EXPECT_EQ(DecryptText(password, EncryptText(password, text)), text) << password;
    }
  }
  EXPECT_EQ(DecryptText("secret", "43980fa9f0"), "hello");
  // A wrong password yields other text and no exception.
  EXPECT_NE(DecryptText("secreT", "43980fa9f0"), "hello");
}

TEST(DecryptText, RejectsMalformedInputWithAMessage) {
  struct Case {
    std::string password;
    std::string hex;
    const char* mentions;
  };
  // Offsets count hex digits from 0: in 43980FA9F0 the first capital, F, is at 5. The inputs with
  // a bad digit have an even length, so the complaint about an odd length cannot come first.
  const Case cases[] = {
      {"secret", "43980fa9f", "odd"},
      {"secret", "4", "odd"},
      {"secret", "43980FA9F0", "offset 5"},
      {"secret", "43980fa9fg", "offset 9"},
      {"secret", "43 80fa9f0", "offset 2"},
      {"secret",
       std::string("43\0"
                   "80fa9f0",
                   10),
       "offset 2"},
      {"secret", "0x", "offset 1"},
      {"", "43980fa9f0", "empty"},
      {std::string(17, 'p'), "43980fa9f0", "16"},
  };
  for (const Case& c : cases) {
    try {
      DecryptText(c.password, c.hex);
      ADD_FAILURE() << "accepted " << c.hex;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

}  // namespace
