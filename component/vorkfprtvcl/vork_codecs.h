#pragma once
// The field codecs of the Vorkel line: decimal numbers and money, dates and
// times, hexadecimal digits, the frame check sum, separators and texts in the
// register's code page.
//
// Every codec works on a caller's fixed buffer. Decoders read only inside the
// view they are given: a field ends at its 0x00 or at the end of the view.
// Encoders never write past their buffer; a buffer too small for the field is
// a programming error (std::length_error). Malformed reply data raise
// EVorkBadResponse with the defect code of the field kind.

#include <cstdint>
#include <span>
#include <string_view>

#include "component/vorkfprtvcl/vork_codepages.h"
#include "component/vorkfprtvcl/vork_types.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "platform/types/datetime.h"

namespace vorkfprt {

// The field of `size` bytes at `offset` in a buffer (an array or a span),
// writable when the buffer is.
template <class Buffer>
auto FieldAt(Buffer&& buf, int offset, int size) {
  return std::span(buf).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

class TVorkCodecs {
 public:
  // Writes Value as a decimal field and a 0x00 after it; returns the count of
  // characters without the 0x00. Digits > 0: Value carries that many fraction
  // digits (written after a point when not zero, all of them when Fixed,
  // trailing zeros dropped otherwise). Digits < 0: an integer of at most
  // -Digits digits (exactly -Digits, zero-padded, when Fixed). A negative
  // Value, or one whose integer digits do not fit, raises EVorkInvalidArg(0).
  static int EncodeNumber(std::int64_t value, int digits, bool fixed, std::span<std::uint8_t> buf);

  // Reads a decimal field: the digits without the point; FracDigits tells how
  // many fraction digits were read (at most Digits). Digits < 0 reads at most
  // -Digits characters; Digits <= 0 accepts no point.
  static std::int64_t DecodeNumber(std::span<const std::uint8_t> str, int digits, int& fracDigits);
  // DecodeNumber scaled to exactly Digits fraction digits.
  static std::int64_t DecodeFixedNumber(std::span<const std::uint8_t> str, int digits);
  // A whole number read into an Integer, and a sum with two fraction digits
  // read into a Currency; a value the type cannot hold is EVorkBadResponse
  // code 1.
  static int DecodeInteger(std::span<const std::uint8_t> str);
  static fiscal::Currency DecodeMoney(std::span<const std::uint8_t> str);

  // Upper-case hexadecimal digits, high half first; no 0x00 is written.
  static void HalfByteToHex(std::uint8_t value, std::span<std::uint8_t> buf);
  static void ByteToHex(std::uint8_t value, std::span<std::uint8_t> buf);
  static void WordToHex(std::uint16_t value, std::span<std::uint8_t> buf);

  // Reads 1, 2 or 4 hexadecimal digits (either case); anything else, or a view
  // too short, is EVorkBadResponse code 2.
  static std::uint8_t HexToHalfByte(std::span<const std::uint8_t> str);
  static std::uint8_t HexToByte(std::span<const std::uint8_t> str);
  static std::uint16_t HexToWord(std::span<const std::uint8_t> str);

  // DDMMYYYY and 0x00 (9 bytes); a year outside 2000..9999 is EVorkInvalidArg(33).
  static void EncodeDate(fiscal::TDateTime date, std::span<std::uint8_t> buf);
  // Eight digits DDMMYYYY of an existing date, else EVorkBadResponse code 3.
  static fiscal::TDateTime DecodeDate(std::span<const std::uint8_t> str);
  // HHMM and 0x00 (5 bytes); seconds are dropped.
  static void EncodeTime(fiscal::TDateTime time, std::span<std::uint8_t> buf);
  // Four digits HHMM of a valid time, else EVorkBadResponse code 4.
  static fiscal::TDateTime DecodeTime(std::span<const std::uint8_t> str);

  // The 8-bit sum of the bytes (0 for count <= 0).
  static std::uint8_t CountBCC(std::span<const std::uint8_t> data) noexcept;
  static std::uint8_t CountBCC(const void* data, int count) noexcept;

  // Every byte must be 0x00, else EVorkBadResponse code 5.
  static void CheckSeparators(std::span<const std::uint8_t> bytes);

  // Money field: the value in cents (rounded half to even) with two fraction
  // digits, "12.50"; returns the count of characters without the 0x00.
  static int EncodeSum(fiscal::Currency value, std::span<std::uint8_t> buf);

  // Text field of Size bytes (Size <= buf.size()): at most Size - 1 characters
  // in the code page of Coding, then 0x00 up to Size. Returns the count of
  // bytes before the padding. With Escapes, "\HH" (one or two hexadecimal
  // digits) writes that byte as it is, a backslash before any other character
  // is dropped ("\\" gives one backslash), and control characters are written
  // raw; without, control characters become '?'. Size < 1 writes nothing.
  static int EncodeString(std::u16string_view s, std::span<std::uint8_t> buf, int size,
                          TVorkCodingType coding, bool escapes);

  // Text up to its 0x00 (or the end of the view). With mctAzerbaijani and
  // specialDecoding, the register's Latin letters come back as Cyrillic ones.
  static fiscal::WideString DecodeString(std::span<const std::uint8_t> str, TVorkCodingType coding,
                                         bool specialDecoding);
};

}  // namespace vorkfprt
