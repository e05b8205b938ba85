// Field codecs of the Vorkel line: exact bytes written, exact values read,
// exact defect codes, and reads that stay inside the given view.

#include "component/vorkfprtvcl/vork_codecs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/vorkfprtvcl/vork_codepages.h"
#include "component/vorkfprtvcl/vork_errors.h"

namespace vorkfprt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fiscal::Currency;
using fiscal::TDateTime;
using fiscal::WideString;

// Fill value for buffers before a write. None of the encoders' expected results here ends in it,
// so finding it right behind a field shows that the write stopped there.
constexpr std::uint8_t kUntouched = 0xAA;

// The characters of a field as an exactly sized heap block (no terminator
// unless the text holds one), so that a read past it is caught by ASan.
Bytes Field(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes exactly count bytes, zeros included. Expected texts with a zero inside must therefore be
// built with an explicit length, or they would end at that zero.
std::string Text(const std::uint8_t* data, int count) {
  return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
}

// Detail texts of the reply defects.
constexpr std::u16string_view kBadDateText =
    u"\u0434\u0430\u0442\u0430 \u0437\u0430\u0434\u0430\u043d\u0430 "
    u"\u043d\u0435\u0432\u0435\u0440\u043d\u043e";
constexpr std::u16string_view kBadTimeText =
    u"\u0432\u0440\u0435\u043c\u044f \u0437\u0430\u0434\u0430\u043d\u043e "
    u"\u043d\u0435\u0432\u0435\u0440\u043d\u043e";
constexpr std::u16string_view kBadFormatText =
    u"\u043d\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0444\u043e\u0440\u043c\u0430\u0442 "
    u"\u043f\u0430\u043a\u0435\u0442\u0430";
// The word "total" of receipts.
constexpr std::u16string_view kTotalWord = u"\u0418\u0442\u043e\u0433\u043e";

// Returns the defect code of the exception, or -1 when nothing was thrown. An exception of another
// type passes through and fails the test.
template <typename F>
int BadResponseCode(F&& f) {
  try {
    f();
  } catch (const EVorkBadResponse& e) {
    return e.CodeEx();
  }
  return -1;
}

// Checks the code, the common title at the front and the detail at the end. An empty detail
// matches every message, so then just the code and the title are checked.
template <typename F>
void ExpectBadResponse(int code, std::u16string_view detail, F&& f) {
  try {
    f();
    ADD_FAILURE() << "no EVorkBadResponse";
  } catch (const EVorkBadResponse& e) {
    EXPECT_EQ(e.CodeEx(), code);
    EXPECT_TRUE(e.Message().starts_with(title::kBadResponse)) << e.what();
    EXPECT_TRUE(e.Message().ends_with(detail)) << e.what();
  }
}

// ---- Decimal numbers -------------------------------------------------------

TEST(VorkCodecsEncodeNumber, WritesDigitsPointAndTerminator) {
  // A digits value above zero is the number of decimals; below zero it is the width of a whole
  // number. With fixed set the field is filled with zeros to that length, otherwise zeros without
  // meaning are left out.
  struct Case {
    std::int64_t value;
    int digits;
    bool fixed;
    std::string_view expected;
  };
  // Examples: 12345 with two decimals is 123.45. Without fixed, 12340 with three decimals is
  // 12.340 and loses its last zero, while 12300 with two loses the point as well. The value 5 with
  // width 2 and fixed becomes 05. The two largest values check that no digit is lost at the end of
  // the 64-bit range.
  const Case cases[] = {
      {306, -3, false, "306"},
      {5, -2, true, "05"},
      {12345, 2, true, "123.45"},
      {12300, 2, false, "123"},
      {12340, 3, false, "12.34"},
      {0, 2, true, "0.00"},
      {0, 2, false, "0"},
      {5, 2, false, "0.05"},
      {5, 3, true, "0.005"},
      {0, 0, false, "0"},
      {0, -4, true, "0000"},
      {7, -1, false, "7"},
      {1234, 0, true, "1234"},
      {std::numeric_limits<std::int64_t>::max(), 0, false, "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::max(), 4, true, "922337203685477.5807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " digits " << c.digits << " fixed " << c.fixed);
    std::array<std::uint8_t, 32> buf;
    buf.fill(kUntouched);
    const int n = TVorkCodecs::EncodeNumber(c.value, c.digits, c.fixed, buf);
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    EXPECT_EQ(Text(buf.data(), n), c.expected);
    // The returned length leaves out the terminator, so the encoder writes n + 1 bytes: the zero
    // stands at n and the byte after it is unchanged.
    EXPECT_EQ(buf[n], 0x00);
    EXPECT_EQ(buf[n + 1], kUntouched);
  }
}

TEST(VorkCodecsEncodeNumber, ConsecutiveFieldsAreSeparatedByTheTerminator) {
  std::array<std::uint8_t, 16> buf;
  buf.fill(kUntouched);
  // The first field "12" returns 2, the index of its terminator, so the second starts at 3. Its
  // four characters move the index to 7, the last terminator, which makes eight bytes in all. The
  // expected text is split after the zero because "\01" would be read as one octal escape.
  int at = TVorkCodecs::EncodeNumber(12, -2, true, buf);
  at += 1 + TVorkCodecs::EncodeNumber(150, 2, true, std::span(buf).subspan(at + 1));
  // clang-format off
  EXPECT_EQ(Text(buf.data(), at + 1), std::string("12\0" "1.50\0", 8));
  // clang-format on
}

TEST(VorkCodecsEncodeNumber, RefusesValuesThatDoNotFitInsteadOfDroppingDigits) {
  struct Case {
    std::int64_t value;
    int digits;
    bool fixed;
  };
  // 1000 needs four digits where the width allows three, and 10 needs two where it allows one.
  // Negative values are refused at any setting. The smallest 64-bit value has no positive
  // counterpart, so an encoder that negated first would overflow.
  const Case cases[] = {
      {1000, -3, false}, {1000, -3, true}, {10, -1, true},
      {-1, 0, false},    {-5, 2, true},    {std::numeric_limits<std::int64_t>::min(), -3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " digits " << c.digits << " fixed " << c.fixed);
    std::array<std::uint8_t, 32> buf;
    buf.fill(kUntouched);
    try {
      TVorkCodecs::EncodeNumber(c.value, c.digits, c.fixed, buf);
      ADD_FAILURE() << "no EVorkInvalidArg";
    } catch (const EVorkInvalidArg& e) {
      // The number codec reports no particular argument: the code is kNone and the message is the
      // bare title, without a detail.
      EXPECT_EQ(e.CodeEx(), arg::kNone);
      EXPECT_EQ(e.Message(), title::kInvalidArg);
    }
    // The value is checked before the first byte is written, so a refused number leaves the buffer
    // as it was.
    EXPECT_EQ(buf[0], kUntouched);
  }
}

TEST(VorkCodecsEncodeNumber, BufferTooSmallForFieldAndTerminatorIsAProgrammingError) {
  // "123.45" is six characters and needs seven bytes with its terminator. A buffer of six is
  // refused although the digits alone would fit.
  std::array<std::uint8_t, 7> exact;
  EXPECT_EQ(TVorkCodecs::EncodeNumber(12345, 2, true, exact), 6);
  std::array<std::uint8_t, 6> small;
  small.fill(kUntouched);
  EXPECT_THROW(TVorkCodecs::EncodeNumber(12345, 2, true, small), std::length_error);
  EXPECT_EQ(small[0], kUntouched);
  // Even a plain 0 takes two bytes, so an empty buffer is refused.
  EXPECT_THROW(TVorkCodecs::EncodeNumber(0, 0, false, std::span<std::uint8_t>()),
               std::length_error);
}

TEST(VorkCodecsDecodeNumber, ReadsDigitsAndFraction) {
  // The value holds the digits read with the point left out, and fracDigits tells how many of them
  // stood behind it: "12.5" gives 125 and 1. A positive digits value limits the decimals read, a
  // negative one the characters of the whole field.
  struct Case {
    std::string_view field;
    int digits;
    std::int64_t value;
    int fracDigits;
  };
  // clang-format off
  const Case cases[] = {
      {"12.345", 2, 1234, 2},  // the third fraction digit is not read
      {"12.5", 2, 125, 1},
      {"7", 2, 7, 0},
      {"7.", 2, 7, 0},
      {std::string_view("12.3\0" "99", 7), 2, 123, 1},  // stops at the terminator
      {std::string_view("12\0" "34", 5), 0, 12, 0},
      {"306", -3, 306, 0},
      {"30612", -3, 306, 0},  // a fixed-width field of three characters
      {"05", -2, 5, 0},
      {"", 2, 0, 0},
      {"9223372036854775807", 0, std::numeric_limits<std::int64_t>::max(), 0},
      {"922337203685477.5807", 4, std::numeric_limits<std::int64_t>::max(), 4},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.field << "' digits " << c.digits);
    const Bytes field = Field(c.field);
    // Starts at a value no case expects, so a decoder that fails to set it is caught even where
    // the answer is 0.
    int frac = -1;
    EXPECT_EQ(TVorkCodecs::DecodeNumber(field, c.digits, frac), c.value);
    EXPECT_EQ(frac, c.fracDigits);
  }
}

