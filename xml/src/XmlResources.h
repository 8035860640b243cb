// The program's resource table: named byte blocks compiled into the program, looked up by type
// and name (LoadXmlResource reads its XML from here).
//
// A resource is registered once, usually by a static registrar beside the bytes:
//   static const TXmlResourceRegistrar kSettings("XML", "SETTINGS", kSettingsBytes);
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::xml {

// Adds or replaces the resource of that type and name; the bytes are copied.
void RegisterXmlResource(std::string_view type, std::string_view name, std::string_view bytes);

// The bytes of the resource of that type and name (compared exactly), or nothing when the
// program holds none.
std::optional<std::string> FindXmlResource(std::string_view type, std::string_view name);

struct TXmlResourceRegistrar {
  TXmlResourceRegistrar(std::string_view type, std::string_view name, std::string_view bytes) {
    RegisterXmlResource(type, name, bytes);
  }
};

}  // namespace torvane::xml
