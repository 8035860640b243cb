#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "OutputFolder.h"
#include "PasswordText.h"
#include "PointerConfig.h"

using namespace torvane::app;

namespace {

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<!-- Written by TorvaneGuard: the encrypted configuration and its password -->\r\n"
    "<configServer>\r\n";

std::string ExpectedFile(const std::string& passwordInFile) {
  return kHead + "    <config file=\"Torvane.enc\" password=\"" + passwordInFile +
         "\"/>\r\n</configServer>\r\n";
}

TEST(PointerConfig, CutsEscapesAndWritesTheFiveLinesByteForByte) {
  struct Case {
    std::string passwordText;
    std::string cut;     // the cipher key
    std::string inFile;  // what line 4 carries
  };
  const Case cases[] = {
      {"secret", "secret", "secret"},
      {"0123456789abcdefXYZ", "0123456789abcdef", "0123456789abcdef"},
      {"   ", "   ", "   "},
      {"a\"b", "a\"b", "a&quot;b"},
      {"&", "&", "&amp;"},
      {"x<y>z'", "x<y>z'", "x&lt;y>z'"},
      // Cut first, escape after: the entity may run past 16 characters.
      {"aaaaaaaaaaaaaaa&bc", "aaaaaaaaaaaaaaa&", "aaaaaaaaaaaaaaa&amp;"},
      // A conforming parser turns raw TAB, LF and CR in an attribute into blanks.
      {"a\tb\nc\rd", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
      // The cut counts bytes and never splits a character: eight two-byte letters fill the key,
      // a two-byte letter across the boundary is left out whole, and so are three- and four-byte
      // ones.
      {"ПарольПароль", "Пароль\xd0\x9f\xd0\xb0", "Пароль\xd0\x9f\xd0\xb0"},
      {"aaaaaaaaaaaaaaaП", "aaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaa"},
      {"aaaaaaaaaaaaaa€", "aaaaaaaaaaaaaa", "aaaaaaaaaaaaaa"},
      {"aaaaaaaaaaaaa€", "aaaaaaaaaaaaa€", "aaaaaaaaaaaaa€"},
      {"aaaaaaaaaaaaaa\xf0\x9f\x94\x91", "aaaaaaaaaaaaaa", "aaaaaaaaaaaaaa"},
      {"aaaaaaaaaaaa\xf0\x9f\x94\x91z", "aaaaaaaaaaaa\xf0\x9f\x94\x91",
       "aaaaaaaaaaaa\xf0\x9f\x94\x91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwordText);
    const std::string cut = CutPassword(c.passwordText);
    EXPECT_EQ(cut, c.cut);
    EXPECT_FALSE(PasswordProblem(cut));
    EXPECT_EQ(PointerConfigText(cut), ExpectedFile(c.inFile));
  }
}

TEST(PointerConfig, RefusesPasswordsThatXmlCannotCarry) {
  const std::string refused[] = {
      // control characters
      std::string("a\0b", 3),
      "\x01",
      "bell\x07",
      "\x1b[0m",
      // not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate, a non-character
      "\xff",
      "\xc3",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xef\xbf\xbe",
  };
  for (const std::string& password : refused) {
    EXPECT_TRUE(PasswordProblem(password)) << password;
  }
  for (const std::string password : {"\x7f ok", "tab\there", "é", "密码"}) {
    EXPECT_FALSE(PasswordProblem(password)) << password;
  }
}

TEST(OutputFolder, ResolvesHomeRelativeAndAbsoluteFolders) {
  struct Case {
    std::string text, home, resolved;
  };
  const Case cases[] = {
      {"/srv/out", "/home/u", "/srv/out/"},
      {"/srv/out/", "/home/u", "/srv/out/"},
      {"/", "/home/u", "/"},
      {"~", "/home/u", "/home/u/"},
      {"~/", "/home/u", "/home/u/"},
      {"~/configs", "/home/u", "/home/u/configs/"},
      {"configs/a", "/home/u/", "/home/u/configs/a/"},
      {"~other/x", "/home/u", "/home/u/~other/x/"},
      {"", "/home/u", ""},
      {"configs", "", ""},
      {"/abs", "", "/abs/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveOutputFolder(c.text, c.home), c.resolved) << c.text << " @ " << c.home;
  }
}

}  // namespace
