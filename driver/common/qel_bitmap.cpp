/*
 * Holds one-bit images in memory, resizes and scales them, and converts them from and to BMP data.
 * The reader validates the headers, palette and pixel range before it creates a bitmap, then
 * copies whole rows into it. Memory rows run top first with the same four-byte alignment as BMP
 * rows, so reading and writing mostly come down to choosing the row order. Resizing and reading
 * both keep the bits beyond the width at zero. Bad arguments raise EOSError with EINVAL, while bad
 * files raise EQelBitmapFormat.
 */
#include "driver/common/qel_bitmap.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>

namespace quillon {

namespace {

constexpr char16_t kBadFileText[] = u"Невозможно открыть файл или формат некорректный";

// Rounds a row up to whole 32-bit units: a width of 33 gives (64 / 32) x 4 = 8 bytes.
std::size_t StrideFor(int width) { return ((static_cast<std::size_t>(width) + 31) / 32) * 4; }

[[noreturn]] void Invalid() { throw fiscal::EOSError(EINVAL); }

[[noreturn]] void BadFile() { throw EQelBitmapFormat(); }

// Little-endian fields of the file, each read only after the caller checked
// that it lies inside the data.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
         (static_cast<std::uint32_t>(d[at + 2]) << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
std::int32_t I32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::int32_t>(U32(d, at));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Emits the low byte first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Round half to even, as the system's Round.
long long RoundEven(double v) { return static_cast<long long>(std::nearbyint(v)); }

}  // namespace

void TQelBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) Invalid();
  if (width == width_ && height == height_) return;
  const std::size_t stride = StrideFor(width);
  // The new image is built aside and moved in at the end, so a failed allocation leaves the bitmap
  // as it was.
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0);
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  for (int y = 0; y < keepH; ++y)
    for (int x = 0; x < keepW; ++x)
      if (Pixel(x, y))
        bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
  width_ = width;
  height_ = height;
  stride_ = stride;
  bits_ = std::move(bits);
}

bool TQelBitmap::Pixel(int x, int y) const {
  // Outside reads give 0 instead of raising; ScaleBitmap relies on this when it passes -1 for an
  // empty source.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return (ScanLine(y)[x / 8] & (0x80u >> (x % 8))) != 0;
}

void TQelBitmap::SetPixel(int x, int y, bool bit) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t& b = ScanLine(y)[x / 8];
  // The leftmost pixel is the high bit: x = 10 lies in byte 1 under the mask 0x80 >> 2 = 0x20.
  const auto m = static_cast<std::uint8_t>(0x80u >> (x % 8));
  b = bit ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
}

const std::uint8_t* TQelBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) throw fiscal::EOSError(EINVAL);
  return bits_.data() + static_cast<std::size_t>(y) * stride_;
}

std::uint8_t* TQelBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_) throw fiscal::EOSError(EINVAL);
  return bits_.data() + static_cast<std::size_t>(y) * stride_;
}

std::unique_ptr<TQelBitmap> CreateMonochromeBitmap() {
  auto bitmap = std::make_unique<TQelBitmap>();
  // Index 0 is black and 1 is white, so the zero pixels that SetSize adds are black by this
  // palette.
  bitmap->SetPalette({TQelRgb{0, 0, 0}, TQelRgb{255, 255, 255}});
  return bitmap;
}

