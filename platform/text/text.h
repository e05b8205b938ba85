#pragma once
// Text types of the system and their fixed conversions.
//
// WideString is the wide text of every component, automation and form interface.
// AnsiString holds 8-bit text in code page 1251. Conversions never consult the
// process locale; a character a table lacks becomes '?'.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal {

using WideString = std::u16string;
using AnsiString = std::string;

// Code page 1251 <-> UTF-16.
char16_t Cp1251ToWide(std::uint8_t byte) noexcept;
// Returns -1 when the character has no byte in code page 1251.
int WideToCp1251(char16_t ch) noexcept;
WideString AnsiToWide(std::string_view cp1251);
AnsiString WideToAnsi(std::u16string_view text);

// Code page 866 <-> UTF-16 (the base of the registers' own code pages).
char16_t Cp866ToWide(std::uint8_t byte) noexcept;
int WideToCp866(char16_t ch) noexcept;

// UTF-8 <-> UTF-16, for files people read and for literals. Malformed input
// becomes U+FFFD; unpaired surrogates are written as U+FFFD.
std::string WideToUtf8(std::u16string_view text);
WideString Utf8ToWide(std::string_view utf8);

// Plain ASCII into a wide string (digits, format results).
WideString AsciiToWide(std::string_view ascii);

}  // namespace fiscal
