// Calendar arithmetic on OLE dates, shared by the date-time text forms.
#pragma once

#include <cstdint>

#include "XmlVariant.h"

namespace torvane::xml {

struct TDateTimeParts {
  int32_t Year, Month, Day, Hour, Minute, Second, Millisecond;
};

// Splits an OLE date-time (time rounded to the millisecond, a full day carried into the date).
// EConvertError for NaN, infinities and dates outside the years 1 to 9999.
TDateTimeParts DecodeDateTime(TDateTime value);

}  // namespace torvane::xml
