// Writing an opened pair back, for edit and rekey.
#pragma once

#include <string>

#include "FilePair.h"
#include "ProtectedConfig.h"

namespace torvane::cli {

// Opens the pair at `path` (a folder, its pointer file or its encrypted file) to be written back.
// Only a pair named Torvane.config and Torvane.enc can be: a save writes those names, and writing
// them beside a pair of other names would leave that pair unchanged. Throws ECliFailure or
// ProtectedConfigError.
app::ProtectedConfig OpenPairToRewrite(const std::string& path);

// How a pair opened to be rewritten is written back: only over the very files that were read,
// so that a rewrite never undoes another save that came in between.
app::PairWriteOptions RewriteOptions(const app::ProtectedConfig& pair);

// Seals `xmlText` under `password` into the pair's folder and says where it went. Throws
// ECliFailure, naming `xmlSource` for faults in the XML; the old pair stays as it was then.
void RewritePair(const app::ProtectedConfig& pair, const std::string& password,
                 const std::string& xmlText, const std::string& xmlSource);

}  // namespace torvane::cli
