/*
 * Converts between values and the character fields exchanged with the register: numbers, sums,
 * hexadecimal, dates, times and strings, and adds up checksums. The functions keep no state
 * between calls. Encoders check the buffer before writing and report a value they cannot express
 * as EVorkInvalidArg; decoders report a malformed field as EVorkBadResponse with the kind of
 * defect. Sums and integers are built on the general number routines, so their digit and overflow
 * rules come from there.
 */
#include "component/vorkfprtvcl/vork_codecs.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "component/vorkfprtvcl/vork_errors.h"

namespace vorkfprt {

namespace {

constexpr std::uint8_t kPoint = '.';
constexpr char16_t kBackslash = u'\\';
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Throws std::length_error, so handlers for the EVork errors alone do not see a buffer that is too
// small.
void RequireRoom(std::span<std::uint8_t> buf, std::size_t needed) {
  if (buf.size() < needed) throw std::length_error("register field does not fit its buffer");
}

bool IsDigit(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, -1 for any other character.
int HexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The field of a reply: up to its 0x00 or the end of the view.
std::span<const std::uint8_t> Field(std::span<const std::uint8_t> str) noexcept {
  // Without a 0x00 the whole view is the field; an empty view gives an empty field.
  auto end = std::find(str.begin(), str.end(), std::uint8_t{0});
  return str.first(static_cast<std::size_t>(end - str.begin()));
}

// Appends a decimal digit to an accumulating non-negative number.
void AppendDigit(std::int64_t& result, std::uint8_t c) {
  if (!IsDigit(c)) throw EVorkBadResponse(defect::kBadNumber);
  const int d = c - '0';
  // Tests result * 10 + d against the maximum without computing it, since signed overflow is
  // undefined. With 922337203685477580 so far, a 7 still fits and an 8 is refused.
  if (result > (kInt64Max - d) / 10) throw EVorkBadResponse(defect::kBadNumber);
  result = result * 10 + d;
}

// A fixed-width field of decimal digits at the start of a view; -1 when the
// view is too short or a character is not a digit.
int FixedDigits(std::span<const std::uint8_t> str, std::size_t offset, std::size_t count) noexcept {
  if (str.size() < offset + count) return -1;
  int v = 0;
  for (std::size_t i = offset; i < offset + count; ++i) {
    if (!IsDigit(str[i])) return -1;
    v = v * 10 + (str[i] - '0');
  }
  return v;
}

void WriteDigits(int value, int width, std::uint8_t* out) noexcept {
  // Fills from the right, so short values get leading zeros: 7 in width 2 gives "07". Digits
  // beyond the width are dropped, so callers must keep the value in range.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

// A positive digits says how many of the value's last digits are the fraction: 1250 with 2 gives
// "12.50" when fixed, else "12.5". A negative one limits the width: 7 with -3 gives "007" when
// fixed, else "7", and 1234 is refused. With 0 the plain integer is written.
int TVorkCodecs::EncodeNumber(std::int64_t value, int digits, bool fixed,
                              std::span<std::uint8_t> buf) {
  if (value < 0) throw EVorkInvalidArg(arg::kNone);

  // The digits of the value, most significant first.
  char text[20];
  int n = 0;
  // The n == 0 test makes one pass even for 0, which gives "0". The largest value has 19 digits
  // and fits text.
  for (std::int64_t v = value; v != 0 || n == 0; v /= 10)
    text[n++] = static_cast<char>('0' + v % 10);
  std::reverse(text, text + n);

  const int fracCount = digits > 0 ? digits : 0;
  // Digit k of the fraction (k = 0 is the first after the point).
  auto fracDigit = [&](int k) -> char {
    // A negative position lies left of the value's first digit and reads as zero: 5 with two
    // fraction digits has n = 1, so k = 0 gives '0' and k = 1 gives '5', written as "0.05".
    const long long at = static_cast<long long>(n) - fracCount + k;
    return at >= 0 ? text[at] : '0';
  };
  const int intLen = n > fracCount ? n - fracCount : 1;
  const bool intIsZero = n <= fracCount;

  long long width = intLen;
  if (digits < 0) {
    const long long maxWidth = -static_cast<long long>(digits);
    if (intLen > maxWidth) throw EVorkInvalidArg(arg::kNone);
    if (fixed) width = maxWidth;
  }

  int fracWritten = 0;
  if (fracCount > 0) {
    int lastNonZero = -1;
    for (int k = 0; k < fracCount; ++k)
      if (fracDigit(k) != '0') lastNonZero = k;
    // When not fixed, trailing zeros go, and with no digit left the point goes too: 1200 with 2
    // gives "12".
    fracWritten = fixed ? fracCount : lastNonZero + 1;
  }

  const long long total = width + (fracWritten > 0 ? 1 + fracWritten : 0);
  // One byte more than total for the closing 0x00, which the returned length leaves out.
  RequireRoom(buf, static_cast<std::size_t>(total) + 1);

  std::uint8_t* out = buf.data();
  for (long long pad = width - intLen; pad > 0; --pad) *out++ = '0';
  if (intIsZero) {
    *out++ = '0';
  } else {
    for (int i = 0; i < intLen; ++i) *out++ = static_cast<std::uint8_t>(text[i]);
  }
  if (fracWritten > 0) {
    *out++ = kPoint;
    for (int k = 0; k < fracWritten; ++k) *out++ = static_cast<std::uint8_t>(fracDigit(k));
  }
  *out = 0;
  return static_cast<int>(total);
}

// fracDigits returns how many fraction digits were read: "12.5" with digits 2 gives 125 and 1.
// Further fraction digits are left unread, so "12.567" gives 1256 and 2. A negative digits reads
// at most that many characters. An empty field gives 0.
std::int64_t TVorkCodecs::DecodeNumber(std::span<const std::uint8_t> str, int digits,
                                       int& fracDigits) {
  fracDigits = 0;
  const auto field = Field(str);
  std::int64_t result = 0;
  std::size_t limit = field.size();
  if (digits < 0)
    limit = std::min<std::size_t>(limit, static_cast<std::size_t>(-static_cast<long long>(digits)));

  std::size_t i = 0;
  for (; i < limit; ++i) {
    // A point is accepted only when a fraction is expected; otherwise it reaches AppendDigit and
    // is refused as a bad number.
    if (digits > 0 && field[i] == kPoint) break;
    AppendDigit(result, field[i]);
  }
  if (digits > 0 && i < field.size() && field[i] == kPoint) {
    for (++i; fracDigits < digits && i < field.size(); ++i, ++fracDigits)
      AppendDigit(result, field[i]);
  }
  return result;
}

std::int64_t TVorkCodecs::DecodeFixedNumber(std::span<const std::uint8_t> str, int digits) {
  int fracDigits = 0;
  std::int64_t result = DecodeNumber(str, digits, fracDigits);
  // Supplies the fraction digits the field left out, so the scale is fixed: "12.5" and "12.50"
  // both give 1250 for digits 2. For digits of 0 or less nothing is added.
  for (; fracDigits < digits; ++fracDigits) {
    if (result > kInt64Max / 10) throw EVorkBadResponse(defect::kBadNumber);
    result *= 10;
  }
  return result;
}

int TVorkCodecs::DecodeInteger(std::span<const std::uint8_t> str) {
  const std::int64_t value = DecodeFixedNumber(str, 0);
  if (value > std::numeric_limits<int>::max()) throw EVorkBadResponse(defect::kBadNumber);
  return static_cast<int>(value);
}

fiscal::Currency TVorkCodecs::DecodeMoney(std::span<const std::uint8_t> str) {
  constexpr std::int64_t kRawPerCent = fiscal::Currency::kScale / 100;
  const std::int64_t cents = DecodeFixedNumber(str, 2);
  // Checked before multiplying, as the raw currency value is larger than the number of cents.
  if (cents > kInt64Max / kRawPerCent) throw EVorkBadResponse(defect::kBadNumber);
  return fiscal::Currency::FromRaw(cents * kRawPerCent);
}

void TVorkCodecs::HalfByteToHex(std::uint8_t value, std::span<std::uint8_t> buf) {
  RequireRoom(buf, 1);
  // The upper four bits are ignored, which lets ByteToHex pass its whole value for the second
  // digit. No 0x00 is written after hexadecimal digits.
  buf[0] = static_cast<std::uint8_t>(kHexDigits[value & 0x0F]);
}

void TVorkCodecs::ByteToHex(std::uint8_t value, std::span<std::uint8_t> buf) {
  RequireRoom(buf, 2);
  HalfByteToHex(static_cast<std::uint8_t>(value >> 4), buf);
  HalfByteToHex(value, buf.subspan(1));
}

void TVorkCodecs::WordToHex(std::uint16_t value, std::span<std::uint8_t> buf) {
  RequireRoom(buf, 4);
  // High byte first: 0x1F2A becomes "1F2A".
  ByteToHex(static_cast<std::uint8_t>(value >> 8), buf);
  ByteToHex(static_cast<std::uint8_t>(value), buf.subspan(2));
}

std::uint8_t TVorkCodecs::HexToHalfByte(std::span<const std::uint8_t> str) {
  const int v = str.empty() ? -1 : HexValue(str[0]);
  if (v < 0) throw EVorkBadResponse(defect::kBadHex);
  return static_cast<std::uint8_t>(v);
}

std::uint8_t TVorkCodecs::HexToByte(std::span<const std::uint8_t> str) {
  // Tested before subspan, which must not start past the end of the view. Characters after the
  // second are ignored.
  if (str.size() < 2) throw EVorkBadResponse(defect::kBadHex);
  return static_cast<std::uint8_t>(HexToHalfByte(str) << 4 | HexToHalfByte(str.subspan(1)));
}

std::uint16_t TVorkCodecs::HexToWord(std::span<const std::uint8_t> str) {
  if (str.size() < 4) throw EVorkBadResponse(defect::kBadHex);
  return static_cast<std::uint16_t>(HexToByte(str) << 8 | HexToByte(str.subspan(2)));
}

void TVorkCodecs::EncodeDate(fiscal::TDateTime date, std::span<std::uint8_t> buf) {
  RequireRoom(buf, 9);
  const fiscal::DateParts p = fiscal::DecodeDateTime(date);
  // The year has exactly four places. The field is day, month, year, so 5 March 2024 becomes
  // "05032024"; the time of day is dropped.
  if (p.year < 2000 || p.year > 9999) throw EVorkInvalidArg(arg::kDate);
  WriteDigits(p.day, 2, buf.data());
  WriteDigits(p.month, 2, buf.data() + 2);
  WriteDigits(p.year, 4, buf.data() + 4);
  buf[8] = 0;
}

fiscal::TDateTime TVorkCodecs::DecodeDate(std::span<const std::uint8_t> str) {
  const int day = FixedDigits(str, 0, 2);
  const int month = FixedDigits(str, 2, 2);
  const int year = FixedDigits(str, 4, 4);
  if (day < 0 || month < 0 || year < 0) throw EVorkBadResponse(defect::kBadDate);
  // Eight digits need not form a date, so a refusal by EncodeDate is reported like a malformed
  // field.
  const auto date = fiscal::EncodeDate(year, month, day);
  if (!date) throw EVorkBadResponse(defect::kBadDate);
  return *date;
}

void TVorkCodecs::EncodeTime(fiscal::TDateTime time, std::span<std::uint8_t> buf) {
  RequireRoom(buf, 5);
  const fiscal::DateParts p = fiscal::DecodeDateTime(time);
  // Only hours and minutes are sent: 14:05:59 becomes "1405".
  WriteDigits(p.hour, 2, buf.data());
  WriteDigits(p.minute, 2, buf.data() + 2);
  buf[4] = 0;
}

fiscal::TDateTime TVorkCodecs::DecodeTime(std::span<const std::uint8_t> str) {
  const int hour = FixedDigits(str, 0, 2);
  const int minute = FixedDigits(str, 2, 2);
  if (hour < 0 || minute < 0) throw EVorkBadResponse(defect::kBadTime);
  const auto time = fiscal::EncodeTime(hour, minute, 0, 0);
  if (!time) throw EVorkBadResponse(defect::kBadTime);
  return *time;
}

std::uint8_t TVorkCodecs::CountBCC(std::span<const std::uint8_t> data) noexcept {
  std::uint8_t sum = 0;
  // The sum wraps at 256: 0xF0 and 0x20 give 0x10.
  for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

std::uint8_t TVorkCodecs::CountBCC(const void* data, int count) noexcept {
  // Must come before the cast to size_t, which would turn a negative count into a huge length.
  if (count <= 0 || data == nullptr) return 0;
  return CountBCC(
      std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count)));
}

void TVorkCodecs::CheckSeparators(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (b != 0) throw EVorkBadResponse(defect::kBadFormat);
}

int TVorkCodecs::EncodeSum(fiscal::Currency value, std::span<std::uint8_t> buf) {
  return EncodeNumber(value.RoundedTo(2), 2, true, buf);
}

int TVorkCodecs::EncodeString(std::u16string_view s, std::span<std::uint8_t> buf, int size,
                              TVorkCodingType coding, bool escapes) {
  // size is the full field width including at least one closing 0x00, so at most size - 1
  // characters are stored and longer text is cut. A size below 1 writes nothing.
  if (size < 1) return 0;
  RequireRoom(buf, static_cast<std::size_t>(size));
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  std::size_t produced = 0;
  for (std::size_t i = 0; i < s.size() && produced < room; ++i) {
    char16_t ch = s[i];
    if (escapes && ch == kBackslash) {
      // A backslash with nothing after it is dropped.
      if (i + 1 == s.size()) break;
      ch = s[++i];
      const int high = HexValue(ch);
      // One or two hexadecimal digits after a backslash give a raw byte that skips the character
      // coding: \1BA yields 0x1B and then the letter A. Before any other character the backslash
      // is dropped and that character is coded normally, so a doubled one yields a single
      // backslash.
      if (high >= 0) {
        int byte = high;
        if (i + 1 < s.size()) {
          const int low = HexValue(s[i + 1]);
          if (low >= 0) {
            byte = high * 16 + low;
            ++i;
          }
        }
        buf[produced++] = static_cast<std::uint8_t>(byte);
        continue;
      }
    }
    buf[produced++] = EncodeChar(ch, coding, escapes);
  }
  // Clears the whole rest of the field, so no old buffer content remains behind the text.
  std::fill(buf.begin() + static_cast<std::ptrdiff_t>(produced), buf.begin() + size,
            std::uint8_t{0});
  return static_cast<int>(produced);
}

fiscal::WideString TVorkCodecs::DecodeString(std::span<const std::uint8_t> str,
                                             TVorkCodingType coding, bool specialDecoding) {
  const auto field = Field(str);
  const auto& table = DecodeTable(coding);
  const bool transliterate = coding == mctAzerbaijani && specialDecoding;
  // Each byte gives exactly one character, so the length is known beforehand.
  fiscal::WideString out(field.size(), u'\0');
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char16_t ch = table[field[i]];
    // Transliteration works on the character from the table, not on the raw byte, and needs both
    // the Azerbaijani coding and specialDecoding.
    out[i] = transliterate ? AZDecoder(ch) : ch;
  }
  return out;
}

}  // namespace vorkfprt
