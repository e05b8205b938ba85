#pragma once
// Device data codec: the field encodings of the registers' command payloads
// and answers. Packed BCD (two digits per byte, high nibble first, most
// significant byte first, right-aligned), binary little-endian numbers, ASCII
// digit fields, two-digit years, texts in the registers' code page and the
// text forms of the stream properties.
//
// Every routine works on a caller-supplied field: its size is the field length
// of the wire format; routines return the number of bytes written and never
// write beyond the field.
//
// Failures:
//  - a value that does not fit its field, a negative value where only
//    non-negative values pack, text that must be digits and is not, a year
//    before 1998 (or after 2097): EDataCodecError (result -6). Nothing is cut
//    silently; the ...Truncated routines keep the lowest digits on request.
//  - answer data that is not what its field holds (a BCD nibble above 9, a
//    non-digit in a digit field, a number too large for the result):
//    EErrorDrv -15.
//  - a date text or number text that does not parse: EConvertError.
//  - stream text that breaks its format: EAbort (the silent abort).
// Number texts are always written and read with '.' and never depend on the
// process locale; date texts are always dd.mm.yyyy.

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/common/driver_errors.h"
#include "platform/types/currency.h"

namespace quillon {

class EDataCodecError : public EErrorDrv {
 public:
  explicit EDataCodecError(const AnsiString& detail);
};

// A text that is not a number or a date of the expected form.
class EConvertError : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};

using Field = std::span<std::uint8_t>;
using ConstField = std::span<const std::uint8_t>;

// Added before every truncation of a scaled double, so that 0.57 * 100
// (56.99999999999999) packs as 57 while 267.5 packs as 267.
inline constexpr double kScaleTolerance = 0.00095;

// ---- Numbers -------------------------------------------------------------

// value * 10^decimals, truncated after adding the tolerance.
int FloatToBcd(double value, int decimals, Field field);
int FloatToBcdTruncated(double value, int decimals, Field field);  // keeps the low digits
double BcdToFloat(ConstField field, int decimals);
// field[0] is the sign byte (1 = negative), the BCD digits follow.
double SignedBcdToFloat(ConstField field, int decimals);
int IntToBcd(std::int64_t value, Field field);
int IntToBcdTruncated(std::int64_t value, Field field);
std::int64_t BcdToInt(ConstField field);
// Digits right-aligned, missing digits 0; leading zeros beyond the field are allowed.
int DecimalTextToBcd(std::string_view digits, Field field);
AnsiString BcdToNumberText(ConstField field);  // leading zeros suppressed, "0" for zero
AnsiString BcdToDigitText(ConstField field);   // two digits per byte

// Exact money: the amount must be a whole number of units at `decimals` (0..4)
// places; non-negative only.
int CurrencyToBcd(fiscal::Currency value, int decimals, Field field);
fiscal::Currency BcdToCurrency(ConstField field, int decimals);
int CurrencyToBinLE(fiscal::Currency value, int decimals, Field field);
fiscal::Currency BinLEToCurrency(ConstField field, int decimals);

// ASCII fields.
int IntToDigits(std::int64_t value, Field field);  // zero-padded decimal
int IntToDigitsTruncated(std::int64_t value, Field field);
int IntToHexDigits(std::int64_t value, Field field);  // zero-padded, "0123456789ABCDEF"
int IntToHexDigitsTruncated(std::int64_t value, Field field);
// Shortest decimal text (up to 15 significant digits), '.', left-aligned,
// the rest 00h. A text longer than the field raises.
int FloatToDigits(double value, Field field);
// The characters up to the first 00h, blanks around them ignored.
double DigitsToFloat(ConstField field);
// Decimal digits from the end of the field back to a 00h byte or the start.
std::int64_t DigitsToInt(ConstField field);
// Hexadecimal digits (either case) from the end back to a 00h byte; any other
// character is skipped but takes its digit position ("1 2" is 0x102).
std::int64_t HexDigitsToInt(ConstField field);

