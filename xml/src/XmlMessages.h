// The library's message table (UTF-8). The Russian texts are part of the library's contract:
// callers and tests compare them byte for byte, misspellings included. Each message of
// EXmlError has its code and an English text beside it in the table at the end; the other texts
// here are the platform's own messages, raised as the platform's error types.
#pragma once

#include <span>

#include "XmlErrors.h"

namespace torvane::xml::msg {

// Node list.
inline constexpr char kListIndex[] = "Ошибка получения элемента списка: индекс выходит за пределы";

// Attributes.
inline constexpr char kAttrNoName[] = "Ошибка установки значения атрибута: не задано имя.";
inline constexpr char kAttrNotSet[] = "Не задан атрибут \"%s\"";
inline constexpr char kAttrNotFound[] = "Не найден атрибут \"%s\"";
inline constexpr char kAttrBadValue[] =
    "Неверное значение атрибута \"%s\" элемента \"%s\".\r\nДопустимые значения:\r\n%s";

// Searches.
inline constexpr char kNotSupported[] = "Данная возможность не поддерживается TorvaneXml";
inline constexpr char kChildNotFound[] = "Ошибка: не найден дочерний элемент \"%s\".";

// Text reader.
inline constexpr char kNameStart[] = "Имя должно начинаться с буквы или \"_\" (стр. %d, поз. %d)";
inline constexpr char kNumberExpected[] = "Ожидается число (стр. %d, поз. %d)";
inline constexpr char kHexExpected[] = "Ожидается шестнадцатеричное число (стр. %d, поз. %d)";
inline constexpr char kRefStart[] =
    "Ожидается \"#\" или имя упрамляющего символа (стр. %d, поз. %d)";
inline constexpr char kRefName[] = "Некорректное имя управляющего символа (стр. %d, поз. %d)";
inline constexpr char kExpected[] = "Ожидается \"%s\" (стр. %d, поз. %d)";
inline constexpr char kLtInAttr[] =
    "Символ \"<\" не может использоваться в значениях атрибутов (стр. %d, поз. %d)";
inline constexpr char kAttrValueExpected[] = "Ожидается значение атрибута (стр. %d, поз. %d)";
inline constexpr char kQuotedExpected[] = "Ожидается строковая константа (стр. %d, поз. %d)";
inline constexpr char kElementUnfinished[] = "Не завершено определение элемента";
inline constexpr char kElementBadChar[] = "Некорретный символ в имени элемента";
// Platform errors of the stream and file loads.
inline constexpr char kStreamRead[] = "Stream read error";
inline constexpr char kFOpen[] = "Cannot open file \"%s\". %s";
// Platform errors of the stream and file saves.
inline constexpr char kStreamWrite[] = "Stream write error";
inline constexpr char kFCreate[] = "Cannot create file \"%s\". %s";

// Binary form.
inline constexpr char kBinRead[] = "Ошибка чтения данных.";
inline constexpr char kBinReadValue[] = "Ошибка чтения значения: некорректный тип.";
inline constexpr char kBinWriteValue[] = "Ошибка записи значения: некорректный тип.";
inline constexpr char kBinReadNode[] = "Ошибка чтения двоичного XML: некорректный тип узла";
inline constexpr char kBinWriteNode[] = "Ошибка записи двоичного XML: некорректный тип узла";

}  // namespace torvane::xml::msg

namespace torvane::xml::msg {

// Added by this port: limits that keep any input from exhausting the stack or the memory.
inline constexpr char kTooDeep[] =
    "Превышена допустимая глубина вложенности элементов (стр. %d, поз. %d)";
inline constexpr char kBadCharCode[] = "Некорректный код символа (стр. %d, поз. %d)";
inline constexpr char kNodeCycle[] = "Узел не может стать потомком самого себя";
// Binary form: nesting past MaxXmlDepth, and a string too long for the form's 32-bit lengths.
inline constexpr char kBinTooDeep[] = "Превышена допустимая глубина вложенности элементов.";
inline constexpr char kBinWriteTooLong[] = "Ошибка записи двоичного XML: слишком длинная строка";
// Building a tree deeper than MaxXmlDepth, which no reader would take back.
inline constexpr char kTreeTooDeep[] = "Превышена допустимая глубина вложенности элементов.";

}  // namespace torvane::xml::msg

namespace torvane::xml::msg {

// Value conversions: the platform's own conversion messages (English, as the platform has them).
inline constexpr char kCannotConvertVariant[] =
    "Could not convert variant of type (%s) into type (%s)";
inline constexpr char kInvalidFloat[] = "'%s' is not a valid floating point value";
inline constexpr char kInvalidInteger[] = "'%s' is not a valid integer value";
inline constexpr char kInvalidBoolean[] = "'%s' is not a valid boolean value";
inline constexpr char kInvalidHex[] = "'%s' is not a valid hexadecimal value";
inline constexpr char kInvalidDateTime[] = "'%s' is not a valid date and time";
inline constexpr char kDateEncode[] = "Invalid argument to date encode";
inline constexpr char kTimeEncode[] = "Invalid argument to time encode";
inline constexpr char kDateOutOfRange[] = "Date-time value %s lies outside the years 1 to 9999";

}  // namespace torvane::xml::msg

namespace torvane::xml::msg {

// Attributes by index: an index outside the attributes is refused rather than read.
inline constexpr char kAttrIndex[] = "Ошибка получения атрибута: индекс выходит за пределы";

}  // namespace torvane::xml::msg

namespace torvane::xml::msg {

// Arguments that would give a tree its text or binary form cannot read back: a name id the
// node's table does not hold, a name that is not a name, markup closed inside a comment or an
// instruction, a hexadecimal width past what any value needs, and a string that the UTF-16
// binary form would not give back as written.
inline constexpr char kNameId[] = "Ошибка получения имени: идентификатор выходит за пределы";
inline constexpr char kBadName[] = "Некорректное имя: \"%s\"";
inline constexpr char kCommentEnd[] = "Комментарий не может содержать \"-->\"";
inline constexpr char kPIEnd[] = "Инструкция обработки не может содержать \"?>\"";
inline constexpr char kDeclarationData[] =
    "Данные объявления XML должны состоять из атрибутов в кавычках";
inline constexpr char kHexDigits[] =
    "Ошибка установки значения атрибута: недопустимое число шестнадцатеричных цифр.";
inline constexpr char kBinWriteWide[] =
    "Ошибка записи двоичного XML: строка не может быть записана в UTF-16";

}  // namespace torvane::xml::msg

namespace torvane::xml {

// One message of EXmlError: its code, the library's Russian text and the English one. Texts of
// the text reader end with kPositionSuffix in Russian; their English texts carry no position.
struct TXmlMessage {
  XmlErrorCode Code;
  const char* Russian;
  const char* English;
};

// The end of every message of the text reader: the line and the column, as the reader counts.
inline constexpr char kPositionSuffix[] = " (стр. %d, поз. %d)";

// Every message, in the order of the codes (the code of entry i is i + 1).
std::span<const TXmlMessage> XmlMessageTable() noexcept;
const TXmlMessage& XmlMessageOf(XmlErrorCode code) noexcept;

// Raises EXmlError for a code without a position; `args` fill its "%s" slots in order.
[[noreturn]] void ThrowXmlError(XmlErrorCode code);
[[noreturn]] void ThrowXmlError(XmlErrorCode code, std::vector<std::string> args);

}  // namespace torvane::xml
