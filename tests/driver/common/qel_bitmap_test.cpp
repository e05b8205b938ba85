// One-bit bitmaps: creation, scaling, the invert mask and the BMP reader.
#include "driver/common/qel_bitmap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// A bitmap whose pixel (x, y) is set when pattern(x, y) is.
TQelBitmap Pattern(int w, int h, const std::function<bool(int, int)>& pattern) {
  // Takes a copy of the new bitmap so it can be returned by value. It starts at 0 x 0, so the size
  // has to be set before any pixel is.
  TQelBitmap b = *CreateMonochromeBitmap();
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, pattern(x, y));
  return b;
}

// Draws the bitmap as text, with '/' after each row, so that one comparison covers width, height
// and pixels: a 3 x 2 diagonal gives "#../.#./".
std::string Rows(const TQelBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) out += b.Pixel(x, y) ? '#' : '.';
    out += '/';
  }
  return out;
}

// Stores v lowest byte first, the order BMP headers use: 0x12345678 becomes 78 56 34 12. The
// vector isn't grown, so at + 3 must lie inside it.
void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    d[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v);
  d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Returns the error code of an EOSError, or 0 when f raises nothing, so a missing error shows up
// as 0 against EINVAL. Exceptions of other types pass through and fail the test.
int ErrnoOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const fiscal::EOSError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(MonochromeBitmap, CreatedEmptyWithBlackAndWhite) {
  auto b = CreateMonochromeBitmap();
  EXPECT_EQ(b->Width(), 0);
  EXPECT_EQ(b->Height(), 0);
  ASSERT_EQ(b->Palette().size(), 2u);
  EXPECT_EQ(b->Palette()[0], (TQelRgb{0, 0, 0}));
  EXPECT_EQ(b->Palette()[1], (TQelRgb{255, 255, 255}));
  // In these checks and in the round trip further down, the mask equals the last component of
  // palette entry 1: 255 gives 0xFF, 0 gives 0x00, 230 gives 230.
  EXPECT_EQ(GetMonochromeInvertMask(*b), 0xFF);
  b->SetPalette({{255, 255, 255}, {0, 0, 0}});
  EXPECT_EQ(GetMonochromeInvertMask(*b), 0x00);
  // With a single entry there is no colour for set pixels, so the mask is refused and not guessed.
  b->SetPalette({{0, 0, 0}});
  EXPECT_EQ(ErrnoOf([&] { GetMonochromeInvertMask(*b); }), EINVAL);
}

TEST(MonochromeBitmap, RowsAreDwordAlignedAndResizeKeepsPixels) {
  TQelBitmap b = Pattern(33, 2, [](int x, int y) { return (x + y) % 2 == 0; });
  // 33 pixels need 5 bytes, and rounding up to a multiple of 4 makes the stride 8.
  EXPECT_EQ(b.Stride(), 8u);
  EXPECT_EQ(b.RowBytes(), 5u);
  // The leftmost pixel is the highest bit: set, clear, set, clear and so on is 10101010 = 0xAA.
  // Row 1 starts clear, hence 0x55.
  EXPECT_EQ(b.ScanLine(0)[0], 0xAA);
  EXPECT_EQ(b.ScanLine(1)[0], 0x55);
  // Shrinks the width and grows the height at once: the left three columns of the old rows survive
  // and the added third row is clear.
  b.SetSize(3, 3);
  EXPECT_EQ(Rows(b), "#.#/.#./.../");
  EXPECT_EQ(ErrnoOf([&] { b.SetSize(TQelBitmap::kMaxDimension + 1, 1); }), EINVAL);
  EXPECT_EQ(ErrnoOf([&] { b.SetSize(-1, 1); }), EINVAL);
  // Rows are numbered 0 to 2 after the resize, so 3 is the first index outside.
  EXPECT_EQ(ErrnoOf([&] { b.ScanLine(3); }), EINVAL);
}

