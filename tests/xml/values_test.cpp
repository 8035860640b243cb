// Text forms of values, number and date texts, base64, UTF-8/UTF-16 and typed readings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlValues.h"
#include "XmlVariant.h"

namespace torvane::xml {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// OLE date of a civil date and time of day (seconds may carry a fraction).
TDateTime OleDate(double days, int hour, int minute, double second) {
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before day 0 the time of day is stored away from zero, so it has to be subtracted: day -1 at
  // 06:00 is -1 - 0.25 = -1.25, while day 1 at 06:00 is 1.25.
  return days < 0 ? days - time : days + time;
}
// Days counted from 1899-12-30, which is day 0.
constexpr double k2011_03_03 = 40605;

// Returns the message of the EConvertError that the call raises. An exception of another type
// passes through and fails the test.
std::string ErrorOf(auto&& call) {
  try {
    call();
  } catch (const EConvertError& e) {
    return e.what();
  }
  // A call that raises nothing yields this marker, which equals none of the expected messages, so
  // the comparison fails and shows why.
  return "(no EConvertError)";
}

// ---- Text forms of values -----------------------------------------------------------------------

struct TextFormCase {
  const char* name;
  Variant value;
  // The two forms part ways for null ("{{null}}" against ""), booleans ("1" against "True") and
  // dates (dashes and a "T" against colons and a blank, with midnight left out).
  const char* xmlText;  // XmlValueToStr
  const char* general;  // VarToStr
};

// Currency counts ten-thousandths, so 125000 reads 12.5 and -1 reads -0.0001. A single is widened
// to double before it is written with fifteen digits, which is why 0.1f shows its error as
// 0.100000001490116. Sixty bytes give 80 base64 characters on one line.
TEST(ValueTextForms, EveryKindOfTheTable) {
  const TextFormCase cases[] = {
      {"empty", Variant(), "", ""},
      {"null", Variant::Null(), "{{null}}", ""},
      {"smallint", Variant::Smallint(-32768), "-32768", "-32768"},
      {"integer", Variant(int32_t{-2147483647 - 1}), "-2147483648", "-2147483648"},
      {"shortint", Variant::ShortInt(-5), "-5", "-5"},
      {"byte", Variant::Byte(255), "255", "255"},
      {"word", Variant::Word(65535), "65535", "65535"},
      {"longword unsigned", Variant::LongWord(4294967295u), "4294967295", "4294967295"},
      {"int64", Variant(int64_t{INT64_MIN}), "-9223372036854775808", "-9223372036854775808"},
      {"single", Variant::Single(0.1f), "0.100000001490116", "0.100000001490116"},
      {"double", Variant(1.5), "1.5", "1.5"},
      {"currency", Variant::Currency(125000), "12.5", "12.5"},
      {"negative currency", Variant::Currency(-1), "-0.0001", "-0.0001"},
      {"date", Variant::Date(OleDate(k2011_03_03, 14, 25, 36.5)), "2011-03-03T14-25-36",
       "2011-03-03 14:25:36"},
      {"date at midnight", Variant::Date(k2011_03_03), "2011-03-03T00-00-00", "2011-03-03"},
      {"boolean true", Variant(true), "1", "True"},
      {"boolean raw non-zero", Variant::BooleanRaw(1), "1", "True"},
      {"boolean false", Variant(false), "0", "False"},
      {"string unchanged", Variant(" a<b> & \"c\" "), " a<b> & \"c\" ", " a<b> & \"c\" "},
      {"olestr as utf-8", Variant::OleStr(u"Ключ €𝄞"), "Ключ €𝄞", "Ключ €𝄞"},
      {"byte array, no line breaks", Variant::ByteArray(std::string(60, '\xff')),
       "////////////////////////////////////////////////////////////////////////////////",
       "////////////////////////////////////////////////////////////////////////////////"},
      {"empty byte array", Variant::ByteArray(""), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlValueToStr(c.value), c.xmlText) << c.name;
    EXPECT_EQ(VarToStr(c.value), c.general) << c.name;
  }
}

TEST(ValueTextForms, KindsOutsideTheTableRaise) {
  // A kind with a known name is reported by that name; one without, such as 0x4000 below, is
  // reported as its number in hex after "$".
  EXPECT_EQ(ErrorOf([] { XmlValueToStr(Variant::OfType(varUnknown)); }),
            "Could not convert variant of type (Unknown) into type (String)");
  EXPECT_EQ(ErrorOf([] { VarToStr(Variant::OfType(0x4000)); }),
            "Could not convert variant of type ($4000) into type (String)");
}

// ---- Floating-point text ------------------------------------------------------------------------

TEST(FloatText, ShortestFifteenDigitForm) {
  // Rounding to fifteen significant digits comes first and the choice of form second:
  // 999999999999999 has fifteen digits and stays plain, but 999999999999999.9 rounds up to sixteen
  // and turns into 1E15. On the small side 0.00001 is still plain and 0.0000099999 is already
  // 9.9999E-6. Negative zero loses its sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {100, "100"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1.5e20, "-1.5E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.0000099999, "9.9999E-6"},
      {1.5e-6, "1.5E-6"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlFloatToStr(c.value), c.text) << c.value;
}

// One comma may stand for the decimal point, and blanks, tabs and line breaks around the number
// are skipped. A number too small for a double, such as 1e-400, reads as 0 instead of raising.
TEST(FloatText, ReadsPointOrFirstComma) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"2.5", 2.5},     {"2,5", 2.5},     {"-2,5", -2.5}, {"+3", 3},
      {"5.", 5},        {".5", 0.5},      {"1E20", 1e20}, {"1.5e-6", 1.5e-6},
      {"1,5E+3", 1500}, {" 7 \t\r\n", 7}, {"007", 7},     {"1e-400", 0},
      {"INF", kInf},    {"-INF", -kInf},  {"0.1", 0.1},   {"-0", 0},
  };
  // Compared exactly, so the reader must arrive at the very double the compiler makes of the same
  // literal.
  for (const auto& c : cases) EXPECT_EQ(XmlStrToFloat(c.text), c.value) << c.text;
  // NaN is unequal even to itself, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(XmlStrToFloat("NAN")));
}

