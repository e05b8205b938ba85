/*
 * Pins the byte layouts that numbers, money, dates and texts take in fixed-width fields, and how
 * those bytes read back. Encoders mostly run through one helper that hands them a marked buffer,
 * checks the size they return and gives the bytes back for comparison, while decoders are called
 * on literal bytes. The kind of exception is part of the contract: a value that does not fit its
 * field, a malformed BCD answer and an unreadable stream text raise different types. The cases do
 * not depend on one another, and the one that changes the process locale puts it back.
 */
#include "driver/common/data_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs an encoder over a field of the given size and returns the bytes. The 0xEE filling makes a
// byte the encoder skipped stand out, since an expected 0x00 would otherwise match by luck.
template <typename F>
Bytes Fill(std::size_t size, F f) {
  Bytes b(size, 0xEE);
  EXPECT_EQ(f(Field(b)), static_cast<int>(size));
  return b;
}

// The value is scaled by the decimals, cut to a whole number and packed two digits to a byte, with
// zeros in front. 12.34 with 2 decimals becomes 1234 and fills three bytes as 00 12 34. The cut
// has a small tolerance, so 56.99999999999999 counts as 57 while 267.5 still becomes 267.
TEST(DataCodec, FloatToBcdExamples) {
  struct Case {
    double value;
    int decimals;
    std::size_t size;
    Bytes expect;
  };
  // clang-format off
  const Case cases[] = {
      {12.34, 2, 3, {0x00, 0x12, 0x34}},
      {0.57, 2, 2, {0x00, 0x57}},     // 56.99999999999999 packs as 57
      {2.675, 2, 2, {0x02, 0x67}},    // a true fraction is cut
      {1234.5, 0, 2, {0x12, 0x34}},
      {0, 2, 1, {0x00}},
      {99.99, 2, 2, {0x99, 0x99}},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(Fill(c.size, [&](Field f) { return FloatToBcd(c.value, c.decimals, f); }), c.expect)
        << c.value;
}

// The two-byte buffer holds four BCD digits, two characters or 16 bits, and most values here are
// the first that no longer fit: 10000, 100, 0x100 and 0x10000.
TEST(DataCodec, NumbersThatDoNotFitRaiseInsteadOfLosingDigits) {
  Bytes b(2);
  EXPECT_THROW(FloatToBcd(100.0, 2, b), EDataCodecError);  // 10000 needs 5 digits
  EXPECT_THROW(FloatToBcd(-1.0, 2, b), EDataCodecError);
  EXPECT_THROW(IntToBcd(10000, b), EDataCodecError);
  EXPECT_THROW(IntToBcd(-1, b), EDataCodecError);
  EXPECT_THROW(IntToDigits(100, b), EDataCodecError);
  EXPECT_THROW(IntToDigits(-1, b), EDataCodecError);
  EXPECT_THROW(IntToHexDigits(0x100, b), EDataCodecError);
  EXPECT_THROW(IntToBinLE(0x10000, b), EDataCodecError);
  // -0x8000 is the lowest value 16 bits can hold in two's complement, so this is one below it.
  EXPECT_THROW(IntToBinLE(-0x8001, b), EDataCodecError);
  // Scaled by 100 this is 65536, one more than 16 bits hold.
  EXPECT_THROW(FloatToBinLE(655.36, 2, b), EDataCodecError);
  EXPECT_THROW(DecimalTextToBcd("12345", b), EDataCodecError);
  EXPECT_THROW(DecimalTextToBcd("12a4", b), EDataCodecError);
  // The text "123.25" needs six characters, and a fraction is not shortened to fit.
  EXPECT_THROW(FloatToDigits(123.25, b), EDataCodecError);
  try {
    IntToBcd(10000, b);
  } catch (const EDataCodecError& e) {
    EXPECT_EQ(e.Code(), -6);
  }
  // Asking for the cut by name keeps the low digits.
  EXPECT_EQ(Fill(2, [](Field f) { return IntToBcdTruncated(123456, f); }), (Bytes{0x34, 0x56}));
  // The value is scaled before the cut: 123456 loses its leading 12 and leaves 34 56.
  EXPECT_EQ(Fill(2, [](Field f) { return FloatToBcdTruncated(1234.56, 2, f); }),
            (Bytes{0x34, 0x56}));
  EXPECT_EQ(Fill(2, [](Field f) { return IntToDigitsTruncated(123, f); }), (Bytes{'2', '3'}));
  EXPECT_EQ(Fill(2, [](Field f) { return IntToHexDigitsTruncated(0xABC, f); }), (Bytes{'B', 'C'}));
  EXPECT_EQ(Fill(1, [](Field f) { return IntToBinLETruncated(0x1234, f); }), (Bytes{0x34}));
  // Leading zeros beyond the field are no digits lost.
  EXPECT_EQ(Fill(1, [](Field f) { return DecimalTextToBcd("0042", f); }), (Bytes{0x42}));
}

TEST(DataCodec, BcdDecoding) {
  const Bytes b{0x00, 0x12, 0x34};
  EXPECT_DOUBLE_EQ(BcdToFloat(b, 2), 12.34);
  EXPECT_EQ(BcdToInt(b), 1234);
  EXPECT_EQ(BcdToNumberText(b), "1234");
  EXPECT_EQ(BcdToDigitText(b), "001234");
  // Leading zeros are dropped, but a field of zeros still gives one digit and not an empty text.
  EXPECT_EQ(BcdToNumberText(Bytes{0, 0}), "0");
  // The first byte carries only the sign, 1 for minus and 0 for plus, and the digits start at the
  // second byte.
  EXPECT_DOUBLE_EQ(SignedBcdToFloat(Bytes{1, 0x12, 0x34}, 2), -12.34);
  EXPECT_DOUBLE_EQ(SignedBcdToFloat(Bytes{0, 0x12, 0x34}, 1), 123.4);
  // An odd number of digits gets a zero in front, so 12345 is packed as 012345.
  EXPECT_EQ(Fill(3, [](Field f) { return DecimalTextToBcd("12345", f); }),
            (Bytes{0x01, 0x23, 0x45}));
  EXPECT_EQ(Fill(2, [](Field f) { return IntToBcd(1234, f); }), (Bytes{0x12, 0x34}));
  // Answer data that is not BCD is the register's fault, not a number.
  for (const Bytes& bad : {Bytes{0x1A}, Bytes{0xF0}}) {
    try {
      BcdToInt(bad);
      // Reached only if the decoder accepted the bytes. 0x1A has its bad half-byte low and 0xF0
      // has it high, so both halves are tested.
      ADD_FAILURE();
    } catch (const EErrorDrv& e) {
      EXPECT_EQ(e.Code(), -15);
    }
    EXPECT_THROW(BcdToFloat(bad, 0), EErrorDrv);
    EXPECT_THROW(BcdToDigitText(bad), EErrorDrv);
  }
  // Twenty nines make almost 10^20, while 64 bits end near 1.8 * 10^19.
  EXPECT_THROW(BcdToInt(Bytes(10, 0x99)), EErrorDrv);  // beyond 64 bits
}

// Amounts stay in the Currency type and must come back equal. At 2 decimals this one is
// 123456789012345: fifteen digits, hence eight BCD bytes with a zero in front, and below 2^48, so
// six binary bytes are enough.
TEST(DataCodec, MoneyIsExact) {
  const auto amount = *fiscal::Currency::Parse("1234567890123.45");
  Bytes b = Fill(8, [&](Field f) { return CurrencyToBcd(amount, 2, f); });
  EXPECT_EQ(b, (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45}));
  EXPECT_EQ(BcdToCurrency(b, 2), amount);
  Bytes le = Fill(6, [&](Field f) { return CurrencyToBinLE(amount, 2, f); });
  EXPECT_EQ(BinLEToCurrency(le, 2), amount);
  Bytes small(2);
  // Money is never cut: the third decimal raises here, although FloatToBcd quietly drops such a
  // fraction.
  EXPECT_THROW(CurrencyToBcd(*fiscal::Currency::Parse("1.005"), 2, small), EDataCodecError);
  EXPECT_THROW(CurrencyToBcd(*fiscal::Currency::Parse("-1"), 2, small), EDataCodecError);
}

