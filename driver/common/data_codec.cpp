/*
 * Converts numbers, amounts, dates, times and texts to and from the byte fields exchanged with a
 * device: packed decimal, little-endian binary, digit characters and code page 866 text. An
 * encoder checks and scales its value, fills the caller's field and returns the number of bytes
 * written; a decoder builds a value or text from the bytes. Values the caller got wrong go through
 * BadValue, and bytes that do not decode mostly through BadAnswer, so the two failures carry
 * different result codes. The only shared state is the pair of code page tables, built once on
 * first use, so the functions need no set-up and no order of calls.
 */
#include "driver/common/data_codec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/types/datetime.h"

namespace quillon {

// The detail is appended in brackets to the text of the general invalid-value result, so callers
// can catch this as an EErrorDrv or more narrowly as a codec error.
EDataCodecError::EDataCodecError(const AnsiString& detail)
    : EErrorDrv(kResultInvalidValue, 0, " (" + detail + ")") {}

namespace {

// For arguments the caller supplied, field lengths included, even when the function is a decoder.
[[noreturn]] void BadValue(const char* what) { throw EDataCodecError(what); }
// For field contents that break their encoding or exceed the result type; it raises the plain
// EErrorDrv, not EDataCodecError.
[[noreturn]] void BadAnswer() { throw EErrorDrv(kResultBadDeviceData); }

// value * 10^decimals, plus the tolerance, truncated; raises for negative,
// non-finite or too large values.
std::uint64_t ScaleToWhole(double value, int decimals) {
  if (decimals < 0 || decimals > 18) BadValue("decimals");
  // Must come before the range tests: a NaN compares false with everything, would pass both of
  // them and reach a cast that is undefined for it.
  if (!std::isfinite(value)) BadValue("not a number");
  double scaled = value;
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  // A decimal fraction has no exact binary form, so a scaled value can land just below its whole
  // number; without the tolerance the truncation would lose one unit.
  scaled += kScaleTolerance;
  // Tested after the tolerance is added, so a negative remainder smaller than the tolerance counts
  // as zero instead of raising.
  if (scaled < 0) BadValue("negative value");
  // The constant is 2^64, which a double holds exactly. The largest 64-bit integer is not
  // representable as a double, and casting a value of 2^64 or more would be undefined.
  if (scaled >= 18446744073709551616.0) BadValue("value does not fit");
  return static_cast<std::uint64_t>(scaled);
}

// A count of zero or less gives 1, so the decoders that divide by this return the value unscaled.
double Pow10(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// 10^(2 * bytes) or 16^(2 * bytes) style limits, saturating at "no limit".
bool FitsDigits(std::uint64_t value, std::size_t digits, unsigned base) {
  // The limit is base^digits, the first value that no longer fits: 2 digits in base 10 give 100,
  // so 99 fits and 100 does not. With no digits the limit is 1 and only zero fits.
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < digits; ++i) {
    // Checked before multiplying, which would wrap round. A limit beyond 64 bits admits every
    // value: 16 hex digits stop here, since 16^15 is already above the maximum divided by 16.
    if (limit > std::numeric_limits<std::uint64_t>::max() / base) return true;
    limit *= base;
  }
  return value < limit;
}

// Fills from the last byte backwards, two digits a byte, so short values get leading zeros: 1234
// in three bytes is 00 12 34. With cut set the high digits that find no room are dropped: 12345 in
// two bytes is 23 45.
int PutBcd(std::uint64_t value, Field field, bool cut) {
  if (!cut && !FitsDigits(value, field.size() * 2, 10)) BadValue("value does not fit");
  for (std::size_t i = field.size(); i-- > 0;) {
    unsigned low = static_cast<unsigned>(value % 10);
    value /= 10;
    unsigned high = static_cast<unsigned>(value % 10);
    value /= 10;
    field[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return static_cast<int>(field.size());
}

// Reads one decimal digit from half a byte; the halves 10 to 15 are not decimal and raise, so 0x1A
// fails on its low half.
int Nibble(std::uint8_t b, bool high) {
  int n = high ? b >> 4 : b & 15;
  if (n > 9) BadAnswer();
  return n;
}

std::uint64_t GetBcd(ConstField field) {
  std::uint64_t v = 0;
  for (std::uint8_t b : field) {
    for (bool high : {true, false}) {
      int d = Nibble(b, high);
      // Leaves room for any next digit before multiplying by ten. Leading zeros never trip it, so
      // a field may be longer than 20 digits as long as its value is small enough.
      if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) BadAnswer();
      v = v * 10 + static_cast<unsigned>(d);
    }
  }
  return v;
}

// Unlike GetBcd this has no overflow test: a long field is accepted, but above 2^53 the low digits
// are no longer exact.
double GetBcdDouble(ConstField field) {
  double v = 0;
  for (std::uint8_t b : field) v = (v * 10 + Nibble(b, true)) * 10 + Nibble(b, false);
  return v;
}

std::uint64_t NonNegative(std::int64_t value) {
  if (value < 0) BadValue("negative value");
  return static_cast<std::uint64_t>(value);
}

// Writes digit characters right-aligned with leading zeros: 7 in three bytes is "007". The size
// check runs before the first write, so a value that does not fit leaves the field untouched; with
// cut set only the low digits are kept.
void PutDigits(std::uint64_t value, Field field, unsigned base, bool cut) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (!cut && !FitsDigits(value, field.size(), base)) BadValue("value does not fit");
  for (std::size_t i = field.size(); i-- > 0;) {
    field[i] = static_cast<std::uint8_t>(kDigits[value % base]);
    value /= base;
  }
}

// The value rounded to 15 significant digits, written in fixed notation with
// the fewest digits that say it: 1e23 is "100000000000000000000000", not the
// double's exact 99999999999999991611392. "" for infinities and NaN.
AnsiString ShortestText(double value) {
  if (!std::isfinite(value)) return AnsiString();
  char buf[32];  // -d.ddddddddddddddde-ddd
  // One digit before the point and 14 after it give the 15 significant digits; the exponent is
  // then parsed back out so that the point can be placed by hand.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = sci.find('e');
  int exponent = 0;
  // from_chars takes a minus sign but refuses a plus, so a plus after the 'e' is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const bool negative = sci.front() == '-';
  AnsiString digits;
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  // Drops trailing zeros. For a value of zero nothing is found, the position wraps from npos to 0
  // and the whole text is erased, which the next test turns into "0" without a sign.
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.empty()) return "0";
  const int count = static_cast<int>(digits.size());
  AnsiString s = negative ? "-" : "";
  // The exponent places the point. 0.05 has digits "5" and exponent -2: one zero is put after
  // "0.". 1200 has "12" and exponent 3: two zeros are appended. 1234.5 has "12345" and exponent 3:
  // the point goes after four digits.
  if (exponent < 0) {
    s += "0." + AnsiString(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= count) {
    s += digits + AnsiString(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    const auto point = static_cast<std::size_t>(exponent + 1);
    s += digits.substr(0, point) + "." + digits.substr(point);
  }
  return s;
}

// The raw amount counts ten-thousandths, so the step is 10^(4 - decimals). For 12.34 with two
// decimals raw 123400 is divided by 100 and gives 1234.
std::uint64_t CurrencyUnits(fiscal::Currency value, int decimals) {
  if (decimals < 0 || decimals > 4) BadValue("decimals");
  std::int64_t step = 1;
  for (int i = decimals; i < 4; ++i) step *= 10;
  if (value.Raw() < 0) BadValue("negative value");
  // An amount is never rounded: 12.345 with two decimals leaves a remainder of 50 and raises.
  if (value.Raw() % step != 0) BadValue("amount has more decimal places than the field");
  return static_cast<std::uint64_t>(value.Raw() / step);
}

fiscal::Currency UnitsToCurrency(std::uint64_t units, int decimals) {
  if (decimals < 0 || decimals > 4) BadValue("decimals");
  std::int64_t step = 1;
  for (int i = decimals; i < 4; ++i) step *= 10;
  // Dividing the maximum by the step tests the product without computing it, since the
  // multiplication below would overflow a signed integer.
  if (units > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / step))
    BadAnswer();
  return fiscal::Currency::FromRaw(static_cast<std::int64_t>(units) * step);
}

// Stores the lowest byte first and drops whatever is left above the field, so callers that must
// not lose high bytes check the size beforehand.
int PutBinLE(std::uint64_t value, Field field) {
  for (auto& b : field) {
    b = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
  return static_cast<int>(field.size());
}

}  // namespace

// ---- Numbers -------------------------------------------------------------

int FloatToBcd(double value, int decimals, Field field) {
  return PutBcd(ScaleToWhole(value, decimals), field, false);
}

// Only the digit count is relaxed here: high digits are cut off, but negative, non-finite and
// 64-bit overflowing values still raise.
int FloatToBcdTruncated(double value, int decimals, Field field) {
  return PutBcd(ScaleToWhole(value, decimals), field, true);
}

double BcdToFloat(ConstField field, int decimals) { return GetBcdDouble(field) / Pow10(decimals); }

// The first byte is the sign and the rest the digits: exactly 1 means negative, any other value
// positive. With one decimal, 01 12 34 gives -123.4. An empty field gives 0.
double SignedBcdToFloat(ConstField field, int decimals) {
  if (field.empty()) return 0;
  double v = BcdToFloat(field.subspan(1), decimals);
  return field[0] == 1 ? -v : v;
}

int IntToBcd(std::int64_t value, Field field) { return PutBcd(NonNegative(value), field, false); }
int IntToBcdTruncated(std::int64_t value, Field field) {
  return PutBcd(NonNegative(value), field, true);
}

std::int64_t BcdToInt(ConstField field) {
  std::uint64_t v = GetBcd(field);
  // GetBcd accepts the unsigned range, twice that of the result, so the upper half has to be
  // refused before the cast.
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) BadAnswer();
  return static_cast<std::int64_t>(v);
}

// Works on the text itself, so a number too long for any integer type is stored exactly. An empty
// text fills the field with zeros.
int DecimalTextToBcd(std::string_view digits, Field field) {
  for (char c : digits)
    if (c < '0' || c > '9') BadValue("not a decimal number");
  std::size_t room = field.size() * 2;
  // Surplus leading characters are allowed only when they are zeros: "000123" in two bytes becomes
  // 01 23, while "10123" raises.
  if (digits.size() > room) {
    for (char c : digits.substr(0, digits.size() - room))
      if (c != '0') BadValue("value does not fit");
    digits.remove_prefix(digits.size() - room);
  }
  std::size_t pos = digits.size();
  for (std::size_t i = field.size(); i-- > 0;) {
    // Once the text is used up the remaining halves are zero. The low half must be taken first,
    // because the digits are consumed from the right.
    unsigned low = pos > 0 ? static_cast<unsigned>(digits[--pos] - '0') : 0;
    unsigned high = pos > 0 ? static_cast<unsigned>(digits[--pos] - '0') : 0;
    field[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return static_cast<int>(field.size());
}

AnsiString BcdToDigitText(ConstField field) {
  AnsiString s;
  for (std::uint8_t b : field) {
    s += static_cast<char>('0' + Nibble(b, true));
    s += static_cast<char>('0' + Nibble(b, false));
  }
  return s;
}

// Strips leading zeros but keeps one digit for a zero value; an empty field also reads as "0".
AnsiString BcdToNumberText(ConstField field) {
  AnsiString s = BcdToDigitText(field);
  auto first = s.find_first_not_of('0');
  return first == AnsiString::npos ? AnsiString("0") : s.substr(first);
}

int CurrencyToBcd(fiscal::Currency value, int decimals, Field field) {
  return PutBcd(CurrencyUnits(value, decimals), field, false);
}

fiscal::Currency BcdToCurrency(ConstField field, int decimals) {
  return UnitsToCurrency(GetBcd(field), decimals);
}

int CurrencyToBinLE(fiscal::Currency value, int decimals, Field field) {
  std::uint64_t units = CurrencyUnits(value, decimals);
  // PutBinLE would silently drop high bytes. Two hex digits make one byte, so doubling the field
  // size gives the limit for its width.
  if (!FitsDigits(units, field.size() * 2, 16)) BadValue("value does not fit");
  return PutBinLE(units, field);
}

fiscal::Currency BinLEToCurrency(ConstField field, int decimals) {
  std::uint64_t v = 0;
  for (std::size_t i = field.size(); i-- > 0;) {
    // The next shift would push out the top byte. Testing it first lets a field longer than eight
    // bytes pass when its extra high bytes are zero.
    if (v >> 56) BadAnswer();
    v = v << 8 | field[i];
  }
  return UnitsToCurrency(v, decimals);
}

int IntToDigits(std::int64_t value, Field field) {
  PutDigits(NonNegative(value), field, 10, false);
  return static_cast<int>(field.size());
}
int IntToDigitsTruncated(std::int64_t value, Field field) {
  PutDigits(NonNegative(value), field, 10, true);
  return static_cast<int>(field.size());
}
int IntToHexDigits(std::int64_t value, Field field) {
  PutDigits(NonNegative(value), field, 16, false);
  return static_cast<int>(field.size());
}
int IntToHexDigitsTruncated(std::int64_t value, Field field) {
  PutDigits(NonNegative(value), field, 16, true);
  return static_cast<int>(field.size());
}

// The text stands at the left with zero bytes after it, unlike the right-aligned integer digits.
// DigitsToFloat stops at the first of those zeros, so it reads the field back.
int FloatToDigits(double value, Field field) {
  if (!std::isfinite(value)) BadValue("not a number");
  AnsiString text = ShortestText(value);
  if (text.size() > field.size()) BadValue("value does not fit");
  std::size_t i = 0;
  for (; i < text.size(); ++i) field[i] = static_cast<std::uint8_t>(text[i]);
  for (; i < field.size(); ++i) field[i] = 0;
  return static_cast<int>(field.size());
}

double DigitsToFloat(ConstField field) {
  std::string text;
  for (std::uint8_t b : field) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // from_chars accepts no leading plus, so it is removed here.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  // The whole remaining text must be consumed, so "12x" and a blank field both raise. The error is
  // a conversion error quoting the text, not the BadAnswer of the integer decoders.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    throw EConvertError(u"'" + fiscal::AnsiToWide(text) + u"' is not a valid floating point value");
  return v;
}

// Scans from the last byte to the first and stops at a zero byte, so only the digits after it
// count: a zero byte followed by "42" gives 42.
std::int64_t DigitsToInt(ConstField field) {
  std::int64_t v = 0, weight = 1;
  for (std::size_t i = field.size(); i-- > 0;) {
    std::uint8_t c = field[i];
    if (c == 0) break;
    if (c < '0' || c > '9') BadAnswer();
    if (c != '0') {
      // A weight of 0 marks places above 10^18, beyond the 64-bit range. Zeros there are harmless
      // padding; any other digit raises.
      if (weight == 0) BadAnswer();
      std::int64_t add = (c - '0') * weight;
      if (add / weight != c - '0' || v > std::numeric_limits<std::int64_t>::max() - add)
        BadAnswer();
      v += add;
    }
    weight = weight > std::numeric_limits<std::int64_t>::max() / 10 ? 0 : weight * 10;
  }
  return v;
}

// Scans from the right and stops at a zero byte, like DigitsToInt, taking letters in either case.
std::int64_t HexDigitsToInt(ConstField field) {
  std::uint64_t v = 0;
  int shift = 0;
  for (std::size_t i = field.size(); i-- > 0;) {
    std::uint8_t c = field[i];
    if (c == 0) break;
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d > 0) {
      // Shift 60 is the sixteenth digit, whose top bit would be the sign, so at most 7 is allowed
      // there; further left only zeros pass.
      if (shift >= 60 && (shift > 60 || d > 7)) BadAnswer();
      v |= static_cast<std::uint64_t>(d) << shift;
    }
    shift += 4;
  }
  return static_cast<std::int64_t>(v);
}

int FloatToBinLE(double value, int decimals, Field field) {
  std::uint64_t v = ScaleToWhole(value, decimals);
  if (!FitsDigits(v, field.size() * 2, 16)) BadValue("value does not fit");
  return PutBinLE(v, field);
}

// Accumulates in a double, so a field of any length is accepted, but values above 2^53 lose their
// low bits.
double BinLEToFloat(ConstField field, int decimals) {
  double v = 0;
  for (std::size_t i = field.size(); i-- > 0;) v = v * 256 + field[i];
  return v / Pow10(decimals);
}

namespace {

// Takes both the signed and the unsigned reading of the width: one byte accepts -128..255.
// Negative values are stored in two's complement, so -2 and 254 give the same byte FE.
int PutIntBinLE(std::int64_t value, Field field, bool cut) {
  // Four bytes at most keep the shifts below within 64 bits, and an empty field would give a
  // negative shift count.
  if (field.empty() || field.size() > 4) BadValue("binary field of 1..4 bytes");
  const int bits = static_cast<int>(field.size()) * 8;
  if (!cut && (value >= (std::int64_t{1} << bits) || value < -(std::int64_t{1} << (bits - 1))))
    BadValue("value does not fit");
  return PutBinLE(static_cast<std::uint64_t>(value), field);
}

}  // namespace

int IntToBinLE(std::int64_t value, Field field) { return PutIntBinLE(value, field, false); }
int IntToBinLETruncated(std::int64_t value, Field field) { return PutIntBinLE(value, field, true); }

// Reads unsigned, so a negative number written by IntToBinLE comes back positive: -1 in one byte
// returns as 255.
std::int64_t BinLEToInt(ConstField field) {
  if (field.empty() || field.size() > 4) BadValue("binary field of 1..4 bytes");
  std::uint32_t v = 0;
  for (std::size_t i = field.size(); i-- > 0;) v = v << 8 | field[i];
  return v;
}

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal digit text into a little-endian field of any length, exactly.
int DigitsToWideBinLE(std::string_view digits, Field field) {
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  for (char c : digits) {
    unsigned carry = static_cast<unsigned>(c - '0');
    for (auto& b : field) {
      const unsigned v = b * 10u + carry;
      b = static_cast<std::uint8_t>(v & 0xFF);
      carry = v >> 8;
    }
    // A carry out of the highest byte means the number is too large. The field already holds a
    // partial result by then, so it must not be used after the exception.
    if (carry != 0) BadValue("value does not fit");
  }
  return static_cast<int>(field.size());
}

}  // namespace

int TextToBinLE(std::string_view text, Field field) {
  // Fields of up to four bytes take whole numbers only, negative ones included. Wider fields also
  // take fractional text, but a negative number there ends in ScaleToWhole, which raises.
  if (field.size() <= 4) {
    std::int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
      BadValue("not a whole number");
    return IntToBinLE(v, field);
  }
  // Pure digits avoid the double, which could not hold a number above 2^53 exactly.
  if (AllDigits(text)) return DigitsToWideBinLE(text, field);
  // A fractional text: its whole part, as a double scaled by no decimals.
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    BadValue("not a number");
  return FloatToBinLE(v, 0, field);
}

AnsiString BinLEToText(ConstField field) {
  if (field.empty()) return AnsiString();
  if (field.size() <= 4) {
    std::uint32_t v = 0;
    for (std::size_t i = field.size(); i-- > 0;) v = v << 8 | field[i];
    // The sign shows only when all four bytes are present: four bytes of FF give "-1", but a
    // single FF gives "255". Wider fields are read as unsigned and rounded to 15 significant
    // digits.
    return std::to_string(static_cast<std::int32_t>(v));
  }
  return ShortestText(BinLEToFloat(field, 0));
}

// ---- Dates and times -------------------------------------------------------

int YearToTwoDigits(int year) {
  // Two digits cover one hundred years, 98 and 99 for 1998 and 1999 and 0..97 for 2000..2097, so
  // no two accepted years share a value.
  if (year == 1998 || year == 1999) return year - 1900;
  if (year >= 2000 && year <= 2097) return year - 2000;
  BadValue("year outside 1998..2097");
}

// Reverses YearToTwoDigits for 0..99. It checks nothing: a raw byte of 100 or more simply gives a
// year from 2100 on.
int TwoDigitsToYear(int yy) noexcept {
  if (yy == 98 || yy == 99) return 1900 + yy;
  return 2000 + yy;
}

namespace {

void CheckField(Field field, std::size_t size) {
  if (field.size() != size) BadValue("field length");
}
void CheckField(ConstField field, std::size_t size) {
  if (field.size() != size) BadValue("field length");
}

// Guards the width of the byte only, not the calendar: a month of 13 is stored as it is.
std::uint8_t CheckedByte(int v) {
  if (v < 0 || v > 255) BadValue("value does not fit");
  return static_cast<std::uint8_t>(v);
}

std::uint8_t BcdByte(int v) {
  if (v < 0 || v > 99) BadValue("value does not fit");
  return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

// -1 for a byte that is not two BCD digits.
int FromBcdByte(std::uint8_t b) {
  if ((b >> 4) > 9 || (b & 15) > 9) return -1;
  return (b >> 4) * 10 + (b & 15);
}

// Dates are strict where times are lenient: a byte that is not decimal raises here, while the time
// decoders turn it into 0 through InRange.
int DateBcd(std::uint8_t b) {
  int v = FromBcdByte(b);
  if (v < 0) BadAnswer();
  return v;
}

// Replaces anything outside 0..max by 0, including the -1 with which FromBcdByte and DigitPair
// report unreadable input. So an hour byte of 0x25 or 0xFF reads as 0.
int InRange(int v, int max) { return v < 0 || v > max ? 0 : v; }

int Digit(std::uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

int DigitPair(ConstField f, std::size_t at) {
  int hi = Digit(f[at]), lo = Digit(f[at + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 10 + lo;
}

}  // namespace

int DateToBytes(int day, int month, int year, Field field) {
  CheckField(field, 3);
  // Converted before the first write, so a year out of range leaves the field untouched; a bad
  // month is found only after the day has been stored.
  int yy = YearToTwoDigits(year);
  field[0] = CheckedByte(day);
  field[1] = CheckedByte(month);
  field[2] = static_cast<std::uint8_t>(yy);
  return 3;
}

// Day and month are returned as received, without a calendar check.
DateValue BytesToDate(ConstField field) {
  CheckField(field, 3);
  return {field[0], field[1], TwoDigitsToYear(field[2])};
}

int TimeToBytes(int hour, int minute, int second, Field field) {
  CheckField(field, 3);
  field[0] = CheckedByte(hour);
  field[1] = CheckedByte(minute);
  field[2] = CheckedByte(second);
  return 3;
}

TimeValue BytesToTime(ConstField field) {
  CheckField(field, 3);
  return {InRange(field[0], 23), InRange(field[1], 59), InRange(field[2], 59)};
}

int DateToBcd(int day, int month, int year, Field field) {
  CheckField(field, 3);
  int yy = YearToTwoDigits(year);
  field[0] = BcdByte(day);
  field[1] = BcdByte(month);
  field[2] = BcdByte(yy);
  return 3;
}

DateValue BcdToDate(ConstField field) {
  CheckField(field, 3);
  return {DateBcd(field[0]), DateBcd(field[1]), TwoDigitsToYear(DateBcd(field[2]))};
}

int DateToBcdYmd(int day, int month, int year, Field field) {
  CheckField(field, 3);
  int yy = YearToTwoDigits(year);
  field[0] = BcdByte(yy);
  field[1] = BcdByte(month);
  field[2] = BcdByte(day);
  return 3;
}

DateValue BcdYmdToDate(ConstField field) {
  CheckField(field, 3);
  return {DateBcd(field[2]), DateBcd(field[1]), TwoDigitsToYear(DateBcd(field[0]))};
}

int TimeToBcd(int hour, int minute, int second, Field field) {
  CheckField(field, 3);
  field[0] = BcdByte(hour);
  field[1] = BcdByte(minute);
  field[2] = BcdByte(second);
  return 3;
}

TimeValue BcdToTime(ConstField field) {
  CheckField(field, 3);
  return {InRange(FromBcdByte(field[0]), 23), InRange(FromBcdByte(field[1]), 59),
          InRange(FromBcdByte(field[2]), 59)};
}

int HourMinToBcd(int hour, int minute, Field field) {
  CheckField(field, 2);
  field[0] = BcdByte(hour);
  field[1] = BcdByte(minute);
  return 2;
}

TimeValue BcdToHourMin(ConstField field) {
  CheckField(field, 2);
  return {InRange(FromBcdByte(field[0]), 23), InRange(FromBcdByte(field[1]), 59), 0};
}

// The minute comes first in this layout, the reverse of BcdToHourMin.
TimeValue BcdMinHourToTime(ConstField field) {
  CheckField(field, 2);
  return {InRange(FromBcdByte(field[1]), 23), InRange(FromBcdByte(field[0]), 59), 0};
}

// The year is written with all four digits and so is not bound to 1998..2097. Only the digit count
// is checked: 32 passes as a day, 100 raises.
int DateToDigits8(int day, int month, int year, Field field) {
  CheckField(field, 8);
  IntToDigits(day, field.subspan(0, 2));
  IntToDigits(month, field.subspan(2, 2));
  IntToDigits(year, field.subspan(4, 4));
  return 8;
}

// Every character must be a digit, but the date itself is not validated: "99992024" decodes to day
// 99 and month 99.
DateValue Digits8ToDate(ConstField field) {
  CheckField(field, 8);
  int d = DigitPair(field, 0), m = DigitPair(field, 2), y1 = DigitPair(field, 4),
      y2 = DigitPair(field, 6);
  if (d < 0 || m < 0 || y1 < 0 || y2 < 0) BadAnswer();
  return {d, m, y1 * 100 + y2};
}

int TimeToDigits4(int hour, int minute, Field field) {
  CheckField(field, 4);
  IntToDigits(hour, field.subspan(0, 2));
  IntToDigits(minute, field.subspan(2, 2));
  return 4;
}

TimeValue Digits4ToTime(ConstField field) {
  CheckField(field, 4);
  return {InRange(DigitPair(field, 0), 23), InRange(DigitPair(field, 2), 59), 0};
}

// Takes day, month and a four-digit year separated by points: "5.3.2024" gives 05 03 24. An empty
// text is stored as three zero bytes, which BcdToDateText turns back into an empty text.
int DateTextToBcd(std::string_view text, Field field) {
  CheckField(field, 3);
  if (text.empty()) {
    field[0] = field[1] = field[2] = 0;
    return 3;
  }
  // Always throws, and the code after each call relies on it: the separator is skipped and the
  // parts are used without further tests.
  auto fail = [&]() -> void {
    throw EConvertError(u"'" + fiscal::AnsiToWide(text) + u"' is not a valid date");
  };
  int parts[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    std::size_t len = pos - start;
    if (len == 0 || len > (i == 2 ? 4u : 2u) || (i == 2 && len != 4)) fail();
    std::from_chars(text.data() + start, text.data() + pos, parts[i]);
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') fail();
      ++pos;
    }
  }
  // The validity check takes year, month, day, the reverse of the text. A real date outside
  // 1998..2097 passes here and is refused by DateToBcd with a codec error.
  if (pos != text.size() || !fiscal::IsValidDate(parts[2], parts[1], parts[0])) fail();
  return DateToBcd(parts[0], parts[1], parts[2], field);
}

AnsiString BcdToDateText(ConstField field) {
  CheckField(field, 3);
  if (field[0] == 0 && field[1] == 0 && field[2] == 0) return AnsiString();
  int d = FromBcdByte(field[0]), m = FromBcdByte(field[1]), yy = FromBcdByte(field[2]);
  // For an unreadable year byte this is computed from -1, which does no harm because the next
  // condition tests yy before it uses y.
  int y = TwoDigitsToYear(yy);
  if (d < 0 || m < 0 || yy < 0 || !fiscal::IsValidDate(y, m, d))
    throw EConvertError(u"Invalid date in the register's answer");
  char buf[16];
  std::uint8_t* p = reinterpret_cast<std::uint8_t*>(buf);
  DateToDigits8(d, m, y, Field(p, 8));
  // The buffer has no terminating zero, so each part is taken with an explicit length.
  return AnsiString(buf, 2) + "." + AnsiString(buf + 2, 2) + "." + AnsiString(buf + 4, 4);
}

// ---- Texts and bits ----------------------------------------------------------

namespace {

// Code page 1251 characters that code page 866 lacks and the device byte that
// stands for each; every other missing character becomes '?'.
constexpr std::pair<char16_t, std::uint8_t> kDeviceSubstitutes[] = {
    {u'\u201A', 0x27}, {u'\u2018', 0x27}, {u'\u2019', 0x27},  // ‚ ‘ ’
    {u'\u201E', 0x22}, {u'\u201C', 0x22}, {u'\u201D', 0x22},  // „ “ ”
    {u'\u2026', 0x3A},                                        // …
    {u'\u2020', 0xC5}, {u'\u2021', 0xD8},                     // † ‡
    {u'\u2030', 0x25},                                        // ‰
    {u'\u2039', 0x3C}, {u'\u00AB', 0x3C},                     // ‹ «
    {u'\u203A', 0x3E}, {u'\u00BB', 0x3E},                     // › »
    {u'\u2022', 0x07},                                        // •
    {u'\u2013', 0x2D}, {u'\u2014', 0x2D}, {u'\u00AD', 0x2D},  // – — soft hyphen
    {u'\u2122', 0x54},                                        // ™
    {u'\u00A6', 0xB3},                                        // ¦
    {u'\u00A7', 0x15},                                        // §
    {u'\u00A9', 0x63},                                        // ©
    {u'\u00AC', 0xBF},                                        // ¬
    {u'\u00AE', 0x52},                                        // ®
    {u'\u00B1', 0x2B},                                        // ±
    {u'\u0406', 0x49}, {u'\u0456', 0x69},                     // І і
    {u'\u00B5', 0xE7},                                        // µ
    {u'\u00B6', 0x14},                                        // ¶
};

// Device bytes of box drawing that stand for a code page 1251 character.
constexpr std::pair<std::uint8_t, std::uint8_t> kWindowsSubstitutes[] = {
    {0xB3, 0xA6}, {0xBF, 0xAC}, {0xC5, 0x86}, {0xD8, 0x87}};

// Holds one table for each direction, indexed by the byte. ASCII maps to itself; other bytes go
// through Unicode, with the substitute lists for characters the target page lacks. The directions
// are not exact inverses: a typographic quote becomes a plain one and stays plain on the way back.
struct CodeTables {
  std::array<std::uint8_t, 256> toDevice{};
  std::array<std::uint8_t, 256> toWindows{};
  CodeTables() {
    for (int b = 0; b < 256; ++b) {
      int d = b < 128 ? b : fiscal::WideToCp866(fiscal::Cp1251ToWide(static_cast<std::uint8_t>(b)));
      if (d < 0) {
        d = '?';
        char16_t w = fiscal::Cp1251ToWide(static_cast<std::uint8_t>(b));
        for (auto [ch, dev] : kDeviceSubstitutes)
          if (ch == w) d = dev;
      }
      toDevice[b] = static_cast<std::uint8_t>(d);

      int a = b < 128 ? b : fiscal::WideToCp1251(fiscal::Cp866ToWide(static_cast<std::uint8_t>(b)));
      if (a < 0) {
        // An unmatched device byte keeps its value unless a substitute is listed, so no byte
        // becomes '?' in this direction.
        a = b;
        for (auto [dev, win] : kWindowsSubstitutes)
          if (dev == b) a = win;
      }
      toWindows[b] = static_cast<std::uint8_t>(a);
    }
  }
};

const CodeTables& Tables() {
  // Built on the first call; the language guarantees a single initialization even when several
  // threads arrive at once.
  static const CodeTables tables;
  return tables;
}

// Places text in a field of fixed length; a length of 0 means the text's own length, without
// padding or cutting. The fill byte is stored as given and is never translated, so it has to be a
// device byte already.
int PadText(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer, bool translate,
            bool right) {
  if (fieldLength < 0) BadValue("field length");
  std::size_t len = fieldLength == 0 ? text.size() : static_cast<std::size_t>(fieldLength);
  if (buffer.size() < len) BadValue("buffer smaller than the field");
  // Right alignment keeps the end of a long text and left alignment its beginning: "ABCDE" in
  // three bytes is "CDE" or "ABC".
  if (text.size() > len) text = right ? text.substr(text.size() - len) : text.substr(0, len);
  std::size_t start = right ? len - text.size() : 0;
  // The whole field is filled before the text is copied, so the text must not lie in the same
  // memory as the buffer.
  for (std::size_t i = 0; i < len; ++i) buffer[i] = fill;
  const auto& t = Tables();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    buffer[start + i] = translate ? t.toDevice[b] : b;
  }
  return static_cast<int>(len);
}

}  // namespace

std::uint8_t WindowsToDeviceChar(std::uint8_t cp1251) noexcept { return Tables().toDevice[cp1251]; }
std::uint8_t DeviceToWindowsChar(std::uint8_t device) noexcept {
  return Tables().toWindows[device];
}

int CopyTextPadded(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer) {
  return PadText(text, fieldLength, fill, buffer, false, false);
}
int TextToDevice(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer) {
  return PadText(text, fieldLength, fill, buffer, true, false);
}
int TextToDeviceRight(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer) {
  return PadText(text, fieldLength, fill, buffer, true, true);
}

// Ends at the first zero byte; padding with another fill, such as spaces, stays in the result.
AnsiString DeviceToText(ConstField field) {
  AnsiString s;
  for (std::uint8_t b : field) {
    if (b == 0) break;
    s += static_cast<char>(Tables().toWindows[b]);
  }
  return s;
}

AnsiString BytesToText(ConstField field) {
  AnsiString s;
  for (std::uint8_t b : field) {
    if (b == 0) break;
    s += static_cast<char>(b);
  }
  return s;
}

// Copies bits counted from the high end of each byte, flipping those set in the mask. Each byte is
// read before it is written, so source and destination may be the same buffer.
int XorCopyBits(ConstField source, int bits, std::uint8_t mask, Field destination) {
  if (bits < 0) BadValue("bit count");
  std::size_t n = (static_cast<std::size_t>(bits) + 7) / 8;
  if (source.size() < n || destination.size() < n) BadValue("bit count beyond the buffer");
  for (std::size_t i = 0; i < n; ++i) destination[i] = source[i] ^ mask;
  // Clears the unused low bits after the flip, which would otherwise have set some of them. For 10
  // bits two bytes are written and the second is masked with C0.
  if (bits % 8 != 0) destination[n - 1] &= static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
  return static_cast<int>(n);
}

// ---- Stream texts ---------------------------------------------------------------

namespace {

// The digit limit, three at most in the calls here, keeps the sum small enough not to overflow.
// The limit on the value is separate: "256" has three digits but aborts.
int ParseNumber(std::string_view digits, unsigned base, std::size_t maxDigits) {
  if (digits.empty() || digits.size() > maxDigits) Abort();
  unsigned v = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) Abort();
    v = v * base + static_cast<unsigned>(d);
  }
  if (v > 255) Abort();
  return static_cast<int>(v);
}

}  // namespace

// Parses into a temporary list first, so malformed text aborts without touching the buffer. A
// positive maximum always writes exactly that many bytes, padding with zeros; with 0 the length
// follows from the text and the buffer must hold all of it.
int StreamTextToBytes(std::string_view text, int format, Field buffer, int maxLength) {
  if (format < 0 || format > 6) Abort();
  if (maxLength < 0 || buffer.size() < static_cast<std::size_t>(maxLength))
    BadValue("buffer smaller than the maximum length");
  // With a maximum, nothing after its last byte is read.
  const std::size_t limit =
      maxLength > 0 ? static_cast<std::size_t>(maxLength) : std::numeric_limits<std::size_t>::max();
  std::vector<std::uint8_t> bytes;
  // Reads groups of a set width, one every stride characters. The character between two groups is
  // skipped without being looked at.
  auto fixed = [&](std::size_t width, std::size_t stride, unsigned base) {
    if (text.empty()) return;
    // The first `limit` groups end (limit - 1) * stride + width characters in.
    if (limit <= text.size() / stride) text = text.substr(0, (limit - 1) * stride + width);
    // The last group has no separator after it, so the missing part is added before the division:
    // "065 066" has 7 characters, plus 1 makes 8, two strides of 4.
    if ((text.size() + (stride - width)) % stride != 0) Abort();
    for (std::size_t at = 0; at < text.size(); at += stride)
      bytes.push_back(static_cast<std::uint8_t>(ParseNumber(text.substr(at, width), base, width)));
  };
  // Reads numbers of varying length separated by one or more spaces; spaces at either end are
  // ignored.
  auto tokens = [&](unsigned base, std::size_t maxDigits) {
    std::size_t pos = 0;
    while (pos < text.size() && bytes.size() < limit) {
      if (text[pos] == ' ') {
        ++pos;
        continue;
      }
      auto end = text.find(' ', pos);
      if (end == std::string_view::npos) end = text.size();
      bytes.push_back(
          static_cast<std::uint8_t>(ParseNumber(text.substr(pos, end - pos), base, maxDigits)));
      pos = end;
    }
  };
  switch (format) {
    case 0:
      fixed(3, 3, 10);
      break;
    case 1:
      tokens(10, 3);
      break;
    case 2:
      fixed(3, 4, 10);
      break;
    case 3:
      fixed(2, 2, 16);
      break;
    case 4:
      tokens(16, 2);
      break;
    case 5:
      fixed(2, 3, 16);
      break;
    default:
      for (char c : text.substr(0, std::min(limit, text.size())))
        bytes.push_back(static_cast<std::uint8_t>(c));
  }
  if (maxLength > 0) {
    std::size_t max = static_cast<std::size_t>(maxLength);
    for (std::size_t i = 0; i < max; ++i) buffer[i] = i < bytes.size() ? bytes[i] : 0;
    return maxLength;
  }
  if (buffer.size() < bytes.size()) BadValue("buffer smaller than the stream");
  for (std::size_t i = 0; i < bytes.size(); ++i) buffer[i] = bytes[i];
  return static_cast<int>(bytes.size());
}

// Writes the formats that StreamTextToBytes reads. Byte 7 is "007" in formats 0 and 2, "7" in 1
// and 4, "07" in 3 and 5, and the raw character in 6.
AnsiString BytesToStreamText(ConstField bytes, int format) {
  if (format < 0 || format > 6) Abort();
  static constexpr char kHex[] = "0123456789ABCDEF";
  AnsiString s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = bytes[i];
    const bool separated = format == 1 || format == 2 || format == 4 || format == 5;
    // The separator goes before each byte but the first, so the text has no trailing space, which
    // the fixed-width reader would refuse when no maximum is given.
    if (i > 0 && separated) s += ' ';
    switch (format) {
      case 0:
      case 2:
        s += static_cast<char>('0' + b / 100);
        s += static_cast<char>('0' + b / 10 % 10);
        s += static_cast<char>('0' + b % 10);
        break;
      case 1:
        s += std::to_string(b);
        break;
      case 3:
      case 5:
        s += kHex[b >> 4];
        s += kHex[b & 15];
        break;
      case 4:
        // A zero high half is left out, so bytes below 16 take one digit; the spaces of this
        // format keep the numbers apart.
        if (b >> 4) s += kHex[b >> 4];
        s += kHex[b & 15];
        break;
      default:
        s += static_cast<char>(b);
    }
  }
  return s;
}

}  // namespace quillon
