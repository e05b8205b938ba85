// The ORNIK registers' text tables, byte by byte against their rules, and the
// translation routines with their stop set and pad length.

#include "driver/protocols/device_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/driver/protocols/internal_test_util.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Span {
  int first, last, to;  // first..last map to to, to + 1, ... (step 1) or all to `to` (step 0)
  int step;
};

// The encoding rules: ASCII as it is, the Cyrillic letters as in code page 866
// but "К" as the Latin K, and the other characters of 0x80..0xBF one by one.
std::array<int, 256> EncodeRules() {
  std::array<int, 256> t{};
  const Span spans[] = {
      {0x00, 0x7F, 0x00, 1}, {0xC0, 0xDF, 0x80, 1}, {0xE0, 0xEF, 0xA0, 1}, {0xF0, 0xFF, 0xE0, 1},
      {0x8C, 0x90, 0x3F, 0}, {0x9C, 0x9F, 0x3F, 0}, {0xBC, 0xBE, 0x3F, 0},
  };
  for (const Span& s : spans)
    for (int c = s.first; c <= s.last; ++c) t[c] = s.to + s.step * (c - s.first);
  const std::pair<int, int> single[] = {
      {0x24, 0xFC}, {0xCA, 0x4B}, {0x80, 0x3F}, {0x81, 0x3F}, {0x82, 0x27}, {0x83, 0x3F},
      {0x84, 0x22}, {0x85, 0x3A}, {0x86, 0xC5}, {0x87, 0xD8}, {0x88, 0xF2}, {0x89, 0x25},
      {0x8A, 0x3F}, {0x8B, 0x3C}, {0x91, 0x27}, {0x92, 0x27}, {0x93, 0x22}, {0x94, 0x22},
      {0x95, 0x07}, {0x96, 0x2D}, {0x97, 0x2D}, {0x98, 0x3F}, {0x99, 0x54}, {0x9A, 0x3F},
      {0x9B, 0x3E}, {0xA0, 0xFF}, {0xA1, 0xF6}, {0xA2, 0xF7}, {0xA3, 0x3F}, {0xA4, 0xFD},
      {0xA5, 0x3F}, {0xA6, 0xB3}, {0xA7, 0x15}, {0xA8, 0x05}, {0xA9, 0x63}, {0xAA, 0x3F},
      {0xAB, 0x3C}, {0xAC, 0xBF}, {0xAD, 0x2D}, {0xAE, 0x52}, {0xAF, 0xF4}, {0xB0, 0xF8},
      {0xB1, 0x2B}, {0xB2, 0x49}, {0xB3, 0x69}, {0xB4, 0x3F}, {0xB5, 0xE7}, {0xB6, 0x14},
      {0xB7, 0xFA}, {0xB8, 0x85}, {0xB9, 0x24}, {0xBA, 0xF3}, {0xBB, 0x3E}, {0xBF, 0xF5},
  };
  for (const auto& [c, code] : single) t[c] = code;
  return t;
}

// The decoding rules: 0x00..0x1F the capitals, 0x80..0x9F the small letters,
// printable ASCII as it is, a few control and sign bytes, "?" for the rest.
std::array<int, 256> DecodeRules() {
  std::array<int, 256> t;
  t.fill(0x3F);
  const Span spans[] = {{0x00, 0x1F, 0xC0, 1}, {0x20, 0x7E, 0x20, 1}, {0x80, 0x9F, 0xE0, 1}};
  for (const Span& s : spans)
    for (int c = s.first; c <= s.last; ++c) t[c] = s.to + s.step * (c - s.first);
  const std::pair<int, int> single[] = {{0x24, 0xB9}, {0x7F, 0x20}, {0xA0, 0x24},
                                        {0xA1, 0x88}, {0xFD, 0x0A}, {0xFE, 0x09}};
  for (const auto& [b, c] : single) t[b] = c;
  return t;
}

TEST(DeviceTextTest, BothTablesByteByByte) {
  const auto encode = EncodeRules();
  const auto decode = DecodeRules();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(EncodeDeviceTextTable[i], encode[i]) << "encode " << i;
    EXPECT_EQ(DecodeDeviceTextTable[i], decode[i]) << "decode " << i;
  }
}

