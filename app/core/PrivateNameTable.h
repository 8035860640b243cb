// Documents of the save and open commands work on a name table of their own, so that several
// can run at once and a long-running program's table does not grow with every document.
#pragma once

#include "TorvaneXml.h"

namespace torvane::app {

xml::Ref<xml::IXmlDocument> NewPrivateDocument();

}  // namespace torvane::app
