// For the pair writer: whether a pointer file and an encrypted file in a folder belong together.
#pragma once

#include "PairLeftovers.h"

namespace torvane::app {

// True when the pointer file named `pointer` in the open folder has a password that decrypts the
// file named `encrypted` there to XML with a root element (whatever file the pointer file names:
// the encrypted file may still stand under a temporary name).
bool PointerOpensEncrypted(int folderFd, const std::string& pointer, const std::string& encrypted);

// What ProtectedConfig::filesRead holds for the two files of these names in the open folder
// (links followed); empty when either is missing.
std::string PairFilesIdentity(int folderFd, const std::string& pointer,
                              const std::string& encrypted);

}  // namespace torvane::app
