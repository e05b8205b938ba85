// Line shaping, tokens and text conversions of the driver's string routines.
#include "driver/common/qel_str_utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quillon {
namespace {

using fiscal::AnsiToWide;
using fiscal::WideToAnsi;

// Russian test texts in code page 1251.
const AnsiString kTotal = WideToAnsi(u"ИТОГ");

// The spare width is halved and an odd space goes to the right: "ab" in 5 has 3 to spare, 1 before
// and 2 after. Text that is too long keeps its beginning, and a width of zero or less gives an
// empty string.
TEST(CenterText, CasesFromTheLineRules) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"ab", 5, " ab  "}, {"abcdef", 4, "abcd"}, {"ab", 2, "ab"}, {"ab", 3, "ab "},
      {"ab", 4, " ab "},  {"", 3, "   "},        {"abc", 0, ""},  {"abc", -2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CenterText(c.text, c.width), c.expected) << c.text << " " << c.width;
}

TEST(CenterText, EveryWidthGivesExactlyThatManyCharacters) {
  const std::string text = "12345";
  for (int width = 0; width <= 12; ++width) {
    const AnsiString out = CenterText(text, width);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(width));
    if (width >= 5) {
      // Integer division rounds down, so width 8 leaves 3 spare characters and puts 1 in front.
      const std::size_t before = static_cast<std::size_t>(width - 5) / 2;
      EXPECT_EQ(out.substr(before, 5), text) << width;
      EXPECT_EQ(out.find_first_not_of(' '), before) << width;
    } else {
      EXPECT_EQ(out, text.substr(0, static_cast<std::size_t>(width)));
    }
  }
}

// At least one fill character stands between the parts, even when text must be cut for it. At
// width 8 the four letters of kTotal and one dot leave room for three characters, "=12". With both
// parts too long, the left keeps 3 and the right 4.
TEST(JoinLeftRight, CasesFromTheLineRules) {
  EXPECT_EQ(JoinLeftRight(kTotal, "=12.00", '.', 12), kTotal + "..=12.00");
  EXPECT_EQ(JoinLeftRight(kTotal, "=12.00", '.', 8), kTotal + ".=12");
  EXPECT_EQ(JoinLeftRight("0123456789", "XY", '.', 8), "01234.XY");
  EXPECT_EQ(JoinLeftRight("0123456789", "abcdefghij", '.', 8), "012.abcd");
  EXPECT_EQ(JoinLeftRight("", "", '-', 3), "---");
  EXPECT_EQ(JoinLeftRight("a", "b", '-', 0), "");
}

TEST(JoinLeftRight, EveryWidthKeepsPrefixesAndAtLeastOneFill) {
  // None of the texts contains '*', so the first and last star found below mark the two ends of
  // the fill.
  const std::string pairs[][2] = {{"ab", "cdefg"}, {"abcdefg", "hi"}, {"abcdef", "ghijkl"},
                                  {"", "xyz"},     {"xyz", ""},       {"a", "b"}};
  for (const auto& p : pairs) {
    const std::string& left = p[0];
    const std::string& right = p[1];
    for (int width = 1; width <= 16; ++width) {
      const AnsiString out = JoinLeftRight(left, right, '*', width);
      // clang-format off
      ASSERT_EQ(out.size(), static_cast<std::size_t>(width)) << left << "|" << right << " " << width;
      // clang-format on
      const std::size_t l = out.find('*');
      const std::size_t r = out.find_last_of('*');
      // Must stop the test here, since substr with npos as its start would throw.
      ASSERT_NE(l, std::string::npos) << "no fill at width " << width;
      EXPECT_EQ(out.substr(0, l), left.substr(0, l));
      EXPECT_EQ(out.substr(r + 1), right.substr(0, out.size() - r - 1));
      EXPECT_EQ(out.substr(l, r - l + 1), std::string(r - l + 1, '*'));
      // The 1 is the fill character. "ab" and "cdefg" need 8 columns, so at width 7 one of them is
      // already cut.
      const bool fits = left.size() + right.size() + 1 <= static_cast<std::size_t>(width);
      if (fits) {
        EXPECT_EQ(out.substr(0, left.size()), left);
        EXPECT_EQ(out.substr(out.size() - right.size()), right);
      } else {
        EXPECT_EQ(r, l) << "a cut line has exactly one fill at width " << width;
      }
    }
  }
}