// Integers are right-aligned with '0' in front, while FloatToDigits starts at the left and fills
// the rest with 00h.
TEST(DataCodec, DigitFields) {
  EXPECT_EQ(Fill(4, [](Field f) { return IntToDigits(42, f); }), (Bytes{'0', '0', '4', '2'}));
  EXPECT_EQ(Fill(4, [](Field f) { return IntToHexDigits(0xAF, f); }), (Bytes{'0', '0', 'A', 'F'}));
  EXPECT_EQ(Fill(6, [](Field f) { return FloatToDigits(12.5, f); }),
            (Bytes{'1', '2', '.', '5', 0, 0}));
  EXPECT_EQ(Fill(3, [](Field f) { return FloatToDigits(100, f); }), (Bytes{'1', '0', '0'}));
  EXPECT_EQ(Fill(4, [](Field f) { return FloatToDigits(0.57 * 100 / 100, f); }),
            (Bytes{'0', '.', '5', '7'}));
  EXPECT_DOUBLE_EQ(DigitsToFloat(Bytes{'1', '2', '.', '5', 0, 0}), 12.5);
  EXPECT_THROW(DigitsToFloat(Bytes{'1', ',', '5'}), EConvertError);
  // A leading 00h ends the text at once, and an empty text is not a number.
  EXPECT_THROW(DigitsToFloat(Bytes{0}), EConvertError);
  EXPECT_EQ(DigitsToInt(Bytes{'1', '2', '3'}), 123);
  EXPECT_EQ(DigitsToInt(Bytes{'9', 0, '4', '2'}), 42);  // back to the 00h
  EXPECT_THROW(DigitsToInt(Bytes{'1', 'x'}), EErrorDrv);
  // A space counts as the digit 0, so this reads as 0x102, which is 258.
  EXPECT_EQ(HexDigitsToInt(Bytes{'1', ' ', '2'}), 258);
  EXPECT_EQ(HexDigitsToInt(Bytes{'a', 'F'}), 0xAF);
  // As with decimal digits, reading runs from the end back to the 00h, and the 7 before it is
  // ignored.
  EXPECT_EQ(HexDigitsToInt(Bytes{'7', 0, 'f'}), 0xF);
}

