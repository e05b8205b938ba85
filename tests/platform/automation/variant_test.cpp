/*
 * Checks how a variant turns into an integer, currency, text, boolean or date, and how array
 * variants copy and guard their indexes. The conversions run mostly from tables that pair an input
 * with its expected result, and failures surface as EVariantError. Two rules return throughout:
 * ties round to the even neighbour, and the text forms are fixed whatever the locale.
 */
#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace fiscal::automation {
namespace {

struct IntegerCase {
  const char* label;
  Variant input;
  std::optional<std::int32_t> expected;  // nullopt: fails
  // Read only when expected is empty, so the rows that succeed leave it out.
  VariantErrorKind failure = VariantErrorKind::kTypeCast;
};

// Text is trimmed, takes a comma or a point, and is rounded like a number: 7,5 lies between 7 and
// 8 and goes to the even 8, as 2.5 goes to 2. The failure kind tells the two reasons apart: abc is
// no number and gives kTypeCast, 99999999999 is a number too large for 32 bits and gives
// kOverflow.
TEST(VariantTest, ToIntegerRoundsHalfToEvenAndRefusesWhatDoesNotFit) {
  // clang-format off
  const IntegerCase cases[] = {
      {"empty", Variant(), 0},
      {"double 2.5", Variant::Double(2.5), 2},
      {"double 3.5", Variant::Double(3.5), 4},
      {"double -2.5", Variant::Double(-2.5), -2},
      {"text 2.5", Variant::String(u"2.5"), 2},
      {"text 3.5", Variant::String(u"3.5"), 4},
      {"text with blanks", Variant::String(u"  42 "), 42},
      {"text with comma", Variant::String(u"7,5"), 8},
      {"text exponent", Variant::String(u"1e3"), 1000},
      {"currency 2.5", Variant::Money(Currency::FromRaw(25000)), 2},
      {"currency 3.5", Variant::Money(Currency::FromRaw(35000)), 4},
      {"true", Variant::Bool(true), -1},
      {"ui1", Variant::Integer(VT_UI1, 255), 255},
      {"ui4 2^31-1", Variant::Integer(VT_UI4, 0x7FFFFFFF), 0x7FFFFFFF},
      {"ansi text", Variant::AnsiText("12"), 12},
      {"text abc", Variant::String(u"abc"), std::nullopt, VariantErrorKind::kTypeCast},
      {"empty text", Variant::String(u""), std::nullopt, VariantErrorKind::kTypeCast},
      {"text 1.2.3", Variant::String(u"1.2.3"), std::nullopt, VariantErrorKind::kTypeCast},
      {"null", Variant::Null(), std::nullopt, VariantErrorKind::kTypeCast},
      {"ui4 2^31", Variant::Integer(VT_UI4, 0x80000000LL), std::nullopt, VariantErrorKind::kOverflow},
      {"i8 big", Variant::Integer(VT_I8, 1LL << 40), std::nullopt, VariantErrorKind::kOverflow},
      {"ui8 max", Variant::UInt64(~0ULL), std::nullopt, VariantErrorKind::kOverflow},
      {"double big", Variant::Double(3e9), std::nullopt, VariantErrorKind::kOverflow},
      {"double nan", Variant::Double(std::nan("")), std::nullopt, VariantErrorKind::kOverflow},
      {"text big", Variant::String(u"99999999999"), std::nullopt, VariantErrorKind::kOverflow},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.expected) {
      EXPECT_EQ(c.input.AsInteger(), *c.expected);
    } else {
      try {
        (void)c.input.AsInteger();
        // Reached only if the conversion did not throw. It records the failure and lets the loop
        // go on to the next row.
        ADD_FAILURE() << "no failure";
      } catch (const EVariantError& e) {
        EXPECT_EQ(e.Kind(), c.failure);
      }
    }
  }
}

// Raw counts ten-thousandths, so 1.00005 is 10000.5 units and goes to 10000, while 1.00015 is
// 10001.5 and goes to 10002. The doubles are expected to round as their decimal form reads:
// 0.00025 is 2.5 units and gives 2.
TEST(VariantTest, ToCurrencyRoundsHalfToEvenAtTheFourthDecimal) {
  const std::pair<Variant, std::int64_t> cases[] = {
      {Variant::String(u"1.00005"), 10000},   {Variant::String(u"1.00015"), 10002},
      {Variant::String(u"-1.00025"), -10002}, {Variant::String(u"123.4567"), 1234567},
      {Variant::Double(0.00025), 2},          {Variant::Double(0.00035), 4},
      {Variant::Double(2.00025), 20002},      {Variant::Double(12.34575), 123458},
      {Variant::Int32(-3), -30000},           {Variant::String(u"1,5"), 15000},
  };
  for (const auto& [input, raw] : cases) {
    SCOPED_TRACE(DescribeVariant(input));
    EXPECT_EQ(input.AsCurrency().Raw(), raw);
  }
  // Text must be a number to its end, and an amount beyond the range throws instead of being cut.
  EXPECT_THROW((void)Variant::String(u"1.5x").AsCurrency(), EVariantError);
  EXPECT_THROW((void)Variant::Double(1e300).AsCurrency(), EVariantError);
}

