#include "PrivateNameTable.h"

#include "XmlNameTable.h"

namespace torvane::app {

xml::Ref<xml::IXmlDocument> NewPrivateDocument() {
  return xml::NewXmlDocument("", "1.0", "", xml::Ref<xml::IXmlNameTable>(new xml::TXmlNameTable()));
}

}  // namespace torvane::app
