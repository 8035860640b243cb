// How a save ended: the step at which it stopped and why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "UserMessages.h"

namespace torvane::app {

// The step at which a save stopped. Nothing is written before every step up to the pair of
// files has succeeded, so a failure leaves the folder as it was.
enum class SaveStep {
  None,           // both files written
  Password,       // empty password: "Please insert the password." was shown
  PasswordText,   // the password holds what Torvane.config cannot carry
  Folder,         // the folder is empty, or cannot be created or opened
  Parse,          // the XML text is malformed
  RootElement,    // the document has no root element
  ConfigElement,  // the root element has no config child
  Serialize,      // the document could not be written back as text
  PointerFile,    // Torvane.config could not be written
  EncryptedFile,  // Torvane.enc could not be written
  PairChanged,    // another save replaced the pair that was to be written back
};

struct SaveResult {
  SaveStep failedStep = SaveStep::None;
  // What failed and why: the system's message, or the library's in the user's language
  // (UserLanguage), without the position.
  std::string error;
  // Where a malformed XML text fails, as the reader counts: the line from 0, the column from 0
  // on the first line and from 1 after a line break, in bytes. -1 when the failure has no
  // position.
  int line = -1;
  int column = -1;
  // The same place as people count it: both from 1, the column in characters; 0 when none.
  int displayLine = 0;
  int displayColumn = 0;
  // The names of the config element's attributes, which Torvane.enc never carries (the XML was
  // read up to that step): what the user should be told was left out.
  std::vector<std::string> strippedAttributes = {};
  bool Saved() const { return failedStep == SaveStep::None; }
};

// One line that says which attributes of <config> were left out of Torvane.enc and why; empty
// when there were none.
std::string StrippedAttributesNote(const std::vector<std::string>& names);

// One line that says that only the first `usedBytes` of a longer password are used.
std::string PasswordCutNote(std::size_t usedBytes);

// The text a front end shows for a failed save: that nothing was saved, and why (with the line
// and column, counted from 1, for malformed XML).
std::string SaveFailureMessage(const SaveResult& result);

}  // namespace torvane::app