// A comma is never a thousands separator: in "1,234.5" it is already the decimal point, which
// makes the point after it an error. Overflow raises in both directions, unlike underflow, and INF
// and NAN are accepted in capitals only.
TEST(FloatText, RejectsAnythingButOneDecimalNumber) {
  for (const char* text :
       {"",  "   ", "1,234.5", "1,2,3", "1.2.3", "abc",   "1.5x",   "1e",  "1e+", "--1",   "+-1",
        "+", ".",   "e5",      "0x10",  "1 2",   "1e400", "-1e400", "inf", "nan", "1_000", "١"}) {
    EXPECT_THROW(XmlStrToFloat(text), EConvertError) << text;
  }
  // The message quotes the text as it was given, with its comma.
  EXPECT_EQ(ErrorOf([] { XmlStrToFloat("1,234.5"); }),
            "'1,234.5' is not a valid floating point value");
}

// The texts are compared and not the values, because fifteen digits do not always identify a
// double: 1.0 / 3 is written 0.333333333333333, which reads back as a slightly different number
// but is written the same way again. The largest double would not fit here, as its text,
// 1.79769313486232E308, is rounded up beyond the range of a double.
TEST(FloatText, TextReadsBackAsItsFifteenDigitRounding) {
  for (double value : {0.1, 1.0 / 3, 2.5e-7, 6.02214076e23, -98765.4321, 4.9e-324, 1.7e308}) {
    const std::string text = XmlFloatToStr(value);
    EXPECT_EQ(XmlFloatToStr(XmlStrToFloat(text)), text) << text;
  }
}

