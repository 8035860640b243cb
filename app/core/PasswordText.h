// The password as Torvane.config carries it: cut, checked and escaped so that any conforming XML
// parser gives back exactly the bytes that are the cipher key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace torvane::app {

// Only this many bytes of the password text are used, as the cipher key and in the file.
inline constexpr std::size_t kPasswordLength = 16;

// At most kPasswordLength bytes of the password text, never ending inside a UTF-8 character:
// a character that would be cut is left out whole. ASCII passwords keep their first 16 bytes.
std::string CutPassword(const std::string& passwordText);

// Why the password cannot stand in Torvane.config, or nothing when it can. XML carries no
// control character other than TAB, LF and CR, and the file is declared UTF-8.
std::optional<std::string> PasswordProblem(const std::string& password);

// The password as the value of a double-quoted attribute: '&', '<' and '"' as the XML writer
// writes them, TAB, LF and CR as character references (a parser would turn them into blanks),
// everything else unchanged.
std::string EscapePasswordAttr(const std::string& password);

}  // namespace torvane::app