// Brings the result of DecodeNumber to a set number of decimals: "12.5" is read as 125 with one
// decimal and multiplied by 10 to give 1250, and "7" becomes 700. Surplus decimals are cut off,
// not rounded. A negative digits value means a whole number and scales nothing.
TEST(VorkCodecsDecodeNumber, FixedNumberIsScaledToTheDigits) {
  struct Case {
    std::string_view field;
    int digits;
    std::int64_t value;
  };
  // clang-format off
  const Case cases[] = {
      {"12.5", 2, 1250}, {"7", 2, 700}, {"12.345", 2, 1234}, {"0.05", 2, 5},
      {"05", -2, 5},     {"123", 0, 123},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.field << "' digits " << c.digits);
    EXPECT_EQ(TVorkCodecs::DecodeFixedNumber(Field(c.field), c.digits), c.value);
  }
}

// Overflow is judged on the digits without the point: "92233720368547758.08" with two decimals is
// 9223372036854775808, one more than the type holds. In the last check the digits themselves fit,
// but adding two decimals multiplies them by 100 and leaves the range.
TEST(VorkCodecsDecodeNumber, NonDigitsAndOverflowAreBadNumbers) {
  struct Case {
    std::string_view field;
    int digits;
  };
  // clang-format off
  const Case cases[] = {
      {"1.5", 0},  // the point is not a digit
      {"1.5", -3}, {"1a", 2}, {" 1", 2}, {"-1", 2}, {"1.2.", 3}, {"1,5", 2},
      {"9223372036854775808", 0}, {"99999999999999999999", 0}, {"92233720368547758.08", 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.field << "' digits " << c.digits);
    const Bytes field = Field(c.field);
    int frac = 0;
    // The empty detail leaves just the code and the title to be compared.
    ExpectBadResponse(defect::kBadNumber, u"",
                      [&] { TVorkCodecs::DecodeNumber(field, c.digits, frac); });
  }
  // Scaling past the range of the type.
  EXPECT_EQ(BadResponseCode([] { TVorkCodecs::DecodeFixedNumber(Field("922337203685477580"), 2); }),
            defect::kBadNumber);
}

