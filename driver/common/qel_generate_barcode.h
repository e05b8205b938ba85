#pragma once
// One barcode (EAN-8, EAN-13, UPC-A or Code 39) drawn into a one-bit bitmap
// of its own: black bars on a white ground from row 0 down, optionally with
// the human-readable characters in a text line below the bars. The ORNIK 2.x
// barcode printing sends row 0 (the register repeats it for the printed
// height) and, with text, the rows below it.
//
// Use: set Symbology and CodeHasCheckDigit, SetBarHeight, SetShowText,
// SetCode, SetScale, Generate, then GetWidth and GetHeight and the rows of
// BarBitmap(). Every failure is a fiscal::Exception with one of the four
// texts below.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "driver/common/qel_bitmap.h"
#include "driver/common/qel_canvas_font.h"
#include "platform/text/text.h"

namespace quillon {

inline constexpr char16_t kBarcodeUnknownText[] = u"Неизвестный штрих-код!";
inline constexpr char16_t kBarcodeBadCrcText[] = u"Неверный CRC штрих-кода!";
inline constexpr char16_t kBarcodeBadCodeText[] = u"Неверный штрих-код";
inline constexpr char16_t kBarcodeBadScaleText[] = u"Неверный масштаб";

// Symbology: what SetCode reads the text as.
inline constexpr std::uint8_t kSymbologyEanUpc = 0;  // the kind chosen by the length
inline constexpr std::uint8_t kSymbologyCode39 = 1;

// BarcodeKind.
inline constexpr std::uint8_t kBarcodeEan8 = 0;
inline constexpr std::uint8_t kBarcodeEan13 = 1;
inline constexpr std::uint8_t kBarcodeUpcA = 2;
inline constexpr std::uint8_t kBarcodeCode39 = 3;

struct TBarcodeGeometry {
  std::uint8_t EdgeModules;     // guard patterns, or the start and stop characters
  std::uint8_t CharModules;     // one character
  std::uint8_t UnencodedChars;  // characters without bars of their own
  std::uint8_t GapModules;      // the gap after each character, (length + 1) times
  std::uint8_t TextMargins;     // 1: characters stand outside the bars, left and right
};

// By BarcodeKind.
inline constexpr std::array<TBarcodeGeometry, 4> BarcodeGeometry = {{
    {11, 7, 0, 0, 0},   // EAN-8
    {11, 7, 1, 0, 1},   // EAN-13
    {11, 7, 0, 0, 1},   // UPC-A
    {24, 12, 0, 2, 0},  // Code 39
}};

// EAN/UPC digit patterns (ISO/IEC 15420): the four element widths of each
// digit's odd-parity left-hand pattern L, starting with a space. The
// even-parity pattern G takes them in reverse order, the right-hand pattern R
// in order starting with a bar.
inline constexpr std::array<std::array<std::uint8_t, 4>, 10> kEanDigitWidths = {{
    {3, 2, 1, 1},
    {2, 2, 2, 1},
    {2, 1, 2, 2},
    {1, 4, 1, 1},
    {1, 1, 3, 2},
    {1, 2, 3, 1},
    {1, 1, 1, 4},
    {1, 3, 1, 2},
    {1, 2, 1, 3},
    {3, 1, 1, 2},
}};

// The patterns of the left half of an EAN-13 by its leading digit.
inline constexpr std::array<std::string_view, 10> kEan13Parity = {
    "LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL",
};

// Code 39 (ISO/IEC 16388): each character's nine elements, bar first, bars
// and spaces alternating; a 1 marks a wide element (three of the nine).
struct TCode39Char {
  char Char;
  std::string_view Wide;
};
inline constexpr std::array<TCode39Char, 44> kCode39Chars = {{
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"},
    {'4', "000110001"}, {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"},
    {'8', "100100100"}, {'9', "001100100"}, {'A', "100001001"}, {'B', "001001001"},
    {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"}, {'F', "001011000"},
    {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"},
    {'O', "100010010"}, {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"},
    {'S', "001000110"}, {'T', "000010110"}, {'U', "110000001"}, {'V', "011000001"},
    {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"}, {'Z', "011010000"},
    {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
}};

class TQelGenerateBarcode {
 public:
  // ModuleWidth 1, BarHeight 0, Symbology 0, CodeHasCheckDigit true, no
  // text; the canvas font Arial, black, 8 points.
  TQelGenerateBarcode();
  virtual ~TQelGenerateBarcode();
  TQelGenerateBarcode(const TQelGenerateBarcode&) = delete;
  TQelGenerateBarcode& operator=(const TQelGenerateBarcode&) = delete;

  // Chooses BarcodeKind by Symbology and the length ("Неизвестный штрих-код!"
  // and nothing changed for a length no kind has, or another Symbology),
  // keeps the text, and adds or checks the check digit: a wrong one raises
  // "Неверный CRC штрих-кода!" with FullCode ending in the right one.
  void SetCode(const fiscal::AnsiString& code);
  // The EAN/UPC check digit over the data digits of FullCode; '\0' for
  // Code 39, which has none.
  char CalcCheckDigit() const;
  void SetShowText(bool showText);
  void SetBarHeight(std::int32_t height);
  // The module width in pixels; the font's size is multiplied by it. Below 1,
  // or a font whose height would exceed the bitmap size limit: "Неверный
  // масштаб".
  void SetScale(std::int32_t moduleWidth);
  // Recomputes the bitmap's size while SizeChanged. A size outside the
  // bitmap's limits raises "Неверный масштаб" before anything is allocated.
  void UpdateSize();
  std::int32_t GetWidth();
  std::int32_t GetHeight();
  TQelCanvasFont& GetFont() noexcept { return font_; }
  // Draws the current code ("Неизвестный штрих-код!" for none, "Неверный
  // CRC штрих-кода!" for a wrong given check digit, "Неверный штрих-код" for
  // a character the symbology cannot encode, the bitmap then partly drawn).
  void Generate();

  std::uint8_t Symbology() const noexcept { return symbology_; }
  void SetSymbology(std::uint8_t symbology) noexcept { symbology_ = symbology; }
  bool CodeHasCheckDigit() const noexcept { return codeHasCheckDigit_; }
  void SetCodeHasCheckDigit(bool has) noexcept { codeHasCheckDigit_ = has; }
  const TQelBitmap& BarBitmap() const noexcept { return *barBitmap_; }

  bool SizeChanged() const noexcept { return sizeChanged_; }
  std::int32_t BarsWidth() const noexcept { return barsWidth_; }
  std::int32_t BarHeight() const noexcept { return barHeight_; }
  std::int32_t ModuleWidth() const noexcept { return moduleWidth_; }
  const fiscal::AnsiString& GivenCode() const noexcept { return givenCode_; }
  const fiscal::AnsiString& FullCode() const noexcept { return fullCode_; }
  char CheckDigit() const noexcept { return checkDigit_; }
  bool ShowText() const noexcept { return showText_; }
  std::uint8_t BarcodeKind() const noexcept { return barcodeKind_; }

 private:
  enum class Pattern { L, G, R };

  // Each takes the start x in pixels and returns the width it covered.
  int DrawDigit(int x, char digit, Pattern pattern, bool longBars);
  int DrawStartGuard(int x, char printed, bool smallFont, bool longBars);
  int DrawEndGuard(int x, char printed, bool smallFont, bool longBars);
  int DrawCentreGuard(int x);
  int DrawCode39Char(int x, char ch);

  // Elements from x: widths in modules, bar first when `barFirst`.
  int DrawElements(int x, const std::uint8_t* widths, int count, bool barFirst, bool longBars);
  void FillBar(int x, int width, bool longBars);
  void PrintChar(int x, char ch);
  // An outer digit beside a guard: right of `x` when `right`.
  void PrintOuterDigit(int x, char digit, bool smallFont, bool right);

  std::unique_ptr<TQelBitmap> barBitmap_;
  TQelCanvasFont font_;
  bool sizeChanged_ = true;
  std::int32_t barsWidth_ = 0;
  std::int32_t barHeight_ = 0;
  std::int32_t moduleWidth_ = 1;
  fiscal::AnsiString givenCode_;
  fiscal::AnsiString fullCode_;
  char checkDigit_ = '\0';
  bool showText_ = false;
  bool codeHasCheckDigit_ = true;
  std::uint8_t barcodeKind_ = kBarcodeEan8;
  std::uint8_t symbology_ = kSymbologyEanUpc;
  // Set by Generate for the drawing steps.
  int longBarBottom_ = 0;
  bool ink_ = false;
  bool paper_ = true;
};

}  // namespace quillon
