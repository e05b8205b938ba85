/*
 * Keeps amounts as integers scaled by 10 000 and does the arithmetic that needs rounding in 128
 * bits. FromDouble, RoundedTo and Multiply all round through DivRoundHalfEven, so ties behave
 * alike. Parse and ToString work on decimal digits and never pass through floating point.
 */
#include "platform/types/currency.h"

#include <cmath>
#include <limits>

namespace fiscal {

Int128 DivRoundHalfEven(Int128 value, Int128 divisor) noexcept {
  Int128 q = value / divisor;
  Int128 r = value % divisor;
  // Doubling the remainder compares it with half the divisor without a fraction. 25 / 10 is a tie
  // with an even quotient and stays 2; 35 / 10 goes from 3 to 4, and -35 / 10 to -4.
  Int128 twice = (r < 0 ? -r : r) * 2;
  if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += (value < 0) ? -1 : 1;
  return q;
}

std::optional<Currency> Currency::FromDouble(double value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) >= 1e15) return std::nullopt;  // beyond the largest amount
  // value is exactly mantissa * 2^exp; scale that by 10 000 in integers so that
  // only the final rounding happens (a double product would round twice).
  int exp = 0;
  const double frac = std::frexp(value, &exp);                            // |frac| in [0.5, 1)
  const auto mantissa = static_cast<std::int64_t>(std::ldexp(frac, 53));  // exact
  exp -= 53;
  Int128 scaled = static_cast<Int128>(mantissa) * kScale;
  Int128 raw;
  if (exp >= 0) {
    raw = scaled << exp;  // exp <= 50 here, and |scaled| < 2^67
  } else if (exp < -120) {
    // |scaled| is below 2^67, so the quotient is under 2^-53 and rounds to zero; this also keeps
    // the shift below within 128 bits.
    raw = 0;
  } else {
    raw = DivRoundHalfEven(scaled, static_cast<Int128>(1) << -exp);
  }
  if (raw > std::numeric_limits<std::int64_t>::max() ||
      raw < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return Currency(static_cast<std::int64_t>(raw));
}

std::optional<Currency> Currency::Parse(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  Int128 units = 0;
  int digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    units = units * 10 + (text[i++] - '0');
    if (++digits > 15) return std::nullopt;
  }
  std::int64_t frac = 0;
  int fracDigits = 0;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++fracDigits > 4) return std::nullopt;
      frac = frac * 10 + (text[i++] - '0');
    }
  }
  if (i != text.size() || digits + fracDigits == 0) return std::nullopt;
  // Pads to four places, so that ".5" becomes 5000 and not 5.
  for (int k = fracDigits; k < 4; ++k) frac *= 10;
  Int128 raw = units * kScale + frac;
  if (raw > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return Currency(static_cast<std::int64_t>(negative ? -raw : raw));
}

std::int64_t Currency::RoundedTo(int digits) const noexcept {
  if (digits >= 4) return raw_;
  Int128 div = 1;
  for (int k = digits; k < 4; ++k) div *= 10;
  return static_cast<std::int64_t>(DivRoundHalfEven(raw_, div));
}

std::optional<Currency> Currency::Multiply(Currency a, Currency b) noexcept {
  Int128 product = static_cast<Int128>(a.raw_) * b.raw_;
  // The product carries the scale twice, so one division removes the extra one: 15000 * 22500 /
  // 10000 = 33750, or 3.375.
  Int128 r = DivRoundHalfEven(product, kScale);
  if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return Currency(static_cast<std::int64_t>(r));
}

std::string Currency::ToString() const {
  // Widened before negating, because the magnitude of the lowest 64-bit value does not fit in 64
  // signed bits.
  UInt128 mag = raw_ < 0 ? -static_cast<Int128>(raw_) : raw_;
  auto units = static_cast<unsigned long long>(mag / kScale);
  auto frac = static_cast<unsigned>(mag % kScale);
  std::string out = raw_ < 0 ? "-" : "";
  out += std::to_string(units);
  if (frac != 0) {
    // Adding kScale keeps leading zeros: 500 becomes "10500", then "0500", then "05".
    std::string f = std::to_string(frac + kScale).substr(1);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.' + f;
  }
  return out;
}

}  // namespace fiscal