// Both paddings cut text that is too long at its end: "12345" to width 3 is "123" even when
// padding on the left. A width of zero or less empties the string.
TEST(Padding, LeftRightFillAndTrim) {
  struct Case {
    const char* in;
    char fill;
    int width;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"12", '0', 5, "00012", "12000"}, {"12345", '0', 3, "123", "123"},
      {"ab", '*', 4, "**ab", "ab**"},   {"ab", '*', 2, "ab", "ab"},
      {"ab", '*', 0, "", ""},           {"ab", '*', -1, "", ""},
  };
  for (const Case& c : cases) {
    AnsiString l = c.in, r = c.in;
    PadLeftTo(l, c.fill, c.width);
    PadRightTo(r, c.fill, c.width);
    EXPECT_EQ(l, c.left) << c.in << " " << c.width;
    EXPECT_EQ(r, c.right) << c.in << " " << c.width;
    EXPECT_EQ(PaddedRight(c.in, c.fill, c.width), c.right);
  }
  const TCharSet blank = MakeCharSet(" ");
  AnsiString s = "ab  ";
  TrimRightChars(s, blank);
  EXPECT_EQ(s, "ab");
  // A string made up only of trimmed characters comes back unchanged, not empty, so callers cannot
  // count on an empty result for a blank line.
  s = "   ";
  TrimRightChars(s, blank);
  EXPECT_EQ(s, "   ");
  s = " a b";
  TrimRightChars(s, blank);
  EXPECT_EQ(s, " a b");
  // The old contents are dropped: the string becomes exactly three fill characters.
  FillWithChar(s, '=', 3);
  EXPECT_EQ(s, "===");
  EXPECT_EQ(StringOfFill('-', 4), "----");
  EXPECT_EQ(StringOfFill('-', -4), "");
}

