// The Save config command: the XML parsed, its config element stripped and encrypted, and the
// pair Torvane.config / Torvane.enc written into the folder, both or neither.
#pragma once

#include <string>

#include "FilePair.h"
#include "MessageSink.h"
#include "SaveResult.h"

namespace torvane::app {

// The text that is encrypted: the XML parsed (on a name table of its own), every attribute of
// the root element's first `config` child removed, the document written back in the indented
// layout.
struct PreparedXml {
  SaveResult status;  // failedStep is None, Parse, RootElement, ConfigElement or Serialize
  std::string text;
};
PreparedXml PrepareConfigXml(const std::string& xmlText);

// The whole save without a word to the user: cuts and checks the password, prepares and
// encrypts the XML in memory, and only then writes the pair into `folder` (a path ending with
// '/'). The result says which step failed and why; a failure leaves the folder's old pair as it
// was. What a save killed half way left in the folder is made a whole pair again first. `faults`
// lets tests fail the file steps on purpose; `options` also sets how long to wait for another
// save of the folder.
SaveResult SealConfig(const std::string& passwordText, const std::string& folder,
                      const std::string& xmlText, const PairFaultHook& faults = {});
SaveResult SealConfig(const std::string& passwordText, const std::string& folder,
                      const std::string& xmlText, PairWriteOptions options);

// The window's command. The folder text is resolved as ResolveOutputFolder does against the
// user's home folder. Shows "Please insert the password." for an empty password, "The files have
// been saved." on success and SaveFailureMessage for any other failure.
SaveResult SaveConfig(const std::string& password, const std::string& folderText,
                      const std::string& xmlText, IMessageSink& messages);

}  // namespace torvane::app
