// Torvane.config: the short plain XML file that tells the reader of the encrypted configuration
// which file to decrypt and with which password.
#pragma once

#include <string>

namespace torvane::app {

inline constexpr char kPointerFileName[] = "Torvane.config";
inline constexpr char kEncryptedFileName[] = "Torvane.enc";

// The five lines of Torvane.config, each ending with CR LF, for a cut password.
std::string PointerConfigText(const std::string& password);

}  // namespace torvane::app
