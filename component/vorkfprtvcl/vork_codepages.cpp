#include "component/vorkfprtvcl/vork_codepages.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/text/text.h"

namespace vorkfprt {

namespace {

struct ByteChar {
  std::uint8_t byte;
  char16_t ch;
};

constexpr char16_t kQuestion = u'?';

// Where the general table differs from code page 866 (besides 0x01..0x1F,
// which all decode as '?').
// clang-format off
constexpr ByteChar kGeneralChanges[] = {
    {0xC2, 0x2500}, {0xC4, 0x2526}, {0xDC, 0x2580}, {0xDF, 0x2584},
    // rounded box corners
    {0xF2, 0x256D}, {0xF3, 0x256E}, {0xF4, 0x256F}, {0xF5, 0x2570},
    // arrows right, left, down, up
    {0xF6, 0x2192}, {0xF7, 0x2190}, {0xF8, 0x2193}, {0xF9, 0x2191},
    {0xFA, 0x00F7}, {0xFB, 0x00B1}, {0xFE, 0x2010}, {0xFF, 0x0020},
};
// clang-format on

// Moldavian: Romanian capitals in place of shade and box characters.
constexpr ByteChar kMoldavianLetters[] = {
    {0xB0, 0x0102}, {0xB1, 0x00CE}, {0xB2, 0x015E}, {0xB3, 0x0162}, {0xB4, 0x00C2},
};
// The register prints the small letters as capitals.
constexpr ByteChar kMoldavianSmallLetters[] = {
    {0xB0, 0x0103}, {0xB1, 0x00EE}, {0xB2, 0x015F}, {0xB3, 0x0163}, {0xB4, 0x00E2},
};

// Azerbaijani: Latin letters in place of some Cyrillic letters.
constexpr ByteChar kAzerbaijaniLetters[] = {
    {0x88, 0x0130}, {0x96, 0x00DC}, {0x97, 0x00C7}, {0x98, 0x015E}, {0x9C, 0x01E6},
    {0x9E, 0x00D6}, {0x9F, 0x018F}, {0xE6, 0x00FC}, {0xE7, 0x00E7}, {0xE8, 0x015F},
    {0xEB, 0x0131}, {0xEC, 0x01E7}, {0xEE, 0x00F6}, {0xEF, 0x01DD},
};
// The letters Azerbaijani text is written with where the register's table has
// look-alikes: G with breve (not caron) and the small schwa U+0259 (not the
// turned e). Accepted on the way to the register.
// clang-format off
constexpr ByteChar kAzerbaijaniAlternates[] = {
    {0x9C, 0x011E}, {0xEC, 0x011F}, {0xEF, 0x0259},
};
// clang-format on

// Latin capital and small letter for each Cyrillic letter U+0410..U+042F
// (small letters U+0430..U+044F).
struct LatinPair {
  char16_t upper;
  char16_t lower;
};
// clang-format off
constexpr LatinPair kAzLatin[32] = {
    {0x0041, 0x0061}, {0x0042, 0x0062}, {0x0056, 0x0076}, {0x0051, 0x0071},
    {0x0044, 0x0064}, {0x0045, 0x0065}, {0x0043, 0x0063}, {0x005A, 0x007A},
    {0x0130, 0x0069}, {0x0059, 0x0079}, {0x004B, 0x006B}, {0x004C, 0x006C},
    {0x004D, 0x006D}, {0x004E, 0x006E}, {0x004F, 0x006F}, {0x0050, 0x0070},
    {0x0052, 0x0072}, {0x0053, 0x0073}, {0x0054, 0x0074}, {0x0055, 0x0075},
    {0x0046, 0x0066}, {0x0058, 0x0078}, {0x00DC, 0x00FC}, {0x00C7, 0x00E7},
    {0x015E, 0x015F}, {0x0048, 0x0068}, {0x004A, 0x006A}, {0x0049, 0x0131},
    {0x01E6, 0x01E7}, {0x0047, 0x0067}, {0x00D6, 0x00F6}, {0x018F, 0x01DD},
};
// clang-format on
// Further Latin forms AZDecoder takes back: (Latin, Cyrillic).
// clang-format off
constexpr std::pair<char16_t, char16_t> kAzLatinAlternates[] = {
    {0x011E, 0x042C}, {0x011F, 0x044C}, {0x0259, 0x044F},
};
// clang-format on

constexpr char16_t kCyrillicCapitalA = 0x0410;
constexpr char16_t kCyrillicSmallA = 0x0430;

// One coding: its decoding table and, sorted by character, the characters at
// or above U+0080 it encodes (ASCII always encodes to itself).
struct CodingTables {
  std::array<char16_t, 256> decode{};
  std::array<ByteChar, 160> encode{};
  std::size_t encodeCount = 0;

