/*
 * Checks which language the user gets from the locale settings and how an error becomes the text
 * shown to them. The language tests pass three locale values straight to the chooser, then go
 * through the environment once. The error tests build on that: they give the language explicitly
 * first, then set a locale and let the one-argument call find it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestFiles.h"
#include "TorvaneXml.h"
#include "UserMessages.h"

using namespace torvane::app;
using namespace torvane::app::testing;
using torvane::xml::EXmlError;
using torvane::xml::XmlErrorCode;
using torvane::xml::XmlLanguage;

namespace {

TEST(UserLanguage, RussianOnlyWhenTheFirstLocaleSetSaysSo) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    XmlLanguage language;
  };
  constexpr auto En = XmlLanguage::English;
  constexpr auto Ru = XmlLanguage::Russian;
  // The language part has to be exactly "ru", ended by "_", "." or the end of the value, so
  // "rue_UA" stays English though it begins with the same letters.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, En},
      {nullptr, nullptr, "ru_RU.UTF-8", Ru},
      {nullptr, nullptr, "ru", Ru},
      {nullptr, nullptr, "ru_UA@latin", Ru},
      {nullptr, nullptr, "ru.UTF-8", Ru},
      {nullptr, nullptr, "rue_UA", En},
      {nullptr, nullptr, "en_US.UTF-8", En},
      {nullptr, nullptr, "C", En},
      {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Ru},  // LC_MESSAGES before LANG
      {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", En},
      {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", En},  // LC_ALL before both
      {"ru_RU.UTF-8", "en_US", "en_US", Ru},
      {"", "", "ru_RU.UTF-8", Ru},  // empty values count as not set
  };
  for (const Case& c : cases) {
    // A null char pointer must not be streamed, so an unset variable prints as "-".
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.language)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  const TScopedLocale russian("ru_RU.UTF-8");
  EXPECT_EQ(UserLanguage(), Ru);
}

// One position, as people count it, before the library's message in the user's language.
TEST(UserErrorText, GivesOnePositionAndTheMessageInTheUsersLanguage) {
  struct Case {
    std::string xml;
    std::string english;
    std::string russian;
  };
  // The position words stay English in both languages. Columns count characters: in "<я x=1/>" the
  // unquoted 1 is column 6, though я takes two bytes in UTF-8 and a byte count would give 7.
  const Case cases[] = {
      {"<a x=1/>", "line 1, column 6: Quoted string expected",
       "line 1, column 6: Ожидается строковая константа"},
      {"<r>\n<я x=1/></r>", "line 2, column 6: Quoted string expected",
       "line 2, column 6: Ожидается строковая константа"},
      {"<a></b>", "line 1, column 6: \"a\" expected", "line 1, column 6: Ожидается \"a\""},
      {"<a*>", "line 1, column 3: Invalid character in element name",
       "line 1, column 3: Некорретный символ в имени элемента"},
  };
  for (const Case& c : cases) {
    try {
      torvane::xml::NewXmlDocument()->LoadXmlText(c.xml);
      // Without this, a text the reader accepted would skip the catch block and pass unchecked.
      ADD_FAILURE() << "no error: " << c.xml;
    } catch (const EXmlError& error) {
      EXPECT_EQ(UserErrorText(error, XmlLanguage::English), c.english);
      EXPECT_EQ(UserErrorText(error, XmlLanguage::Russian), c.russian);
      const TScopedLocale russian("ru_RU.UTF-8");
      // The cast hides the static type, so the position and translation must be found through the
      // base class.
      EXPECT_EQ(UserErrorText(static_cast<const std::exception&>(error)), c.russian);
    }
  }
}

TEST(UserErrorText, ErrorsWithoutAPositionAreTheirMessageAlone) {
  const EXmlError error(XmlErrorCode::AttrNotSet, {"port"});
  EXPECT_EQ(UserErrorText(error, XmlLanguage::English), "Attribute \"port\" is not set");
  EXPECT_EQ(UserErrorText(error, XmlLanguage::Russian), "Не задан атрибут \"port\"");
  const TScopedLocale english("en_US.UTF-8");
  EXPECT_EQ(UserErrorText(std::runtime_error("disk full")), "disk full");
  // Zero for both means no position, which gives an empty string.
  EXPECT_EQ(PositionText(0, 0), "");
  EXPECT_EQ(PositionText(3, 7), "line 3, column 7");
}

}  // namespace