TEST(DataCodec, NumberTextsIgnoreTheProcessLocale) {
  struct Restore {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer. The destructor restores the locale even when an ASSERT leaves the test
    // early.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ~Restore() { std::setlocale(LC_NUMERIC, saved.c_str()); }
  } restore;
  // scripts/bootstrap generates this locale.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr) << "no ru_RU.UTF-8 locale";
  // If the locale did not use a comma, the checks below would prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  Bytes b = Fill(5, [](Field f) { return FloatToDigits(1.25, f); });
  EXPECT_EQ(b, (Bytes{'1', '.', '2', '5', 0}));
  EXPECT_DOUBLE_EQ(DigitsToFloat(b), 1.25);
  // The comma is refused even while the process locale calls it the decimal point.
  EXPECT_THROW(DigitsToFloat(Bytes{'1', ',', '2', '5'}), EConvertError);
  EXPECT_EQ(Fill(5, [](Field f) { return TextToBinLE("123.7", f); }), (Bytes{0x7B, 0, 0, 0, 0}));
  Bytes five(5);
  EXPECT_THROW(TextToBinLE("123,7", five), EDataCodecError);
}

TEST(DataCodec, BinaryLittleEndian) {
  EXPECT_EQ(Fill(4, [](Field f) { return FloatToBinLE(1, 2, f); }), (Bytes{0x64, 0, 0, 0}));
  EXPECT_EQ(Fill(2, [](Field f) { return FloatToBinLE(0.57, 2, f); }), (Bytes{57, 0}));
  EXPECT_DOUBLE_EQ(BinLEToFloat(Bytes{0x64, 0, 0, 0}, 2), 1.0);
  EXPECT_EQ(Fill(2, [](Field f) { return IntToBinLE(0x1234, f); }), (Bytes{0x34, 0x12}));
  // A negative number is extended over the whole field in two's complement, while BinLEToInt below
  // reads the same four bytes as unsigned.
  EXPECT_EQ(Fill(4, [](Field f) { return IntToBinLE(-1, f); }), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BinLEToInt(Bytes{0x34, 0x12}), 0x1234);
  EXPECT_EQ(BinLEToInt(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFFFFFF);
  // BinLEToInt refuses five bytes, while BinLEToText takes wider fields.
  EXPECT_THROW(BinLEToInt(Bytes(5)), EDataCodecError);
  // Four bytes are read as signed when turned into text, but two bytes as unsigned. The width of
  // the field therefore decides what a run of FF means.
  EXPECT_EQ(BinLEToText(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), "-1");
  EXPECT_EQ(BinLEToText(Bytes{0xFF, 0xFF}), "65535");
  EXPECT_EQ(BinLEToText(Bytes{0, 0, 0, 0, 1}), "4294967296");
  EXPECT_EQ(BinLEToText(Bytes{}), "");
  EXPECT_EQ(Fill(2, [](Field f) { return TextToBinLE("300", f); }), (Bytes{0x2C, 0x01}));
  EXPECT_EQ(Fill(5, [](Field f) { return TextToBinLE("4294967296", f); }), (Bytes{0, 0, 0, 0, 1}));
  Bytes b(2);
  EXPECT_THROW(TextToBinLE("12x", b), EDataCodecError);
}

// An integer text must reach the field without passing through a double, which would turn 2^53 + 1
// into 2^53. Each field is as long as its expected bytes, so the cases also cover widths beyond 64
// bits.
TEST(DataCodec, WideBinaryFieldsKeepEveryDigitOfAnIntegerText) {
  struct Case {
    const char* text;
    Bytes expect;
  };
  const Case cases[] = {
      {"9007199254740993", {0x01, 0, 0, 0, 0, 0, 0x20, 0}},  // 2^53 + 1: no double holds it
      {"18446744073709551615", Bytes(8, 0xFF)},
      {"18446744073709551616", {0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
      {"1208925819614629174706177", {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},  // 2^80 + 1
      {"00000000000000000000042", {0x2A, 0, 0, 0, 0}},
      {"999999999999", {0xFF, 0x0F, 0xA5, 0xD4, 0xE8, 0x00}},  // a twelve-digit INN
      // A fractional text is a double cut to a whole number, with the tolerance.
      {"123.7", {0x7B, 0, 0, 0, 0}},
      {"0.9999", {0x01, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fill(c.expect.size(), [&](Field f) { return TextToBinLE(c.text, f); }), c.expect)
        << c.text;
  }
  Bytes eight(8), five(5);
  EXPECT_THROW(TextToBinLE("18446744073709551616", eight), EDataCodecError);  // 2^64
  // No text, a stray letter, a sign, an exponent and a second point are all refused; plain digits
  // with at most one point are what the other cases use.
  for (const char* bad : {"", "12x", "-1", "1e5", "1.2.3"})
    EXPECT_THROW(TextToBinLE(bad, five), EDataCodecError) << bad;
}

// Reading a wide field as text is lossy where writing it is not. 2^53 + 1 becomes the double
// 9007199254740992, and fifteen digits of that give 9007199254740990.
TEST(DataCodec, ShortestTextHasAtMostFifteenSignificantDigits) {
  // Wide binary answers: the value as a double, written with 15 digits at most.
  EXPECT_EQ(BinLEToText(Bytes(8, 0xFF)), "18446744073709600000");
  EXPECT_EQ(BinLEToText(Bytes{0x01, 0, 0, 0, 0, 0, 0x20, 0}), "9007199254740990");
  EXPECT_EQ(BinLEToText(Bytes{0xFF, 0x0F, 0xA5, 0xD4, 0xE8, 0x00}), "999999999999");
  // 200 bytes of FF come close to 2^1600, while a double ends below 2^1024. The answer is an empty
  // text, not an exception.
  EXPECT_EQ(BinLEToText(Bytes(200, 0xFF)), "");  // no double holds it
  struct Case {
    double value;
    const char* text;
  };
  // The texts never use an exponent, however large or small the value, and negative zero loses its
  // sign.
  const Case cases[] = {
      {1e23, "100000000000000000000000"},  // not the double's 99999999999999991611392
      {1.23456789012345e20, "123456789012345000000"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456.7890123456, "123456.789012346"},
      {1e-7, "0.0000001"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {100, "100"},
  };
  for (const auto& c : cases) {
    // The field is one byte longer than the text, so the closing 00h shows that no further digit
    // was written.
    Bytes expect(std::string_view(c.text).size() + 1, 0);
    std::copy_n(c.text, expect.size() - 1, expect.begin());
    EXPECT_EQ(Fill(expect.size(), [&](Field f) { return FloatToDigits(c.value, f); }), expect)
        << c.text;
  }
}

// Two-digit years cover 1998 to 2097: 98 and 99 belong to the 1900s and lower numbers to the
// 2000s.
TEST(DataCodec, DatesAndTimes) {
  EXPECT_EQ(Fill(3, [](Field f) { return DateToBcd(31, 12, 1999, f); }), (Bytes{0x31, 0x12, 0x99}));
  EXPECT_EQ(Fill(3, [](Field f) { return DateToBcd(1, 1, 2005, f); }), (Bytes{0x01, 0x01, 0x05}));
  EXPECT_EQ(BcdToDate(Bytes{0x01, 0x01, 0x98}), (DateValue{1, 1, 1998}));
  EXPECT_EQ(BcdToDate(Bytes{0x01, 0x01, 0x05}), (DateValue{1, 1, 2005}));
  EXPECT_EQ(Fill(3, [](Field f) { return DateToBcdYmd(2, 3, 2024, f); }),
            (Bytes{0x24, 0x03, 0x02}));
  EXPECT_EQ(BcdYmdToDate(Bytes{0x24, 0x03, 0x02}), (DateValue{2, 3, 2024}));
  EXPECT_EQ(Fill(3, [](Field f) { return DateToBytes(2, 3, 1998, f); }), (Bytes{2, 3, 98}));
  EXPECT_EQ(BytesToDate(Bytes{2, 3, 7}), (DateValue{2, 3, 2007}));
  // A time part out of range becomes 0 on its own and raises nothing. Hour 25 is dropped here, and
  // in the next case the malformed seconds 1A are dropped while 23:59 stays.
  EXPECT_EQ(BcdToTime(Bytes{0x25, 0x61, 0x61}), (TimeValue{0, 0, 0}));
  EXPECT_EQ(BcdToTime(Bytes{0x23, 0x59, 0x1A}), (TimeValue{23, 59, 0}));
  EXPECT_EQ(BytesToTime(Bytes{24, 60, 59}), (TimeValue{0, 0, 59}));
  EXPECT_EQ(Fill(2, [](Field f) { return HourMinToBcd(9, 5, f); }), (Bytes{0x09, 0x05}));
  // The minutes come first in this layout, so 05 09 is five past nine.
  EXPECT_EQ(BcdMinHourToTime(Bytes{0x05, 0x09}), (TimeValue{9, 5, 0}));
  EXPECT_EQ(Fill(8, [](Field f) { return DateToDigits8(5, 7, 2021, f); }),
            (Bytes{'0', '5', '0', '7', '2', '0', '2', '1'}));
  EXPECT_EQ(Digits8ToDate(Bytes{'0', '5', '0', '7', '2', '0', '2', '1'}), (DateValue{5, 7, 2021}));
  EXPECT_EQ(Digits4ToTime(Bytes{'2', '5', '3', '0'}), (TimeValue{0, 30, 0}));
  Bytes b(3);
  // 1997 would be stored as 97 and read back as 2097, just as 2098 below would come back as 1998,
  // so both raise.
  EXPECT_THROW(DateToBcd(1, 1, 1997, b), EDataCodecError);
  EXPECT_THROW(DateToBytes(1, 1, 2098, b), EDataCodecError);
  // Day 100 needs three digits and its byte holds two.
  EXPECT_THROW(DateToBcd(100, 1, 2000, b), EDataCodecError);
}

// An empty text and three zero bytes stand for each other in both directions, so a missing date
// survives the round trip. Other texts need the full dd.mm.yyyy form and a day that exists.
TEST(DataCodec, DateTexts) {
  EXPECT_EQ(Fill(3, [](Field f) { return DateTextToBcd("05.07.2021", f); }),
            (Bytes{0x05, 0x07, 0x21}));
  EXPECT_EQ(Fill(3, [](Field f) { return DateTextToBcd("31.12.1999", f); }),
            (Bytes{0x31, 0x12, 0x99}));
  EXPECT_EQ(Fill(3, [](Field f) { return DateTextToBcd("", f); }), (Bytes{0, 0, 0}));
  Bytes b(3);
  // The loop asks only for some exception; the type is fixed just for the date that is not in the
  // calendar.
  for (const char* bad : {"2021-07-05", "31.02.2021", "5.7.21", "05.07.2021x", "1.1.1997"})
    EXPECT_ANY_THROW(DateTextToBcd(bad, b)) << bad;
  EXPECT_THROW(DateTextToBcd("31.02.2021", b), EConvertError);
  EXPECT_EQ(BcdToDateText(Bytes{0x05, 0x07, 0x21}), "05.07.2021");
  EXPECT_EQ(BcdToDateText(Bytes{0x01, 0x01, 0x98}), "01.01.1998");
  EXPECT_EQ(BcdToDateText(Bytes{0, 0, 0}), "");
  EXPECT_THROW(BcdToDateText(Bytes{0x31, 0x02, 0x21}), EConvertError);
}

TEST(DataCodec, DeviceCodePage) {
  const std::string yozh = "\xA8\xE6";  // Ёж in code page 1251
  EXPECT_EQ(Fill(2, [&](Field f) { return TextToDevice(yozh, 2, ' ', f); }), (Bytes{0xF0, 0xA6}));
  EXPECT_EQ(DeviceToText(Bytes{0xB3}), "\xA6");  // ¦
  // A 00h ends the text, and what follows it in the field is dropped.
  EXPECT_EQ(DeviceToText(Bytes{'A', 0, 'B'}), "A");
  // Code page 1251 bytes and the code page 866 bytes of the same letters,
  // written from the two code pages themselves.
  struct Letter {
    std::uint8_t windows, device;
  };
  const Letter letters[] = {
      {0xC0, 0x80}, {0xC6, 0x86}, {0xD0, 0x90}, {0xDF, 0x9F},  // А Ж Р Я
      {0xE0, 0xA0}, {0xE6, 0xA6}, {0xEF, 0xAF},                // а ж п
      {0xF0, 0xE0}, {0xF8, 0xE8}, {0xFF, 0xEF},                // р ш я
      {0xA8, 0xF0}, {0xB8, 0xF1}, {0xAA, 0xF2}, {0xBA, 0xF3},  // Ё ё Є є
      {0xAF, 0xF4}, {0xBF, 0xF5}, {0xA1, 0xF6}, {0xA2, 0xF7},  // Ї ї Ў ў
      {0xB0, 0xF8}, {0xB7, 0xFA}, {0xB9, 0xFC}, {0xA4, 0xFD},  // ° · № ¤
      {0xA0, 0xFF},                                            // no-break space
  };
  // These pairs must hold both ways, unlike the substitutes further down, where several characters
  // share one device byte.
  for (auto [windows, device] : letters) {
    EXPECT_EQ(WindowsToDeviceChar(windows), device) << int(windows);
    EXPECT_EQ(DeviceToWindowsChar(device), windows) << int(device);
  }
  // The whole alphabet: 1251 C0..FF is 866 80..AF and E0..EF, and back.
  for (int b = 0xC0; b <= 0xFF; ++b) {
    // The device alphabet has a gap, so the shift changes at 0xF0: 0xEF - 0x40 gives 0xAF, but
    // 0xF0 - 0x10 gives 0xE0. The counter is an int because a byte could never pass 0xFF and end
    // the loop.
    const auto device = static_cast<std::uint8_t>(b < 0xF0 ? b - 0x40 : b - 0x10);
    EXPECT_EQ(WindowsToDeviceChar(static_cast<std::uint8_t>(b)), device) << b;
    EXPECT_EQ(DeviceToWindowsChar(device), b) << b;
  }
  for (int b = 0; b < 128; ++b) {
    EXPECT_EQ(WindowsToDeviceChar(static_cast<std::uint8_t>(b)), b);
    EXPECT_EQ(DeviceToWindowsChar(static_cast<std::uint8_t>(b)), b);
  }
  // Code page 1251 characters that 866 lacks, by their 1251 bytes.
  // clang-format off
  const Letter substitutes[] = {
      {0x82, '\''}, {0x91, '\''}, {0x92, '\''},  // ‚ ‘ ’
      {0x84, '"'},  {0x93, '"'},  {0x94, '"'},     // „ “ ”
      {0x85, ':'},  {0x86, 0xC5}, {0x87, 0xD8},    // … † ‡
      {0x89, '%'},  {0x8B, '<'},  {0xAB, '<'},     // ‰ ‹ «
      {0x9B, '>'},  {0xBB, '>'},  {0x95, 0x07},    // › » •
      {0x96, '-'},  {0x97, '-'},  {0xAD, '-'},     // – — soft hyphen
      {0x99, 'T'},  {0xA6, 0xB3}, {0xA7, 0x15},    // ™ ¦ §
      {0xA9, 'c'},  {0xAC, 0xBF}, {0xAE, 'R'},     // © ¬ ®
      {0xB1, '+'},  {0xB2, 'I'},  {0xB3, 'i'},     // ± І і
      {0xB5, 0xE7}, {0xB6, 0x14},                  // µ ¶
      {0x80, '?'},  {0x81, '?'},  {0x88, '?'},     // Ђ Ѓ €
      {0x98, '?'},  {0xA3, '?'},  {0xA5, '?'},     // (unassigned) Ј Ґ
      {0xBD, '?'},  {0x9F, '?'},                   // Ѕ џ
  };
  // clang-format on
  for (auto [windows, device] : substitutes)
    EXPECT_EQ(WindowsToDeviceChar(windows), device) << int(windows);
  // The first four device bytes return to the characters they replaced. The others come back
  // unchanged, which is no round trip: device B0 gives B0, yet WindowsToDeviceChar sends B0 to F8.
  const std::pair<std::uint8_t, std::uint8_t> back[] = {
      {0xB3, 0xA6}, {0xBF, 0xAC}, {0xC5, 0x86}, {0xD8, 0x87}, {0xB0, 0xB0},
      {0xC9, 0xC9}, {0xDB, 0xDB}, {0xF9, 0xF9}, {0xFB, 0xFB}, {0xFE, 0xFE}};
  for (auto [device, windows] : back)
    EXPECT_EQ(DeviceToWindowsChar(device), windows) << int(device);
}

TEST(DataCodec, TextFields) {
  EXPECT_EQ(Fill(4, [](Field f) { return CopyTextPadded("ab", 4, ' ', f); }),
            (Bytes{'a', 'b', ' ', ' '}));
  EXPECT_EQ(Fill(2, [](Field f) { return CopyTextPadded("abcd", 2, ' ', f); }), (Bytes{'a', 'b'}));
  EXPECT_EQ(Fill(4, [](Field f) { return TextToDeviceRight("ab", 4, '0', f); }),
            (Bytes{'0', '0', 'a', 'b'}));
  // Right-aligned fields lose the front of a long text, while left-aligned ones lose its end.
  EXPECT_EQ(Fill(2, [](Field f) { return TextToDeviceRight("abcd", 2, ' ', f); }),
            (Bytes{'c', 'd'}));
  Bytes big(8, 0xEE);
  // Width 0 means as long as the text, so three bytes are written and 3 is returned.
  EXPECT_EQ(CopyTextPadded("abc", 0, ' ', big), 3);
  EXPECT_EQ(big[3], 0xEE);  // nothing beyond the field
  Bytes small(2);
  EXPECT_THROW(CopyTextPadded("abc", 3, ' ', small), EDataCodecError);
  Bytes dst(2, 0);
  // The count is in bits, from the top of each byte, and the result is the number of bytes
  // touched. For 12 bits, 0F becomes F0, and F0 becomes 0F, of which only the upper four bits,
  // 0000, are kept.
  EXPECT_EQ(XorCopyBits(Bytes{0x0F, 0xF0}, 12, 0xFF, dst), 2);
  EXPECT_EQ(dst, (Bytes{0xF0, 0x00}));
  // Ten bits fill one byte and the top two bits of the next, hence FF C0.
  EXPECT_EQ(XorCopyBits(Bytes{0x00, 0x00}, 10, 0xFF, dst), 2);
  EXPECT_EQ(dst, (Bytes{0xFF, 0xC0}));
  // Nine bits need a second source byte, and there is only one.
  EXPECT_THROW(XorCopyBits(Bytes{0}, 9, 0, dst), EDataCodecError);
}

TEST(DataCodec, StreamTexts) {
  const Bytes b{0x01, 0x0A, 0xFF};
  // The index is the format: 0 to 2 write decimal numbers, 3 to 5 hexadecimal ones, and 6 the raw
  // bytes. Formats 0 and 3 have no separators, so their numbers need a fixed width.
  const char* texts[] = {"001010255", "1 10 255", "001 010 255", "010AFF",
                         "1 A FF",    "01 0A FF", "\x01\x0A\xFF"};
  for (int format = 0; format <= 6; ++format) {
    EXPECT_EQ(BytesToStreamText(b, format), texts[format]) << format;
    Bytes back(3);
    // A maximum of 0 sets no limit, and the result is then the number of bytes read.
    EXPECT_EQ(StreamTextToBytes(texts[format], format, back, 0), 3) << format;
    EXPECT_EQ(back, b) << format;
    EXPECT_EQ(BytesToStreamText({}, format), "");
    EXPECT_EQ(StreamTextToBytes("", format, back, 0), 0);
  }
  Bytes four(4, 0xEE);
  // With a maximum set, a short text is filled up with zeros and the maximum is returned, here 4
  // for two bytes of text.
  EXPECT_EQ(StreamTextToBytes("0102", 3, four, 4), 4);
  EXPECT_EQ(four, (Bytes{1, 2, 0, 0}));
  Bytes two(2);
  EXPECT_EQ(StreamTextToBytes("010203", 3, two, 2), 2);
  EXPECT_EQ(two, (Bytes{1, 2}));
  EXPECT_EQ(StreamTextToBytes("001x002", 2, two, 0), 2);  // separator not checked
  Bytes any(8);
  struct Bad {
    const char* text;
    int format;
  };
  // These fail because a number exceeds one byte, a digit is wrong for the format, a fixed-width
  // group is incomplete or the format is outside 0 to 6.
  for (const Bad& bad :
       {Bad{"1 256", 1}, Bad{"0010", 0}, Bad{"00a", 0}, Bad{"256", 0}, Bad{"010", 3}, Bad{"0G", 3},
        Bad{"100", 4}, Bad{"01 0", 5}, Bad{"1234", 1}, Bad{"1", 7}, Bad{"1", -1}})
    EXPECT_THROW(StreamTextToBytes(bad.text, bad.format, any, 0), EAbort) << bad.text;
  EXPECT_THROW(BytesToStreamText(b, 7), EAbort);
  // The text itself is readable, so the error is that of a field too small and not EAbort.
  EXPECT_THROW(StreamTextToBytes("010203", 3, two, 0), EDataCodecError);  // buffer too small
}

// Once the maximum is reached the rest of the text is not looked at: "0102GG" gives 1 and 2
// although GG is not hexadecimal.
TEST(DataCodec, StreamTextParsingStopsAtTheMaximum) {
  struct Case {
    const char* text;
    int format;
    Bytes expect;  // its size is the maximum
  };
  // clang-format off
  const Case cases[] = {
      {"001002x", 0, {1, 2}},         {"001002", 0, {1, 2, 0, 0}},
      {"1 2 300", 1, {1, 2}},         {"001 002 0", 2, {1, 2}},
      {"0102GG", 3, {1, 2}},          {"1 2 XYZ", 4, {1, 2}},
      {"01 02 0", 5, {1, 2}},         {"abc", 6, {'a', 'b'}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The two extra bytes stay marked, so a write past the maximum shows even though the buffer
    // has room for it.
    Bytes buffer(c.expect.size() + 2, 0xEE);
    const int max = static_cast<int>(c.expect.size());
    EXPECT_EQ(StreamTextToBytes(c.text, c.format, buffer, max), max) << c.text;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + max), c.expect) << c.text;
    EXPECT_EQ(buffer[c.expect.size()], 0xEE) << c.text;
  }
  // What comes before the maximum is still checked.
  Bytes two(2);
  // With a maximum of 2, each fault lies in the first or second number. "0010" gives 001 and then
  // an incomplete group, which raises and is not filled with zeros.
  for (const Case& bad :
       {Case{"0G02", 3, {}}, Case{"010", 3, {}}, Case{"1 256", 1, {}}, Case{"0010", 0, {}}})
    EXPECT_THROW(StreamTextToBytes(bad.text, bad.format, two, 2), EAbort) << bad.text;
}

}  // namespace
}  // namespace quillon
