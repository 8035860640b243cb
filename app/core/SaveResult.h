// How a save ended: the step at which it stopped and why.
#pragma once

#include <string>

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
  Serialize,      // the document could not be written back as text
  EncryptedFile,  // Torvane.enc could not be written
};

struct SaveResult {
  SaveStep failedStep = SaveStep::None;
  std::string error;  // what failed and why (the library's or the system's message)
  bool Saved() const { return failedStep == SaveStep::None; }
};

}  // namespace torvane::app
