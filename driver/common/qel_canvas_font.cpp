/*
 * Measures text and draws it into one-bit bitmaps, using fontconfig to choose a font file and
 * FreeType to render its glyphs. A font's point size becomes a pixel size, and a process-wide
 * engine turns the family name, that size and a character into a cached glyph. Callers must hold
 * the engine's lock for as long as they use a glyph, since a later lookup may discard it. Drawing
 * first maps paper and ink to palette bits, then fills each character's cell and sets its ink
 * pixels. Where no usable face or size exists, measuring gives zero and drawing does nothing.
 */
#include "driver/common/qel_canvas_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace quillon {

namespace {

// One rendered glyph: its advance and its 1-bit image (rows of RowBytes(),
// leftmost pixel in the high bit) placed relative to the pen on the baseline.
struct Glyph {
  int advance = 0;
  int left = 0;  // from the pen to the image's first column
  int top = 0;   // from the baseline up to the image's first row
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> bits;
  std::size_t RowBytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
  bool Bit(int x, int y) const {
    return (bits[static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x / 8)] &
            (0x80u >> (x % 8))) != 0;
  }
};

struct LineMetrics {
  int ascent = 0;
  // Distance below the baseline, kept positive, so ascent + descent is the height of a line.
  int descent = 0;
};

// The process's FreeType library, its faces by family name and what they
// rendered, behind one lock (FreeType objects are not thread-safe).
class FontEngine {
 public:
  static FontEngine& Instance() {
    // Initialised on first use, once even when several threads arrive together.
    static FontEngine engine;
    return engine;
  }

