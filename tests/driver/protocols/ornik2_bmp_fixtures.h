#pragma once
// Small BMP files for the ORNIK 2.x picture tests, drawn from rows of text
// ('#' a printed dot, '.' paper): one-bit files with either palette order,
// a 24-bit one the driver must refuse, and the dot lines a row prints as.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "driver/common/qel_bitmap.h"

namespace quillon::test {

using TPictureRows = std::vector<std::string>;

// A one-bit BMP; `blackFirst`: palette {black, white}, else {white, black}
// (the bits then mean the opposite).
inline std::vector<std::uint8_t> MonochromeBmp(const TPictureRows& rows, bool blackFirst) {
  const auto bitmap = CreateMonochromeBitmap();
  bitmap->SetSize(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
  if (!blackFirst) bitmap->SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x) {
      const bool dot = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
      bitmap->SetPixel(x, y, dot != blackFirst);
    }
  return WriteMonochromeBitmap(*bitmap);
}

// A 24-bit BMP of width x height white pixels.
inline std::vector<std::uint8_t> TrueColourBmp(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const int image = stride * height;
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  put(static_cast<std::uint32_t>(54 + image), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(image), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  out.insert(out.end(), static_cast<std::size_t>(image), 0xFF);
  return out;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The dot line of a row: most significant bit leftmost, 1 a printed dot.
inline std::vector<std::uint8_t> DotBytes(const std::string& row) {
  std::vector<std::uint8_t> out((row.size() + 7) / 8, 0);
  for (std::size_t x = 0; x < row.size(); ++x)
    if (row[x] == '#') out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
  return out;
}

// A small picture with a different pattern in each row.
inline const TPictureRows& SamplePicture() {
  static const TPictureRows rows = {
      "##########..........", "#..................#", "#.####.....####....#",
      "....................", "#.#.#.#.#.#.#.#.#.#.",
  };
  return rows;
}

}  // namespace quillon::test
