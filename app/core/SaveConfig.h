// The Save config command: Torvane.config first, then Torvane.enc.
#pragma once

#include <string>

#include "MessageSink.h"

namespace torvane::app {

// The step at which a save stopped. The window shows nothing for failures after the password
// check; other front ends can say what failed from here.
enum class SaveStep {
  None,           // both files written
  Password,       // empty password: "Please insert the password." was shown
  Folder,         // the folder is empty, or missing and not creatable
  PointerFile,    // Torvane.config could not be written
  Parse,          // the XML text is malformed
  RootElement,    // the document has no root element
  ConfigElement,  // the root element has no config child
  EncryptedFile,  // Torvane.enc could not be written
};

struct SaveResult {
  SaveStep failedStep = SaveStep::None;
  std::string error;  // what failed and why (the library's or the system's message)
  bool Saved() const { return failedStep == SaveStep::None; }
};

SaveResult SaveConfig(const std::string& password, const std::string& folder,
                      const std::string& xmlText, IMessageSink& messages);

}  // namespace torvane::app