TEST(ScaleBitmap, SizesAndPixels) {
  TQelBitmap one = Pattern(1, 1, [](int, int) { return true; });
  // 1 x 0.5 = 0.5 would round to 0, yet one pixel has to remain: a scaled bitmap must not vanish.
  ScaleBitmap(one, 50, 50);
  EXPECT_EQ(one.Width(), 1);
  EXPECT_EQ(one.Height(), 1);
  EXPECT_TRUE(one.Pixel(0, 0));

  TQelBitmap b = Pattern(3, 2, [](int x, int y) { return x == y; });
  const std::string before = Rows(b);
  ScaleBitmap(b, 100, 100);
  EXPECT_EQ(Rows(b), before);
  // Each pixel becomes a 2 x 2 block, so 3 x 2 grows to 6 x 4. Halving that below brings back the
  // original rows exactly.
  ScaleBitmap(b, 200, 200);
  EXPECT_EQ(Rows(b), "##..../##..../..##../..##../");
  ScaleBitmap(b, 50, 50);
  EXPECT_EQ(Rows(b), "#../.#./");

  // Rounding halves to even, as the system's Round: 5 x 0.5 = 2.5 -> 2, 3 x 0.5 -> 2.
  TQelBitmap c = Pattern(5, 3, [](int, int) { return false; });
  ScaleBitmap(c, 50, 50);
  EXPECT_EQ(c.Width(), 2);
  EXPECT_EQ(c.Height(), 2);

  TQelBitmap d = Pattern(8, 1, [](int, int) { return true; });
  ScaleBitmap(d, 150, 100);
  EXPECT_EQ(d.Width(), 12);
  // 8 x 1.5 = 12 pixels fill one byte and the upper half of the next, so the lower four bits of
  // byte 1 are unused.
  EXPECT_EQ(d.ScanLine(0)[1] & 0x0F, 0) << "bits past the width stay clear";
  EXPECT_EQ(ErrnoOf([&] { ScaleBitmap(d, -10, 100); }), EINVAL);
  // 12 pixels at 1e9 percent would be 120 million wide. The size has to be refused before the
  // bitmap is touched, as the last check shows.
  EXPECT_EQ(ErrnoOf([&] { ScaleBitmap(d, 1e9, 100); }), EINVAL);
  EXPECT_EQ(d.Width(), 12) << "a refused scaling leaves the bitmap";
}

TEST(BmpReader, ReadsWhatItWrites) {
  // 13 pixels don't fill whole bytes, and the palette is neither black nor white, so lost padding
  // or a palette replaced by the default would show.
  TQelBitmap b = Pattern(13, 5, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; });
  b.SetPalette({{10, 20, 30}, {250, 240, 230}});
  const auto file = WriteMonochromeBitmap(b);
  auto r = ReadMonochromeBitmap(file);
  EXPECT_EQ(Rows(*r), Rows(b));
  EXPECT_EQ(r->Palette(), b.Palette());
  EXPECT_EQ(GetMonochromeInvertMask(*r), 230);
}

TEST(BmpReader, TopDownRowsCoreHeadersAndPaddingBits) {
  TQelBitmap b = Pattern(3, 2, [](int x, int y) { return x == 0 && y == 0; });
  auto file = WriteMonochromeBitmap(b);  // bottom-up: file row 0 is the bottom line
  // Offset 22 is the height, and a negative height means the top row comes first. Only the sign
  // changes, so the same stored rows are read in the opposite order and the set pixel moves to the
  // bottom line.
  Put32(file, 22, static_cast<std::uint32_t>(-2));
  EXPECT_EQ(Rows(*ReadMonochromeBitmap(file)), ".../#../");

  // Core header: 12 bytes, 16-bit sizes, three-byte palette entries.
  std::vector<std::uint8_t> core(14 + 12 + 6 + 8, 0);
  core[0] = 'B';
  core[1] = 'M';
  Put32(core, 2, static_cast<std::uint32_t>(core.size()));
  // The pixels begin after the file header, core header and palette: 14 + 12 + 6 = 32. Two rows of
  // 4 bytes follow, making 40 bytes in all.
  Put32(core, 10, 32);
  Put32(core, 14, 12);
  Put16(core, 18, 3);
  Put16(core, 20, 2);
  Put16(core, 22, 1);
  Put16(core, 24, 1);
  core[26 + 3] = core[26 + 4] = core[26 + 5] = 0xFF;  // entry 1 white
  core[32] = 0xFF;                                    // bottom line: all set, padding bits too
  // The second stored row, 4 bytes after the first, is the top line: 0x40 = 01000000 sets only x =
  // 1.
  core[36] = 0x40;
  auto r = ReadMonochromeBitmap(core);
  EXPECT_EQ(Rows(*r), ".#./###/");
  // Three pixels use the top three bits, so 0xFF is reduced to 11100000 = 0xE0.
  EXPECT_EQ(r->ScanLine(1)[0], 0xE0) << "padding bits are cleared";
  EXPECT_EQ(GetMonochromeInvertMask(*r), 0xFF);
}