TEST(VariantTest, TextFormsIgnoreTheLocale) {
  // A date at midnight is written without a time; otherwise the time follows with its seconds.
  const std::pair<Variant, std::u16string> cases[] = {
      {Variant::Int32(-17), u"-17"},
      {Variant::Bool(true), u"True"},
      {Variant::Bool(false), u"False"},
      {Variant::Double(1.5), u"1.5"},
      {Variant::Money(Currency::FromRaw(12345)), u"1.2345"},
      {Variant::Date(*EncodeDate(2024, 1, 15)), u"15.01.2024"},
      {Variant::Date(*EncodeDate(2024, 1, 15) + *EncodeTime(15, 45, 0, 0)), u"15.01.2024 15:45:00"},
      {Variant(), u""},
  };
  for (const auto& [input, text] : cases)
    EXPECT_EQ(input.AsString(), text) << DescribeVariant(input);
}

TEST(VariantTest, BooleanAndDateFromText) {
  EXPECT_TRUE(Variant::String(u"true").AsBoolean());
  EXPECT_FALSE(Variant::String(u" FALSE ").AsBoolean());
  // Text that is neither true nor false is read as a number, and a number other than zero is true.
  // The word yes is neither, so it throws.
  EXPECT_TRUE(Variant::String(u"-1").AsBoolean());
  EXPECT_FALSE(Variant::String(u"0").AsBoolean());
  EXPECT_THROW((void)Variant::String(u"yes").AsBoolean(), EVariantError);
  // Seconds left out of the text count as zero.
  EXPECT_DOUBLE_EQ(Variant::String(u"15.01.2024 15:45").AsDate(),
                   *EncodeDate(2024, 1, 15) + *EncodeTime(15, 45, 0, 0));
  // A day the month does not have is refused, not carried into March.
  EXPECT_THROW((void)Variant::String(u"31.02.2024").AsDate(), EVariantError);
}

TEST(VariantTest, ArraysCopyDeeplyAndCheckEveryIndex) {
  // Each pair is a lower bound and a count: the first index runs from 1 to 2, the second from 0 to
  // 2, which makes 2 * 3 = 6 elements.
  SafeArray a({{1, 2}, {0, 3}});
  const std::int32_t at[] = {2, 1};
  a.Put(at, Variant::Int32(7));
  EXPECT_EQ(a.ElementCount(), 6u);
  EXPECT_EQ(a.UBound(0), 2);
  EXPECT_EQ(a.Get(at).AsInteger(), 7);
  // The first index is under its lower bound of 1; in the next array the second is over its upper
  // bound of 2.
  const std::int32_t below[] = {0, 0};
  const std::int32_t above[] = {1, 3};
  const std::int32_t tooFew[] = {1};
  EXPECT_THROW(a.Get(below), EVariantError);
  EXPECT_THROW(a.Get(above), EVariantError);
  EXPECT_THROW(a.Get(tooFew), EVariantError);
  // Dimensions are numbered from 0, so 2 is past the last one.
  EXPECT_THROW((void)a.LBound(2), EVariantError);

  // The lower bound is 1, so the elements sit at 1 and 2.
  Variant v = Variant::Array(SafeArray::Vector({Variant::Int32(1), Variant::String(u"x")}, 1));
  Variant copy = v;
  // Writes through the copy; had the two shared one array, v would change as well.
  copy.RawArray()->PutAt(1, Variant::Int32(9));
  EXPECT_EQ(v.RawArray()->GetAt(1).AsInteger(), 1);
  EXPECT_FALSE(v == copy);
  EXPECT_EQ(v.RawArray()->GetAt(2).AsString(), u"x");
}

TEST(VariantTest, UpperCaseUsesTheFixedMapNotTheLocale) {
  // The letter ё lies outside the contiguous run from а to я in Unicode, so a plain shift of that
  // range would miss it.
  EXPECT_EQ(UpperWide(u"Открыть ёж abc"), u"ОТКРЫТЬ ЁЖ ABC");
  EXPECT_EQ(UpperAnsi(WideToAnsi(u"Печать чека z")), WideToAnsi(u"ПЕЧАТЬ ЧЕКА Z"));
}

}  // namespace
}  // namespace fiscal::automation
