#pragma once
// The forms in which the service program shows numbers, sums, dates and
// times on its consoles. They are pinned to the Russian regional settings the
// program runs under, whatever the process locale: a decimal comma, dates as
// dd.MM.yyyy and times as H:mm:ss.

#include <cstdint>

#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "platform/types/datetime.h"

namespace kalvimo {

// N: a decimal number.
fiscal::WideString FormatNumber(std::int64_t value);
// S: a sum with a decimal comma and as many of its four decimals as it needs
// ("1234,5", "0", "-0,0001"); no digit grouping.
fiscal::WideString FormatSum(fiscal::Currency value);
// Dd: "dd.MM.yyyy".
fiscal::WideString FormatDate(fiscal::TDateTime value);
// D: "dd.MM.yyyy H:mm:ss".
fiscal::WideString FormatDateTime(fiscal::TDateTime value);
// A tax rate in hundredths of a percent as a percentage with a point and two
// decimals and the percent sign: 1005 gives "10.05%".
fiscal::WideString FormatTaxRate(int hundredths);
// Text in double quotes.
fiscal::WideString Quoted(const fiscal::WideString& text);

}  // namespace kalvimo