TEST(BmpReader, RefusesWhatItCannotRead) {
  const auto good = WriteMonochromeBitmap(Pattern(20, 4, [](int x, int) { return x % 3 == 0; }));
  // The unchanged file has to load first, or the refusals below would prove nothing about the
  // single change each case makes.
  ASSERT_NO_THROW(ReadMonochromeBitmap(good));
  // Each entry damages one property by its byte offset in the header. The most negative height has
  // no positive counterpart in 32 bits, so it can't simply be negated. The cut-row case also
  // zeroes the file size field, so that the field no longer exceeds the data and the missing
  // pixels themselves have to be noticed.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
  };
  // clang-format off
  const Case cases[] = {
      {"signature", [](auto& d) { d[1] = 'A'; }},
      {"file size above the data", [](auto& d) { Put32(d, 2, static_cast<std::uint32_t>(d.size() + 1)); }},
      {"header size 64", [](auto& d) { Put32(d, 14, 64); }},
      {"header size 0", [](auto& d) { Put32(d, 14, 0); }},
      {"header past the end", [](auto& d) { Put32(d, 14, 124); }},
      {"width 0", [](auto& d) { Put32(d, 18, 0); }},
      {"negative width", [](auto& d) { Put32(d, 18, static_cast<std::uint32_t>(-20)); }},
      {"height 0", [](auto& d) { Put32(d, 22, 0); }},
      {"width over the limit", [](auto& d) { Put32(d, 18, TQelBitmap::kMaxDimension + 1); }},
      {"height over the limit", [](auto& d) { Put32(d, 22, 0x7FFFFFFF); }},
      {"most negative height", [](auto& d) { Put32(d, 22, 0x80000000u); }},
      {"two planes", [](auto& d) { Put16(d, 26, 2); }},
      {"4 bits a pixel", [](auto& d) { Put16(d, 28, 4); }},
      {"24 bits a pixel", [](auto& d) { Put16(d, 28, 24); }},
      {"RLE compression", [](auto& d) { Put32(d, 30, 1); }},
      {"bit fields", [](auto& d) { Put32(d, 30, 3); }},
      {"image size too small", [](auto& d) { Put32(d, 34, 8); }},
      {"three colours", [](auto& d) { Put32(d, 46, 3); }},
      {"one colour", [](auto& d) { Put32(d, 46, 1); }},
      {"important colours above the palette", [](auto& d) { Put32(d, 50, 3); }},
      {"pixels inside the palette", [](auto& d) { Put32(d, 10, 54); }},
      {"pixels past the end", [](auto& d) { Put32(d, 10, 0xFFFFFFF0u); }},
      {"last row cut", [](auto& d) { d.pop_back(); Put32(d, 2, 0); }},
      {"empty", [](auto& d) { d.clear(); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh copy for every case keeps the damage from adding up.
    auto d = good;
    c.mutate(d);
    try {
      ReadMonochromeBitmap(d);
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const EQelBitmapFormat& e) {
      // Every refusal carries the same message, whatever was wrong, so the case name is needed to
      // tell which one failed.
      EXPECT_EQ(e.Message(), u"Невозможно открыть файл или формат некорректный") << c.what;
    }
  }
  // Every cut of a good file is refused (ASan sees any read past the data).
  for (std::size_t n = 0; n < good.size(); ++n) {
    // Runs from the empty file up to one byte short of the whole, so the cut falls in each header,
    // the palette and the pixels in turn.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(ReadMonochromeBitmap(cut), EQelBitmapFormat) << n;
  }
}

TEST(BmpReader, FilesOnDisk) {
  fiscal::test::TempDir dir("qel_bmp");
  const std::string path = (dir.Path() / "logo.bmp").string();
  const auto bytes = WriteMonochromeBitmap(Pattern(9, 9, [](int x, int y) { return x == y; }));
  {
    // The enclosing block closes the stream, so all bytes have reached the file before it is
    // loaded.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(LoadMonochromeBitmapFile(path)->Width(), 9);
  // A file that can't be opened raises the format exception too, not an EOSError, so callers have
  // one type to catch. The same goes for a directory given as a path.
  EXPECT_THROW(LoadMonochromeBitmapFile((dir.Path() / "missing.bmp").string()), EQelBitmapFormat);
  EXPECT_THROW(LoadMonochromeBitmapFile(dir.String()), EQelBitmapFormat);
}

}  // namespace
}  // namespace quillon