TEST(VorkCodecsDecodeNumber, IntegerAndMoneyRefuseWhatTheirTypeCannotHold) {
  EXPECT_EQ(TVorkCodecs::DecodeInteger(Field("2147483647")), 2147483647);
  EXPECT_EQ(TVorkCodecs::DecodeInteger(Field("")), 0);
  // 2147483648 is one past the limit. 4294967306 is 2^32 + 10, so cutting it to 32 bits would give
  // a believable 10 instead of an error.
  for (const char* f : {"2147483648", "4294967306", "9223372036854775807"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(BadResponseCode([&] { TVorkCodecs::DecodeInteger(Field(f)); }), defect::kBadNumber);
  }
  // Money is held in ten-thousandths, so 12.5 is 125000. The largest raw value is
  // 9223372036854775807, which lets 922337203685477.58 through with ...5800.
  EXPECT_EQ(TVorkCodecs::DecodeMoney(Field("12.5")).Raw(), 125000);
  EXPECT_EQ(TVorkCodecs::DecodeMoney(Field("922337203685477")).Raw(), 9223372036854770000);
  EXPECT_EQ(TVorkCodecs::DecodeMoney(Field("922337203685477.58")).Raw(), 9223372036854775800);
  // One cent more than the accepted sum gives ...5900 and is past the limit; the other two exceed
  // it in their whole part.
  for (const char* f : {"922337203685477.59", "922337203685478", "999999999999999"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(BadResponseCode([&] { TVorkCodecs::DecodeMoney(Field(f)); }), defect::kBadNumber);
  }
}

TEST(VorkCodecsDecodeNumber, FieldWithoutTerminatorEndsAtTheViewsEnd) {
  // The view covers "12.3" of a longer buffer: nothing after it is read.
  const Bytes buffer = Field("12.3456x");
  int frac = 0;
  // Four bytes hold "12.3", so the result is 123 with one decimal although three were allowed.
  // Reading on into the buffer would have given 12345.
  EXPECT_EQ(TVorkCodecs::DecodeNumber(std::span(buffer).first(4), 3, frac), 123);
  EXPECT_EQ(frac, 1);
  EXPECT_EQ(TVorkCodecs::DecodeNumber(std::span(buffer).first(6), 2, frac), 1234);
  EXPECT_EQ(TVorkCodecs::DecodeNumber(std::span<const std::uint8_t>(), 2, frac), 0);
}

// ---- Money -----------------------------------------------------------------

TEST(VorkCodecsEncodeSum, WritesCentsWithTwoFractionDigitsRoundedHalfToEven) {
  // Dividing the raw value by 100 gives cents, and an exact half goes to the even neighbour: 12350
  // is 123.5 cents and becomes 124, 12250 is 122.5 and becomes 122. Just above the half, 12251
  // rounds up to 123. So 50 gives 0.00 but 150 gives 0.02. The longest value has 18 digits, more
  // than a double can hold exactly.
  struct Case {
    std::int64_t raw;  // value x 10000
    std::string_view expected;
  };
  // clang-format off
  const Case cases[] = {
      {125000, "12.50"}, {0, "0.00"},     {10000, "1.00"}, {12345, "1.23"}, {12355, "1.24"},
      {12350, "1.24"},   {12250, "1.22"}, {12251, "1.23"}, {49, "0.00"},    {50, "0.00"},
      {150, "0.02"},     {123456789012345678, "12345678901234.57"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::array<std::uint8_t, 32> buf;
    const int n = TVorkCodecs::EncodeSum(Currency::FromRaw(c.raw), buf);
    EXPECT_EQ(Text(buf.data(), n), c.expected);
    EXPECT_EQ(buf[n], 0x00);
  }
  std::array<std::uint8_t, 32> buf;
  // A negative sum is refused with the same exception as a negative number in EncodeNumber.
  EXPECT_THROW(TVorkCodecs::EncodeSum(Currency::FromRaw(-10000), buf), EVorkInvalidArg);
}

// ---- Hexadecimal -----------------------------------------------------------

TEST(VorkCodecsHex, EncodersWriteUpperCaseHighHalfFirstWithoutTerminator) {
  // Filled once for the checks that follow, which go from the shortest output to the longest. Each
  // looks at the byte just behind its own output, so in another order it would find digits of an
  // earlier call there.
  std::array<std::uint8_t, 6> buf;
  buf.fill(kUntouched);
  // Only the low half of the byte is written: 0x1F gives F.
  TVorkCodecs::HalfByteToHex(0x1F, buf);
  EXPECT_EQ(buf[0], 'F');
  EXPECT_EQ(buf[1], kUntouched);
  TVorkCodecs::ByteToHex(0x0A, buf);
  EXPECT_EQ(Text(buf.data(), 3), "0A\xAA");
  TVorkCodecs::WordToHex(0x0A1F, buf);
  EXPECT_EQ(Text(buf.data(), 5), "0A1F\xAA");
  TVorkCodecs::WordToHex(0xBEEF, buf);
  EXPECT_EQ(Text(buf.data(), 4), "BEEF");

  // Without a terminator a word needs four bytes and a byte two, so both buffers here are one
  // short.
  std::array<std::uint8_t, 3> small;
  EXPECT_THROW(TVorkCodecs::WordToHex(1, small), std::length_error);
  EXPECT_THROW(TVorkCodecs::ByteToHex(1, std::span(small).first(1)), std::length_error);
}

TEST(VorkCodecsHex, DecodersAcceptBothCases) {
  EXPECT_EQ(TVorkCodecs::HexToWord(Field("0a1F")), 0x0A1F);
  EXPECT_EQ(TVorkCodecs::HexToByte(Field("fF")), 0xFF);
  EXPECT_EQ(TVorkCodecs::HexToByte(Field("9a")), 0x9A);
  EXPECT_EQ(TVorkCodecs::HexToHalfByte(Field("c")), 12);
  // Only the characters of the field are read.
  EXPECT_EQ(TVorkCodecs::HexToByte(Field("12G")), 0x12);
  // Covers all 65536 words. The counter is wider than 16 bits, since a 16-bit one would wrap to 0
  // after 0xFFFF and the loop would not end. The buffer has just the four digits, as neither side
  // needs a terminator.
  for (unsigned v = 0; v <= 0xFFFF; ++v) {
    std::array<std::uint8_t, 4> buf;
    TVorkCodecs::WordToHex(static_cast<std::uint16_t>(v), buf);
    ASSERT_EQ(TVorkCodecs::HexToWord(buf), v);
  }
}

TEST(VorkCodecsHex, NonHexOrShortFieldsAreBadHex) {
  // A hexadecimal field has a fixed length: a blank, a prefix, a missing digit or a zero inside is
  // an error. This differs from decimal fields, where a zero ends the number and an empty field is
  // 0. The word with the zero is given its length, or the view would end at that zero.
  const std::string_view words[] = {"0A1G", "0A1", " A1F", "0x1F", std::string_view("0A\0F", 4),
                                    ""};
  for (std::string_view w : words) {
    SCOPED_TRACE(testing::Message() << "'" << w << "'");
    EXPECT_EQ(BadResponseCode([&] { TVorkCodecs::HexToWord(Field(w)); }), defect::kBadHex);
  }
  EXPECT_EQ(BadResponseCode([] { TVorkCodecs::HexToByte(Field("A")); }), defect::kBadHex);
  // The letter g follows f in ASCII, and the slash below comes just before 0, so these two test
  // the edges of the accepted ranges.
  EXPECT_EQ(BadResponseCode([] { TVorkCodecs::HexToByte(Field("g0")); }), defect::kBadHex);
  EXPECT_EQ(BadResponseCode([] { TVorkCodecs::HexToHalfByte(Field("")); }), defect::kBadHex);
  EXPECT_EQ(BadResponseCode([] { TVorkCodecs::HexToHalfByte(Field("/")); }), defect::kBadHex);
}

// ---- Dates and times -------------------------------------------------------

TDateTime Date(int y, int m, int d) { return *fiscal::EncodeDate(y, m, d); }
// Like Date above, takes the value out of the result without a check, so it must be called with
// real times only.
TDateTime Time(int h, int m, int s) { return *fiscal::EncodeTime(h, m, s, 0); }

TEST(VorkCodecsDates, EncodeWritesDayMonthYearAndTerminator) {
  std::array<std::uint8_t, 10> buf;
  buf.fill(kUntouched);
  // The time of day is left out of the field. Eight digits and the terminator make nine bytes, and
  // the tenth must stay unchanged.
  TVorkCodecs::EncodeDate(Date(2024, 3, 5) + Time(23, 59, 0), buf);
  EXPECT_EQ(Text(buf.data(), 10), std::string("05032024\0\xAA", 10));
  TVorkCodecs::EncodeDate(Date(2000, 1, 1), buf);
  EXPECT_EQ(Text(buf.data(), 9), std::string("01012000\0", 9));
  TVorkCodecs::EncodeDate(Date(9999, 12, 31), buf);
  EXPECT_EQ(Text(buf.data(), 9), std::string("31129999\0", 9));

  // Room for the eight digits but not for the terminator.
  std::array<std::uint8_t, 8> small;
  EXPECT_THROW(TVorkCodecs::EncodeDate(Date(2024, 3, 5), small), std::length_error);
}

TEST(VorkCodecsDates, EncodeRefusesYearsBefore2000) {
  std::array<std::uint8_t, 9> buf;
  // The day before the first accepted date, then 0.0 and -1.0, which are 30 and 29 December 1899
  // as TDateTime: an unset date is refused too.
  for (TDateTime d : {Date(1999, 12, 31), 0.0, -1.0}) {
    try {
      TVorkCodecs::EncodeDate(d, buf);
      ADD_FAILURE() << "no EVorkInvalidArg for " << d;
    } catch (const EVorkInvalidArg& e) {
      // Here the exception names the date as the wrong argument, and its detail is the same text
      // that a bad date in a reply carries.
      EXPECT_EQ(e.CodeEx(), arg::kDate);
      EXPECT_TRUE(e.Message().ends_with(kBadDateText));
    }
  }
}

// 2000 is a leap year because it divides by 400, so 29 February exists. A terminator behind the
// eight digits is allowed and not read as part of the date.
TEST(VorkCodecsDates, DecodeReadsExistingDates) {
  EXPECT_EQ(TVorkCodecs::DecodeDate(Field("01012000")), Date(2000, 1, 1));
  EXPECT_EQ(TVorkCodecs::DecodeDate(Field("29022000")), Date(2000, 2, 29));
  EXPECT_EQ(TVorkCodecs::DecodeDate(Field("31129999")), Date(9999, 12, 31));
  EXPECT_EQ(TVorkCodecs::DecodeDate(Field(std::string_view("05032024\0", 9))), Date(2024, 3, 5));
}

// The first fields have eight digits but name no day: 29 February 2001, 31 April, day 0, month 0,
// month 13 and year 0. The others are malformed: seven digits, a blank, a letter, a minus sign
// that a number parser might take for a sign, a zero inside, and nothing at all.
TEST(VorkCodecsDates, DecodeRefusesMalformedAndNonexistentDates) {
  // clang-format off
  const std::string_view fields[] = {
      "29022001", "31042024", "00012024", "01002024", "01132024", "01010000",
      "0101200",  " 1012000", "01a12000", "0101-200", std::string_view("0101\0" "2000", 9), "",
  };
  // clang-format on
  for (std::string_view f : fields) {
    SCOPED_TRACE(testing::Message() << "'" << f << "'");
    ExpectBadResponse(defect::kBadDate, kBadDateText, [&] { TVorkCodecs::DecodeDate(Field(f)); });
  }
}

TEST(VorkCodecsTimes, EncodeWritesHoursAndMinutesDroppingSeconds) {
  std::array<std::uint8_t, 6> buf;
  buf.fill(kUntouched);
  // 13:05:59 becomes 1305: the seconds are cut off, not rounded to the next minute, and the date
  // is ignored. The field takes five bytes with its terminator.
  TVorkCodecs::EncodeTime(Date(2024, 3, 5) + Time(13, 5, 59), buf);
  EXPECT_EQ(Text(buf.data(), 6), std::string("1305\0\xAA", 6));
  TVorkCodecs::EncodeTime(Time(0, 0, 0), buf);
  EXPECT_EQ(Text(buf.data(), 5), std::string("0000\0", 5));
  std::array<std::uint8_t, 4> small;
  // Four bytes hold the digits of noon but not the terminator.
  EXPECT_THROW(TVorkCodecs::EncodeTime(0.5, small), std::length_error);
}

TEST(VorkCodecsTimes, DecodeReadsValidTimes) {
  EXPECT_EQ(TVorkCodecs::DecodeTime(Field("2359")), Time(23, 59, 0));
  EXPECT_EQ(TVorkCodecs::DecodeTime(Field("0000")), 0.0);
  // Hours and minutes come from the first four characters; the 15 behind them is neither read nor
  // refused.
  EXPECT_EQ(TVorkCodecs::DecodeTime(Field("093015")), Time(9, 30, 0));
}

TEST(VorkCodecsTimes, DecodeRefusesMalformedAndInvalidTimes) {
  // Hour 24 and minute 60 are out of range, so midnight is accepted as 0000 and not as 2400. The
  // rest are too short or hold something other than digits.
  const std::string_view fields[] = {"2400", "1260", " 930", "9:30", "123", "", "ab12"};
  for (std::string_view f : fields) {
    SCOPED_TRACE(testing::Message() << "'" << f << "'");
    ExpectBadResponse(defect::kBadTime, kBadTimeText, [&] { TVorkCodecs::DecodeTime(Field(f)); });
  }
}

// ---- Check sum and separators ----------------------------------------------

TEST(VorkCodecsCountBCC, IsTheEightBitSum) {
  // Traced: 01 + FF is 100, which leaves 00; adding 10 gives 10; the two 80 add up to 100 and
  // change nothing. So three bytes and all five have the same sum.
  const Bytes data = {0x01, 0xFF, 0x10, 0x80, 0x80};
  EXPECT_EQ(TVorkCodecs::CountBCC(data), 0x10);
  EXPECT_EQ(TVorkCodecs::CountBCC(data.data(), 3), 0x10);
  EXPECT_EQ(TVorkCodecs::CountBCC(data.data(), 0), 0);
  // A negative count is taken as empty, not turned into a huge unsigned length.
  EXPECT_EQ(TVorkCodecs::CountBCC(data.data(), -1), 0);
  EXPECT_EQ(TVorkCodecs::CountBCC(std::span<const std::uint8_t>()), 0);
}

TEST(VorkCodecsCheckSeparators, EveryByteMustBeZero) {
  EXPECT_NO_THROW(TVorkCodecs::CheckSeparators(Bytes{0, 0, 0, 0}));
  EXPECT_NO_THROW(TVorkCodecs::CheckSeparators(Bytes{}));
  // One byte other than zero is enough, here a blank in the third place. An empty range passes, as
  // it has nothing to refuse.
  ExpectBadResponse(defect::kBadFormat, kBadFormatText, [] {
    TVorkCodecs::CheckSeparators(Bytes{0, 0, 0x20, 0});
  });
}

// ---- Texts -----------------------------------------------------------------

TEST(VorkCodecsEncodeString, WritesCodePageBytesAndPadding) {
  struct Case {
    std::u16string_view text;
    // The coding selects the table. In the Moldavian one, capital and small letters can share a
    // byte: U+0102 and U+0103 both give B0. That byte is U+2591 in the general table, so U+2591
    // itself becomes a question mark there.
    TVorkCodingType coding;
    // With escapes on, a backslash and one or two hexadecimal digits give that byte: \1B is 1B,
    // while \1G is 01 followed by G. Before another character the backslash is dropped and the
    // character is encoded as usual. Control characters pass unchanged in this mode, but become
    // question marks when it is off.
    bool escapes;
    Bytes expected;  // the bytes before the padding
  };
  // clang-format off
  const Case cases[] = {
      {kTotalWord, mctGeneral, false, {0x88, 0xE2, 0xAE, 0xA3, 0xAE}},
      {kTotalWord, mctBelarussian, false, {0x88, 0xE2, 0xAE, 0xA3, 0xAE}},
      {u"\\1B", mctGeneral, true, {0x1B}},
      {u"\\1B", mctGeneral, false, {0x5C, 0x31, 0x42}},
      {u"a\\1Bz", mctGeneral, true, {0x61, 0x1B, 0x7A}},
      {u"\\ff", mctGeneral, true, {0xFF}},  // raw bytes bypass the code page
      {u"\\1G", mctGeneral, true, {0x01, 0x47}},
      {u"\\9", mctGeneral, true, {0x09}},
      {u"\\\\", mctGeneral, true, {0x5C}},
      {u"\\q", mctGeneral, true, {0x71}},
      {u"ab\\", mctGeneral, true, {0x61, 0x62}},  // a final backslash ends the text
      {u"\\\u0401", mctGeneral, true, {0xF0}},
      {u"\t\u0001", mctGeneral, false, {0x3F, 0x3F}},
      {u"\t\u0001", mctGeneral, true, {0x09, 0x01}},
      {u"a b", mctGeneral, false, {0x61, 0x20, 0x62}},
      {u"\u0401\u0451\u00A4\u2116\u2500\u2526", mctGeneral, false, {0xF0, 0xF1, 0xFD, 0xFC, 0xC2, 0xC4}},
      // Characters the table lacks, among them code page 866's own at changed bytes.
      {u"\u252C\u00A0\u20AC\u0404\uFFFF", mctGeneral, false, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {u"\u0102\u0103\u00EE\u015F\u0163\u00E2", mctMoldavian, false, {0xB0, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4}},
      {u"\u2591\u2592\u2593\u2502\u2524", mctMoldavian, false, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {u"\u2591\u2502", mctGeneral, false, {0xB0, 0xB3}},
      {u"\u0130\u01E6\u011E\u01E7\u011F\u01DD\u0259\u018F", mctAzerbaijani, false,
       {0x88, 0x9C, 0x9C, 0xEC, 0xEC, 0xEF, 0xEF, 0x9F}},
      // Cyrillic letters of the replaced bytes still encode to them.
      {u"\u0418\u042C\u044F", mctAzerbaijani, false, {0x88, 0x9C, 0xEF}},
      {u"\u011E\u0259", mctGeneral, false, {0x3F, 0x3F}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::array<std::uint8_t, 16> buf;
    buf.fill(kUntouched);
    // The field size of 12 is smaller than the buffer and larger than the longest case, so both
    // the padding and its end can be checked.
    const int n = TVorkCodecs::EncodeString(c.text, buf, 12, c.coding, c.escapes);
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), c.expected);
    // The rest of the field is filled with zeros up to its size, not just ended by one.
    for (int i = n; i < 12; ++i) EXPECT_EQ(buf[i], 0x00) << i;
    EXPECT_EQ(buf[12], kUntouched);
  }
}

TEST(VorkCodecsEncodeString, StoresAtMostSizeMinusOneCharacters) {
  std::array<std::uint8_t, 6> buf;
  buf.fill(kUntouched);
  // One byte of the field is kept for the terminator: of six characters, a size of 5 stores four.
  EXPECT_EQ(TVorkCodecs::EncodeString(u"123456", buf, 5, mctGeneral, false), 4);
  EXPECT_EQ(Text(buf.data(), 6), std::string("1234\0\xAA", 6));
  // An escape counts as one byte.
  EXPECT_EQ(TVorkCodecs::EncodeString(u"\\41\\42\\43\\44\\45", buf, 5, mctGeneral, true), 4);
  EXPECT_EQ(Text(buf.data(), 5), std::string("ABCD\0", 5));
  EXPECT_EQ(TVorkCodecs::EncodeString(u"abc", buf, 1, mctGeneral, false), 0);
  EXPECT_EQ(buf[0], 0x00);
  // Still the B written by the call before: a field of size 1 holds its terminator and touches
  // nothing behind it.
  EXPECT_EQ(buf[1], 'B');
}

// A size of zero or less means that there is no field: the result is 0, and even an empty buffer
// is accepted.
TEST(VorkCodecsEncodeString, SizeBelowOneWritesNothing) {
  std::array<std::uint8_t, 4> buf;
  buf.fill(kUntouched);
  EXPECT_EQ(TVorkCodecs::EncodeString(u"abc", buf, 0, mctGeneral, false), 0);
  EXPECT_EQ(TVorkCodecs::EncodeString(u"abc", buf, -3, mctGeneral, false), 0);
  EXPECT_EQ(TVorkCodecs::EncodeString(u"abc", std::span<std::uint8_t>(), 0, mctGeneral, false), 0);
  for (std::uint8_t b : buf) EXPECT_EQ(b, kUntouched);
}

TEST(VorkCodecsEncodeString, SizeBeyondTheBufferIsAProgrammingError) {
  std::array<std::uint8_t, 4> buf;
  buf.fill(kUntouched);
  // The field size is what is checked, not the text: "ab" would fit into four bytes, but padding
  // to five would not. The check comes before the first write.
  EXPECT_THROW(TVorkCodecs::EncodeString(u"ab", buf, 5, mctGeneral, false), std::length_error);
  EXPECT_EQ(buf[0], kUntouched);
}

TEST(VorkCodecsDecodeString, DecodesUpToTheTerminatorOrTheViewsEnd) {
  // Decoding ends at a zero, so the 43 behind it in one case is not read. Bytes 01 and 1F come out
  // as question marks while 7F stays as it is, and FF is read as a blank.
  struct Case {
    Bytes bytes;
    TVorkCodingType coding;
    // Turns decoded Latin letters into Cyrillic ones, in the Azerbaijani coding only. Byte 9C
    // first decodes to U+01E6 and then becomes U+042C; the byte for W has no Cyrillic partner and
    // stays W.
    bool special;
    std::u16string_view expected;
  };
  // clang-format off
  const Case cases[] = {
      {{0xDE}, mctGeneral, false, u"\u2590"},
      {{0xFF}, mctGeneral, false, u" "},
      {{0x88, 0xE2, 0xAE, 0xA3, 0xAE, 0x00}, mctGeneral, false, kTotalWord},
      {{0x41, 0x42, 0x00, 0x43}, mctGeneral, false, u"AB"},
      {{0x01, 0x1F, 0x7F}, mctGeneral, false, u"??\u007F"},
      {{0xC2, 0xC4, 0xDC, 0xDF, 0xFA, 0xFB, 0xFE}, mctGeneral, false,
       u"\u2500\u2526\u2580\u2584\u00F7\u00B1\u2010"},
      {{0xB0, 0xB4}, mctGeneral, false, u"\u2591\u2524"},
      {{0xB0, 0xB4}, mctBelarussian, false, u"\u2591\u2524"},
      {{0xB0, 0xB1, 0xB2, 0xB3, 0xB4}, mctMoldavian, false, u"\u0102\u00CE\u015E\u0162\u00C2"},
      {{0x41}, mctAzerbaijani, false, u"A"},
      {{0x41}, mctAzerbaijani, true, u"\u0410"},
      {{0x9C, 0xEC, 0xEF, 0x88}, mctAzerbaijani, false, u"\u01E6\u01E7\u01DD\u0130"},
      {{0x9C, 0xEC, 0xEF, 0x88, 0x57}, mctAzerbaijani, true, u"\u042C\u044C\u044F\u0418W"},
      {{0x41}, mctGeneral, true, u"A"},  // transliteration is for the Azerbaijani coding only
      {{}, mctGeneral, false, u""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(TVorkCodecs::DecodeString(c.bytes, c.coding, c.special), c.expected);
  }
}

// ---- Code pages ------------------------------------------------------------

TEST(VorkCodecsCodePages, GeneralTableIsCodePage866WithTheRegistersChanges) {
  struct Change {
    std::uint8_t byte;
    char16_t ch;
  };
  // clang-format off
  const Change changes[] = {
      {0xC2, 0x2500}, {0xC4, 0x2526}, {0xDC, 0x2580}, {0xDF, 0x2584}, {0xF2, 0x256D},
      {0xF3, 0x256E}, {0xF4, 0x256F}, {0xF5, 0x2570}, {0xF6, 0x2192}, {0xF7, 0x2190},
      {0xF8, 0x2193}, {0xF9, 0x2191}, {0xFA, 0x00F7}, {0xFB, 0x00B1}, {0xFE, 0x2010},
      {0xFF, 0x0020},
  };
  // clang-format on
  std::array<char16_t, 256> expected;
  // Builds the expected table independently: plain code page 866 first, then question marks for
  // the control bytes, then the changed entries. The second loop starts at 1, so byte 0 keeps its
  // own entry.
  for (int b = 0; b < 256; ++b) expected[b] = fiscal::Cp866ToWide(static_cast<std::uint8_t>(b));
  for (int b = 1; b < 0x20; ++b) expected[b] = u'?';
  for (const Change& c : changes) expected[c.byte] = c.ch;
  EXPECT_EQ(DecodeTable(mctGeneral), expected);
  EXPECT_EQ(DecodeTable(mctBelarussian), expected);
  // DE lies between the changed bytes DC and DF but keeps the character of code page 866.
  EXPECT_EQ(DecodeChar(0xDE, mctGeneral), 0x2590);
}

// The round trip also shows that, within one coding, no two bytes from 20 to FE stand for the same
// character; otherwise one of them would come back as the other.
TEST(VorkCodecsCodePages, EveryPrintableByteSurvivesARoundTrip) {
  for (TVorkCodingType coding : {mctGeneral, mctMoldavian, mctAzerbaijani, mctBelarussian}) {
    SCOPED_TRACE(static_cast<int>(coding));
    for (int b = 0x20; b < 0xFF; ++b)
      EXPECT_EQ(EncodeChar(DecodeChar(static_cast<std::uint8_t>(b), coding), coding, false), b)
          << std::hex << b;
    // FF decodes to a blank and a blank encodes to 20, so this byte cannot return to itself and is
    // left out of the loop above.
    EXPECT_EQ(EncodeChar(DecodeChar(0xFF, coding), coding, false), 0x20);
  }
}

// Holds for the encoding of characters; an escape such as \ff in EncodeString can still write this
// byte. The Belarussian coding is left out here, and the table test shows it equal to the general
// one. The counter is wider than char16_t, which would wrap before the loop could end.
TEST(VorkCodecsCodePages, ByteFFIsNeverProduced) {
  for (TVorkCodingType coding : {mctGeneral, mctMoldavian, mctAzerbaijani})
    for (unsigned ch = 0; ch <= 0xFFFF; ++ch)
      ASSERT_NE(EncodeChar(static_cast<char16_t>(ch), coding, true), 0xFF) << std::hex << ch;
}

TEST(VorkCodecsAZTransliteration, MapsEachCyrillicLetterToOneLatinLetterAndBack) {
  struct Case {
    char16_t cyrillic;
    char16_t latin;
  };
  const Case cases[] = {
      {0x0410, u'A'},   {0x0430, u'a'},   {0x0413, u'Q'},   {0x0433, u'q'},   {0x0416, u'C'},
      {0x0418, 0x0130}, {0x0438, u'i'},   {0x0419, u'Y'},   {0x0425, u'X'},   {0x0426, 0x00DC},
      {0x0446, 0x00FC}, {0x0427, 0x00C7}, {0x0428, 0x015E}, {0x0429, u'H'},   {0x042A, u'J'},
      {0x042B, u'I'},   {0x044B, 0x0131}, {0x042C, 0x01E6}, {0x044C, 0x01E7}, {0x042D, u'G'},
      {0x042E, 0x00D6}, {0x044E, 0x00F6}, {0x042F, 0x018F}, {0x044F, 0x01DD},
  };
  // Checks both directions of a pair. Not every pair looks like a transliteration by sound: U+0413
  // goes to Q and U+042D to G, so the mapping must be taken from the table.
  for (const Case& c : cases) {
    EXPECT_EQ(AZEncoder(c.cyrillic), c.latin) << std::hex << int{c.cyrillic};
    EXPECT_EQ(AZDecoder(c.latin), c.cyrillic) << std::hex << int{c.latin};
  }
  // Runs through all 64 letters from U+0410 to U+044F. Since each one comes back, no two of them
  // share a Latin letter.
  for (char16_t ch = 0x0410; ch < 0x0450; ++ch)
    EXPECT_EQ(AZDecoder(AZEncoder(ch)), ch) << std::hex << int{ch};
  // Azerbaijani text writes G with breve and the small schwa U+0259.
  EXPECT_EQ(AZDecoder(0x011E), 0x042C);
  // These spellings are read but not written: U+011F decodes to U+044C, which the encoder turns
  // into U+01E7. A text that uses them therefore comes back changed after a round trip.
  EXPECT_EQ(AZDecoder(0x011F), 0x044C);
  EXPECT_EQ(AZDecoder(0x0259), 0x044F);
  // Characters without a partner pass unchanged both ways: the unused letter W, digits, blanks,
  // line graphics, and the Cyrillic U+0401 and U+0451, which lie outside the range tested above.
  for (char16_t other :
       {u'W', u'w', u'1', u' ', char16_t{0x0401}, char16_t{0x0451}, char16_t{0x2500}}) {
    EXPECT_EQ(AZEncoder(other), other);
    EXPECT_EQ(AZDecoder(other), other);
  }
}

}  // namespace
}  // namespace vorkfprt
