/*
 * Turns XML and a password into a pointer file and an encrypted file, then words the outcome for
 * the user. SaveConfig resolves the folder and calls SealConfig, which checks password and folder,
 * has PrepareConfigXml build the text, encrypts it in memory and calls WriteFilePair last. A
 * SaveResult comes back through these layers: its failedStep picks the message, and its attribute
 * names feed a note on success.
 */
#include "SaveConfig.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "AppMessages.h"
#include "OutputFolder.h"
#include "PasswordText.h"
#include "PointerConfig.h"
#include "PrivateNameTable.h"
#include "ProtectedPairMatch.h"
#include "TextCipher.h"
#include "TorvaneXml.h"

namespace torvane::app {

namespace {

using xml::IXmlDocument;
using xml::IXmlNode;
using xml::Ref;

}  // namespace

// `step` moves on before each stage, so a throw is reported under the stage it came from:
// malformed text as Parse, a failing GetXmlText as Serialize. `text` is filled only by the last
// stage, so callers must test status.Saved() first.
PreparedXml PrepareConfigXml(const std::string& xmlText) {
  PreparedXml prepared;
  SaveStep step = SaveStep::Parse;
  try {
    const Ref<IXmlDocument> document = NewPrivateDocument();
    document->LoadXmlText(xmlText);

    step = SaveStep::RootElement;
    const Ref<IXmlNode> root = document->GetRootElement();
    if (!root) {
      prepared.status = {step, msg::kNoRootElement};
      return prepared;
    }
    step = SaveStep::ConfigElement;
    const Ref<IXmlNode> config = root->FindChildElement("config");
    if (!config) {
      prepared.status = {step, msg::kNoConfigElement};
      return prepared;
    }
    // The names are copied out before ClearAttrs, after which there would be nothing left to list
    // for the user.
    for (int32_t i = 0; i < config->GetAttrCount(); ++i) {
      prepared.status.strippedAttributes.push_back(config->GetAttrName(i));
    }
    config->ClearAttrs();

    step = SaveStep::Serialize;
    prepared.text = document->GetXmlText();
  } catch (const xml::EXmlError& error) {
    prepared.status = {step,           error.Text(UserLanguage()), error.Line(),
                       error.Column(), error.DisplayLine(),        error.DisplayColumn()};
  } catch (const std::exception& error) {
    // No position is known here: displayLine stays 0, so SaveFailureMessage names no line.
    prepared.status = {step, error.what()};
  }
  if (!prepared.status.Saved()) prepared.status.strippedAttributes.clear();
  return prepared;
}

SaveResult SealConfig(const std::string& passwordText, const std::string& folder,
                      const std::string& xmlText, const PairFaultHook& faults) {
  PairWriteOptions options;
  options.faults = faults;
  return SealConfig(passwordText, folder, xmlText, std::move(options));
}

SaveResult SealConfig(const std::string& passwordText, const std::string& folder,
                      const std::string& xmlText, PairWriteOptions options) {
  // From here on only the cut password is used: the pointer file and the cipher must get the same
  // bytes, or the pair would not open again.
  const std::string password = CutPassword(passwordText);
  if (password.empty()) return {SaveStep::Password, msg::kInsertPassword};
  if (auto problem = PasswordProblem(password)) return {SaveStep::PasswordText, *problem};
  if (folder.empty()) return {SaveStep::Folder, "No output folder was given."};
  // Passed to the system as a C string, the path would end at the NUL and name another folder.
  if (folder.find('\0') != std::string::npos) {
    return {SaveStep::Folder, "The folder name holds a NUL byte."};
  }

  PreparedXml prepared = PrepareConfigXml(xmlText);
  if (!prepared.status.Saved()) return prepared.status;

  std::array<PairFile, 2> pair;
  try {
    // The order matters: failedFile is an index into this array, and the mapping below reads 0 as
    // the pointer file.
    pair = {PairFile{kPointerFileName, PointerConfigText(password)},
            PairFile{kEncryptedFileName, cipher::EncryptText(password, prepared.text) + "\r\n"}};
  } catch (const std::exception& error) {  // out of memory for a huge text
    return {SaveStep::EncryptedFile, error.what()};
  }
  const std::string settled = folder.back() == '/' ? folder : folder + '/';
  if (!options.belongTogether) options.belongTogether = PointerOpensEncrypted;
  const PairWriteResult written = WriteFilePair(settled, pair, options);
  // Moved, not copied: once the pair is written, nothing may fail.
  if (written.Ok()) return std::move(prepared.status);
  // The first match wins: a pair changed by another save outranks the file index, and a negative
  // index blames neither file, so the folder is named.
  const SaveStep step = written.changedSinceRead  ? SaveStep::PairChanged
                        : written.failedFile < 0  ? SaveStep::Folder
                        : written.failedFile == 0 ? SaveStep::PointerFile
                                                  : SaveStep::EncryptedFile;
  return {step, written.error};
}

SaveResult SaveConfig(const std::string& password, const std::string& folderText,
                      const std::string& xmlText, IMessageSink& messages) {
  const std::string folder = ResolveOutputFolder(folderText, HomeFolder());
  const std::optional<std::string> windowsFolder = WindowsFolderProblem(folderText, folder);
  // A missing password is reported before a Windows folder problem: SealConfig is then called all
  // the same and stops at its password check, before it looks at the folder.
  SaveResult result = windowsFolder && !CutPassword(password).empty()
                          ? SaveResult{SaveStep::Folder, *windowsFolder}
                          : SealConfig(password, folder, xmlText);
  // SealConfig sees only the empty resolved path and says that no folder was given, although the
  // user typed one.
  if (result.failedStep == SaveStep::Folder && folder.empty() && !folderText.empty()) {
    result.error = "The folder \"" + folderText + "\" is relative, and no home folder is known.";
  }
  if (result.failedStep == SaveStep::Password) {
    messages.ShowMessage(msg::kInsertPassword);
  } else if (result.Saved()) {
    // What the user should know about what was saved: each note a paragraph of its own.
    std::string text = msg::kFilesSaved;
    const std::string cut = CutPassword(password);
    for (const std::string& note :
         {cut.size() < password.size() ? PasswordCutNote(cut.size()) : std::string(),
          StrippedAttributesNote(result.strippedAttributes)}) {
      if (!note.empty()) text += "\n\n" + note;
    }
    messages.ShowMessage(text);
  } else {
    messages.ShowWarning(SaveFailureMessage(result));
  }
  return result;
}

std::string StrippedAttributesNote(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // A config element may carry thousands of attributes; the line names the first few.
  constexpr std::size_t kNamed = 6;
  const std::size_t named = std::min(names.size(), kNamed);
  std::string list;
  for (std::size_t i = 0; i < named; ++i) {
    // The last of all names gets " and ": three give "a, b and c". With eight names the loop stops
    // at the sixth, still using commas, and " and 2 others" follows.
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  if (names.size() > named) list += " and " + std::to_string(names.size() - named) + " others";
  return std::string(names.size() == 1 ? "The attribute " : "The attributes ") + list +
         " of <config> " + (names.size() == 1 ? "is" : "are") +
         " dropped, not sealed: " + msg::kNotSealedWhy;
}

std::string PasswordCutNote(std::size_t usedBytes) {
  return "The password is longer than the key: only its first " + std::to_string(usedBytes) +
         " bytes are used.";
}

std::string SaveFailureMessage(const SaveResult& result) {
  std::string text = "The files have not been saved.\n";
  if (result.failedStep == SaveStep::Parse && result.displayLine > 0) {
    text += "The XML text is not well-formed at " +
            PositionText(result.displayLine, result.displayColumn) + ":\n";
  }
  return text + result.error;
}

}  // namespace torvane::app
