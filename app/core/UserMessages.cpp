/*
 * Turns a failure into one line for the user. An XML library error gets its position in front and
 * its message in the language chosen from the locale variables; any other exception is shown as
 * its own what() text.
 */
#include "UserMessages.h"

#include <cstdlib>
#include <string_view>

namespace torvane::app {

xml::XmlLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  std::string_view locale;
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // "ru", "ru_RU.UTF-8", "ru_UA@...": the language part before any territory, code set or
  // modifier.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  // The comparison is exact: "ru_RU.UTF-8" is cut at the "_" to "ru" and matches, while "C", "RU"
  // or no value at all gives English. Without a separator the whole value is compared.
  return language == "ru" ? xml::XmlLanguage::Russian : xml::XmlLanguage::English;
}

xml::XmlLanguage UserLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string PositionText(int displayLine, int displayColumn) {
  if (displayLine <= 0) return {};
  return "line " + std::to_string(displayLine) + ", column " + std::to_string(displayColumn);
}

std::string UserErrorText(const xml::EXmlError& error, xml::XmlLanguage language) {
  const std::string position = PositionText(error.DisplayLine(), error.DisplayColumn());
  const std::string text = error.Text(language);
  return position.empty() ? text : position + ": " + text;
}

std::string UserErrorText(const std::exception& error) {
  if (const auto* xmlError = dynamic_cast<const xml::EXmlError*>(&error)) {
    return UserErrorText(*xmlError, UserLanguage());
  }
  return error.what();
}

}  // namespace torvane::app
