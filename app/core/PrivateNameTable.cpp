/*
 * Gives each new document a newly made name table of its own.
 */
#include "PrivateNameTable.h"

#include "TorvaneXml.h"

namespace torvane::app {

xml::Ref<xml::IXmlDocument> NewPrivateDocument() {
  return xml::NewXmlDocument("", "1.0", "", xml::NewXmlNameTable());
}

}  // namespace torvane::app
