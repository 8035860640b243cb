// For the pair writer: whether a pointer file and an encrypted file in a folder belong together.
#pragma once

#include "PairLeftovers.h"

namespace torvane::app {

// True when the pointer file named `pointer` in the open folder has a password that decrypts the
// file named `encrypted` there to XML with a root element (whatever file the pointer file names:
// the encrypted file may still stand under a temporary name).
bool PointerOpensEncrypted(int folderFd, const std::string& pointer, const std::string& encrypted);

}  // namespace torvane::app
