#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <set>

namespace fiscal {
namespace {

TEST(TextTest, Cp1251RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const WideString wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
  // Each byte has its own character.
  EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
}

TEST(TextTest, Cp1251AndCp866KnownLetters) {
  struct Case {
    char16_t ch;
    int cp1251, cp866;
  };
  // clang-format off
  const Case cases[] = {
      {u'\u0410', 0xC0, 0x80},  // capital A
      {u'\u042F', 0xDF, 0x9F},  // capital YA
      {u'\u0430', 0xE0, 0xA0},  // small a
      {u'\u043F', 0xEF, 0xAF},  // small pe
      {u'\u0440', 0xF0, 0xE0},  // small er
      {u'\u044F', 0xFF, 0xEF},  // small ya
      {u'\u0401', 0xA8, 0xF0},  // capital YO
      {u'\u0451', 0xB8, 0xF1},  // small yo
      {u'\u2116', 0xB9, 0xFC},  // numero sign
      {u'\u00A0', 0xA0, 0xFF},  // no-break space
      {u'\u20AC', 0x88, -1},    // euro sign: not in 866
      {u'\u0402', 0x80, -1},    // capital DJE
      {u'\u0409', 0x8A, -1},    // capital LJE
      {u'\u2122', 0x99, -1},    // trade mark sign
      {u'\u045F', 0x9F, -1},    // small DZHE
      {u'\u0490', 0xA5, -1},    // capital GHE with upturn
      {u'\u0404', 0xAA, 0xF2},  // capital ukrainian IE
      {u'\u0457', 0xBF, 0xF5},  // small YI
      {u'\u040E', 0xA1, 0xF6},  // capital short U
      {u'\u00B0', 0xB0, 0xF8},  // degree sign
      {u'\u00B7', 0xB7, 0xFA},  // middle dot
      {u'\u00A4', 0xA4, 0xFD},  // currency sign
      {u'\u2219', -1, 0xF9},    // bullet operator
      {u'\u221A', -1, 0xFB},    // square root
      {u'\u25A0', -1, 0xFE},    // black square
      {u'\u2591', -1, 0xB0},    // light shade
      {u'\u2588', -1, 0xDB},    // full block
      {u'\u2554', -1, 0xC9},    // box drawing: not in 1251
      {u'\u4E00', -1, -1},
      {u'A', 'A', 'A'},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(WideToCp1251(c.ch), c.cp1251) << static_cast<int>(c.ch);
    EXPECT_EQ(WideToCp866(c.ch), c.cp866) << static_cast<int>(c.ch);
    if (c.cp1251 >= 0) {
      EXPECT_EQ(Cp1251ToWide(static_cast<std::uint8_t>(c.cp1251)), c.ch);
    }
    if (c.cp866 >= 0) {
      EXPECT_EQ(Cp866ToWide(static_cast<std::uint8_t>(c.cp866)), c.ch);
    }
  }
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(WideToCp866(Cp866ToWide(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_EQ(WideToAnsi(u"a\u4E00\u0410"), "a?\xC0");
}

TEST(TextTest, Utf8MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* utf8;
    std::u16string wide;
  };
  // clang-format off
  const Case cases[] = {
      {"\xD0\x90\xD1\x8F", u"\u0410\u044F"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\x80" "b", u"a\uFFFDb"},            // stray continuation byte
      {"\xC0\x81" "b", u"\uFFFD\uFFFDb"},    // overlong
      {"\xE2\x82" "b", u"\uFFFD\uFFFDb"},    // truncated, the next letter survives
      {"\xE2\x82", u"\uFFFD\uFFFD"},         // truncated at the end
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;

  const std::string mixed = "x\xD0\x81\xE2\x84\x96\xF0\x9F\x98\x80";
  EXPECT_EQ(WideToUtf8(Utf8ToWide(mixed)), mixed);
  EXPECT_EQ(WideToUtf8(u"\xD800z"), "\xEF\xBF\xBDz");  // unpaired surrogate
  EXPECT_EQ(WideToUtf8(u"z\xDC00"), "z\xEF\xBF\xBD");
}

}  // namespace
}  // namespace fiscal
