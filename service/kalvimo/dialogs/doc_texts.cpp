/*
 * Converts between typed or displayed text and the scaled integers used for quantities,
 * percentages and money. All reading goes through ReadScaledDecimal, which returns no value for
 * bad input instead of throwing. The text functions work on integers alone, so no binary fraction
 * can distort a digit.
 */
#include "service/kalvimo/dialogs/doc_texts.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace kalvimo {

using fiscal::Currency;
using fiscal::Int128;
using fiscal::WideString;

namespace {

// A value within 38 digits of a 128-bit integer.
constexpr int kMaxDigits = 36;

// The result is a view into text and must not outlive it. Only spaces and tabs are cut.
std::u16string_view Trimmed(const WideString& text) {
  std::u16string_view v(text);
  while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
  return v;
}

bool IsSeparator(char16_t c) { return c == kDecimalSeparator || c == u'.'; }

Int128 Pow10(int n) {
  Int128 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

}  // namespace

// Returns the number times 10 to the power of digits: "12,5" with 2 digits has mantissa 125 and
// one decimal, giving 1250. Surplus decimals round half to even, so "1,005" gives 100. "5," and
// ",5" are accepted; a text without digits, a second separator or an inner space is not.
std::optional<std::int64_t> ReadScaledDecimal(const WideString& text, int digits) {
  const std::u16string_view v = Trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  Int128 mantissa = 0;
  int count = 0;
  int fraction = 0;
  bool separator = false;
  for (; i < v.size(); ++i) {
    const char16_t c = v[i];
    if (c >= u'0' && c <= u'9') {
      if (++count > kMaxDigits) return std::nullopt;
      mantissa = mantissa * 10 + (c - u'0');
      if (separator) ++fraction;
    } else if (IsSeparator(c) && !separator) {
      separator = true;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || digits < 0 || digits > kMaxDigits) return std::nullopt;
  Int128 scaled = fraction <= digits ? mantissa * Pow10(digits - fraction)
                                     : fiscal::DivRoundHalfEven(mantissa, Pow10(fraction - digits));
  if (negative) scaled = -scaled;
  if (scaled > std::numeric_limits<std::int64_t>::max() ||
      scaled < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

int DecimalPlaces(const WideString& text) {
  const std::u16string_view v = Trimmed(text);
  // Counts characters, not digits, so the text must still pass ReadScaledDecimal. Trailing zeros
  // count: "1,50" has 2.
  for (std::size_t i = 0; i < v.size(); ++i)
    if (IsSeparator(v[i])) return static_cast<int>(v.size() - i - 1);
  return 0;
}

std::optional<Currency> ReadCurrencyText(const WideString& text) {
  const std::optional<std::int64_t> raw = ReadScaledDecimal(text, 4);
  if (!raw) return std::nullopt;
  return Currency::FromRaw(*raw);
}

WideString QuantityText(int quantity, int digits) {
  if (quantity < 0) return {};
  if (digits <= 0) return fiscal::AsciiToWide(std::to_string(quantity));
  // The cap also keeps scale, at most 1000000000, within an int.
  digits = std::min(digits, 9);  // an int32 has ten digits
  int scale = 1;
  for (int k = 0; k < digits; ++k) scale *= 10;
  char b[32];
  std::snprintf(b, sizeof b, "%d", quantity / scale);
  std::string fraction = std::to_string(quantity % scale);
  // Restores the leading zeros lost in the remainder: 5 with 3 digits becomes "0,005".
  fraction.insert(
      0, static_cast<std::size_t>(digits) - std::min<std::size_t>(fraction.size(), digits), '0');
  return fiscal::AsciiToWide(b) + kDecimalSeparator + fiscal::AsciiToWide(fraction);
}

WideString PercentText(std::int32_t hundredths) {
  if (hundredths == 0) return {};
  const std::int64_t a = hundredths < 0 ? -static_cast<std::int64_t>(hundredths) : hundredths;
  char b[48];
  // The sign is written separately because the whole part may be 0: -5 gives "-0,05%".
  std::snprintf(b, sizeof b, "%c%lld", hundredths > 0 ? '+' : '-', static_cast<long long>(a / 100));
  char f[8];
  std::snprintf(f, sizeof f, "%02d%%", static_cast<int>(a % 100));
  return fiscal::AsciiToWide(b) + kDecimalSeparator + fiscal::AsciiToWide(f);
}

WideString MoneyText(Currency value) {
  const std::int64_t cents = value.RoundedTo(2);
  const bool negative = cents < 0;
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive
  // counterpart.
  const unsigned long long a = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                        : static_cast<unsigned long long>(cents);
  const std::string whole = std::to_string(a / 100);
  WideString out;
  if (negative) out += u'-';
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Groups thousands from the right: with 7 digits a no-break space goes before positions 1 and
    // 4, as in 1 234 567.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += u'\u00A0';
    out += static_cast<char16_t>(whole[i]);
  }
  char f[8];
  std::snprintf(f, sizeof f, "%02d", static_cast<int>(a % 100));
  // clang-format off
  return out + kDecimalSeparator + fiscal::AsciiToWide(f) + u" р.";
  // clang-format on
}

}  // namespace kalvimo
