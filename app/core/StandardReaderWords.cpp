/*
 * Turns an expat error code and the offset where the parser stopped into a sentence and the place
 * it speaks of. RefusalNote picks the words by code; for an invalid token, which has many causes,
 * InvalidToken looks at the bytes on both sides of the offset and often moves the place back to
 * where the mistake begins. The reader's place relative to the root element settles cases that the
 * bytes alone leave open. Two further functions read and describe character references whose
 * character changes once sealed. Nothing here keeps state between calls.
 */
#include "StandardReaderWords.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace torvane::app {

namespace {

// Appended straight to a phrase without an end mark, hence the leading semicolon.
constexpr char kRefused[] = "; standard XML readers refuse it.";
constexpr char kBlanks[] = " \t\r\n";

// The size test comes first because substr throws when `at` lies past the end; `at` equal to the
// size is allowed and matches nothing but an empty `what`.
bool Has(std::string_view text, size_t at, std::string_view what) {
  return at <= text.size() && text.substr(at).starts_with(what);
}
// True when `what` ends exactly at `at`: in "a<!D" with `at` 3, the two bytes from 1 are "<!".
bool Before(std::string_view text, size_t at, std::string_view what) {
  return at >= what.size() && at <= text.size() && text.substr(at - what.size()).starts_with(what);
}

// Text in double quotes. Built by appending: g++ 12 warns wrongly about "\"" + string + "\"".
std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

std::string Hex(unsigned long value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*lX", digits, value);
  return buffer;
}

// The UTF-8 character at `at`: its code and length, or length 0 for bytes that are not UTF-8.
// Surrogates are decoded (to be named), overlong forms are not.
struct Decoded {
  unsigned long code = 0;
  size_t length = 0;
};
// `at` must be less than text.size(), since the lead byte is read unchecked; both callers test
// this first.
Decoded DecodeAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // 80 to BF only continue a character, C0 and C1 could only start overlong forms, and F5 upwards
  // would pass U+10FFFF, so all of these get length 0.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return {};
  // The shift leaves the lead byte's payload bits: 1F for two bytes, 0F for three, 07 for four. E2
  // 82 AC starts as 2, becomes 82 and then 20AC.
  unsigned long code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length: the smallest code that needs that many bytes. E0 80 80 decodes to 0, below
  // 800, and is refused as overlong.
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF) return {};
  return {code, length};
}

// A character as a message names it: "x" for a printable ASCII one, else U+XXXX.
std::string CharacterName(std::string_view text, size_t at) {
  if (at >= text.size()) return "the end of the text";
  const Decoded decoded = DecodeAt(text, at);
  // A blank or control character would be invisible between quotes, so it falls through to the U+
  // form.
  if (decoded.length == 1 && decoded.code > ' ' && decoded.code < 0x7F) {
    return Quoted(std::string(1, static_cast<char>(decoded.code)));
  }
  if (decoded.length == 0) return "the byte 0x" + Hex(static_cast<unsigned char>(text[at]), 2);
  return "U+" + Hex(decoded.code, 4);
}

// What is wrong with the character at `at` itself, or "" when it is a character XML allows.
std::string BadCharacterWords(std::string_view text, size_t at) {
  if (at >= text.size()) return {};
  const Decoded decoded = DecodeAt(text, at);
  if (decoded.length == 0) {
    return "bytes that are not UTF-8 (0x" + Hex(static_cast<unsigned char>(text[at]), 2) + ")" +
           kRefused;
  }
  const unsigned long code = decoded.code;
  if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') {
    return "the control character U+" + Hex(code, 4) + ", which XML does not allow" + kRefused;
  }
  if (code >= 0xD800 && code <= 0xDFFF) {
    return "a UTF-16 surrogate (U+" + Hex(code, 4) + ") written in UTF-8, which is no character" +
           kRefused;
  }
  if (code == 0xFFFE || code == 0xFFFF) {
    return "U+" + Hex(code, 4) + ", which is no character" + kRefused;
  }
  return {};
}

