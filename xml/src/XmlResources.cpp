#include "XmlResources.h"

#include <map>
#include <mutex>
#include <utility>

namespace torvane::xml {

namespace {

struct ResourceTable {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries;
};

// Built on first use, so that registrars in other translation units may run before this one's
// static objects are initialised.
ResourceTable& Resources() {
  static ResourceTable table;
  return table;
}

}  // namespace

void RegisterXmlResource(std::string_view type, std::string_view name, std::string_view bytes) {
  ResourceTable& table = Resources();
  std::lock_guard<std::mutex> guard(table.lock);
  table.entries[{std::string(type), std::string(name)}] = std::string(bytes);
}

std::optional<std::string> FindXmlResource(std::string_view type, std::string_view name) {
  ResourceTable& table = Resources();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.entries.find(std::make_pair(std::string(type), std::string(name)));
  if (found == table.entries.end()) return std::nullopt;
  return found->second;
}

}  // namespace torvane::xml
