/*
 * Builds a barcode as filled rectangles in a bitmap the object owns. SetCode picks the kind and
 * completes the code with its check digit; it and the size-related setters only mark the size
 * stale, and UpdateSize later derives the pixel dimensions from code length, module width and
 * font. Generate clears the bitmap and works from left to right, each step returning the width it
 * covered so that the next begins there. Symbology and the check digit flag are read by SetCode,
 * so they have to be set before it.
 */
#include "driver/common/qel_generate_barcode.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/sysutils/exceptions.h"

namespace quillon {

namespace {

[[noreturn]] void Fail(const char16_t* text) { throw fiscal::Exception(text); }

// Data digits before the check digit, by BarcodeKind (Code 39 has none).
constexpr std::array<std::size_t, 4> kDataDigits = {7, 12, 11, 0};

constexpr int kCentreGuardModules = 5;
constexpr int kSideGuardModules = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The start and stop character stands only at the ends: inside the data a
// reader would take it for the end of the code.
constexpr char kCode39StartStop = '*';

// The match is exact: a lower-case letter has no row, and DrawCode39Char refuses the code for it.
const TCode39Char* Code39Of(char c) {
  for (const TCode39Char& row : kCode39Chars)
    if (row.Char == c) return &row;
  return nullptr;
}

// Only ASCII characters are ever printed: digits and the Code 39 set.
std::u16string Single(char c) {
  return std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c)));
}

}  // namespace

TQelGenerateBarcode::TQelGenerateBarcode() : barBitmap_(CreateMonochromeBitmap()) {}

TQelGenerateBarcode::~TQelGenerateBarcode() = default;

void TQelGenerateBarcode::SetCode(const fiscal::AnsiString& code) {
  std::uint8_t kind = 0;
  if (symbology_ == kSymbologyCode39) {
    kind = kBarcodeCode39;
  } else if (symbology_ == kSymbologyEanUpc) {
    // The flag decides what a length means: with the check digit 8, 12 and 13 characters are
    // EAN-8, UPC-A and EAN-13, without it 7, 11 and 12. Twelve characters are therefore UPC-A or
    // EAN-13 depending on it.
    const std::size_t extra = codeHasCheckDigit_ ? 1 : 0;
    if (code.size() == kDataDigits[kBarcodeEan8] + extra)
      kind = kBarcodeEan8;
    else if (code.size() == kDataDigits[kBarcodeUpcA] + extra)
      kind = kBarcodeUpcA;
    else if (code.size() == kDataDigits[kBarcodeEan13] + extra)
      kind = kBarcodeEan13;
    else
      Fail(kBarcodeUnknownText);
  } else {
    Fail(kBarcodeUnknownText);
  }
  barcodeKind_ = kind;
  sizeChanged_ = true;
  givenCode_ = code;
  fullCode_ = code;
  // CalcCheckDigit reads the kind and the full code, so both must be stored before this call.
  checkDigit_ = CalcCheckDigit();
  if (checkDigit_ == '\0') return;
  if (!codeHasCheckDigit_) {
    fullCode_ += checkDigit_;
  } else if (fullCode_.back() != checkDigit_) {
    fullCode_.back() = checkDigit_;
    Fail(kBarcodeBadCrcText);
  }
}

char TQelGenerateBarcode::CalcCheckDigit() const {
  // Too short a code occurs before the first SetCode, when the kind is EAN-8 and the text empty;
  // the test keeps the loop inside the string.
  const std::size_t n = kDataDigits[barcodeKind_];
  if (n == 0 || fullCode_.size() < n) return '\0';
  // Weights 3 and 1 alternate from the rightmost data digit, which weighs 3.
  // A character that is not a digit counts by its distance from '0' (such a
  // code is refused when drawn); the sum's remainder is taken as 0..9.
  long sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long value = static_cast<unsigned char>(fullCode_[i]) - '0';
    sum += (n - 1 - i) % 2 == 0 ? 3 * value : value;
  }
  // A character below '0' can make the sum negative, and % keeps the sign: -16 gives -6, which the
  // added 10 turns into 4.
  const long remainder = ((sum % 10) + 10) % 10;
  // For 1234565 the sum is 54 and the digit 6. For 1234567 it is 60, and the last modulo turns 10
  // into 0 instead of the character after '9'.
  return static_cast<char>('0' + (10 - remainder) % 10);
}

