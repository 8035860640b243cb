#include "XmlArgChecks.h"

#include <string>

#include "XmlDocument.h"
#include "XmlErrors.h"
#include "XmlMessages.h"
#include "XmlReader.h"

namespace torvane::xml {

void FailNameId() {
  throw EXmlError(msg::kNameId);
}

void FailBadName(std::string_view name) {
  const std::string_view pattern = msg::kBadName;
  const size_t slot = pattern.find("%s");
  std::string message(pattern.substr(0, slot));
  message.append(name);
  message.append(pattern.substr(slot + 2));
  throw EXmlError(message);
}

void CheckCommentData(std::string_view data) {
  if (data.find("-->") != std::string_view::npos) throw EXmlError(msg::kCommentEnd);
}

void CheckPIData(TXmlNameTable& table, int32_t targetId, std::string_view data) {
  if (data.find("?>") != std::string_view::npos) throw EXmlError(msg::kPIEnd);
  if (targetId != table.FXmlID || data.empty()) return;
  // Read as the text reader will read it, into a document of its own.
  std::string text = "<?xml ";
  text.append(data);
  text.append("?>");
  Ref<TXmlDocument> scratch(new TXmlDocument(&table));
  TXmlStrSource source(text);
  try {
    ParseXml(scratch.get(), source, &table, false);
  } catch (const EXmlError&) {
    throw EXmlError(msg::kDeclarationData);
  }
}

}  // namespace torvane::xml
