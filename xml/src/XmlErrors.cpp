// The message table of EXmlError, and how the exception turns a code and its arguments into text.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "TorvaneXml.h"
#include "XmlMessages.h"

namespace torvane::xml {

namespace {

using C = XmlErrorCode;

// XmlMessageOf finds an entry by position, code minus one, so a new message goes at the place its
// code has in the enumeration and the array size grows with it. Both languages are filled from the
// same argument list, and slots carry no numbers, so the two texts of an entry must take their
// arguments in the same order. AttrValueNotListed, for one, takes the attribute, the element and
// then the list of values.
constexpr std::array<TXmlMessage, 37> kTable{{
    {C::ListIndexOutOfRange, msg::kListIndex, "List index out of range"},
    {C::AttrIndexOutOfRange, msg::kAttrIndex, "Attribute index out of range"},
    {C::NameIdOutOfRange, msg::kNameId, "Name id out of range"},
    {C::InvalidName, msg::kBadName, "Invalid name: \"%s\""},
    {C::AttrWithoutName, msg::kAttrNoName, "Cannot set an attribute value: no name given."},
    {C::HexWidthTooLarge, msg::kHexDigits,
     "Cannot set an attribute value: too many hexadecimal digits."},
    {C::CommentHoldsEnd, msg::kCommentEnd, "A comment cannot contain \"-->\""},
    {C::PIHoldsEnd, msg::kPIEnd, "A processing instruction cannot contain \"?>\""},
    {C::DeclarationNotAttrs, msg::kDeclarationData,
     "The data of an XML declaration must be attributes in quotes"},
    {C::NodeCycle, msg::kNodeCycle, "A node cannot become a descendant of itself"},
    {C::TreeTooDeep, msg::kTreeTooDeep, "Elements are nested more than 10000 levels deep."},
    {C::AttrNotSet, msg::kAttrNotSet, "Attribute \"%s\" is not set"},
    {C::AttrNotFound, msg::kAttrNotFound, "Attribute \"%s\" not found"},
    {C::AttrValueNotListed, msg::kAttrBadValue,
     "Invalid value of attribute \"%s\" of element \"%s\".\r\nValid values:\r\n%s"},
    {C::ChildNotFound, msg::kChildNotFound, "Error: child element \"%s\" not found."},
    {C::SearchNotSupported, msg::kNotSupported, "This feature is not supported by TorvaneXml"},
    {C::NameStartExpected, msg::kNameStart, "A name must begin with a letter or \"_\""},
    {C::NumberExpected, msg::kNumberExpected, "Number expected"},
    {C::HexNumberExpected, msg::kHexExpected, "Hexadecimal number expected"},
    {C::ReferenceExpected, msg::kRefStart, "\"#\" or the name of a character entity expected"},
    {C::UnknownEntity, msg::kRefName, "Unknown character entity name"},
    {C::CharCodeInvalid, msg::kBadCharCode, "Invalid character code"},
    {C::TextExpected, msg::kExpected, "\"%s\" expected"},
    {C::LtInAttrValue, msg::kLtInAttr, "The character \"<\" cannot be used in attribute values"},
    {C::AttrValueExpected, msg::kAttrValueExpected, "Attribute value expected"},
    {C::QuotedValueExpected, msg::kQuotedExpected, "Quoted string expected"},
    {C::ElementUnfinished, msg::kElementUnfinished, "Unfinished element definition"},
    {C::ElementNameBadChar, msg::kElementBadChar, "Invalid character in element name"},
    {C::NestingTooDeep, msg::kTooDeep, "Elements are nested more than 10000 levels deep"},
    {C::BinaryReadError, msg::kBinRead, "Error reading data."},
    {C::BinaryValueKindRead, msg::kBinReadValue, "Error reading a value: invalid type."},
    {C::BinaryNodeKindRead, msg::kBinReadNode, "Error reading binary XML: invalid node type"},
    {C::BinaryTooDeep, msg::kBinTooDeep, "Elements are nested more than 10000 levels deep."},
    {C::BinaryValueKindWrite, msg::kBinWriteValue, "Error writing a value: invalid type."},
    {C::BinaryNodeKindWrite, msg::kBinWriteNode, "Error writing binary XML: invalid node type"},
    {C::BinaryStringTooLong, msg::kBinWriteTooLong, "Error writing binary XML: string too long"},
    {C::BinaryStringNotWide, msg::kBinWriteWide,
     "Error writing binary XML: the string cannot be written in UTF-16"},
}};

// Entry 0 must hold code 1, entry 36 code 37. An entry out of place stops the build instead of
// giving an error the wrong text.
constexpr bool CodesFollowTheTable() {
  for (size_t i = 0; i < kTable.size(); ++i)
    if (static_cast<size_t>(kTable[i].Code) != i + 1) return false;
  return true;
}
static_assert(CodesFollowTheTable(), "the table lists the codes in order, from 1");
// The limit is spelled out as digits in the table, so changing MaxXmlDepth means editing those
// texts too.
static_assert(MaxXmlDepth == 10000, "the English texts name the depth limit");

// Fills the "%s" and "%d" slots of a message in order. The arguments come from documents, so
// they are inserted as plain text and never read as a format themselves.
std::string FillSlots(std::string_view pattern, const std::vector<std::string>& args,
                      std::initializer_list<int32_t> numbers = {}) {
  // With the argument "id", the pattern Attribute "%s" not found becomes Attribute "id" not found.
  // A slot with no argument left is dropped from the text, as is a percent sign with any other
  // letter, and surplus arguments are ignored, so a mismatch never throws.
  std::string text;
  auto arg = args.begin();
  auto number = numbers.begin();
  size_t pos = 0;
  for (size_t slot; (slot = pattern.find('%', pos)) != std::string_view::npos; pos = slot + 2) {
    text.append(pattern, pos, slot - pos);
    const char kind = slot + 1 < pattern.size() ? pattern[slot + 1] : '\0';
    if (kind == 's' && arg != args.end()) text.append(*arg++);
    if (kind == 'd' && number != numbers.end()) text.append(std::to_string(*number++));
  }
  // A percent sign at the very end puts pos one past the size, where append would throw
  // std::out_of_range.
  if (pos < pattern.size()) text.append(pattern, pos);
  return text;
}

// The Russian text without the reader's position.
std::string_view RussianWithoutPosition(const TXmlMessage& message) {
  // Errors raised without a position pass no numbers, so number slots left in the text would come
  // out blank. A message that lacks the suffix is used whole.
  std::string_view text = message.Russian;
  if (text.ends_with(kPositionSuffix)) text.remove_suffix(std::string_view(kPositionSuffix).size());
  return text;
}

// "Number expected" with the file a.xml gives "Number expected (a.xml)".
std::string WithFileName(std::string text, const std::string& fileName) {
  if (fileName.empty()) return text;
  return text + " (" + fileName + ")";
}

}  // namespace

std::span<const TXmlMessage> XmlMessageTable() noexcept {
  return kTable;
}

// Code 0 wraps round to a huge index and code 38 gives 37, one past the end; both get the first
// entry, so the lookup cannot fail while an error is being reported.
const TXmlMessage& XmlMessageOf(XmlErrorCode code) noexcept {
  const auto index = static_cast<size_t>(code) - 1;
  return index < kTable.size() ? kTable[index] : kTable[0];
}

// No line or column appears in either language: the Russian text loses its suffix and the English
// ones have no number slots.
std::string XmlErrorText(XmlErrorCode code, XmlLanguage language,
                         const std::vector<std::string>& args) {
  const TXmlMessage& message = XmlMessageOf(code);
  return FillSlots(language == XmlLanguage::Russian ? RussianWithoutPosition(message)
                                                    : std::string_view(message.English),
                   args);
}

// The base class is built first and only reads args; they are moved into the detail afterwards, in
// the body. Without arguments FDetail stays null, which FileName and Text both allow for.
EXmlError::EXmlError(XmlErrorCode code, std::vector<std::string> args)
    : std::runtime_error(FillSlots(RussianWithoutPosition(XmlMessageOf(code)), args)), FCode(code) {
  if (!args.empty()) FDetail = std::make_shared<const TDetail>(TDetail{std::move(args), {}});
}

// The whole Russian text is used here, and its number slots take the line first, then the column.
// The display column is only stored and does not reach the message.
EXmlError::EXmlError(XmlErrorCode code, std::vector<std::string> args, int32_t line, int32_t column,
                     int32_t displayColumn)
    : std::runtime_error(FillSlots(XmlMessageOf(code).Russian, args, {line, column})),
      FCode(code),
      FLine(line),
      FColumn(column),
      FDisplayColumn(displayColumn) {
  if (!args.empty()) FDetail = std::make_shared<const TDetail>(TDetail{std::move(args), {}});
}

// Starting from the finished what() keeps the position already written there. The detail is const,
// so the arguments are copied into a new one, which is made even when there are none because it
// has to hold the file name.
EXmlError::EXmlError(const EXmlError& failure, const std::string& fileName)
    : std::runtime_error(WithFileName(failure.what(), fileName)),
      FCode(failure.FCode),
      FLine(failure.FLine),
      FColumn(failure.FColumn),
      FDisplayColumn(failure.FDisplayColumn) {
  FDetail = std::make_shared<const TDetail>(
      TDetail{failure.FDetail ? failure.FDetail->Args : std::vector<std::string>{}, fileName});
}

// The result is a reference, so the empty name needs an object that outlives the call.
const std::string& EXmlError::FileName() const noexcept {
  static const std::string kNone;
  return FDetail ? FDetail->FileName : kNone;
}

// The text is rebuilt from the code and the arguments, so it can differ from what(): a reader's
// error has its position in what() but not here, where callers must take it from the stored line
// and column.
std::string EXmlError::Text(XmlLanguage language) const {
  static const std::vector<std::string> kNoArgs;
  const std::string text = XmlErrorText(FCode, language, FDetail ? FDetail->Args : kNoArgs);
  return WithFileName(text, FileName());
}

[[noreturn]] void ThrowXmlError(XmlErrorCode code) {
  throw EXmlError(code);
}

// For failures that have no place in a source text; the line and column keep their defaults.
[[noreturn]] void ThrowXmlError(XmlErrorCode code, std::vector<std::string> args) {
  throw EXmlError(code, std::move(args));
}

}  // namespace torvane::xml
