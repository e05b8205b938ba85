// Any file handed to the monochrome bitmap reader: it must end in a bitmap
// or EQelBitmapFormat, never crash or read past the data; what it accepts
// must scale and give its invert mask.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "driver/common/qel_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<quillon::TQelBitmap> bitmap;
  try {
    bitmap = quillon::ReadMonochromeBitmap(std::span<const std::uint8_t>(data, size));
  } catch (const quillon::EQelBitmapFormat&) {
    return 0;
  }
  if (bitmap->Width() < 1 || bitmap->Height() < 1 || bitmap->Palette().size() != 2) std::abort();
  (void)quillon::GetMonochromeInvertMask(*bitmap);
  if (bitmap->Width() <= 256 && bitmap->Height() <= 256) {
    quillon::ScaleBitmap(*bitmap, 150, 50);
    const auto again = quillon::ReadMonochromeBitmap(quillon::WriteMonochromeBitmap(*bitmap));
    for (int y = 0; y < bitmap->Height(); ++y)
      for (int x = 0; x < bitmap->Width(); ++x)
        if (again->Pixel(x, y) != bitmap->Pixel(x, y)) std::abort();
  }
  return 0;
}
