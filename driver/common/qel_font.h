#pragma once
// The display font of the driver's settings page, read from the registry
// store: the values under HKEY_CURRENT_USER "\Software\ORNIK".

#include <cstdint>
#include <optional>

#include "platform/text/text.h"

namespace quillon {

// Font attributes as the store keeps them. Size is in points (a negative
// size is a height in pixels, as the system's fonts take it); Color is
// 0x00BBGGRR; Charset the system's character-set number.
struct TQelFontAttributes {
  fiscal::AnsiString Name;
  std::int32_t Size = 0;
  std::int32_t Color = 0;
  std::int32_t Charset = 1;  // the default character set
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// Opens (creating when missing) the key and takes each value present:
// "FontName", "FontSize", "FontColor", "FontCharset"; an absent value, or one
// stored with another type, leaves that attribute as it was. The style is
// cleared, then "FontfsBold", "FontfsItalic", "FontfsUnderline" and
// "FontfsStrikeOut" set the styles that are present and true. When the store
// cannot be opened the attributes are left as they are.
void LoadFontFromRegistry(TQelFontAttributes& font);

}  // namespace quillon
