// The library's exception type, its error codes and the platform errors it raises or lets pass.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::xml {

// What failed, one code for each message of the library's table: the same failure always gives
// the same code, whatever the operation that met it. The numbers are stable.
enum class XmlErrorCode : int32_t {
  // Indexes and names handed in.
  ListIndexOutOfRange = 1,  // a node list's index
  AttrIndexOutOfRange = 2,  // an attribute's index
  NameIdOutOfRange = 3,     // a name id the node's table does not hold
  InvalidName = 4,          // a name that would not read back as a name
  AttrWithoutName = 5,      // setting an attribute of name id -1
  HexWidthTooLarge = 6,     // SetHexAttr with more digits than any value needs
  CommentHoldsEnd = 7,      // "-->" in a comment's text
  PIHoldsEnd = 8,           // "?>" in a processing instruction's data
  DeclarationNotAttrs = 9,  // XML declaration data that is not quoted attributes
  NodeCycle = 10,           // a node put under itself or its own descendant
  TreeTooDeep = 11,         // a tree would nest elements deeper than MaxXmlDepth
  // Lookups.
  AttrNotSet = 12,          // Require...Attr of an absent attribute
  AttrNotFound = 13,        // RequireEnumAttr of an absent attribute
  AttrValueNotListed = 14,  // an enumeration attribute's text is not one of the values
  ChildNotFound = 15,       // RequireChild found no child of that name
  SearchNotSupported = 16,  // a search name that is not a plain name
  // The text reader; each carries the line and column where the reader stopped.
  NameStartExpected = 17,    // a name must begin here
  NumberExpected = 18,       // a decimal character reference without digits
  HexNumberExpected = 19,    // a hexadecimal character reference without digits
  ReferenceExpected = 20,    // the text ends right after "&"
  UnknownEntity = 21,        // an entity name other than the five predefined ones
  CharCodeInvalid = 22,      // a character reference to no character
  TextExpected = 23,         // a required character or run is missing (what() names it)
  LtInAttrValue = 24,        // "<" inside an attribute value
  AttrValueExpected = 25,    // the text ends after "="
  QuotedValueExpected = 26,  // an attribute value that does not begin with a quote
  ElementUnfinished = 27,    // the text ends right after an element's name
  ElementNameBadChar = 28,   // an element's name is followed by something other than blank,
                             // "/" or ">"
  NestingTooDeep = 29,       // elements nested deeper than MaxXmlDepth
  // The binary form.
  BinaryReadError = 30,       // malformed or truncated binary data
  BinaryValueKindRead = 31,   // a value of a kind the form does not know
  BinaryNodeKindRead = 32,    // a node of a kind the form does not know
  BinaryTooDeep = 33,         // elements nested deeper than MaxXmlDepth
  BinaryValueKindWrite = 34,  // a value the form cannot hold
  BinaryNodeKindWrite = 35,   // a node the form cannot hold
  BinaryStringTooLong = 36,   // a string too long for the form's 32-bit lengths
  BinaryStringNotWide = 37,   // a string UTF-16 would not give back as written
};

// The languages of the message table: every message has a Russian text (what() gives it) and an
// English one.
enum class XmlLanguage { English, Russian };

// Every failure of the XML library itself. what() is the Russian text of the library's message
// table, byte for byte, with its arguments (and for the text reader "(стр. L, поз. C)" at its
// end); Code() says which message it is, and Text() gives it in either language without the
// position, for a front end that shows the position in its own words.
//
// Positions are those of the text reader: Line() counts from 0, and Column() as the reader
// counts (the first character of the text is column 0, the first character after a line break
// column 1; UTF-8 bytes, not characters). DisplayLine() and DisplayColumn() give the same place
// as people count it: both from 1, the column in characters. An error without a position gives
// -1 for Line() and Column() and 0 for DisplayLine() and DisplayColumn().
class EXmlError : public std::runtime_error {
 public:
  // A failure without a position; `args` fill the message's "%s" slots in order.
  explicit EXmlError(XmlErrorCode code, std::vector<std::string> args = {});
  // A failure of the text reader at a position (displayColumn from 1, in characters).
  EXmlError(XmlErrorCode code, std::vector<std::string> args, int32_t line, int32_t column,
            int32_t displayColumn);
  // The same failure met while loading a file: what() becomes "<message> (<fileName>)".
  EXmlError(const EXmlError& failure, const std::string& fileName);

  XmlErrorCode Code() const noexcept { return FCode; }
  bool HasPosition() const noexcept { return FLine >= 0; }
  int32_t Line() const noexcept { return FLine; }
  int32_t Column() const noexcept { return FColumn; }
  int32_t DisplayLine() const noexcept { return FLine >= 0 ? FLine + 1 : 0; }
  int32_t DisplayColumn() const noexcept { return FLine >= 0 ? FDisplayColumn : 0; }
  // The file whose load failed (LoadXmlFile), or "".
  const std::string& FileName() const noexcept;
  // The message in `language` with its arguments, without the position; a file load's failure
  // ends with the file name in parentheses, as what() does.
  std::string Text(XmlLanguage language) const;

 private:
  struct TDetail {
    std::vector<std::string> Args;
    std::string FileName;
  };

  XmlErrorCode FCode;
  int32_t FLine = -1;
  int32_t FColumn = -1;
  int32_t FDisplayColumn = 0;
  std::shared_ptr<const TDetail> FDetail;  // shared, so that copying the exception cannot fail
};

// The text of a code's message in `language`, with its "%s" slots filled from `args` in order and
// without the reader's position.
std::string XmlErrorText(XmlErrorCode code, XmlLanguage language,
                         const std::vector<std::string>& args = {});

// An object handed in through an interface is not one of the library's own.
class EInvalidCast : public std::runtime_error {
 public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
  using std::runtime_error::runtime_error;
};

// A value or a text cannot be converted to the requested kind.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be opened for reading: "Cannot open file "%s". %s".
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be created: "Cannot create file "%s". %s".
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream delivered fewer bytes than announced, or refused a write.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace torvane::xml
