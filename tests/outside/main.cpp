// Loads, edits and writes a document through the public header alone; exits 0 when the library
// answers as documented.
#include <cstdio>
#include <string>

#include "TorvaneXml.h"

namespace xml = torvane::xml;

// Each failed check returns its own exit code, 1 to 4, so the status alone tells which step went
// wrong.
int main() {
  xml::Ref<xml::IXmlDocument> doc = xml::NewXmlDocument("", "1.0", "", xml::NewXmlNameTable());
  doc->LoadXmlText("<root><config a=\"1\" b=\"2\">text</config></root>");
  xml::Ref<xml::IXmlNode> config = doc->GetRootElement()->FindChildElement("config");
  if (!config || config->GetIntAttr("b", 0) != 2) return 1;
  config->ClearAttrs();
  int children = 0;
  for (xml::Ref<xml::IXmlNode> child : doc->GetRootElement()->GetChildNodes()) {
    if (child->GetNodeName() == "config") ++children;
  }
  // Taken before the failing load, so the comparison below does not depend on what that load
  // leaves in the document.
  const std::string written = doc->GetXmlText();
  try {
    // The unclosed element must be refused, so getting past this call returns 2.
    doc->LoadXmlText("<a>");
    return 2;
  } catch (const xml::EXmlError& e) {
    if (e.Line() < 0) return 3;
  }
  if (children != 1 || written.find("<config>text</config>") == std::string::npos) {
    std::printf("%s\n", written.c_str());
    return 4;
  }
  return 0;
}