// The start of character data before the root element that ends at `at`, or npos when only
// blanks (or markup) stand there.
size_t TextBeforeRoot(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  // With the reader stopped at 0, the mark's first byte is neither "<" nor a blank and would pass
  // for text.
  const bool byteOrderMark = at == 0 && Has(text, 0, "\xEF\xBB\xBF");
  if (at < text.size() && text[at] != '<' && !std::strchr(kBlanks, text[at]) && !byteOrderMark) {
    return at;  // the reader stopped on the text itself
  }
  // If the nearest bracket before `at` is "<", the reader was inside markup and no text precedes
  // it; after a ">" the search starts behind it. For "ab<r/>" with `at` 2 there is no bracket, so
  // the result is 0.
  const size_t markup = text.substr(0, at).find_last_of("<>");
  if (markup != std::string_view::npos && text[markup] == '<') return std::string_view::npos;
  size_t start = markup == std::string_view::npos ? 0 : markup + 1;
  if (start == 0 && Has(text, 0, "\xEF\xBB\xBF")) start = 3;  // the byte order mark
  const size_t first = text.find_first_not_of(kBlanks, start);
  return first < at ? first : std::string_view::npos;
}

std::string WhatFollowsTheRoot(std::string_view text, size_t at) {
  // Longer openings are tested first, because "<" alone would match them all.
  if (Has(text, at, "<![CDATA[")) return "a CDATA section after the root element";
  if (Has(text, at, "</")) return "an end tag after the root element";
  if (Has(text, at, "<!")) return "a declaration after the root element";
  if (Has(text, at, "<")) return "a second top-level element";
  return "text after the root element";
}

std::string AttributeName(std::string_view text, size_t at) {
  const size_t end = std::min(text.find_first_of(" \t\r\n=", at), at + 200);
  return std::string(text.substr(at, end - at));
}

std::string Reference(std::string_view text, size_t at) {
  const size_t end = text.find(';', at);
  // Without a semicolon close by, this may be no complete reference, so a short piece is quoted
  // instead of a long run of text.
  if (end == std::string_view::npos || end - at > 16) return std::string(text.substr(at, 8));
  return std::string(text.substr(at, end + 1 - at));
}

StandardReaderNote InvalidToken(std::string_view text, size_t at, ReaderPlace place) {
  // Stray text is looked for first: the mistake to show is where it starts, which may lie before
  // the place where the reader stopped.
  if (place == ReaderPlace::BeforeRoot) {
    const size_t start = TextBeforeRoot(text, at);
    if (start != std::string_view::npos) {
      if (std::string words = BadCharacterWords(text, start); !words.empty()) return {start, words};
      return {start, std::string("text before the root element") + kRefused};
    }
  }
  if (std::string words = BadCharacterWords(text, at); !words.empty()) return {at, words};
  // The reader may stand on the first "]" or on the ">"; both lead to the same start, and 3 is the
  // length of "]]>".
  if (Has(text, at, "]]>") || (Before(text, at, "]]") && Has(text, at, ">"))) {
    return {Has(text, at, "]]>") ? at : at - 2,
            "\"]]>\" in text; standard XML readers refuse it (write \"]]&gt;\").", 3};
  }
  if (Before(text, at, "<!")) {
    return {at - 2, (Has(text, at, "DOCTYPE") ? std::string("a document type declaration here")
                                              : "\"<!\" that starts no comment or CDATA section") +
                        kRefused};
  }
  if (Before(text, at, "--")) return {at - 2, std::string("\"--\" inside a comment") + kRefused};
  // This must precede the name test below, which also matches "</" and would blame the name's
  // first character instead of the misplaced tag.
  if (place == ReaderPlace::AfterRoot &&
      (Before(text, at, "</") || (Before(text, at, "<") && Has(text, at, "/")))) {
    const size_t tag = text.rfind('<', at);
    return {tag, std::string("an end tag after the root element") + kRefused};
  }
  if (Before(text, at, "<") || Before(text, at, "</") || Before(text, at, "<?")) {
    return {at, "a name cannot start with " + CharacterName(text, at) + kRefused};
  }
  const size_t open = text.substr(0, at).find_last_of("<>");
  // No blank between "<?" and `at` means the target is still being read: in "<?a+b?>" with `at` 3
  // the "+" is named. npos also counts as at or after `at`.
  if (open != std::string_view::npos && Has(text, open, "<?") &&
      text.find_first_of(kBlanks, open) >= at) {
    return {at,
            "the target of a processing instruction must be followed by a blank or \"?>\", not " +
                CharacterName(text, at) + kRefused};
  }
  return {at, CharacterName(text, at) + " is not allowed here" + kRefused};
}

}  // namespace