  ~FontEngine() {
    // Faces belong to the library and must go before it. Null entries stand for families that
    // could not be loaded.
    for (auto& [name, face] : faces_)
      if (face != nullptr) FT_Done_Face(face);
    if (library_ != nullptr) FT_Done_FreeType(library_);
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  std::mutex& Lock() { return mutex_; }

  // Under the lock. Metrics and glyphs of a face at `ppem` pixels an em;
  // false when there is no face or the size is out of range.
  bool Metrics(const std::string& name, int ppem, LineMetrics& metrics) {
    FT_Face face = Sized(name, ppem);
    if (face == nullptr) return false;
    // FreeType gives these in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel,
    // so 830 becomes 862 >> 6 = 13.
    metrics.ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    // The descender is normally negative, so it is negated before rounding.
    metrics.descent = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    return true;
  }

  // Valid until the next call.
  const Glyph* GlyphOf(const std::string& name, int ppem, char16_t ch) {
    const auto key = std::make_tuple(name, ppem, ch);
    // A cached glyph is returned without touching the face or its current size.
    if (const auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;
    FT_Face face = Sized(name, ppem);
    if (face == nullptr) return nullptr;
    // The whole cache is dropped at the limit, which invalidates every glyph pointer handed out
    // earlier.
    if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
    // Large glyphs are not kept: a few of them would hold megabytes.
    Glyph& g = ppem <= kMaxCachedPpem ? glyphs_[key] : (scratch_ = Glyph{});
    // A character that fails to load yields an empty glyph with no advance; at cached sizes it is
    // remembered and not tried again.
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return &g;
    const FT_GlyphSlot slot = face->glyph;
    // Set before the image checks, so a character without an image, such as a space, still moves
    // the pen.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& b = slot->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.buffer == nullptr) return &g;
    const std::size_t rowBytes = (static_cast<std::size_t>(b.width) + 7) / 8;
    // FreeType rows may be padded, so pitch can exceed rowBytes. The copy below packs them,
    // because Bit() finds rows by RowBytes().
    if (b.pitch < 0 || static_cast<std::size_t>(b.pitch) < rowBytes) return &g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.bits.resize(rowBytes * b.rows);
    for (unsigned y = 0; y < b.rows; ++y)
      std::copy_n(b.buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.pitch),
                  rowBytes, g.bits.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
    return &g;
  }

 private:
  static constexpr std::size_t kMaxGlyphs = 4096;
  static constexpr int kMaxCachedPpem = 256;

  // A configuration of our own, so that it is freed with the engine and no
  // other user of fontconfig in the process is disturbed.
  FontEngine() : config_(FcInitLoadConfigAndFonts()) {
    // With a null library every lookup records a null face, and the callers get zero sizes and no
    // glyphs.
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }

  FT_Face Sized(const std::string& name, int ppem) {
    // Also turns away the 0 that PixelsPerEm returns for an unusable height.
    if (ppem < 1 || ppem > TQelBitmap::kMaxDimension) return nullptr;
    FT_Face face = FaceOf(name);
    if (face == nullptr) return nullptr;
    // One face serves all sizes of its family, so its size must be set again whenever a different
    // one was used last.
    if (face->size == nullptr || face->size->metrics.y_ppem != ppem)
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) return nullptr;
    return face;
  }

  FT_Face FaceOf(const std::string& name) {
    if (const auto found = faces_.find(name); found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    if (library_ != nullptr) {
      std::string file;
      int index = 0;
      if (Match(config_, name, file, index) &&
          FT_New_Face(library_, file.c_str(), index, &face) != 0)
        face = nullptr;
      // Faces with only fixed bitmaps are refused, because callers may ask for any size in range.
      if (face != nullptr && !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
      }
    }
    // Failures are stored too, as null, so an unusable family is not searched for on each call.
    faces_.emplace(name, face);
    return face;
  }

  // The file fontconfig chooses for the family (its best substitute when it
  // has no such family).
  static bool Match(FcConfig* config, const std::string& name, std::string& file, int& index) {
    if (config == nullptr) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: they add the configured aliases and fill in
    // the unset properties.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    // The path belongs to the match pattern, so it is copied before that pattern is destroyed.
    if (found) file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternDestroy(match);
    return found;
  }

  std::mutex mutex_;
  FcConfig* config_ = nullptr;
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
  std::map<std::tuple<std::string, int, char16_t>, Glyph> glyphs_;
  // Holds the latest glyph too large to cache; the next large one replaces it.
  Glyph scratch_;
};

int PixelsPerEm(std::int32_t height) {
  // Only negative heights give a size: -16 means 16 pixels an em, while 0 and above give 0.
  // Widening first keeps the negation from overflowing.
  const std::int64_t ppem = -static_cast<std::int64_t>(height);
  return ppem > 0 && ppem <= TQelBitmap::kMaxDimension ? static_cast<int>(ppem) : 0;
}

}  // namespace

std::int64_t TQelCanvasFont::CharHeightOf(std::int64_t points) noexcept {
  // MulDiv(points, 96, 72): rounded half away from zero.
  const std::int64_t product = points * kPixelsPerInch;
  // Ten points give (960 + 36) / 72 = 13 pixels. Negative sizes are mirrored, since integer
  // division cuts toward zero.
  return product >= 0 ? (product + 36) / 72 : -((-product + 36) / 72);
}

std::int32_t TQelCanvasFont::Height() const noexcept {
  const std::int64_t height = -CharHeightOf(size_);
  // The lower bound stops one above the minimum, so the result can still be negated in 32 bits.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(height, INT32_MIN + 1, INT32_MAX));
}

int TQelCanvasFont::TextWidth(std::u16string_view text) const {
  const int ppem = PixelsPerEm(Height());
  FontEngine& engine = FontEngine::Instance();
  const std::lock_guard lock(engine.Lock());
  long long width = 0;
  for (char16_t ch : text)
    if (const Glyph* g = engine.GlyphOf(name_, ppem, ch)) width += g->advance;
  return static_cast<int>(std::min<long long>(width, INT_MAX));
}

int TQelCanvasFont::TextHeight(std::u16string_view) const {
  FontEngine& engine = FontEngine::Instance();
  const std::lock_guard lock(engine.Lock());
  LineMetrics m;
  return engine.Metrics(name_, PixelsPerEm(Height()), m) ? m.ascent + m.descent : 0;
}

void TQelCanvasFont::TextOut(TQelBitmap& bitmap, int x, int y, std::u16string_view text) const {
  const int ppem = PixelsPerEm(Height());
  // Both bits are looked up in the palette, so text comes out right whether white is entry 0 or
  // entry 1.
  const bool paper = NearestPaletteBit(bitmap, TQelRgb{255, 255, 255});
  const bool ink = NearestPaletteBit(bitmap, color_);
  FontEngine& engine = FontEngine::Instance();
  const std::lock_guard lock(engine.Lock());
  LineMetrics m;
  if (!engine.Metrics(name_, ppem, m)) return;
  // Wider than int, so coordinates near the limits of int do not overflow when the metrics are
  // added.
  const long long cellBottom = static_cast<long long>(y) + m.ascent + m.descent;
  const long long baseline = static_cast<long long>(y) + m.ascent;
  long long pen = x;
  for (char16_t ch : text) {
    const Glyph* g = engine.GlyphOf(name_, ppem, ch);
    if (g == nullptr) continue;
    // Text is opaque: the cell is cleared to paper before its ink is set, which also covers any
    // part of the previous glyph that reaches into it.
    FillBitmapRect(bitmap, pen, y, pen + g->advance, cellBottom, paper);
    const long long left = pen + g->left;
    // The image's top is measured upward from the baseline: baseline 20 and top 12 put the first
    // row at 8.
    const long long top = baseline - g->top;
    for (int gy = 0; gy < g->rows; ++gy) {
      const long long py = top + gy;
      if (py < 0 || py >= bitmap.Height()) continue;
      for (int gx = 0; gx < g->width; ++gx) {
        const long long px = left + gx;
        if (px >= 0 && px < bitmap.Width() && g->Bit(gx, gy))
          bitmap.SetPixel(static_cast<int>(px), static_cast<int>(py), ink);
      }
    }
    pen += g->advance;
  }
}

bool NearestPaletteBit(const TQelBitmap& bitmap, TQelRgb color) {
  const auto& palette = bitmap.Palette();
  const auto distance = [&](const TQelRgb& e) {
    const int r = e.red - color.red, g = e.green - color.green, b = e.blue - color.blue;
    return r * r + g * g + b * b;
  };
  // The strict comparison gives ties to entry 0, as does a palette with fewer than two entries.
  // With {black, white}, a grey of 128 is nearer to white (48387 against 49152) and gives 1.
  return palette.size() >= 2 && distance(palette[1]) < distance(palette[0]);
}

void FillBitmapRect(TQelBitmap& bitmap, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                    std::int64_t y1, bool bit) {
  const auto clip = [](std::int64_t v, int size) {
    // Clamped while still 64 bits wide, so narrowing to int cannot change the value.
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, size));
  };
  const int left = clip(x0, bitmap.Width()), right = clip(x1, bitmap.Width());
  const int top = clip(y0, bitmap.Height()), bottom = clip(y1, bitmap.Height());
  // Covers rectangles that are empty, reversed or wholly outside the bitmap.
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = left; x < right;) {
      std::uint8_t& b = row[x / 8];
      // For x from 3 up to 20, pixels 3 to 7 are set singly, 8 to 15 as one byte and 16 to 19
      // singly. A partial last byte is never written whole, so bits past the width stay untouched.
      if (x % 8 == 0 && right - x >= 8) {  // a whole byte
        b = bit ? 0xFF : 0x00;
        x += 8;
        continue;
      }
      const auto m = static_cast<std::uint8_t>(0x80u >> (x % 8));
      b = bit ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
      ++x;
    }
  }
}

}  // namespace quillon
