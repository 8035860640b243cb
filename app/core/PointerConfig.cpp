/*
 * Builds the pointer file's text, in which only the password varies; it is escaped here, so
 * callers pass it unescaped.
 */
#include "PointerConfig.h"

#include "PasswordText.h"

namespace torvane::app {

std::string PointerConfigText(const std::string& password) {
  constexpr char kLineEnd[] = "\r\n";
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
  text += kLineEnd;
  text += "<!-- Written by TorvaneGuard: the encrypted configuration and its password -->";
  text += kLineEnd;
  text += "<configServer>";
  text += kLineEnd;
  // The file name repeats the value of kEncryptedFileName; change both together.
  text += "    <config file=\"Torvane.enc\" password=\"" + EscapePasswordAttr(password) + "\"/>";
  text += kLineEnd;
  text += "</configServer>";
  text += kLineEnd;
  return text;
}

}  // namespace torvane::app