void ScaleBitmap(TQelBitmap& bitmap, double horizontal, double vertical) {
  if (horizontal == 100 && vertical == 100) return;
  // NaN compares false with 0, so the sign tests alone would let it through.
  if (!std::isfinite(horizontal) || !std::isfinite(vertical) || horizontal < 0 || vertical < 0)
    Invalid();
  const int oldW = bitmap.Width();
  const int oldH = bitmap.Height();
  // Halves go to the even number: 5 pixels at 50 per cent is 2.5 and becomes 2, while 7 pixels is
  // 3.5 and becomes 4.
  const long long w = std::max(1LL, RoundEven(oldW * horizontal * 0.01));
  const long long h = std::max(1LL, RoundEven(oldH * vertical * 0.01));
  if (w > TQelBitmap::kMaxDimension || h > TQelBitmap::kMaxDimension) Invalid();
  const int newW = static_cast<int>(w);
  const int newH = static_cast<int>(h);
  if (newW == oldW && newH == oldH) return;
  // The copy is needed because SetSize crops the bitmap and the loop then overwrites it while
  // still reading old pixels.
  TQelBitmap source = bitmap;
  bitmap.SetSize(newW, newH);
  // Each target pixel takes the source pixel its area starts in: whole rows
  // and columns are dropped or repeated, none is blended.
  for (int y = 0; y < newH; ++y) {
    // Integer division picks the source row: stretching 3 rows to 5 reads rows 0, 0, 1, 1, 2.
    const int sy = oldH == 0 ? -1 : static_cast<int>(static_cast<long long>(y) * oldH / newH);
    for (int x = 0; x < newW; ++x) {
      const int sx = oldW == 0 ? -1 : static_cast<int>(static_cast<long long>(x) * oldW / newW);
      bitmap.SetPixel(x, y, source.Pixel(sx, sy));
    }
  }
}

std::uint8_t GetMonochromeInvertMask(const TQelBitmap& bitmap) {
  if (bitmap.Palette().size() != 2) Invalid();
  return bitmap.Palette()[1].blue;
}

EQelBitmapFormat::EQelBitmapFormat() : fiscal::Exception(kBadFileText) {}

std::unique_ptr<TQelBitmap> ReadMonochromeBitmap(std::span<const std::uint8_t> d) {
  constexpr std::size_t kFileHeader = 14;
  // 26 bytes hold the file header and the smallest information header, so the fixed reads up to
  // offset 25 stay inside the data.
  if (d.size() < kFileHeader + 12) BadFile();
  if (d[0] != 'B' || d[1] != 'M') BadFile();
  const std::uint32_t fileSize = U32(d, 2);
  // Writers leave bfSize 0 or set it to the file's size; a larger one is a
  // cut file.
  if (fileSize > d.size()) BadFile();
  const std::uint32_t offBits = U32(d, 10);
  const std::uint32_t headerSize = U32(d, 14);

  std::int64_t width = 0, height = 0;
  std::uint16_t planes = 0, bitCount = 0;
  std::uint32_t compression = 0, sizeImage = 0, clrUsed = 0, clrImportant = 0;
  std::size_t paletteEntry = 4;
  // This header has unsigned 16-bit dimensions, so its rows cannot be top-down, and its palette
  // entries take three bytes instead of four.
  if (headerSize == 12) {  // core header
    width = U16(d, 18);
    height = U16(d, 20);
    planes = U16(d, 22);
    bitCount = U16(d, 24);
    paletteEntry = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    // The accepted larger headers share their first 40 bytes, which hold all the fields read here;
    // the last one ends at offset 53.
    if (d.size() < kFileHeader + headerSize) BadFile();
    width = I32(d, 18);
    height = I32(d, 22);
    planes = U16(d, 26);
    bitCount = U16(d, 28);
    compression = U32(d, 30);
    sizeImage = U32(d, 34);
    clrUsed = U32(d, 46);
    clrImportant = U32(d, 50);
  } else {
    BadFile();
  }
  if (planes != 1 || bitCount != 1 || compression != 0) BadFile();
  const bool topDown = height < 0;
  // The height is held in 64 bits, so even the lowest 32-bit value can be negated.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > TQelBitmap::kMaxDimension ||
      height > TQelBitmap::kMaxDimension)
    BadFile();
  // A one-bit bitmap needs both palette entries.
  const std::uint32_t colours = clrUsed == 0 ? 2 : clrUsed;
  if (colours != 2 || clrImportant > 2) BadFile();

  const std::size_t paletteAt = kFileHeader + headerSize;
  const std::size_t paletteEnd = paletteAt + 2 * paletteEntry;
  const std::size_t stride = StrideFor(static_cast<int>(width));
  const std::size_t imageSize = stride * static_cast<std::size_t>(height);
  if (sizeImage != 0 && sizeImage < imageSize) BadFile();
  // A gap between palette and pixels is accepted, an overlap is not.
  if (offBits < paletteEnd) BadFile();
  // The offset is compared first because the unsigned subtraction would wrap for an offset past
  // the end.
  if (offBits > d.size() || d.size() - offBits < imageSize) BadFile();

  auto bitmap = std::make_unique<TQelBitmap>();
  std::vector<TQelRgb> palette;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = paletteAt + i * paletteEntry;
    // The file stores blue, green, red; the structure takes red, green, blue.
    palette.push_back(TQelRgb{d[at + 2], d[at + 1], d[at]});
  }
  bitmap->SetPalette(std::move(palette));
  bitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
  const std::size_t rowBytes = bitmap->RowBytes();
  const int w = static_cast<int>(width);
  // Keeps only real pixels in the last byte: a width of 10 leaves two there, so the mask is 0xC0.
  const auto lastMask = static_cast<std::uint8_t>(w % 8 == 0 ? 0xFF : 0xFF << (8 - w % 8));
  for (int y = 0; y < bitmap->Height(); ++y) {
    // In a bottom-up file of 4 rows, memory row 0 comes from file row 3.
    const int fileRow = topDown ? y : bitmap->Height() - 1 - y;
    const std::uint8_t* src = d.data() + offBits + static_cast<std::size_t>(fileRow) * stride;
    std::uint8_t* dst = bitmap->ScanLine(y);
    // Only the pixel bytes are copied; the alignment bytes after them keep the zeros from SetSize.
    std::copy(src, src + rowBytes, dst);
    dst[rowBytes - 1] &= lastMask;
  }
  return bitmap;
}

