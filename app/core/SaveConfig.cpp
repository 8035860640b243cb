#include "SaveConfig.h"

#include <exception>

#include "AppMessages.h"
#include "OutputFolder.h"
#include "PasswordText.h"
#include "PointerConfig.h"
#include "PrivateNameTable.h"
#include "TextCipher.h"
#include "TorvaneXml.h"

namespace torvane::app {

namespace {

using xml::IXmlDocument;
using xml::IXmlNode;
using xml::Ref;

}  // namespace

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
    config->ClearAttrs();

    step = SaveStep::Serialize;
    prepared.text = document->GetXmlText();
  } catch (const xml::EXmlError& error) {
    prepared.status = {step,           error.Text(UserLanguage()), error.Line(),
                       error.Column(), error.DisplayLine(),        error.DisplayColumn()};
  } catch (const std::exception& error) {
    prepared.status = {step, error.what()};
  }
  return prepared;
}

SaveResult SealConfig(const std::string& passwordText, const std::string& folder,
                      const std::string& xmlText, const PairFaultHook& faults) {
  const std::string password = CutPassword(passwordText);
  if (password.empty()) return {SaveStep::Password, msg::kInsertPassword};
  if (auto problem = PasswordProblem(password)) return {SaveStep::PasswordText, *problem};
  if (folder.empty()) return {SaveStep::Folder, "No output folder was given."};
  if (folder.find('\0') != std::string::npos) {
    return {SaveStep::Folder, "The folder name holds a NUL byte."};
  }

  PreparedXml prepared = PrepareConfigXml(xmlText);
  if (!prepared.status.Saved()) return prepared.status;

  std::array<PairFile, 2> pair;
  try {
    pair = {PairFile{kPointerFileName, PointerConfigText(password)},
            PairFile{kEncryptedFileName, cipher::EncryptText(password, prepared.text) + "\r\n"}};
  } catch (const std::exception& error) {  // out of memory for a huge text
    return {SaveStep::EncryptedFile, error.what()};
  }
  const std::string settled = folder.back() == '/' ? folder : folder + '/';
  const PairWriteResult written = WriteFilePair(settled, pair, faults);
  if (written.Ok()) return {};
  const SaveStep step = written.failedFile < 0    ? SaveStep::Folder
                        : written.failedFile == 0 ? SaveStep::PointerFile
                                                  : SaveStep::EncryptedFile;
  return {step, written.error};
}

SaveResult SaveConfig(const std::string& password, const std::string& folderText,
                      const std::string& xmlText, IMessageSink& messages) {
  const std::string folder = ResolveOutputFolder(folderText, HomeFolder());
  SaveResult result = SealConfig(password, folder, xmlText);
  if (result.failedStep == SaveStep::Folder && folder.empty() && !folderText.empty()) {
    result.error = "The folder \"" + folderText + "\" is relative, and no home folder is known.";
  }
  if (result.failedStep == SaveStep::Password) {
    messages.ShowMessage(msg::kInsertPassword);
  } else if (result.Saved()) {
    messages.ShowMessage(msg::kFilesSaved);
  } else {
    messages.ShowMessage(SaveFailureMessage(result));
  }
  return result;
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
