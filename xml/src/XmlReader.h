// The XML text reader: turns the characters of a source into nodes. Internal header.
#pragma once

#include <cstdint>
#include <string>

#include "XmlNameTable.h"
#include "XmlNode.h"
#include "XmlSource.h"

namespace torvane::xml {

// Reads nodes from the source and appends each one to the children of `owner` (a document)
// as soon as it is recognised, interning names in `names`, the owner's table. Stops at the end
// of the text or at an end tag on the top level. Raises EXmlError with the reader's messages and
// positions; what was appended before a failure stays. Nesting deeper than MaxXmlDepth is refused,
// and the nesting costs no call stack. With an arena (the owner's, a document's), the nodes and
// their child lists are made there.
void ParseXml(TXmlNode* owner, TXmlSource& source, TXmlNameTable* names, bool preserveWhiteSpace,
              TXmlArena* arena = nullptr);

// The bytes of a character reference's code: the byte itself below 128, else its UTF-8 form.
// Returns 0 for codes that are no character (0, surrogates, above U+10FFFF).
int EncodeCharCode(uint32_t code, char out[4]) noexcept;

// printf-style formatting of a message of the table.
std::string FormatReaderMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace torvane::xml
