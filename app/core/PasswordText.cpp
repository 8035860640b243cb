#include "PasswordText.h"

namespace torvane::app {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at `at`, advancing `at` past it; nothing for bytes that
// are not a shortest-form sequence of a scalar value.
std::optional<char32_t> NextCodePoint(const std::string& text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuationByte(text[at + i])) return std::nullopt;
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return code;
}

// The characters XML 1.0 allows in a document.
bool IsXmlChar(char32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

std::string CutPassword(const std::string& passwordText) {
  if (passwordText.size() <= kPasswordLength) return passwordText;
  std::size_t end = kPasswordLength;
  // The byte after the cut continues a character: leave that whole character out. A stray run
  // of continuation bytes is no character at all and is cut where it stands.
  std::size_t lead = end;
  while (lead > 0 && IsContinuationByte(passwordText[lead])) --lead;
  if (lead < end && !IsContinuationByte(passwordText[lead]) &&
      static_cast<unsigned char>(passwordText[lead]) >= 0xC0) {
    end = lead;
  }
  return passwordText.substr(0, end);
}

std::optional<std::string> PasswordProblem(const std::string& password) {
  for (std::size_t at = 0; at < password.size();) {
    const std::optional<char32_t> code = NextCodePoint(password, at);
    if (!code) return "The password is not valid UTF-8 text, which Torvane.config cannot carry.";
    if (!IsXmlChar(*code)) {
      return "The password holds a control character, which Torvane.config cannot carry.";
    }
  }
  return std::nullopt;
}

std::string EscapePasswordAttr(const std::string& password) {
  std::string out;
  out.reserve(password.size());
  for (const char c : password) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace torvane::app
