// Reads an XML configuration with the TorvaneGuard XML library, walks its elements, reads typed
// attributes of a <server> element and writes the document back.
//
//   config_walk FILE.xml             walk FILE.xml, then print it as the library writes it
//   config_walk --protected PATH     the same for the configuration a saved pair protects
//                                    (PATH: its folder or its Torvane.config)
#include <iostream>
#include <string>

#include "ProtectedConfig.h"
#include "TorvaneXml.h"

namespace {

using torvane::xml::IXmlNode;
using torvane::xml::Ref;
using torvane::xml::TXmlHandle;

// Prints each element with its attributes, indented by its depth.
void Walk(const Ref<IXmlNode>& node, int depth) {
  if (node->GetNodeType() != torvane::xml::NODE_ELEMENT) return;
  std::cout << std::string(2 * depth, ' ') << node->GetNodeName();
  for (int32_t i = 0; i < node->GetAttrCount(); ++i) {
    const std::string name = node->GetAttrName(i);
    std::cout << ' ' << name << "=\"" << node->GetAttr(name, "") << '"';
  }
  std::cout << '\n';
  const Ref<torvane::xml::IXmlNodeList> children = node->GetChildNodes();
  for (int32_t i = 0; i < children->Count(); ++i) Walk(children->Item(i), depth + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string usage = "usage: config_walk FILE.xml | config_walk --protected PATH\n";
  if (argc < 2 || (std::string(argv[1]) == "--protected" && argc < 3)) {
    std::cerr << usage;
    return 2;
  }
  try {
    Ref<torvane::xml::IXmlDocument> doc = torvane::xml::NewXmlDocument();
    if (std::string(argv[1]) == "--protected") {
      torvane::app::OpenProtectedConfig(argv[2], doc);  // decrypts and loads the XML
    } else {
      doc->LoadXmlFile(argv[1]);
    }
    if (Ref<IXmlNode> root = doc->GetRootElement()) Walk(root, 0);

    // Typed attributes, with the value to take when one is missing; the handle walks on through
    // a missing root or <server> and then gives the defaults too.
    const TXmlHandle server = TXmlHandle(doc).RootElement().FindChildElement("server");
    std::cout << "port " << server.GetIntAttr("port", 80) << ", secure "
              << server.GetBoolAttr("secure", false) << ", timeout "
              << server.GetFloatAttr("timeout", 1.5) << '\n';
    if (server) server.Node()->SetIntAttr("port", server.GetIntAttr("port", 80) + 1);
    doc->SaveXmlStream(std::cout);
  } catch (const torvane::app::ProtectedConfigError& error) {
    std::cerr << "config_walk: " << error.File() << ": " << error.Reason() << '\n';
    return 1;
  } catch (const torvane::xml::EXmlError& error) {  // the library's own: a code, two languages
    std::cerr << "config_walk: ";
    if (error.HasPosition())
      std::cerr << "line " << error.DisplayLine() << ", column " << error.DisplayColumn() << ": ";
    std::cerr << error.Text(torvane::xml::XmlLanguage::English) << '\n';
    return 1;
  } catch (const std::exception& error) {  // the file and conversion errors
    std::cerr << "config_walk: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
