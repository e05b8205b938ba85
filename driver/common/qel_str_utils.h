#pragma once
// String routines of the driver: line shaping for printed texts, tokens,
// number <-> text conversions, hex dumps and the 8-bit <-> wide crossing at
// the automation boundary.
//
// Driver strings are AnsiString (code page 1251, one byte a character);
// character positions count from 1 where a routine takes a position. Widths
// and counts of 0 or less give empty results.

#include <fmt/printf.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/common/driver_errors.h"  // EAbort
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;
using fiscal::WideString;

// A set of byte values: bit n is set when byte n belongs to the set.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view chars);
inline bool InCharSet(const TCharSet& set, char ch) {
  return set.test(static_cast<unsigned char>(ch));
}

// Appends '\' when the string is not empty and does not end in '\'.
void AppendBackslash(AnsiString& s);
AnsiString WithBackslash(AnsiString s);

// Cuts the token that starts at `position` (1-based) up to the next
// delimiter. False, with an empty token, once the position is past the end.
// The position moves past the delimiter, or to length + 2 at the end of the
// text, so the call after the last token answers False.
bool ExtractToken(std::string_view text, const TCharSet& delimiters, int& position,
                  AnsiString& token);

bool AllCharsInSet(std::string_view text, const TCharSet& set);
bool BufferCharsInSet(const std::uint8_t* bytes, std::size_t count, const TCharSet& set);

// Right-aligns to exactly `width` characters; a longer string keeps its first
// `width` characters.
void PadLeftTo(AnsiString& s, char fill, int width);
// Fills on the right up to `width`; a longer string keeps its first `width`.
void PadRightTo(AnsiString& s, char fill, int width);
AnsiString PaddedRight(AnsiString s, char fill, int width);
// Removes the trailing characters of the set, unless the string is made only
// of them (then it stays as it is).
void TrimRightChars(AnsiString& s, const TCharSet& set);
void FillWithChar(AnsiString& s, char fill, int count);
AnsiString StringOfFill(char fill, int count);

// Exactly `width` characters: the text centred (an odd surplus puts the extra
// blank on the right), or its first `width` characters.
AnsiString CenterText(std::string_view text, int width);
// Exactly `width` characters: left text, fill, right text, with at least one
// fill character between them; too long a line is cut (right text first).
AnsiString JoinLeftRight(std::string_view left, std::string_view right, char fill, int width);

// The automation boundary: wide strings <-> code page 1251.
void AnsiToOleStr(std::string_view s, WideString& target);
AnsiString WideCharsToAnsi(std::u16string_view s);
AnsiString OleStrToAnsi(std::u16string_view s);

// Hex digits (either case), most significant first. A length outside
// minLen..maxLen, any other character, or more than 8 digits raise EAbort.
// Eight digits fill the 32 bits ("FFFFFFFF" is -1).
std::int32_t HexToInt(std::string_view text, int minLen, int maxLen);
// Decimal digits only, no sign; the same length rule, and a value above
// 2147483647 raises EAbort.
std::int32_t DecToInt(std::string_view text, int minLen, int maxLen);
// The value's 32 bits as an unsigned number. Width above 0: exactly width
// digits, zero-padded, a longer number keeps its last digits. Width 0 (or
// less): the shortest form.
AnsiString IntToDec(std::int32_t value, int width);
AnsiString IntToHexText(std::int32_t value, int width);

// printf-style formatting with '.' as the decimal separator whatever the
// process locale; no process-wide setting is touched.
template <typename... Args>
AnsiString FormatWithDot(std::string_view format, const Args&... args) {
  return fmt::sprintf(format, args...);
}

// Two upper-case hex digits and a blank per byte: {01h, A0h} -> "01 A0 ".
AnsiString BytesToHexDump(const std::uint8_t* bytes, std::size_t count);

}  // namespace quillon