  void AddEncoding(std::uint8_t byte, char16_t ch) noexcept { encode[encodeCount++] = {byte, ch}; }
  void AddEncodings(std::span<const ByteChar> entries) noexcept {
    for (const ByteChar& e : entries) AddEncoding(e.byte, e.ch);
  }
  // Every non-ASCII character of the decoding table back to its byte; 0xFF
  // (a second space) is never produced.
  void AddInverseOfDecode() noexcept {
    for (int b = 0x80; b < 0xFF; ++b) AddEncoding(static_cast<std::uint8_t>(b), decode[b]);
  }
  void Sort() noexcept {
    std::stable_sort(encode.begin(), encode.begin() + static_cast<std::ptrdiff_t>(encodeCount),
                     [](const ByteChar& a, const ByteChar& b) { return a.ch < b.ch; });
  }
  std::uint8_t Encode(char16_t ch) const noexcept {
    auto end = encode.begin() + static_cast<std::ptrdiff_t>(encodeCount);
    auto it = std::lower_bound(encode.begin(), end, ch,
                               [](const ByteChar& e, char16_t c) { return e.ch < c; });
    return it != end && it->ch == ch ? it->byte : static_cast<std::uint8_t>(kQuestion);
  }
};

std::array<char16_t, 256> GeneralDecode() noexcept {
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = fiscal::Cp866ToWide(static_cast<std::uint8_t>(b));
  for (int b = 0x01; b < 0x20; ++b) t[b] = kQuestion;
  for (const ByteChar& e : kGeneralChanges) t[e.byte] = e.ch;
  return t;
}

CodingTables MakeGeneral() noexcept {
  CodingTables t;
  t.decode = GeneralDecode();
  t.AddInverseOfDecode();
  t.Sort();
  return t;
}

CodingTables MakeMoldavian() noexcept {
  CodingTables t;
  t.decode = GeneralDecode();
  for (const ByteChar& e : kMoldavianLetters) t.decode[e.byte] = e.ch;
  // The characters the letters displace are no longer encodable.
  t.AddInverseOfDecode();
  t.AddEncodings(kMoldavianSmallLetters);
  t.Sort();
  return t;
}

CodingTables MakeAzerbaijani() noexcept {
  CodingTables t;
  t.decode = GeneralDecode();
  // The Cyrillic letters of the replaced bytes still encode to them.
  t.AddInverseOfDecode();
  for (const ByteChar& e : kAzerbaijaniLetters) t.decode[e.byte] = e.ch;
  t.AddEncodings(kAzerbaijaniLetters);
  t.AddEncodings(kAzerbaijaniAlternates);
  t.Sort();
  return t;
}

const CodingTables& Tables(TVorkCodingType coding) noexcept {
  static const CodingTables general = MakeGeneral();
  static const CodingTables moldavian = MakeMoldavian();
  static const CodingTables azerbaijani = MakeAzerbaijani();
  switch (coding) {
    case mctMoldavian:
      return moldavian;
    case mctAzerbaijani:
      return azerbaijani;
    case mctGeneral:
    case mctBelarussian:
      break;
  }
  return general;
}

}  // namespace

const std::array<char16_t, 256>& DecodeTable(TVorkCodingType coding) noexcept {
  return Tables(coding).decode;
}

std::uint8_t EncodeChar(char16_t ch, TVorkCodingType coding, bool allowControl) noexcept {
  if (ch < 0x20) return allowControl ? static_cast<std::uint8_t>(ch) : kQuestion;
  if (ch < 0x80) return static_cast<std::uint8_t>(ch);
  return Tables(coding).Encode(ch);
}

char16_t AZEncoder(char16_t ch) noexcept {
  if (ch >= kCyrillicCapitalA && ch < kCyrillicCapitalA + 32)
    return kAzLatin[ch - kCyrillicCapitalA].upper;
  if (ch >= kCyrillicSmallA && ch < kCyrillicSmallA + 32)
    return kAzLatin[ch - kCyrillicSmallA].lower;
  return ch;
}

char16_t AZDecoder(char16_t ch) noexcept {
  for (int i = 0; i < 32; ++i) {
    if (kAzLatin[i].upper == ch) return static_cast<char16_t>(kCyrillicCapitalA + i);
    if (kAzLatin[i].lower == ch) return static_cast<char16_t>(kCyrillicSmallA + i);
  }
  for (const auto& [latin, cyrillic] : kAzLatinAlternates)
    if (latin == ch) return cyrillic;
  return ch;
}

}  // namespace vorkfprt
