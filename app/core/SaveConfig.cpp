#include "SaveConfig.h"

#include <exception>

#include "AppMessages.h"
#include "AtomicFile.h"
#include "PointerConfig.h"
#include "TextCipher.h"
#include "TorvaneXml.h"

namespace torvane::app {

namespace {

using xml::IXmlDocument;
using xml::IXmlNode;
using xml::Ref;

// The document after parsing, with the first config child of its root stripped of its
// attributes, written back as text. Every library failure becomes the step's result.
SaveResult PrepareXml(const std::string& xmlText, std::string& serialized) {
  SaveStep step = SaveStep::Parse;
  try {
    const Ref<IXmlDocument> document = xml::NewXmlDocument();
    document->LoadXmlText(xmlText);

    step = SaveStep::RootElement;
    const Ref<IXmlNode> root = document->GetRootElement();
    if (!root) return {step, "The XML text has no root element."};

    step = SaveStep::ConfigElement;
    const Ref<IXmlNode> config = root->FindChildElement("config");
    if (!config) return {step, "The root element has no \"config\" child element."};
    config->ClearAttrs();

    step = SaveStep::Serialize;
    serialized = document->GetXmlText();
    return {};
  } catch (const std::exception& error) {
    return {step, error.what()};
  } catch (...) {
    return {step, "Unknown error in the XML library."};
  }
}

}  // namespace

SaveResult SaveConfig(const std::string& password, const std::string& folder,
                      const std::string& xmlText, IMessageSink& messages) {
  const PointerConfigResult pointer = WritePointerConfig(password, folder, messages);
  if (!pointer.Written()) return pointer.status;

  std::string serialized;
  if (SaveResult prepared = PrepareXml(xmlText, serialized); !prepared.Saved()) return prepared;

  try {
    std::string line = cipher::EncryptText(pointer.password, serialized);
    line += "\r\n";
    const AtomicWriteResult written =
        WriteFileAtomically(pointer.folder + kEncryptedFileName, line);
    if (!written.Ok()) return {SaveStep::EncryptedFile, written.error};
  } catch (const std::exception& error) {  // out of memory for a huge text
    return {SaveStep::EncryptedFile, error.what()};
  }

  messages.ShowMessage(msg::kFilesSaved);
  return {};
}

}  // namespace torvane::app
