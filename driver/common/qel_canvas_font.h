#pragma once
// The font of a one-bit bitmap's canvas: a family name, a size in points at
// 96 pixels per inch and a colour, measured and drawn with FreeType in the
// face that fontconfig gives for the family (any family fontconfig knows, or
// its substitute: "Arial" gives Liberation Sans, which has Arial's metrics).
//
// A size in points becomes a character height of Height() pixels, negative
// as the system's fonts give it: the em square in pixels (8 points: -11).
// Faces and rendered glyphs are kept for the whole process; every call may
// come from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/common/qel_bitmap.h"

namespace quillon {

class TQelCanvasFont {
 public:
  static constexpr int kPixelsPerInch = 96;
  static constexpr std::int32_t kDefaultSize = 8;

  TQelCanvasFont() = default;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::int32_t Size() const noexcept { return size_; }
  void SetSize(std::int32_t points) noexcept { size_ = points; }
  TQelRgb Color() const noexcept { return color_; }
  void SetColor(TQelRgb color) noexcept { color_ = color; }

  // -(Size x 96 / 72), rounded half away from zero; computed in 64 bits and
  // kept inside int32 (a size whose height does not fit gives INT32_MIN + 1).
  std::int32_t Height() const noexcept;
  // The height in pixels a size in points gives, in 64 bits.
  static std::int64_t CharHeightOf(std::int64_t points) noexcept;

  // The sum of the characters' advance widths in pixels.
  int TextWidth(std::u16string_view text) const;
  // The height of a line of text: the face's ascent plus descent in pixels.
  int TextHeight(std::u16string_view text) const;
  // Draws the text with its cell's top left corner at (x, y): the cell
  // (advance widths x TextHeight) in the palette entry nearest white, the
  // glyphs' pixels in the entry nearest Color(); everything outside the
  // bitmap is clipped.
  void TextOut(TQelBitmap& bitmap, int x, int y, std::u16string_view text) const;

 private:
  std::string name_ = "Arial";
  std::int32_t size_ = kDefaultSize;
  TQelRgb color_{0, 0, 0};
};

// The pixel bit of the palette entry nearest to `color` (0 unless the
// bitmap has two entries).
bool NearestPaletteBit(const TQelBitmap& bitmap, TQelRgb color);

// Sets rows [y0, y1) of columns [x0, x1) to `bit`, clipped to the bitmap.
void FillBitmapRect(TQelBitmap& bitmap, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                    std::int64_t y1, bool bit);

}  // namespace quillon
