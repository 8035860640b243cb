// Why a standard XML reader refuses a text, in plain words and at the place a person would look,
// from the reader's error code and the bytes around where it stopped.
#pragma once

#include <string>
#include <string_view>

#include "StandardXmlReader.h"

namespace torvane::app {

enum class ReaderPlace { BeforeRoot, InRoot, AfterRoot };

// `error` is the reader's error code, `offset` where it stopped in `text`.
StandardReaderNote RefusalNote(int error, std::string_view text, size_t offset, ReaderPlace place);

// The code of a character reference such as "&#13;" or "&#xD;", or -1 when it is not one or its
// number is out of range.
long CharacterReferenceCode(std::string_view reference);

// What happens to the character reference `reference` (to `code`: TAB, LF or CR) once sealed.
std::string ChangedReferenceWords(std::string_view reference, char code, bool inAttribute);

}  // namespace torvane::app