Bytes Encode(const WideString& text, int pad = 0, const TCharSet& stop = {}) {
  Bytes out(64, 0xEE);
  const int n = EncodeDeviceText(fiscal::WideToAnsi(text), out, pad, stop);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

WideString Decode(const Bytes& bytes, int length, const TCharSet& stop = {}) {
  AnsiString text = "old";
  DecodeDeviceText(text, bytes, length, stop);
  return fiscal::AnsiToWide(text);
}

TEST(DeviceTextTest, TheSignsThatDifferBetweenTheTwoDirections) {
  EXPECT_EQ(Encode(u"К"), Bytes{0x4B});
  EXPECT_EQ(Encode(u"$"), Bytes{0xFC});
  EXPECT_EQ(Encode(u"№"), Bytes{0x24});
  EXPECT_EQ(Decode({0x24}, 1), u"№");
  EXPECT_EQ(Encode(u"Кассир 1"), (Bytes{0x4B, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0, 0x20, 0x31}));
  // Not the inverse: the register's small letters come back from 0x80..0x9F.
  EXPECT_EQ(Decode({0x0A, 0x80, 0x91, 0x91, 0x88, 0x90}, 6), u"Кассир");
  EXPECT_EQ(Decode({0xA0, 0xE1}, 2), u"$?");
}

TEST(DeviceTextTest, AfterAStopCharacterTheTextGoesAsItIs) {
  const TCharSet lineFeed = MakeCharSet("\n");
  EXPECT_EQ(Encode(u"аб\nаб", 0, lineFeed), (Bytes{0xA0, 0xA1, 0x0A, 0xE0, 0xE1}));
  EXPECT_EQ(Encode(u"аб\nаб"), (Bytes{0xA0, 0xA1, 0x0A, 0xA0, 0xA1}));
  // 0xFD decodes to a line feed: what follows it is copied.
  EXPECT_EQ(Decode({0x80, 0xFD, 0x80, 0x24}, 4, lineFeed), fiscal::AnsiToWide("\xE0\n\x80$"));
  EXPECT_EQ(Decode({0x80, 0xFD, 0x80, 0x24}, 4), u"а\nа№");
}

TEST(DeviceTextTest, PaddingFillsWithBlanksAndALongerTextIsRefusedWhole) {
  EXPECT_EQ(Encode(u"AB", 5), (Bytes{0x41, 0x42, 0x20, 0x20, 0x20}));
  EXPECT_EQ(Encode(u"ABCDE", 5), (Bytes{0x41, 0x42, 0x43, 0x44, 0x45}));
  EXPECT_EQ(Encode(u"", 2), (Bytes{0x20, 0x20}));
  EXPECT_EQ(Encode(u"AB", -3), (Bytes{0x41, 0x42}));

  Bytes field(8, 0xEE);
  EXPECT_EQ(DriverError([&] { EncodeDeviceText("ABCDEF", field, 5, {}); }),
            (Failure{kResultInvalidValue, 0, ""}));
  EXPECT_EQ(DriverError([&] { EncodeDeviceText("ABCDEFGHI", field, 0, {}); }).Code,
            kResultInvalidValue);
  EXPECT_EQ(DriverError([&] { EncodeDeviceText("AB", field, 9, {}); }).Code, kResultInvalidValue);
  EXPECT_EQ(field, Bytes(8, 0xEE));
}

TEST(DeviceTextTest, DecodingTakesExactlyTheLengthAndNoMoreThanTheSource) {
  EXPECT_EQ(Decode({0x41, 0x00, 0x42}, 3), u"AАB");
  EXPECT_EQ(Decode({0x41, 0x42}, 1), u"A");
  EXPECT_EQ(Decode({0x41}, 0), u"");
  EXPECT_EQ(Decode({0x41}, -1), u"");
  EXPECT_EQ(DriverError([] { Decode({0x41, 0x42}, 3); }), (Failure{kResultBadDeviceData, 0, ""}));
}

}  // namespace
}  // namespace quillon
