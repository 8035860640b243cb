// The password-keyed stream cipher of Torvane.enc.
#pragma once

#include <string>

namespace torvane::cipher {

std::string EncryptText(const std::string& password, const std::string& text);

}  // namespace torvane::cipher
