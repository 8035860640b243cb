// The password-keyed stream cipher of Torvane.enc.
//
// A keystream generator of 16-bit words runs over a 128-bit key (the password's bytes, padded
// with zero bytes to 16); every plain byte is fed back into all key bytes, so each cipher byte
// depends on the password and on every plain byte before it. The cipher text is two lowercase
// hexadecimal digits per plain byte.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::cipher {

// Longest password the key holds; longer ones are refused, not cut (the caller cuts).
inline constexpr std::size_t MaxPasswordLength = 16;

// The cipher text of `text` under `password`: 2n lowercase hexadecimal digits for n bytes of
// text, of any length. An empty password, or one longer than MaxPasswordLength, gives the empty
// string; so does an empty text.
std::string EncryptText(const std::string& password, const std::string& text);

// The plain text back from a cipher text made by EncryptText under the same password.
// Throws std::invalid_argument when the password is empty or longer than MaxPasswordLength, or
// when `hex` is not an even number of lowercase hexadecimal digits (the message says where).
// A wrong password is not detected: it gives other bytes.
std::string DecryptText(const std::string& password, const std::string& hex);

}  // namespace torvane::cipher