// Binary little-endian.
int FloatToBinLE(double value, int decimals, Field field);
double BinLEToFloat(ConstField field, int decimals);
// field of 1..4 bytes; the value must lie in -2^(8n-1) .. 2^(8n)-1.
int IntToBinLE(std::int64_t value, Field field);
int IntToBinLETruncated(std::int64_t value, Field field);
std::int64_t BinLEToInt(ConstField field);  // 1..4 bytes, unsigned
// Up to 4 bytes an integer text. Longer: a text of decimal digits exactly, at
// any width; a fractional text ("123.7") as a double cut to its whole part,
// as FloatToBinLE with 0 decimals.
int TextToBinLE(std::string_view text, Field field);
// Up to 4 bytes a signed integer (a shorter field zero-extended); longer the
// value as a double, in the shortest decimal text of up to 15 significant
// digits (fixed notation); "" on any failure.
AnsiString BinLEToText(ConstField field);

// ---- Dates and times -------------------------------------------------------

struct DateValue {
  int Day = 0, Month = 0, Year = 0;  // four-digit year
  bool operator==(const DateValue&) const = default;
};
struct TimeValue {
  int Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TimeValue&) const = default;
};

// Two-digit years: 1998 -> 98, 1999 -> 99, 2000..2097 -> 0..97; other years raise.
int YearToTwoDigits(int year);
int TwoDigitsToYear(int yy) noexcept;  // 98 -> 1998, 99 -> 1999, n -> 2000 + n

int DateToBytes(int day, int month, int year, Field field);  // d, m, y binary
DateValue BytesToDate(ConstField field);
int TimeToBytes(int hour, int minute, int second, Field field);
TimeValue BytesToTime(ConstField field);                   // parts out of range become 0
int DateToBcd(int day, int month, int year, Field field);  // d, m, yy
DateValue BcdToDate(ConstField field);
int DateToBcdYmd(int day, int month, int year, Field field);  // yy, m, d
DateValue BcdYmdToDate(ConstField field);
int TimeToBcd(int hour, int minute, int second, Field field);
TimeValue BcdToTime(ConstField field);
int HourMinToBcd(int hour, int minute, Field field);
TimeValue BcdToHourMin(ConstField field);
TimeValue BcdMinHourToTime(ConstField field);                  // bytes m, h
int DateToDigits8(int day, int month, int year, Field field);  // ddmmyyyy
DateValue Digits8ToDate(ConstField field);
int TimeToDigits4(int hour, int minute, Field field);  // hhmm
TimeValue Digits4ToTime(ConstField field);
// "dd.mm.yyyy" -> d, m, yy; "" -> 00 00 00.
int DateTextToBcd(std::string_view text, Field field);
// d, m, yy -> "dd.mm.yyyy"; 00 00 00 -> "".
AnsiString BcdToDateText(ConstField field);

// ---- Texts and bits ----------------------------------------------------------

// The text left-aligned in a field of fieldLength bytes (0: exactly the text),
// the rest filled with `fill`; a longer text is cut to the field. Raises when
// the buffer is smaller than the field.
int CopyTextPadded(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer);
int TextToDevice(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer);
// Right-aligned, keeping the text's last characters when it is longer.
int TextToDeviceRight(std::string_view text, int fieldLength, std::uint8_t fill, Field buffer);
AnsiString DeviceToText(ConstField field);  // up to the first 00h
AnsiString BytesToText(ConstField field);   // the same, untranslated
std::uint8_t WindowsToDeviceChar(std::uint8_t cp1251) noexcept;
std::uint8_t DeviceToWindowsChar(std::uint8_t device) noexcept;
// (bits + 7) / 8 bytes of source, each XOR mask, the unused low bits of the
// last byte cleared; returns the byte count.
int XorCopyBits(ConstField source, int bits, std::uint8_t mask, Field destination);

// ---- Stream texts ---------------------------------------------------------------

// Formats of StreamFormat: 0 "001002255", 1 "1 2 255", 2 "001 002 255",
// 3 "0102FF", 4 "1 2 FF", 5 "01 02 FF", 6 raw characters.
// maxLength > 0: parsing stops after that many bytes (the text beyond them is
// not read), the rest of the maximum is filled with 00h, returns maxLength;
// 0: returns the bytes parsed. An empty text is no bytes.
int StreamTextToBytes(std::string_view text, int format, Field buffer, int maxLength);
AnsiString BytesToStreamText(ConstField bytes, int format);

}  // namespace quillon