// Switches LC_NUMERIC to a locale with "," as its decimal point for the life of the object: an
// installed German locale, else one built with localedef in a temporary folder.
class CommaDecimalLocale {
 public:
  // With a null name setlocale only reports the current locale. The name is copied because later
  // setlocale calls may overwrite the buffer it points to.
  CommaDecimalLocale() : FPrevious(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"}) {
      // A locale that can be set does not prove that it writes a comma, so the result is tried out
      // as well.
      if (std::setlocale(LC_NUMERIC, name) != nullptr && UsesComma()) return;
    }
    const char* previousPath = std::getenv("LOCPATH");
    // Copied now, since the pointer from getenv may no longer hold once setenv has replaced the
    // variable.
    if (previousPath != nullptr) FPreviousLocPath = previousPath;
    // The process id keeps test processes that run at the same time out of each other's folder.
    FFolder =
        std::filesystem::temp_directory_path() / ("torvane_locale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FFolder);
    // A path with a slash makes localedef write the locale into that folder instead of the
    // system's archive. Its output is dropped, as the exit status alone decides.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (FFolder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Not zero when localedef is absent or lacks the German sources; the object then ends up
    // inactive. LOCPATH must be set before the setlocale below, which looks there for a folder
    // named like the locale.
    if (std::system(command.c_str()) == 0) {
      ::setenv("LOCPATH", FFolder.c_str(), 1);
      if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && UsesComma()) return;
    }
    // One of the attempts may have set a locale without a comma, so the previous one is put back
    // before giving up.
    std::setlocale(LC_NUMERIC, FPrevious.c_str());
    FActive = false;
  }
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, FPrevious.c_str());
    if (FPreviousLocPath) {
      ::setenv("LOCPATH", FPreviousLocPath->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    // Has a path only if a locale had to be built. It goes last, after LC_NUMERIC has been
    // switched away from the locale inside it.
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder);
  }
  // When false, LC_NUMERIC is as it was before, and a test of the decimal comma would pass without
  // proving anything.
  bool Active() const { return FActive; }

 private:
  // Asks the C library itself: printf takes its decimal point from LC_NUMERIC, so 1.5 comes out as
  // "1,5" only under a suitable locale.
  static bool UsesComma() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text) == "1,5";
  }

  std::string FPrevious;
  std::optional<std::string> FPreviousLocPath;
  std::filesystem::path FFolder;
  // Starts as true because the constructor returns early on success; only its last statement,
  // reached when every attempt has failed, clears it.
  bool FActive = true;
};

TEST(FloatText, IgnoresTheProcessLocale) {
  std::string formatted, currency;
  double read = 0, readComma = 0;
  {
    // The locale is switched for this block only. The results are checked after it, when the
    // destructor has put the previous locale back, and a skip restores it on the way out too.
    CommaDecimalLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma can be set up";
    formatted = XmlFloatToStr(1.5);
    read = XmlStrToFloat("2.5");
    readComma = XmlStrToFloat("2,5");
    currency = VarToStr(Variant::Currency(125000));
  }
  EXPECT_EQ(formatted, "1.5");
  EXPECT_EQ(read, 2.5);
  EXPECT_EQ(readComma, 2.5);
  EXPECT_EQ(currency, "12.5");
}

// ---- Date-time text -----------------------------------------------------------------------------

