/*
 * Shapes, splits and converts 8-bit strings in which one byte is one character. The shaping
 * routines pass their widths through Clamp or test them for zero or less, so a negative width
 * cannot turn into a huge size. The parsers HexToInt and DecToInt reject bad input through Abort,
 * after CheckLength has tested the length. Their counterparts IntToDec and IntToHexText share
 * UnsignedToText and accept every 32-bit value.
 */
#include "driver/common/qel_str_utils.h"

#include <algorithm>

namespace quillon {

namespace {

std::size_t Clamp(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

void CheckLength(std::string_view text, int minLen, int maxLen) {
  // Signed on purpose: compared with an unsigned size, a negative limit would become a huge
  // number.
  const auto len = static_cast<long long>(text.size());
  if (len < minLen || len > maxLen) Abort();
}

// Digits of `value` in `base`, shaped by `width` as IntToDec describes.
AnsiString UnsignedToText(std::uint32_t value, unsigned base, int width) {
  AnsiString digits;
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are reversed
  // below.
  do {
    digits.push_back(kHexDigits[value % base]);
    value /= base;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  if (width <= 0) return digits;
  const std::size_t w = static_cast<std::size_t>(width);
  // With width 3, 1234 becomes "234" and 7 becomes "007".
  if (digits.size() >= w) return digits.substr(digits.size() - w);
  return AnsiString(w - digits.size(), '0') + digits;
}

}  // namespace

TCharSet MakeCharSet(std::string_view chars) {
  TCharSet set;
  // Where char is signed, bytes from 80h up are negative and would give an index outside the set
  // without this cast.
  for (char ch : chars) set.set(static_cast<unsigned char>(ch));
  return set;
}

void AppendBackslash(AnsiString& s) {
  if (!s.empty() && s.back() != '\\') s.push_back('\\');
}

AnsiString WithBackslash(AnsiString s) {
  AppendBackslash(s);
  return s;
}

bool ExtractToken(std::string_view text, const TCharSet& delimiters, int& position,
                  AnsiString& token) {
  token.clear();
  const auto len = static_cast<long long>(text.size());
  if (position < 1 || position > len) {
    // A position before the start is as unusable as one past the end.
    return false;
  }
  std::size_t i = static_cast<std::size_t>(position - 1);
  const std::size_t start = i;
  while (i < text.size() && !InCharSet(delimiters, text[i])) ++i;
  token.assign(text.substr(start, i - start));
  // For "a;b" the position goes 1, 3, 5, and the next call fails because 5 is past the length. For
  // "a;" it becomes 3 after "a", so a trailing delimiter yields no empty last token, while two
  // adjacent delimiters do yield an empty one.
  position = i < text.size() ? static_cast<int>(i) + 2 : static_cast<int>(len) + 2;
  return true;
}

bool AllCharsInSet(std::string_view text, const TCharSet& set) {
  // An empty text counts as matching; BufferCharsInSet answers the same for a count of 0.
  return std::all_of(text.begin(), text.end(), [&](char ch) { return InCharSet(set, ch); });
}

bool BufferCharsInSet(const std::uint8_t* bytes, std::size_t count, const TCharSet& set) {
  for (std::size_t i = 0; i < count; ++i)
    if (!set.test(bytes[i])) return false;
  return true;
}

void PadLeftTo(AnsiString& s, char fill, int width) {
  const std::size_t w = Clamp(width);
  if (s.size() >= w)
    s.resize(w);
  else
    s.insert(0, w - s.size(), fill);
}

void PadRightTo(AnsiString& s, char fill, int width) { s.resize(Clamp(width), fill); }

AnsiString PaddedRight(AnsiString s, char fill, int width) {
  PadRightTo(s, fill, width);
  return s;
}

void TrimRightChars(AnsiString& s, const TCharSet& set) {
  std::size_t n = s.size();
  while (n > 0 && InCharSet(set, s[n - 1])) --n;
  // n is 0 when the string is empty or consists wholly of set characters; it is then left
  // unchanged.
  if (n > 0) s.resize(n);
}

void FillWithChar(AnsiString& s, char fill, int count) { s.assign(Clamp(count), fill); }

AnsiString StringOfFill(char fill, int count) { return AnsiString(Clamp(count), fill); }

AnsiString CenterText(std::string_view text, int width) {
  const std::size_t w = Clamp(width);
  if (text.size() >= w) return AnsiString(text.substr(0, w));
  const std::size_t before = (w - text.size()) / 2;
  AnsiString out(before, ' ');
  out.append(text);
  out.append(w - out.size(), ' ');
  return out;
}

AnsiString JoinLeftRight(std::string_view left, std::string_view right, char fill, int width) {
  if (width <= 0) return AnsiString();
  long long w = width;
  long long l = static_cast<long long>(left.size());
  long long r = static_cast<long long>(right.size());
  // The 1 reserves the fill character between the parts. Each branch below leaves l + r = w - 1:
  // for width 10, lengths 6 and 5 become 6 and 3, 12 and 3 become 6 and 3, and 12 and 11 become 4
  // and 5.
  if (l + r + 1 > w) {
    if (l < w) {
      r = w - l - 1;
    } else if (r < w) {
      l = w - r - 1;
    } else {
      l = (w - 1) / 2;
      r = w - l - 1;
    }
  }
  AnsiString out(left.substr(0, static_cast<std::size_t>(l)));
  out.append(static_cast<std::size_t>(w - l - r), fill);
  out.append(right.substr(0, static_cast<std::size_t>(r)));
  return out;
}

void AnsiToOleStr(std::string_view s, WideString& target) { target = fiscal::AnsiToWide(s); }

AnsiString WideCharsToAnsi(std::u16string_view s) { return fiscal::WideToAnsi(s); }

AnsiString OleStrToAnsi(std::u16string_view s) { return fiscal::WideToAnsi(s); }

std::int32_t HexToInt(std::string_view text, int minLen, int maxLen) {
  CheckLength(text, minLen, maxLen);
  // A ninth digit would push the first one out of the 32 bits, whatever maxLen permits.
  if (text.size() > 8) Abort();
  std::uint32_t value = 0;
  for (char ch : text) {
    const int d = HexDigitValue(ch);
    if (d < 0) Abort();
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t DecToInt(std::string_view text, int minLen, int maxLen) {
  CheckLength(text, minLen, maxLen);
  std::int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') Abort();
    value = value * 10 + (ch - '0');
    // Tested after each digit, so value stays far below the 64-bit limit however long the text is.
    if (value > INT32_MAX) Abort();
  }
  return static_cast<std::int32_t>(value);
}

AnsiString IntToDec(std::int32_t value, int width) {
  // Negative values appear as their unsigned pattern: -1 gives "4294967295" at width 0.
  return UnsignedToText(static_cast<std::uint32_t>(value), 10, width);
}

AnsiString IntToHexText(std::int32_t value, int width) {
  return UnsignedToText(static_cast<std::uint32_t>(value), 16, width);
}

AnsiString BytesToHexDump(const std::uint8_t* bytes, std::size_t count) {
  AnsiString out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
    out.push_back(' ');
  }
  return out;
}

}  // namespace quillon
