#pragma once
// TDateTime: days since 30 December 1899 as a double; the fraction is the time
// of day. Splitting rounds to the millisecond, so 23:59:59.9996 is the next day.

#include <chrono>
#include <optional>

namespace fiscal {

using TDateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;
bool IsValidDate(int year, int month, int day) noexcept;
bool IsValidTime(int hour, int minute, int second, int msec) noexcept;

// nullopt for a date outside 1..9999 or a day that does not exist.
std::optional<TDateTime> EncodeDate(int year, int month, int day) noexcept;
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int msec) noexcept;
std::optional<TDateTime> EncodeDateTime(const DateParts& parts) noexcept;

// Splits a value; for values before 1899-12-30 the time is the absolute fraction.
DateParts DecodeDateTime(TDateTime value) noexcept;

// Whole days only, and time of day only.
TDateTime DateOf(TDateTime value) noexcept;
TDateTime TimeOf(TDateTime value) noexcept;

// Local wall-clock time now, and conversion of a system clock point.
TDateTime FromTimePoint(std::chrono::system_clock::time_point tp) noexcept;
TDateTime Now() noexcept;

}  // namespace fiscal
