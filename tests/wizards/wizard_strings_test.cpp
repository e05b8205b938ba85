// Character replacement, control-character escaping and regional numbers.
#include "wizards/common/wizard_strings.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <string>

namespace quillon::wizards {
namespace {

// Two separators in a row become two replacements, so the text keeps its length and no run is
// collapsed.
TEST(ReplaceChars, EveryListedCharacterAndOnlyThose) {
  QString s = QStringLiteral("a;b|c;;d");
  EXPECT_EQ(ReplaceChars(s, QStringLiteral(";|"), u' '), QStringLiteral("a b c  d"));
  EXPECT_EQ(s, QStringLiteral("a;b|c;;d"));  // the copy form leaves its argument
  // Just the semicolon is listed now, so the bar from the original text has to survive.
  ReplaceCharsInPlace(s, QStringLiteral(";"), u'_');
  EXPECT_EQ(s, QStringLiteral("a_b|c__d"));
  // An empty list matches nothing and the text comes back as it was.
  EXPECT_EQ(ReplaceChars(s, QString(), u'x'), s);
}

// An escaped byte becomes 0x7f followed by the byte plus 32: tab is 9, 9 + 32 = 41, which is a
// closing parenthesis. The escape character follows the same rule, 0x7f + 0x20 = 0x9f. The row
// with a zero byte gives its length, since the literal alone would end at that byte.
TEST(EscapeControlChars, Table) {
  struct Case {
    std::string plain;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"Text 1,5 \xc0\xff", "Text 1,5 \xc0\xff"},  // no control characters: unchanged
      {"\t", "\x7f)"},
      {std::string("a\0b", 3), "a\x7f b"},
      {"\r\n", "\x7f-\x7f*"},
      {"\x1f", "\x7f?"},
      {"\x7f", "\x7f\x9f"},  // the escape character itself
      {"x\x7f\x7f\r", "x\x7f\x9f\x7f\x9f\x7f-"},
  };
  // Both directions are checked on the same row, so a change to the scheme on one side alone fails
  // here.
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlChars(c.plain), c.escaped);
    EXPECT_EQ(UnescapeControlChars(c.escaped), c.plain);
  }
}

TEST(EscapeControlChars, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string escaped = EscapeControlChars(all);
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative without the
  // cast.
  for (const char ch : escaped) EXPECT_GE(static_cast<unsigned char>(ch), 32u);
  EXPECT_EQ(UnescapeControlChars(escaped), all);
}

// Unescaping takes 32 from a follower of 32 or more, so 0x7f after 0x7f gives 127 - 32 = 95, an
// underscore.
TEST(UnescapeControlChars, TextsNotMadeByEscaping) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"abc\x7f", "abc"},  // a trailing escape has no follower: dropped
      {"\x7f", ""},
      {"a\x7f\x05z", "a\x05z"},  // a follower below 32 stays as it is
      {"\x7f\x7f", "_"},         // an escaped escape of the older form reads the same
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeControlChars(c.in), c.out) << c.in;
}

class RegionalNumbers : public ::testing::Test {
 protected:
  // The default locale belongs to the whole process, so it is put back here even when a test has
  // failed.
  ~RegionalNumbers() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(RegionalNumbers, WrittenWithTheRegionalSeparator) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(FormatFloatRegional(0.5), QStringLiteral("0,5"));
  EXPECT_EQ(FormatFloatRegional(1234567), QStringLiteral("1234567"));
  EXPECT_EQ(FormatFloatRegional(-12.25), QStringLiteral("-12,25"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatFloatRegional(0.5), QStringLiteral("0.5"));
  EXPECT_EQ(FormatFloatRegional(1234567), QStringLiteral("1234567"));
}

// Group separators and spaces are refused, not skipped.
TEST_F(RegionalNumbers, ReadWithEitherSeparatorUnderAnyLocale) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // clang-format off
  const Case cases[] = {
      {"0,5", true, 0.5}, {"0.5", true, 0.5}, {"-3", true, -3}, {"100", true, 100},
      {"", false, 0},     {"1,000.5", false, 0}, {"1 000", false, 0}, {" 1", false, 0},
      {"abc", false, 0},  {"1,5,", false, 0},    {"inf", false, 0},
  };
  // clang-format on
  for (const auto& locale : {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()}) {
    QLocale::setDefault(locale);
    for (const Case& c : cases) {
      // No row expects -99, so a success that stores nothing is noticed.
      double v = -99;
      EXPECT_EQ(ParseFloatAnySeparator(QString::fromLatin1(c.text), v), c.ok) << c.text;
      if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
      }
    }
  }
}

}  // namespace
}  // namespace quillon::wizards
