/*
 * Checks the conversion between calendar parts and a day number held in a double, where whole days
 * count from 30 December 1899 and the fraction is the time of day. Encoding gives an empty
 * optional for parts that do not exist, and decoding rounds to the millisecond. Most cases go
 * there and back, with dates before day zero among them, where the sign needs care.
 */
#include "platform/types/datetime.h"

#include <gtest/gtest.h>

#include <array>

namespace fiscal {
namespace {

TEST(DateTimeTest, EncodeDateKnownDays) {
  struct Case {
    int y, m, d;
    double days;
  };
  // clang-format off
  const Case cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1},  {1900, 1, 1, 2},      {1899, 12, 29, -1},
      {2000, 2, 29, 36585}, {2024, 3, 1, 45352}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto v = EncodeDate(c.y, c.m, c.d);
    ASSERT_TRUE(v) << c.y << '-' << c.m << '-' << c.d;
    // Whole day numbers are exact in a double, so no tolerance is needed.
    EXPECT_EQ(*v, c.days) << c.y << '-' << c.m << '-' << c.d;
    DateParts p = DecodeDateTime(*v);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
  }
}

TEST(DateTimeTest, InvalidDatesAndTimesAreRefused) {
  // 1900 divides by 100 but not by 400, so it is no leap year.
  EXPECT_FALSE(EncodeDate(1900, 2, 29));
  EXPECT_FALSE(EncodeDate(2023, 2, 29));
  EXPECT_FALSE(EncodeDate(2024, 4, 31));
  EXPECT_FALSE(EncodeDate(2024, 13, 1));
  EXPECT_FALSE(EncodeDate(2024, 0, 1));
  EXPECT_FALSE(EncodeDate(0, 1, 1));
  EXPECT_FALSE(EncodeDate(10000, 1, 1));
  EXPECT_FALSE(EncodeTime(24, 0, 0, 0));
  EXPECT_FALSE(EncodeTime(0, 60, 0, 0));
  EXPECT_FALSE(EncodeTime(0, 0, 0, 1000));
  // A valid time does not save a date that does not exist.
  EXPECT_FALSE(EncodeDateTime({2024, 2, 30, 10, 0, 0, 0}));
}

TEST(DateTimeTest, DateTimeRoundTripToTheMillisecond) {
  // clang-format off
  const DateParts cases[] = {
      {2024, 12, 31, 23, 59, 59, 999},
      {2000, 1, 1, 0, 0, 0, 1},
      {1999, 6, 15, 12, 34, 56, 789},
      {1899, 12, 29, 6, 0, 0, 0},  // before the epoch the time counts as a positive fraction
      {1850, 3, 1, 18, 30, 15, 250},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto v = EncodeDateTime(c);
    ASSERT_TRUE(v);
    DateParts p = DecodeDateTime(*v);
    EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec}),
              (std::array{c.year, c.month, c.day, c.hour, c.minute, c.second, c.msec}))
        << c.year << '-' << c.month << '-' << c.day;
  }
  // Day -1 at 6:00. The quarter day is taken away from the negative day number, -1 - 0.25; adding
  // it would give -0.75.
  EXPECT_EQ(*EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
}

TEST(DateTimeTest, SplittingRoundsToTheMillisecond) {
  const double day = *EncodeDate(2024, 2, 28);
  // 86399999.6 ms rounds to 86400000, a full day, so the carry must reach the date: 28 February
  // becomes the 29th, as 2024 is a leap year.
  DateParts p = DecodeDateTime(day + (86399999.6 / 86400000.0));  // 23:59:59.9996
  EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec}),
            (std::array{2024, 2, 29, 0, 0, 0, 0}));
  p = DecodeDateTime(day + (86399999.4 / 86400000.0));  // 23:59:59.9994
  EXPECT_EQ((std::array{p.day, p.hour, p.minute, p.second, p.msec}),
            (std::array{28, 23, 59, 59, 999}));
  // DateOf has to carry in the same way, or the date and the decoded time would disagree by a day.
  EXPECT_EQ(DateOf(day + (86399999.6 / 86400000.0)), day + 1);
  EXPECT_EQ(TimeOf(day + 0.5), 0.5);
}

}  // namespace
}  // namespace fiscal