TEST(Backslash, AppendedOnceAndNotToEmpty) {
  AnsiString s;
  AppendBackslash(s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(WithBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(WithBackslash("C:\\a\\"), "C:\\a\\");
}

// pos is one-based and moves past the separator that ended the token. The end of the text counts
// as a separator, so in "a;;b" the last token starts at 4, ends before 5 and leaves pos at 6. A
// position before 1 or past the text gives false.
TEST(ExtractToken, EmptyTokensAndTheEnd) {
  const TCharSet semi = MakeCharSet(";");
  int pos = 1;
  AnsiString token;
  ASSERT_TRUE(ExtractToken("a;;b", semi, pos, token));
  EXPECT_EQ(token, "a");
  ASSERT_TRUE(ExtractToken("a;;b", semi, pos, token));
  EXPECT_EQ(token, "");
  ASSERT_TRUE(ExtractToken("a;;b", semi, pos, token));
  EXPECT_EQ(token, "b");
  EXPECT_EQ(pos, 6);
  EXPECT_FALSE(ExtractToken("a;;b", semi, pos, token));
  EXPECT_EQ(token, "");

  pos = 1;
  EXPECT_FALSE(ExtractToken("", semi, pos, token));
  pos = 0;
  EXPECT_FALSE(ExtractToken("abc", semi, pos, token));
  pos = 3;
  token = "x";
  ASSERT_TRUE(ExtractToken("a;b;", MakeCharSet(";,"), pos, token));
  EXPECT_EQ(token, "b");
  // pos is now 5, one past the text, so a separator at the very end does not yield another empty
  // token.
  EXPECT_FALSE(ExtractToken("a;b;", semi, pos, token));
}

TEST(CharSets, AllCharsAndBuffers) {
  const TCharSet digits = MakeCharSet("0123456789");
  EXPECT_TRUE(AllCharsInSet("", digits));
  EXPECT_TRUE(AllCharsInSet("0815", digits));
  EXPECT_FALSE(AllCharsInSet("08a5", digits));
  TCharSet high;
  high.set(0xFF);
  const std::uint8_t bytes[] = {0xFF, 0xFF, 0x00};
  EXPECT_TRUE(BufferCharsInSet(bytes, 0, high));
  EXPECT_TRUE(BufferCharsInSet(bytes, 2, high));
  EXPECT_FALSE(BufferCharsInSet(bytes, 3, high));
  // Where char is signed this value is -1. It must be looked up as 255, or it would index outside
  // the set.
  EXPECT_TRUE(InCharSet(high, static_cast<char>(0xFF)));
}

// The second argument is the exact number of digits and 0 means as many as needed. A short number
// gets leading zeros, and a long one loses its leading digits, as 1234 does in 3 digits. Negative
// numbers print in hex as their 32-bit pattern.
TEST(NumberText, DecimalAndHexOut) {
  EXPECT_EQ(IntToDec(0, 0), "0");
  EXPECT_EQ(IntToDec(1234, 3), "234");
  EXPECT_EQ(IntToDec(7, 3), "007");
  EXPECT_EQ(IntToDec(2147483647, 0), "2147483647");
  EXPECT_EQ(IntToHexText(255, 4), "00FF");
  EXPECT_EQ(IntToHexText(255, 0), "FF");
  EXPECT_EQ(IntToHexText(0, 0), "0");
  EXPECT_EQ(IntToHexText(0x1234ABCD, 2), "CD");
  EXPECT_EQ(IntToHexText(-1, 0), "FFFFFFFF");
}

// The two numbers after the text are the fewest and the most digits accepted. Eight hex digits
// fill all 32 bits, so FFFFFFFF reads as -1. Empty text is 0 only where the minimum is 0.
TEST(NumberText, HexAndDecimalIn) {
  EXPECT_EQ(HexToInt("a0", 2, 2), 160);
  EXPECT_EQ(HexToInt("A0", 1, 8), 160);
  EXPECT_EQ(HexToInt("7fffffff", 1, 8), 0x7FFFFFFF);
  EXPECT_EQ(HexToInt("FFFFFFFF", 1, 8), -1);
  EXPECT_EQ(DecToInt("007", 3, 3), 7);
  EXPECT_EQ(DecToInt("2147483647", 1, 10), 2147483647);
  EXPECT_EQ(DecToInt("", 0, 3), 0);
  struct Bad {
    const char* text;
    int min, max;
    bool hex;
  };
  // clang-format off
  const Bad bad[] = {
      {"1g", 1, 2, true},        {"", 1, 2, true},          {"123", 1, 2, true},
      {"123456789", 1, 9, true}, {" 1", 1, 2, true},        {"-1", 1, 2, false},
      {"12", 3, 3, false},       {"2147483648", 1, 10, false}, {"1a", 1, 2, false},
  };
  // clang-format on
  for (const Bad& b : bad) {
    if (b.hex)
      EXPECT_THROW(HexToInt(b.text, b.min, b.max), EAbort) << b.text;
    else
      EXPECT_THROW(DecToInt(b.text, b.min, b.max), EAbort) << b.text;
  }
}

TEST(NumberText, FormatWithDotIgnoresTheLocale) {
  // Whatever locale the host installed, the separator is '.' and the process
  // setting is untouched.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = before != nullptr ? before : "";
  EXPECT_EQ(FormatWithDot("%.2f|%d|%s", 12.346, 7, "x"), "12.35|7|x");
  EXPECT_EQ(FormatWithDot("%8.3f", -1.5), "  -1.500");
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), saved);
}

// Each byte is followed by a space, the last one too, so n bytes give 3n characters. A null
// pointer is accepted together with size 0.
TEST(HexDump, ThreeCharactersAByte) {
  const std::uint8_t bytes[] = {0x01, 0xA0, 0xFF, 0x00};
  EXPECT_EQ(BytesToHexDump(bytes, 2), "01 A0 ");
  EXPECT_EQ(BytesToHexDump(bytes, 4), "01 A0 FF 00 ");
  EXPECT_EQ(BytesToHexDump(bytes, 0), "");
  EXPECT_EQ(BytesToHexDump(nullptr, 0), "");
}

TEST(AutomationStrings, Cp1251BothWays) {
  const WideString wide = u"ИТОГ 12";
  const AnsiString ansi = OleStrToAnsi(wide);
  EXPECT_EQ(ansi, kTotal + " 12");
  EXPECT_EQ(WideCharsToAnsi(wide), ansi);
  // Longer than the result, so characters left over from the old value would show.
  WideString target = u"an older and longer text";
  AnsiToOleStr(ansi, target);
  EXPECT_EQ(target, wide);
  // A character code page 1251 lacks becomes '?'.
  EXPECT_EQ(OleStrToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(OleStrToAnsi(u""), "");
}

}  // namespace
}  // namespace quillon