TEST(DateTimeText, WritesDashedFieldsAndDropsMilliseconds) {
  // Times behave as if rounded to whole milliseconds, with the milliseconds then dropped: 36.5 s
  // stays 36, but 59.9999 s becomes 60.000 and carries into the minute, the hour or even the day.
  // The carry must also work before day 0, where a moment short of the end of day -2 becomes the
  // start of day -1. A value of -0.5 is noon of day 0, the same as 0.5.
  const struct {
    TDateTime value;
    const char* text;
  } cases[] = {
      {OleDate(k2011_03_03, 14, 25, 36.5), "2011-03-03T14-25-36"},
      {0, "1899-12-30T00-00-00"},
      {1, "1899-12-31T00-00-00"},
      {-1.25, "1899-12-29T06-00-00"},
      {-1.75, "1899-12-29T18-00-00"},
      {-0.5, "1899-12-30T12-00-00"},
      {36585, "2000-02-29T00-00-00"},
      {-693593, "0001-01-01T00-00-00"},
      {2958465 + 0.99999, "9999-12-31T23-59-59"},
      {OleDate(k2011_03_03, 23, 59, 59.9999999), "2011-03-04T00-00-00"},
      {OleDate(k2011_03_03, 10, 59, 59.9999), "2011-03-03T11-00-00"},
      {OleDate(-2, 23, 59, 59.9999), "1899-12-29T00-00-00"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlDateTimeToStr(c.value), c.text) << c.value;
}

TEST(DateTimeText, ValuesOutsideTheCalendarRaise) {
  // The first two lie one day outside the calendar, which runs from -693593 (0001-01-01) to
  // 2958465 (9999-12-31). The others have no day number that would fit an integer.
  for (double value : {-693594.0, 2958466.0, 1e300, -1e300, kInf, -kInf,
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(XmlDateTimeToStr(value), EConvertError) << value;
  }
  // The general text form keeps the same limits.
  EXPECT_THROW(VarToStr(Variant::Date(1e20)), EConvertError);
}

TEST(DateTimeText, ReadsSixNumbersUntilAWrongSeparator) {
  // Reading stops at the first separator that is not the expected one, and time fields not reached
  // count as 0: "T14:25:36" gives 14:00:00 because a dash was due after the hour, and a blank in
  // place of "T" leaves the date alone. A field without digits is 0 as well, so "T-25" is 00:25.
  // Digits may be fewer or more than usual.
  const struct {
    const char* text;
    TDateTime value;
  } cases[] = {
      {"2011-03-03T14-25-36", OleDate(k2011_03_03, 14, 25, 36)},
      {"2011-03-03", k2011_03_03},
      {"2011-03-03T14:25:36", OleDate(k2011_03_03, 14, 0, 0)},
      {"2011-3-3T4-5-6", OleDate(k2011_03_03, 4, 5, 6)},
      {"2011-03-03T14-25-36.999", OleDate(k2011_03_03, 14, 25, 36)},
      {"2011-03-03 14-25-36", k2011_03_03},
      {"2011-03-03T", k2011_03_03},
      {"2011-03-03T-25", OleDate(k2011_03_03, 0, 25, 0)},
      {"2000-02-29", 36585},
      {"1899-12-29T06-00-00", -1.25},
      {"0001-01-01", -693593},
      {"9999-12-31T23-59-59", OleDate(2958465, 23, 59, 59)},
      {"00002011-03-03", k2011_03_03},
  };
  // Allows for a difference in the last bits, since the fraction of a day may be summed in another
  // order than in OleDate.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(XmlStrToDateTime(c.text), c.value) << c.text;
}

// The time may be left out but not the month or the day, so "2011/03/03", which stops after the
// year, raises. 1900 and 2100 are no leap years, being divisible by 100 but not by 400. Hour 24
// and second 60 are refused, and overlong digit runs must raise and not wrap around into a valid
// number.
TEST(DateTimeText, ImpossibleDatesAndTimesRaise) {
  for (const char* text :
       {"", "2011", "2011-03", "0000-01-01", "10000-01-01", "2011-13-01", "2011-00-01",
        "2011-01-00", "2011-04-31", "1900-02-29", "2100-02-29", "2011-02-29", "2011-03-03T24",
        "2011-03-03T23-60", "2011-03-03T23-59-60", "-2011-03-03", "2011/03/03",
        "99999999999999999999-01-01", "2011-03-03T14-25-99999999999999999999"}) {
    EXPECT_THROW(XmlStrToDateTime(text), EConvertError) << text;
  }
  // The message tells which half was wrong: here the date, and below the hour, after a date that
  // is valid.
  EXPECT_EQ(ErrorOf([] { XmlStrToDateTime("2011-02-30"); }), "Invalid argument to date encode");
  EXPECT_EQ(ErrorOf([] { XmlStrToDateTime("2011-02-28T25"); }), "Invalid argument to time encode");
}

TEST(DateTimeText, RoundTripsAcrossLeapYearsAndBeforeTheEpoch) {
  for (const char* text : {"1600-02-29T12-00-00", "1899-12-29T23-59-59", "1899-12-30T00-00-01",
                           "1704-02-29T01-02-03", "2000-02-29T00-00-00", "2024-12-31T23-59-59",
                           "0004-02-29T00-00-00", "9996-02-29T12-34-56"}) {
    // Most times of day are no exact fraction in binary, and near the year 9996 neighbouring
    // doubles lie about 40 microseconds apart. The writer's rounding has to bring back the whole
    // second; cutting off could show the second before.
    EXPECT_EQ(XmlDateTimeToStr(XmlStrToDateTime(text)), text);
  }
}

// ---- Base64 -------------------------------------------------------------------------------------

TEST(Base64, EncodesWithPaddingAndLineBreaks) {
  // The line length counts characters of the text, not bytes, and may cut through a group of four,
  // as 3 does. CR LF stands between lines only, so a text of exactly 8 characters at length 8 gets
  // none. Zero and negative lengths turn line breaks off.
  const struct {
    std::string bytes;
    int32_t lineLength;
    const char* text;
  } cases[] = {
      {"", 0, ""},
      {"a", 0, "YQ=="},
      {"ab", 0, "YWI="},
      {"abc", 0, "YWJj"},
      {"abcdef", 4, "YWJj\r\nZGVm"},
      {"abcdefg", 4, "YWJj\r\nZGVm\r\nZw=="},
      {"abcdef", 3, "YWJ\r\njZG\r\nVm"},
      {"abcdef", 8, "YWJjZGVm"},
      {"abcdef", 100, "YWJjZGVm"},
      {"abcdef", -1, "YWJjZGVm"},
      {std::string("\x00\xfb\xff", 3), 0, "APv/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinToBase64(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.lineLength),
              c.text)
        << c.bytes;
  }
  // The size is signed, and a negative one counts as no bytes.
  EXPECT_EQ(BinToBase64("abc", -3, 0), "");
}

TEST(Base64, DecodesLeniently) {
  // Blanks and control characters are skipped. Padding shortens the result only at the end; in the
  // middle each "=" leaves a "*" in the output. An incomplete group is completed only after a full
  // one: "YWI" alone gives nothing, yet "YWJjYWI" gives "abcab". A single leftover "Y" has the
  // value 24 and supplies the upper six bits of a byte, 24 * 4 = 96, which is "`".
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"YWJj", "abc"},
      {"YW Jj", "abc"},
      {"YWJj\r\nZGVm", "abcdef"},
      {"\tY\x01W\x1fI=\n", "ab"},
      {"YQ==", "a"},
      {"YWI", ""},
      {"", ""},
      {"YQ==YWJj", "a**abc"},
      {"YWI=YWJj", "ab*abc"},
      {"APv/", std::string("\x00\xfb\xff", 3)},
      {"!!!!", std::string(3, '\0')},  // characters outside the alphabet count as 0
      {"YWJjYQ", "abca"},              // incomplete last group: as if "=" filled it
      {"YWJjYWI", "abcab"},
      {"YWJjY", "abc`"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64ToBin(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // The lengths cover every remainder of division by 3, and so each kind of padding. From 254
  // bytes on the text has 340 characters or more, so at 76 a line the decoder also has to skip
  // line breaks.
  for (size_t length : {0, 1, 2, 3, 4, 5, 254, 255, 256}) {
    const std::string part = bytes.substr(0, length);
    const std::string text = BinToBase64(part.data(), static_cast<int32_t>(length), 76);
    EXPECT_EQ(Base64ToBin(text), part) << length;
  }
}

// ---- UTF-8 and UTF-16 ---------------------------------------------------------------------------

TEST(Unicode, RoundTripsEveryPlane) {
  // Holds sequences of one to four bytes, with the last one-byte character, U+007F, and the last
  // code point of all, U+10FFFF. The four-byte ones become surrogate pairs in UTF-16.
  const std::string text =
      "A\x7f"
      "é€Ключ𝄞\xf4\x8f\xbf\xbf";
  const std::u16string wide =
      u"A\x7f"
      u"é€Ключ𝄞\xdbff\xdfff";
  EXPECT_EQ(Utf8ToUtf16(text), wide);
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Unicode, InvalidUtf8BecomesReplacementCharacters) {
  // A sequence that breaks off after a correct start becomes one replacement character, as E2 82
  // does, and the character after it is kept. Where the second byte is already impossible after
  // the first, as in E0 80 AF, each byte is replaced separately.
  const struct {
    const char* name;
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\xfffdz"},
      {"overlong slash", "\xc0\xaf", u"\xfffd\xfffd"},
      {"overlong three-byte", "\xe0\x80\xaf", u"\xfffd\xfffd\xfffd"},
      {"overlong four-byte", "\xf0\x80\x80\xaf", u"\xfffd\xfffd\xfffd\xfffd"},
      {"encoded surrogate", "\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},
      {"F5 lead", "\xf5\x80", u"\xfffd\xfffd"},
      {"truncated at end", "a\xe2\x82", u"a\xfffd"},
      {"truncated before ASCII", "\xe2\x82z", u"\xfffdz"},
      {"lone lead bytes", "\xc3\xc3", u"\xfffd\xfffd"},
      {"FF", "\xff", u"\xfffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.wide) << c.name;
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"a\xd800z"), "a\xef\xbf\xbdz");
  // Two surrogates in the wrong order are no pair, so each is replaced.
  EXPECT_EQ(Utf16ToUtf8(u"\xdc00\xd800"), "\xef\xbf\xbd\xef\xbf\xbd");
  // A high surrogate at the very end: the converter must not look for its partner beyond the text.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xd83d')), "\xef\xbf\xbd");
}

TEST(Unicode, CaseInsensitiveComparisonFoldsEveryScript) {
  // Folding can change the length, as "ß" equals "SS", so unequal sizes do not settle the answer.
  // Two different invalid bytes stay different, although decoding would turn both into U+FFFD.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"True", "tRUE", true},
      {"ДА", "да", true},
      {"Ёлка", "ёЛКА", true},
      {"ΣΟΦΙΑ", "σοφια", true},
      {"Straße", "STRASSE", true},
      {"", "", true},
      {"да", "до", false},
      {"abc", "abcd", false},
      {"a", "", false},
      {"\xff", "\xfe", false},
      {"i", "I", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same) << c.a << c.b;
}

// ---- Typed readings -----------------------------------------------------------------------------

TEST(TypedReadings, IntegersFromTextsAndNumbers) {
  // Currency is rounded by the same rule as doubles: 25000 is 2.5 and gives 2, 35000 is 3.5 and
  // gives 4, while -25001 is -2.5001, past the half, and gives -3. True is -1, as in OLE, and an
  // empty value is 0.
  const struct {
    Variant value;
    int32_t expected;
  } cases[] = {
      {Variant("42"), 42},
      {Variant(" -17 "), -17},
      {Variant("+8"), 8},
      {Variant("2147483647"), 2147483647},
      {Variant("-2147483648"), INT32_MIN},
      {Variant::OleStr(u"12"), 12},
      {Variant(2.5), 2},  // half to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(2.6), 3},
      {Variant::Single(-0.4f), 0},
      {Variant::Currency(25000), 2},
      {Variant::Currency(35000), 4},
      {Variant::Currency(-25001), -3},
      {Variant::LongWord(2147483647u), 2147483647},
      {Variant(int64_t{-5}), -5},
      {Variant(true), -1},
      {Variant(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VarToInt32(c.value), c.expected) << VarToStr(c.value);
}

// Numbers are rounded, but a text must be an integer already, so "1.5" raises. The range is
// checked after rounding: 2147483647.5 goes to the even 2147483648, one too many. Null raises,
// unlike an empty value.
TEST(TypedReadings, IntegersOutOfRangeOrMalformedRaise) {
  for (const Variant& value :
       {Variant("2147483648"), Variant("-2147483649"), Variant("99999999999999999999999"),
        Variant("1.5"), Variant(""), Variant("12a"), Variant("0x10"), Variant("+-1"),
        Variant::LongWord(2147483648u), Variant(int64_t{1} << 40), Variant(2147483647.5),
        Variant(std::numeric_limits<double>::quiet_NaN()), Variant(kInf), Variant::Null(),
        Variant::ByteArray("1"), Variant::OfType(varUnknown)}) {
    // Prints the kind and not the value, since not every value here has a text form.
    EXPECT_THROW(VarToInt32(value), EConvertError) << value.Type();
  }
  EXPECT_EQ(ErrorOf([] { VarToInt32(Variant("12a")); }), "'12a' is not a valid integer value");
}

TEST(TypedReadings, Booleans) {
  // Numbers are compared with zero without being rounded to an integer first, so 0.5 and a
  // currency of 0.0001 are true. Texts may be numbers, with a decimal comma too, or the words true
  // and false in any case with blanks around them.
  const struct {
    Variant value;
    bool expected;
  } cases[] = {
      {Variant("0"), false},        {Variant("1"), true},
      {Variant("-3"), true},        {Variant("0,0"), false},
      {Variant("TRUE"), true},      {Variant("false"), false},
      {Variant(" True "), true},    {Variant::OleStr(u"FaLsE"), false},
      {Variant(int32_t{0}), false}, {Variant(0.5), true},
      {Variant::Currency(1), true}, {Variant(false), false},
      {Variant(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(VarToBool(c.value), c.expected) << VarToStr(c.value);
  EXPECT_EQ(ErrorOf([] { VarToBool(Variant("yes")); }), "'yes' is not a valid boolean value");
  // An empty text raises, although an empty value reads as false.
  EXPECT_THROW(VarToBool(Variant("")), EConvertError);
  EXPECT_THROW(VarToBool(Variant::Null()), EConvertError);
}

TEST(TypedReadings, FloatsAndDates) {
  EXPECT_EQ(VarToFloat(Variant("2,5")), 2.5);
  EXPECT_EQ(VarToFloat(Variant::OleStr(u"-1E3")), -1000);
  EXPECT_EQ(VarToFloat(Variant::Currency(125000)), 12.5);
  EXPECT_EQ(VarToFloat(Variant::LongWord(4294967295u)), 4294967295.0);
  // The single is widened as it is, so the result is the double nearest to nothing shorter than
  // 0.1f itself and differs from 0.1.
  EXPECT_EQ(VarToFloat(Variant::Single(0.1f)), static_cast<double>(0.1f));
  EXPECT_EQ(VarToFloat(Variant(true)), -1);
  // Only numeric kinds convert directly; a date goes through its text, which is no number.
  for (const Variant& value : {Variant("1,234.5"), Variant(), Variant::Null(), Variant::Date(-1.25),
                               Variant::ByteArray("1")}) {
    EXPECT_THROW(VarToFloat(value), EConvertError) << value.Type();
  }

  EXPECT_EQ(VarToDateTime(Variant("2011-03-03")), k2011_03_03);
  EXPECT_EQ(VarToDateTime(Variant::OleStr(u"1899-12-29T06-00-00")), -1.25);
  // A number is taken as the day count itself.
  EXPECT_EQ(VarToDateTime(Variant(int32_t{40605})), k2011_03_03);
  EXPECT_EQ(VarToDateTime(Variant::Date(40605.5)), 40605.5);
  EXPECT_THROW(VarToDateTime(Variant("2011-02-30")), EConvertError);
  // 5000 ten-thousandths are half a day, noon of day 0.
  EXPECT_EQ(VarToDateTime(Variant::Currency(5000)), 0.5);
  EXPECT_EQ(VarToDateTime(Variant(true)), -1);
  // An empty value is day 0 here, though VarToFloat refuses it.
  EXPECT_EQ(VarToDateTime(Variant()), 0);
  EXPECT_THROW(VarToDateTime(Variant::Null()), EConvertError);
  EXPECT_THROW(VarToDateTime(Variant::ByteArray("x")), EConvertError);
  EXPECT_THROW(VarToDateTime(Variant::OfType(varUnknown)), EConvertError);
}

TEST(TypedReadings, HexTextOfOneToEightDigits) {
  // The digits are the bit pattern of the result and not its magnitude, so from 80000000 on the
  // values are negative and FFFFFFFF is -1.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"ff", 255},
      {"FF", 255},
      {"aBcD", 0xABCD},
      {"7FFFFFFF", INT32_MAX},
      {"80000000", INT32_MIN},
      {"FFFFFFFF", -1},
      {"00000001", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexTextToInt32(c.text), c.value) << c.text;
  // Nine digits raise instead of losing the first one, and neither a prefix nor a sign nor a blank
  // is skipped.
  for (const char* text : {"", "123456789", "0x1F", "$1F", "1G", " 1", "-1", "+1"}) {
    EXPECT_THROW(HexTextToInt32(text), EConvertError) << text;
  }
}

}  // namespace
}  // namespace torvane::xml
