// The Save config command: Torvane.config first, then Torvane.enc.
#pragma once

#include <string>

#include "MessageSink.h"
#include "SaveResult.h"

namespace torvane::app {

inline constexpr char kEncryptedFileName[] = "Torvane.enc";

// Writes Torvane.config (see WritePointerConfig), then parses `xmlText`, removes every attribute
// of the root element's first `config` child, serialises the document, encrypts it under the
// cut password and writes Torvane.enc as one line of hex digits and CR LF. Shows "The files have
// been saved." on success. After the password check nothing is shown on failure: the result
// says which step failed and why, and Torvane.enc is left as it was.
SaveResult SaveConfig(const std::string& password, const std::string& folder,
                      const std::string& xmlText, IMessageSink& messages);

}  // namespace torvane::app
