#pragma once
// The registers' own code pages: a general table close to code page 866 and
// its Moldavian and Azerbaijani variants (Belarusian texts use the general
// table), plus the Azerbaijani transliteration between Cyrillic and Latin
// letters.

#include <array>
#include <cstdint>

#include "component/vorkfprtvcl/vork_types.h"

namespace vorkfprt {

// The 256-entry byte -> character table of a coding.
const std::array<char16_t, 256>& DecodeTable(TVorkCodingType coding) noexcept;

inline char16_t DecodeChar(std::uint8_t byte, TVorkCodingType coding) noexcept {
  return DecodeTable(coding)[byte];
}

// The byte of a character in a coding; '?' for a character the coding lacks.
// Characters below U+0020 become '?' as well unless allowControl is set, in
// which case they are written as they are. 0xFF is never produced.
std::uint8_t EncodeChar(char16_t ch, TVorkCodingType coding, bool allowControl) noexcept;

// Azerbaijani transliteration of one character: a Cyrillic letter to its Latin
// letter (AZEncoder) and back (AZDecoder); other characters are returned
// unchanged.
char16_t AZEncoder(char16_t ch) noexcept;
char16_t AZDecoder(char16_t ch) noexcept;

}  // namespace vorkfprt