void TQelGenerateBarcode::SetShowText(bool showText) {
  showText_ = showText;
  sizeChanged_ = true;
}

void TQelGenerateBarcode::SetBarHeight(std::int32_t height) {
  barHeight_ = height;
  sizeChanged_ = true;
}

void TQelGenerateBarcode::SetScale(std::int32_t moduleWidth) {
  if (moduleWidth < 1) Fail(kBarcodeBadScaleText);
  // The factor applies to the font's present size, so calls accumulate: from 8 points, scales 2
  // and then 3 give 48 points with a module width of 3. The product is taken in 64 bits so that
  // the limits can be tested before narrowing.
  const std::int64_t size = static_cast<std::int64_t>(font_.Size()) * moduleWidth;
  // Such a font has a text line taller than any bitmap may be (and its bars
  // would be wider than that too).
  if (size > INT32_MAX || TQelCanvasFont::CharHeightOf(size) > TQelBitmap::kMaxDimension)
    Fail(kBarcodeBadScaleText);
  moduleWidth_ = moduleWidth;
  font_.SetSize(static_cast<std::int32_t>(size));
  sizeChanged_ = true;
}

void TQelGenerateBarcode::UpdateSize() {
  if (!sizeChanged_) return;
  std::int64_t height = barHeight_;
  std::int64_t margin = 0;
  if (showText_) {
    // Height() is negative, so subtracting it adds the text line: bars of 50 and an 8 point font
    // (-11) give 61.
    height -= font_.Height();
    margin = 3 * static_cast<std::int64_t>(font_.TextWidth(u"0")) / 2;
  }
  const TBarcodeGeometry& g = BarcodeGeometry[barcodeKind_];
  const auto length = static_cast<std::int64_t>(fullCode_.size());
  // EAN-13 gives (13 - 1) * 7 + 11 = 95 modules. Code 39 with three characters gives 36 + 24 + 2 *
  // 4 = 68, the four gaps lying between its five drawn characters.
  const std::int64_t modules = (length - g.UnencodedChars) * g.CharModules + g.EdgeModules +
                               static_cast<std::int64_t>(g.GapModules) * (length + 1);
  constexpr std::int64_t kMax = TQelBitmap::kMaxDimension;
  // Checked step by step so that nothing overflows.
  if (modules > kMax) Fail(kBarcodeBadScaleText);
  const std::int64_t bars = modules * moduleWidth_;
  const std::int64_t width = 2 * g.TextMargins * margin + bars;
  if (bars > kMax || width > kMax || height < 0 || height > kMax) Fail(kBarcodeBadScaleText);
  barBitmap_->SetSize(static_cast<int>(width), static_cast<int>(height));
  barsWidth_ = static_cast<std::int32_t>(bars);
  // Cleared last, so that an exception above leaves the size stale and the next call computes it
  // again.
  sizeChanged_ = false;
}

std::int32_t TQelGenerateBarcode::GetWidth() {
  UpdateSize();
  return barBitmap_->Width();
}

std::int32_t TQelGenerateBarcode::GetHeight() {
  UpdateSize();
  return barBitmap_->Height();
}

