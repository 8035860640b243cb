// OLE date-times: days since 30 December 1899 on the proleptic Gregorian calendar, the
// fraction being the time of day. Before that day the fraction still counts forward from
// midnight: -1.25 is 29 December 1899, 06:00.
#include "XmlDates.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "TorvaneXml.h"
#include "XmlErrors.h"
#include "XmlMessages.h"
#include "XmlValues.h"

namespace torvane::xml {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// 1 January 1970 minus 30 December 1899, in days.
constexpr int64_t kUnixEpochOffset = 25'569;
// OLE day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t kFirstDay = -693'593;
constexpr int64_t kLastDay = 2'958'465;

bool IsLeapYear(int64_t year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int64_t year, int32_t month) noexcept {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, by counting whole 400-year eras (no lookup tables
// beyond month lengths).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) noexcept {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day) noexcept {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = static_cast<int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2));
}

[[noreturn]] void ThrowOutOfRange(TDateTime value) {
  ThrowConvertError(msg::kDateOutOfRange, XmlFloatToStr(value));
}

}  // namespace

TDateTimeParts DecodeDateTime(TDateTime value) {
  if (!std::isfinite(value) || value < kFirstDay - 1 || value > kLastDay + 1) {
    ThrowOutOfRange(value);
  }
  const double wholeDays = std::trunc(value);
  int64_t day = static_cast<int64_t>(wholeDays);
  int64_t ms = std::llround(std::fabs(value - wholeDays) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {  // 23:59:59.9996 and later belong to the next calendar day
    ms -= kMsPerDay;
    day += 1;
  }
  if (day < kFirstDay || day > kLastDay) ThrowOutOfRange(value);

  TDateTimeParts parts{};
  CivilFromDays(day - kUnixEpochOffset, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int32_t>(ms / 3'600'000);
  parts.Minute = static_cast<int32_t>(ms / 60'000 % 60);
  parts.Second = static_cast<int32_t>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int32_t>(ms % 1000);
  return parts;
}

std::string XmlDateTimeToStr(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2dT%.2d-%.2d-%.2d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return text;
}

TDateTime XmlStrToDateTime(std::string_view text) {
  static constexpr char kSeparators[] = {'-', '-', 'T', '-', '-'};
  // Eight digits hold every valid field; a longer run cannot be one and must not overflow.
  constexpr size_t kMaxDigits = 8;
  int32_t fields[6] = {};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t start = pos;
    int32_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (pos - start == kMaxDigits) {
        ThrowConvertError(msg::kInvalidDateTime, text);
      }
      number = number * 10 + (text[pos] - '0');
      ++pos;
    }
    fields[i] = number;
    if (i < 5) {
      if (pos < text.size() && text[pos] == kSeparators[i]) {
        ++pos;
      } else {
        pos = text.size();  // a wrong separator ends the reading: later fields stay 0
      }
    }
  }
  const auto [year, month, day, hour, minute, second] = fields;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw EConvertError(msg::kDateEncode);
  }
  if (hour > 23 || minute > 59 || second > 59) throw EConvertError(msg::kTimeEncode);

  const double date = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochOffset);
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return date < 0 ? date - time : date + time;
}

}  // namespace torvane::xml
