/*
 * Checks the fixed-point amount type, a 64-bit count of ten-thousandths: making it from doubles
 * and text, multiplying, rounding to fewer decimals and printing. What does not fit gives an empty
 * optional, so the tables hold an optional raw value. Ties go to the even neighbour. The limits of
 * the 64-bit range are tried in each of these except the rounding to fewer decimals.
 */
#include "platform/types/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace fiscal {
namespace {

TEST(CurrencyTest, FromDoubleRoundsTheExactValueTiesToEven) {
  struct Case {
    double value;
    std::optional<std::int64_t> raw;
  };
  // The value is scaled by 10000 and then rounded: 0.03125 is 312.5 units and gives 312, 0.09375
  // is 937.5 and gives 938. The top of the range is 922337203685477.5807, so 922337203685477.6 has
  // no result.
  const Case cases[] = {
      {123.45, 1234500},
      {0.1 + 0.2, 3000},
      // Exact ties (dyadic values) go to the even neighbour.
      {0.03125, 312},
      {0.09375, 938},
      {-0.03125, -312},
      // No decimal tie is exact in binary: the double nearest 0.00005 lies just
      // above the tie, the one nearest 0.00015 just below.
      {0.00005, 1},
      {-0.00005, -1},
      {0.00015, 1},
      {2.00005, 20000},
      {12.34565, 123456},
      // Large amounts keep every digit.
      {922337203685477.0, 9223372036854770000},
      {-922337203685477.5, -9223372036854775000},
      {922337203685477.6, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::nan(""), std::nullopt},
      {1e-300, 0},
  };
  for (const auto& c : cases) {
    auto r = Currency::FromDouble(c.value);
    // Stops the test on a mismatch, because the next step reads both optionals.
    ASSERT_EQ(r.has_value(), c.raw.has_value()) << c.value;
    if (r) {
      EXPECT_EQ(r->Raw(), *c.raw) << c.value;
    }
  }
}

// Stricter than the conversion from a variant: blanks, exponents and a fifth decimal are refused,
// not trimmed or rounded. A sign or a point needs at least one digit with it.
TEST(CurrencyTest, Parse) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> raw;
  };
  const Case cases[] = {
      {"0", 0},
      {"12.5", 125000},
      {"12,5", 125000},
      {"-0.0001", -1},
      {"+3", 30000},
      {".5", 5000},
      {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
      {"922337203685477.5808", std::nullopt},
      {"1.23456", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"9999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = Currency::Parse(c.text);
    ASSERT_EQ(r.has_value(), c.raw.has_value()) << c.text;
    if (r) {
      EXPECT_EQ(r->Raw(), *c.raw) << c.text;
    }
  }
}

TEST(CurrencyTest, MultiplyIsExactAndRoundsHalfToEven) {
  // Both factors are scaled by 10000, so the product of the raw values has to be divided by 10000
  // once: 5 * 5000 = 25000 gives 2.5, rounded to the even 2.
  auto m = [](std::int64_t a, std::int64_t b) {
    return Currency::Multiply(Currency::FromRaw(a), Currency::FromRaw(b));
  };
  EXPECT_EQ(m(125000, 30000)->Raw(), 375000);  // 12.5 * 3
  EXPECT_EQ(m(5, 5000)->Raw(), 2);             // 0.0005 * 0.5 = 0.00025 -> 0.0002
  EXPECT_EQ(m(15, 5000)->Raw(), 8);            // 0.00075 -> 0.0008
  EXPECT_EQ(m(-15, 5000)->Raw(), -8);
  EXPECT_EQ(m(33333333, 30000)->Raw(), 99999999);  // 3333.3333 * 3
  // Times 1.0000. The raw product is far beyond 64 bits though the result fits, so the step in
  // between needs a wider type.
  EXPECT_EQ(m(std::numeric_limits<std::int64_t>::max(), 10000)->Raw(),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(m(std::numeric_limits<std::int64_t>::max(), 20000));
  EXPECT_FALSE(m(std::numeric_limits<std::int64_t>::min(), 20000));
}

// RoundedTo answers in units of the last decimal kept, not in raw units: 12.345 to 2 decimals is
// 1234 hundredths.
TEST(CurrencyTest, RoundedToAndToString) {
  const auto c = Currency::FromRaw(123450);  // 12.345
  EXPECT_EQ(c.RoundedTo(4), 123450);
  EXPECT_EQ(c.RoundedTo(3), 12345);
  EXPECT_EQ(c.RoundedTo(2), 1234);  // 12.345 -> 12.34 (tie, even)
  EXPECT_EQ(Currency::FromRaw(123550).RoundedTo(2), 1236);
  EXPECT_EQ(Currency::FromRaw(-123450).RoundedTo(2), -1234);
  // One unit past the tie, so it goes to the nearer -1235 and the even rule plays no part.
  EXPECT_EQ(Currency::FromRaw(-123451).RoundedTo(2), -1235);
  EXPECT_EQ(Currency::FromRaw(25000).RoundedTo(0), 2);
  EXPECT_EQ(Currency::FromRaw(35000).RoundedTo(0), 4);

  EXPECT_EQ(Currency::FromRaw(125000).ToString(), "12.5");
  EXPECT_EQ(Currency::FromRaw(120000).ToString(), "12");
  EXPECT_EQ(Currency::FromRaw(-1).ToString(), "-0.0001");
  // The magnitude of the lowest value does not fit in 64 signed bits, so it cannot simply be
  // negated before printing.
  EXPECT_EQ(Currency::FromRaw(std::numeric_limits<std::int64_t>::min()).ToString(),
            "-922337203685477.5808");
}

}  // namespace
}  // namespace fiscal
