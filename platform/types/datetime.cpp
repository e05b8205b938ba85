/*
 * Converts between calendar fields and day counts held as doubles, where the whole part is the day
 * and the fraction the time. Dates pass through an integer day number counted from 1970-01-01 and
 * shifted by kEpoch1899, so no calendar work is done in floating point. Encoding refuses invalid
 * fields, while decoding rounds to whole milliseconds first and then splits integers. DateOf and
 * TimeOf are a decode followed by an encode, and clock times reach EncodeDateTime through the
 * local calendar fields.
 */
#include "platform/types/datetime.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace fiscal {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 0001-01-01 to the given date (proleptic Gregorian), 0-based.
std::int64_t DaysFromCivil(int y, int m, int d) noexcept {
  // January and February count as months of the year before, so the leap day falls at the end of
  // the counted year and needs no special case.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March: 1 March gives 0 and 1 January (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

const std::int64_t kEpoch1899 = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsValidDate(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) noexcept {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

std::optional<TDateTime> EncodeDate(int year, int month, int day) noexcept {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpoch1899);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int msec) noexcept {
  if (!IsValidTime(hour, minute, second, msec)) return std::nullopt;
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
}

std::optional<TDateTime> EncodeDateTime(const DateParts& p) noexcept {
  auto d = EncodeDate(p.year, p.month, p.day);
  auto t = EncodeTime(p.hour, p.minute, p.second, p.msec);
  if (!d || !t) return std::nullopt;
  // Before the epoch the fraction counts away from zero, so the time is subtracted: 06:00 on
  // 1899-12-29 is -1 - 0.25 = -1.25.
  return *d >= 0 ? *d + *t : *d - *t;
}

DateParts DecodeDateTime(TDateTime value) noexcept {
  DateParts p;
  // Such values return all-zero parts, which EncodeDate refuses, so DateOf then gives 0.0.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return p;
  const std::int64_t total = std::llround(value * kMsPerDay);
  std::int64_t days = total / kMsPerDay;  // toward zero
  std::int64_t ms = total % kMsPerDay;
  // -1.25 splits into day -1 and -21600000 ms, whose sign is dropped to give 06:00.
  if (ms < 0) ms = -ms;
  CivilFromDays(days + kEpoch1899, p.year, p.month, p.day);
  p.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.second = static_cast<int>(ms % 60);
  ms /= 60;
  p.minute = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime DateOf(TDateTime value) noexcept {
  DateParts p = DecodeDateTime(value);
  auto d = EncodeDate(p.year, p.month, p.day);
  return d ? *d : 0.0;
}

TDateTime TimeOf(TDateTime value) noexcept {
  DateParts p = DecodeDateTime(value);
  // The decoded time is in range even for refused values, so the optional holds a value.
  return *EncodeTime(p.hour, p.minute, p.second, p.msec);
}

TDateTime FromTimePoint(std::chrono::system_clock::time_point tp) noexcept {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  // Rounds down for times before 1970 so that msec stays in 0..999: -1 ms gives second -1 and msec
  // 999.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  DateParts p{local.tm_year + 1900,
              local.tm_mon + 1,
              local.tm_mday,
              local.tm_hour,
              local.tm_min,
              local.tm_sec,
              static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000)};
  auto v = EncodeDateTime(p);
  return v ? *v : 0.0;
}

TDateTime Now() noexcept { return FromTimePoint(std::chrono::system_clock::now()); }

}  // namespace fiscal
