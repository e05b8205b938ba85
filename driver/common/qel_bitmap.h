#pragma once
// One-bit bitmaps of the driver (pictures and barcodes sent to the
// registers) and the reader of monochrome BMP files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sysutils/exceptions.h"

namespace quillon {

struct TQelRgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const TQelRgb&) const = default;
};

// A bitmap of 1 bit a pixel. Rows are stored top first; each row takes
// Stride() bytes (a multiple of 4), its leftmost pixel in the high bit of its
// first byte; the bits past the width are 0. A pixel's bit is an index into
// the palette.
class TQelBitmap {
 public:
  // Sizes above this are refused (by SetSize, ScaleBitmap and the reader).
  static constexpr int kMaxDimension = 16384;

  TQelBitmap() = default;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  std::size_t Stride() const noexcept { return stride_; }

  // New size; the pixels inside both sizes are kept, new ones are 0. Raises
  // fiscal::EOSError (EINVAL) for a negative size or one above kMaxDimension.
  void SetSize(int width, int height);

  bool Pixel(int x, int y) const;
  void SetPixel(int x, int y, bool bit);
  const std::uint8_t* ScanLine(int y) const;
  std::uint8_t* ScanLine(int y);
  // The row's bytes that hold pixels: (width + 7) / 8 of them.
  std::size_t RowBytes() const noexcept { return (static_cast<std::size_t>(width_) + 7) / 8; }

  const std::vector<TQelRgb>& Palette() const noexcept { return palette_; }
  void SetPalette(std::vector<TQelRgb> palette) { palette_ = std::move(palette); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bits_;
  std::vector<TQelRgb> palette_;
};

// An empty (0 x 0) one-bit bitmap with the palette {black, white}.
std::unique_ptr<TQelBitmap> CreateMonochromeBitmap();

// Stretches the bitmap to Round(width x H / 100) x Round(height x V / 100)
// (round half to even; 0 becomes 1), dropping or repeating whole rows and
// columns. 100 and 100 leave it untouched. Raises fiscal::EOSError (EINVAL)
// for a per cent value that is negative or not finite, or a size above
// TQelBitmap::kMaxDimension.
void ScaleBitmap(TQelBitmap& bitmap, double horizontal, double vertical);

// The blue byte of palette entry 1: 0xFF when entry 1 is white, 0 when it is
// black; the XOR mask that makes a set bit a printed dot. Raises
// fiscal::EOSError (EINVAL) when the palette does not hold two entries.
std::uint8_t GetMonochromeInvertMask(const TQelBitmap& bitmap);

// A file that is missing, unreadable, or not a monochrome bitmap this reader
// can read.
class EQelBitmapFormat : public fiscal::Exception {
 public:
  EQelBitmapFormat();
};

// Reads a monochrome BMP (1 bit a pixel, uncompressed, two-entry palette;
// core, info and V2 to V5 headers; rows bottom-up or top-down). Every header
// field is checked and nothing is read past the data; anything else raises
// EQelBitmapFormat.
std::unique_ptr<TQelBitmap> ReadMonochromeBitmap(std::span<const std::uint8_t> data);
std::unique_ptr<TQelBitmap> LoadMonochromeBitmapFile(const std::string& fileName);

// Writes the bitmap as a BMP file image (info header, bottom-up rows): for
// tests, corpora and tools.
std::vector<std::uint8_t> WriteMonochromeBitmap(const TQelBitmap& bitmap);

}  // namespace quillon
