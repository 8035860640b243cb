/*
 * Refuses comment and processing instruction text that would end its own markup early, and raises
 * the errors for bad names and name ids.
 */
#include "XmlArgChecks.h"

#include <string>

#include "XmlDocument.h"
#include "XmlErrors.h"
#include "XmlMessages.h"
#include "XmlReader.h"

namespace torvane::xml {

void FailNameId() {
  ThrowXmlError(XmlErrorCode::NameIdOutOfRange);
}

void FailBadName(std::string_view name) {
  ThrowXmlError(XmlErrorCode::InvalidName, {std::string(name)});
}

void CheckCommentData(std::string_view data) {
  if (data.find("-->") != std::string_view::npos) ThrowXmlError(XmlErrorCode::CommentHoldsEnd);
}

void CheckPIData(TXmlNameTable& table, int32_t targetId, std::string_view data) {
  // Checked before the parse below, where a "?>" inside the data would close the declaration
  // early.
  if (data.find("?>") != std::string_view::npos) ThrowXmlError(XmlErrorCode::PIHoldsEnd);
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
    // Whatever the reader's error, the caller gets this one code, as its position would refer to
    // the scratch text.
    ThrowXmlError(XmlErrorCode::DeclarationNotAttrs);
  }
}

}  // namespace torvane::xml
