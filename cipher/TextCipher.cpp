#include "TextCipher.h"

namespace torvane::cipher {

std::string EncryptText(const std::string&, const std::string&) { return {}; }

}  // namespace torvane::cipher
