// How the programs show a failure to the user: the library's messages in the user's language,
// with one position, counted as people count.
#pragma once

#include <exception>
#include <string>

#include "XmlErrors.h"

namespace torvane::app {

// The language of the library's messages for this user: Russian when the locale's messages are
// Russian (the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, as the C library
// reads it), English otherwise. The programs' own texts are English.
xml::XmlLanguage UserLanguage();
// The same for the given values of LC_ALL, LC_MESSAGES and LANG (each may be null).
xml::XmlLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// "line L, column C" for a position people count from 1 (the column in characters); "" for
// line 0, which means there is none.
std::string PositionText(int displayLine, int displayColumn);

// A library error as the user reads it: "line L, column C: <message>" (or the message alone when
// it has no position), the message in `language`.
std::string UserErrorText(const xml::EXmlError& error, xml::XmlLanguage language);
// The same in UserLanguage(); any other error is its what().
std::string UserErrorText(const std::exception& error);

}  // namespace torvane::app
