#pragma once
// Money: a 64-bit integer scaled by 10 000 (four decimal places), exact in
// every operation. Conversions from floating point round half to even, as the
// registers' host programs always did.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace fiscal {

// 128-bit intermediates for exact money arithmetic.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() noexcept = default;
  static constexpr Currency FromRaw(std::int64_t raw) noexcept { return Currency(raw); }
  static constexpr Currency FromUnits(std::int64_t units) noexcept {
    return Currency(units * kScale);
  }
  // Nearest value, ties to even; nullopt when the value is not finite or out of range.
  static std::optional<Currency> FromDouble(double value) noexcept;
  // Parses "-123.4567" (point or comma); nullopt on anything else or more than
  // four fraction digits.
  static std::optional<Currency> Parse(std::string_view text) noexcept;

  constexpr std::int64_t Raw() const noexcept { return raw_; }
  double ToDouble() const noexcept { return static_cast<double>(raw_) / kScale; }

  // The value scaled to `digits` decimal places (0..4), rounded half to even.
  std::int64_t RoundedTo(int digits) const noexcept;

  // Exact product of two amounts (price by quantity), rounded half to even to
  // four places; nullopt on overflow.
  static std::optional<Currency> Multiply(Currency a, Currency b) noexcept;

  // "1234.5" style text: as few fraction digits as needed (none for whole values).
  std::string ToString() const;

  constexpr Currency operator-() const noexcept { return Currency(-raw_); }
  constexpr Currency operator+(Currency o) const noexcept { return Currency(raw_ + o.raw_); }
  constexpr Currency operator-(Currency o) const noexcept { return Currency(raw_ - o.raw_); }
  constexpr Currency& operator+=(Currency o) noexcept {
    raw_ += o.raw_;
    return *this;
  }
  constexpr Currency& operator-=(Currency o) noexcept {
    raw_ -= o.raw_;
    return *this;
  }
  constexpr auto operator<=>(const Currency&) const noexcept = default;

 private:
  constexpr explicit Currency(std::int64_t raw) noexcept : raw_(raw) {}
  std::int64_t raw_ = 0;
};

// Division of a 128-bit value by a positive divisor, rounded half to even.
Int128 DivRoundHalfEven(Int128 value, Int128 divisor) noexcept;

}  // namespace fiscal