// `at` must not exceed text.size(), because some helpers call substr with it; the caller clamps
// its offset. A code without a case of its own gets expat's own wording.
StandardReaderNote RefusalNote(int error, std::string_view text, size_t at, ReaderPlace place) {
  switch (static_cast<XML_Error>(error)) {
    case XML_ERROR_INVALID_TOKEN:
      return InvalidToken(text, at, place);
    case XML_ERROR_SYNTAX:
      if (place == ReaderPlace::BeforeRoot) {
        const size_t start = TextBeforeRoot(text, at);
        if (start != std::string_view::npos) {
          return {start, std::string("text before the root element") + kRefused};
        }
      }
      return {at, std::string("markup that standard XML readers cannot read here") + kRefused};
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      return {at, WhatFollowsTheRoot(text, at) + kRefused};
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      return {at, "the attribute " + Quoted(AttributeName(text, at)) +
                      " is repeated; the later value wins here, standard XML readers refuse it."};
    case XML_ERROR_BAD_CHAR_REF:
      return {at, Quoted(Reference(text, at)) + " refers to a character that XML does not allow" +
                      kRefused};
    case XML_ERROR_MISPLACED_XML_PI:
      return {at, std::string("an XML declaration that is not at the very start of the text") +
                      kRefused};
    case XML_ERROR_XML_DECL:
      return {at, std::string("the XML declaration is not well-formed: it needs version first, "
                              "then encoding, then standalone=\"yes\" or \"no\"") +
                      kRefused};
    case XML_ERROR_UNKNOWN_ENCODING:
      // No kRefused here: whether the text is refused depends on the encodings a reader knows.
      return {at,
              "an encoding that not every standard XML reader knows; those that do not know it "
              "refuse the text."};
    case XML_ERROR_INCORRECT_ENCODING:
      return {at, std::string("the encoding the XML declaration names does not fit the text") +
                      kRefused};
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return {at, std::string("the text ends inside markup") + kRefused};
    case XML_ERROR_TAG_MISMATCH:
      return {at, std::string("an end tag that does not match its start tag") + kRefused};
    case XML_ERROR_UNDEFINED_ENTITY:
      return {at, std::string("a reference to an entity that is not declared") + kRefused};
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
    case XML_ERROR_RECURSIVE_ENTITY_REF:
      return {at, std::string("entities that expand without measure") + kRefused};
    case XML_ERROR_NO_MEMORY:
      return {at, "there was not enough memory to read the text as standard XML readers do."};
    default:
      return {at, std::string(XML_ErrorString(static_cast<XML_Error>(error))) + kRefused};
  }
}

long CharacterReferenceCode(std::string_view reference) {
  if (!reference.starts_with("&#") || !reference.ends_with(";")) return -1;
  // The two tests above guarantee at least three characters, so the subtraction cannot wrap.
  // "&#xD;" leaves "xD", then "D" once the prefix is gone.
  std::string_view digits = reference.substr(2, reference.size() - 3);
  const bool hex = digits.starts_with("x");
  if (hex) digits.remove_prefix(1);
  // The limit keeps the sum below within a 64-bit long: eight hexadecimal digits reach at most
  // FFFFFFFF.
  if (digits.empty() || digits.size() > 8) return -1;
  long code = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    // "&#13;" gives 1, then 1 * 10 + 3 = 13. Whether XML allows the code is not checked here.
    code = code * (hex ? 16 : 10) + digit;
  }
  return code;
}

std::string ChangedReferenceWords(std::string_view reference, char code, bool inAttribute) {
  // Any code other than TAB or LF is called a carriage return, so callers must pass only those
  // three.
  const char* character = code == '\t' ? "tab" : code == '\n' ? "line feed" : "carriage return";
  const std::string quoted = Quoted(reference);
  if (inAttribute) {
    return quoted + " in an attribute value: the sealed XML holds a raw " + character +
           " there, which standard XML readers read as a space.";
  }
  return quoted + " in text: the sealed XML holds a raw " + character +
         " there, which standard XML readers read as a line feed.";
}

}  // namespace torvane::app
