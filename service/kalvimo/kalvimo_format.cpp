/*
 * Turns values into display text with fixed patterns, building narrow ASCII first and widening it
 * at the end.
 */
#include "service/kalvimo/kalvimo_format.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalvimo {

using fiscal::AsciiToWide;
using fiscal::WideString;

WideString FormatNumber(std::int64_t value) { return AsciiToWide(std::to_string(value)); }

WideString FormatSum(fiscal::Currency value) {
  std::string text = value.ToString();
  // Only the separator changes, so "1234.5" becomes "1234,5".
  for (char& c : text)
    if (c == '.') c = ',';
  return AsciiToWide(text);
}

WideString FormatDate(fiscal::TDateTime value) {
  const fiscal::DateParts p = fiscal::DecodeDateTime(value);
  char b[32];
  std::snprintf(b, sizeof b, "%02d.%02d.%04d", p.day, p.month, p.year);
  return AsciiToWide(b);
}

WideString FormatDateTime(fiscal::TDateTime value) {
  const fiscal::DateParts p = fiscal::DecodeDateTime(value);
  char b[48];
  std::snprintf(b, sizeof b, "%02d.%02d.%04d %d:%02d:%02d", p.day, p.month, p.year, p.hour,
                p.minute, p.second);
  return AsciiToWide(b);
}

WideString FormatTaxRate(int hundredths) {
  // Widened first, so that even the smallest int has an absolute value.
  const long long v = hundredths;
  const long long a = std::llabs(v);
  char b[32];
  // The sign is printed apart because the whole part may be zero: -5 gives "-0.05%", where -5 /
  // 100 alone would lose the minus.
  std::snprintf(b, sizeof b, "%s%lld.%02lld%%", v < 0 ? "-" : "", a / 100, a % 100);
  return AsciiToWide(b);
}

WideString Quoted(const WideString& text) { return u"\"" + text + u"\""; }

}  // namespace kalvimo