std::unique_ptr<TQelBitmap> LoadMonochromeBitmapFile(const std::string& fileName) {
  // Opened at the end so that the position gives the size; a failed query yields -1 and is refused
  // below.
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) BadFile();
  const std::streamoff size = in.tellg();
  // The largest readable bitmap, with its headers, is far below this.
  constexpr std::streamoff kMaxFile = 64LL * 1024 * 1024;
  if (size < 0 || size > kMaxFile) BadFile();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) BadFile();
  return ReadMonochromeBitmap(data);
}

std::vector<std::uint8_t> WriteMonochromeBitmap(const TQelBitmap& bitmap) {
  const std::uint32_t imageSize =
      static_cast<std::uint32_t>(bitmap.Stride()) * static_cast<std::uint32_t>(bitmap.Height());
  // File header, information header and two four-byte palette entries put the first pixel at
  // offset 62.
  const std::uint32_t offBits = 14 + 40 + 8;
  std::vector<std::uint8_t> out;
  out.reserve(offBits + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offBits + imageSize);
  Put32(out, 0);
  Put32(out, offBits);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(bitmap.Width()));
  // A positive height declares bottom-up rows, which the final loop must match.
  Put32(out, static_cast<std::uint32_t>(bitmap.Height()));
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, 0);
  Put32(out, imageSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 2);
  Put32(out, 0);
  for (std::size_t i = 0; i < 2; ++i) {
    // A missing palette entry is written as black, so the file still has the two entries its
    // header declares.
    const TQelRgb c = i < bitmap.Palette().size() ? bitmap.Palette()[i] : TQelRgb{};
    out.push_back(c.blue);
    out.push_back(c.green);
    out.push_back(c.red);
    out.push_back(0);
  }
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    out.insert(out.end(), row, row + bitmap.Stride());
  }
  return out;
}

}  // namespace quillon