void TQelGenerateBarcode::Generate() {
  if (givenCode_.empty()) Fail(kBarcodeUnknownText);
  // SetCode has already put the right digit into the full code, so the given text is compared
  // again; otherwise a caller that swallowed its exception could still draw the corrected code.
  if (codeHasCheckDigit_ && checkDigit_ != '\0' && givenCode_.back() != checkDigit_)
    Fail(kBarcodeBadCrcText);
  UpdateSize();
  TQelBitmap& bitmap = *barBitmap_;
  // The width beyond the bars is two equal margins, so centring leaves one on each side for the
  // outer digits.
  int x = (bitmap.Width() - barsWidth_) / 2;
  paper_ = NearestPaletteBit(bitmap, TQelRgb{255, 255, 255});
  ink_ = NearestPaletteBit(bitmap, TQelRgb{0, 0, 0});
  // Spaces are never painted, only bars, so the whole bitmap must be paper before the first
  // element; this also removes an earlier drawing.
  FillBitmapRect(bitmap, 0, 0, bitmap.Width(), bitmap.Height(), paper_);
  // Long bars reach half a text line below the others. Without text the bitmap ends at the bar
  // height, and clipping makes both kinds equally long.
  longBarBottom_ = barHeight_ + font_.TextHeight(u"0") / 2;

  const fiscal::AnsiString& c = fullCode_;
  // The fixed indexes below rely on SetCode, which leaves exactly 8, 13 or 12 characters in the
  // full code for the EAN and UPC kinds.
  switch (barcodeKind_) {
    case kBarcodeEan8:
      x += DrawStartGuard(x, '\0', false, true);
      for (std::size_t i = 0; i < 4; ++i) x += DrawDigit(x, c[i], Pattern::L, false);
      x += DrawCentreGuard(x);
      for (std::size_t i = 4; i < 8; ++i) x += DrawDigit(x, c[i], Pattern::R, false);
      DrawEndGuard(x, '\0', false, true);
      break;
    case kBarcodeEan13: {
      if (!IsDigit(c[0])) Fail(kBarcodeBadCodeText);
      // The leading digit has no bars; the choice of L or G for the next six carries it. A leading
      // 4 selects LGLLGG, so c[2], c[5] and c[6] are drawn as G.
      const std::string_view parity = kEan13Parity[static_cast<std::size_t>(c[0] - '0')];
      x += DrawStartGuard(x, c[0], false, true);
      for (std::size_t i = 1; i < 7; ++i)
        x += DrawDigit(x, c[i], parity[i - 1] == 'G' ? Pattern::G : Pattern::L, false);
      x += DrawCentreGuard(x);
      for (std::size_t i = 7; i < 13; ++i) x += DrawDigit(x, c[i], Pattern::R, false);
      DrawEndGuard(x, '\0', false, true);
      break;
    }
    case kBarcodeUpcA:
      // The first and last digits have long bars, under which DrawDigit prints nothing; the guards
      // print them outside in the smaller font instead.
      x += DrawStartGuard(x, c[0], true, true);
      x += DrawDigit(x, c[0], Pattern::L, true);
      for (std::size_t i = 1; i < 6; ++i) x += DrawDigit(x, c[i], Pattern::L, false);
      x += DrawCentreGuard(x);
      for (std::size_t i = 6; i < 11; ++i) x += DrawDigit(x, c[i], Pattern::R, false);
      x += DrawDigit(x, c[11], Pattern::R, true);
      DrawEndGuard(x, c[11], true, true);
      break;
    default:
      x += DrawCode39Char(x, kCode39StartStop);
      for (char ch : c) {
        if (ch == kCode39StartStop) Fail(kBarcodeBadCodeText);
        x += DrawCode39Char(x, ch);
      }
      DrawCode39Char(x, kCode39StartStop);
      break;
  }
}

int TQelGenerateBarcode::DrawDigit(int x, char digit, Pattern pattern, bool longBars) {
  if (!IsDigit(digit)) Fail(kBarcodeBadCodeText);
  std::array<std::uint8_t, 4> widths = kEanDigitWidths[static_cast<std::size_t>(digit - '0')];
  if (pattern == Pattern::G) std::reverse(widths.begin(), widths.end());
  // Neighbouring elements must alternate between bar and space across the joins too. L and G start
  // with a space after the start guard's bar, and R starts with a bar because the centre guard
  // both begins and ends with a space.
  const int width = DrawElements(x, widths.data(), 4, pattern == Pattern::R, longBars);
  if (!longBars) PrintChar(x + 1, digit);
  return width;
}

