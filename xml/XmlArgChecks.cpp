/*
 * Throws EXmlError for bad names and ids, and for data that would close its comment or PI early.
 */
#include "XmlArgChecks.h"

#include <string>

#include "XmlErrors.h"
#include "XmlMessages.h"

namespace torvane::xml {

void FailNameId() {
  throw EXmlError(msg::kNameId);
}

void FailBadName(std::string_view name) {
  std::string message = msg::kBadName;
  // kBadName must hold "%s", or replace throws std::out_of_range.
  message.replace(message.find("%s"), 2, name);
  throw EXmlError(message);
}

void CheckCommentData(std::string_view data) {
  if (data.find("-->") != std::string_view::npos) throw EXmlError(msg::kCommentEnd);
}

void CheckPIData(std::string_view data) {
  if (data.find("?>") != std::string_view::npos) throw EXmlError(msg::kPIEnd);
}

}  // namespace torvane::xml