int TQelGenerateBarcode::DrawStartGuard(int x, char printed, bool smallFont, bool longBars) {
  static constexpr std::uint8_t kGuard[kSideGuardModules] = {1, 1, 1};
  if (printed != '\0') PrintOuterDigit(x, printed, smallFont, false);
  return DrawElements(x, kGuard, kSideGuardModules, true, longBars);
}

int TQelGenerateBarcode::DrawEndGuard(int x, char printed, bool smallFont, bool longBars) {
  static constexpr std::uint8_t kGuard[kSideGuardModules] = {1, 1, 1};
  const int width = DrawElements(x, kGuard, kSideGuardModules, true, longBars);
  if (printed != '\0') PrintOuterDigit(x + width, printed, smallFont, true);
  return width;
}

int TQelGenerateBarcode::DrawCentreGuard(int x) {
  static constexpr std::uint8_t kGuard[kCentreGuardModules] = {1, 1, 1, 1, 1};
  return DrawElements(x, kGuard, kCentreGuardModules, false, showText_);
}

int TQelGenerateBarcode::DrawCode39Char(int x, char ch) {
  const TCode39Char* row = Code39Of(ch);
  if (row == nullptr) Fail(kBarcodeBadCodeText);
  std::array<std::uint8_t, 9> widths{};
  // Wide elements are two modules and narrow ones one, so three wide and six narrow make the 12
  // modules that BarcodeGeometry counts; changing the ratio means changing that table as well.
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = row->Wide[i] == '1' ? 2 : 1;
  const int width = DrawElements(x, widths.data(), 9, true, false);
  if (showText_) PrintChar(x + (width - font_.TextWidth(Single(ch))) / 2, ch);
  // The gap is left as paper and only added to the advance, so the next character starts beyond
  // it.
  return width + BarcodeGeometry[kBarcodeCode39].GapModules * moduleWidth_;
}

int TQelGenerateBarcode::DrawElements(int x, const std::uint8_t* widths, int count, bool barFirst,
                                      bool longBars) {
  int covered = 0;
  for (int i = 0; i < count; ++i) {
    const int w = widths[i] * moduleWidth_;
    // With barFirst the even elements are bars, otherwise the odd ones; a space only moves the
    // position on.
    if ((i % 2 == 0) == barFirst) FillBar(x + covered, w, longBars);
    covered += w;
  }
  return covered;
}

void TQelGenerateBarcode::FillBar(int x, int width, bool longBars) {
  FillBitmapRect(*barBitmap_, x, 0, x + width, longBars ? longBarBottom_ : barHeight_, ink_);
}

void TQelGenerateBarcode::PrintChar(int x, char ch) {
  if (showText_) font_.TextOut(*barBitmap_, x, barHeight_, Single(ch));
}

void TQelGenerateBarcode::PrintOuterDigit(int x, char digit, bool smallFont, bool right) {
  if (!showText_) return;
  const std::int32_t normalSize = font_.Size();
  const int normalWidth = font_.TextWidth(Single(digit));
  int top = barHeight_;
  if (smallFont) {
    const std::int32_t normalHeight = font_.Height();
    // Three quarters of 8 points is 6, whose height is -8 against -11, so the top moves down by 3
    // pixels.
    font_.SetSize(static_cast<std::int32_t>(3 * static_cast<std::int64_t>(normalSize) / 4));
    top += font_.Height() - normalHeight;  // the same bottom line
  }
  const int width = font_.TextWidth(Single(digit));
  // On the right the digit ends one and a half normal widths from the guard, whatever its own
  // size; on the left it ends about half its own width before the guard. With a normal width of 6
  // and a small one of 5 it starts at x + 4 or x - 7.
  const int left = right ? x + 3 * normalWidth / 2 - width : x - 3 * width / 2;
  font_.TextOut(*barBitmap_, left, top, Single(digit));
  // The font is shared with the size calculation and the other printed digits, so the reduced size
  // must not outlast this call.
  font_.SetSize(normalSize);
}

}  // namespace quillon
