// Barcode bitmaps: the kind and check digit chosen from the text, the
// widths of each symbology, the errors, and row 0 of one code of each kind
// against bit strings written out from the published patterns (1 = a bar).
#include "driver/common/qel_generate_barcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver/common/data_codec.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {
namespace {

using fiscal::AnsiString;

// The published EAN/UPC digit patterns, 1 = a bar module.
const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                            "0110001", "0101111", "0111011", "0110111", "0001011"};
// Each entry is the kR pattern of the same digit read backwards: 1110010 for 0 becomes 0100111.
const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                            "0111001", "0000101", "0010001", "0001001", "0010111"};
// Each entry is the kL pattern with bars and spaces exchanged: 0001101 for 0 becomes 1110010.
const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                            "1001110", "1010000", "1000100", "1001000", "1110100"};
// Two guards and the centre take 3 + 5 + 3 = 11 modules. Twelve digits of 7 modules bring that to
// 95, eight digits to 67.
const std::string kGuard = "101";
const std::string kCentre = "01010";

// Row y of the bitmap as the register receives it: through the invert mask,
// so that a 1 is a black dot.
std::string Row(const TQelBitmap& bitmap, int y) {
  std::vector<std::uint8_t> bytes(bitmap.RowBytes());
  // Only Width() bits are copied, so the padding at the end of the row plays no part.
  XorCopyBits(ConstField(bitmap.ScanLine(y), bitmap.RowBytes()), bitmap.Width(),
              GetMonochromeInvertMask(bitmap), Field(bytes.data(), bytes.size()));
  std::string bits;
  // The highest bit is the leftmost pixel: x = 9 is tested in byte 1 with 0x40.
  for (int x = 0; x < bitmap.Width(); ++x)
    bits += (bytes[static_cast<std::size_t>(x / 8)] & (0x80u >> (x % 8))) != 0 ? '1' : '0';
  return bits;
}

// Repeats each module m times: "101" at 2 becomes "110011".
std::string Scaled(const std::string& bits, int m) {
  std::string out;
  for (char b : bits) out.append(static_cast<std::size_t>(m), b);
  return out;
}

struct Barcode {
  TQelGenerateBarcode code;
  // The symbology and the check digit flag go in before the code, because SetCode judges the text
  // by both. Whatever SetCode or SetScale raises leaves through the constructor, so no
  // half-configured object reaches a test.
  Barcode(std::uint8_t symbology, bool hasCheckDigit, const AnsiString& text, int scale = 1,
          bool showText = false, int barHeight = 20) {
    code.SetSymbology(symbology);
    code.SetCodeHasCheckDigit(hasCheckDigit);
    code.SetBarHeight(barHeight);
    code.SetShowText(showText);
    code.SetCode(text);
    code.SetScale(scale);
  }
};

// Returns a text no error uses when nothing is raised, so a missing exception fails the comparison
// with a readable message.
std::u16string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const fiscal::Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

// Length and flag together choose the kind. Twelve digits are UPC-A when they include the check
// digit and EAN-13 data when they don't, so the same text appears in both roles.
TEST(Barcode, KindAndCheckDigitByLength) {
  struct Case {
    const char* name;
    std::uint8_t symbology;
    bool hasCheckDigit;
    const char* text;
    std::uint8_t kind;
    const char* full;
    char checkDigit;
  };
  // The digits are weighted 1 and 3 alternately, with 3 on the last data digit, and the check
  // digit fills the sum up to a multiple of 10. 400638133393 sums to 89, giving 1; 9638507 sums to
  // 86, giving 4. All zeros sum to 0 and must give 0, not 10.
  const Case cases[] = {
      {"EAN-13 with its digit", 0, true, "4006381333931", kBarcodeEan13, "4006381333931", '1'},
      {"EAN-13 data", 0, false, "400638133393", kBarcodeEan13, "4006381333931", '1'},
      {"EAN-8 with its digit", 0, true, "96385074", kBarcodeEan8, "96385074", '4'},
      {"EAN-8 data", 0, false, "9638507", kBarcodeEan8, "96385074", '4'},
      {"UPC-A with its digit", 0, true, "036000291452", kBarcodeUpcA, "036000291452", '2'},
      {"UPC-A data", 0, false, "03600029145", kBarcodeUpcA, "036000291452", '2'},
      {"twelve digits read as EAN-13 data", 0, false, "036000291452", kBarcodeEan13,
       "0360002914522", '2'},
      {"check digit 0", 0, false, "0000000", kBarcodeEan8, "00000000", '0'},
      {"Code 39", 1, true, "A-1", kBarcodeCode39, "A-1", '\0'},
      {"Code 39 without a check digit flag", 1, false, "ABC", kBarcodeCode39, "ABC", '\0'},
  };
  for (const Case& c : cases) {
    TQelGenerateBarcode b;
    b.SetSymbology(c.symbology);
    b.SetCodeHasCheckDigit(c.hasCheckDigit);
    b.SetCode(c.text);
    EXPECT_EQ(b.BarcodeKind(), c.kind) << c.name;
    EXPECT_EQ(b.FullCode(), c.full) << c.name;
    // The text as passed in is kept apart from FullCode, which has the computed digit added. Code
    // 39 gets no check digit, shown as '\0'.
    EXPECT_EQ(b.GivenCode(), c.text) << c.name;
    EXPECT_EQ(b.CheckDigit(), c.checkDigit) << c.name;
    EXPECT_TRUE(b.SizeChanged()) << c.name;
  }
}

TEST(Barcode, UnknownLengthsAndSymbologiesChangeNothing) {
  // Lengths are valid only together with the flag: 7 digits fail when a check digit is claimed,
  // and 13 fail when it is not.
  struct Case {
    std::uint8_t symbology;
    bool hasCheckDigit;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {0, true, "123456789"}, {0, false, "123456789"}, {0, true, "1234567890"},
      {0, false, "1234567890"}, {0, true, "1234567"},  {0, false, "1234567890123"},
      {0, true, ""},          {2, true, "96385074"},   {2, false, "A"},
      {255, true, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    TQelGenerateBarcode b;
    b.SetCode("96385074");
    // Asking for the width draws the code and clears the size mark, so the last check can tell
    // whether the refused SetCode set it.
    b.GetWidth();
    b.SetSymbology(c.symbology);
    b.SetCodeHasCheckDigit(c.hasCheckDigit);
    EXPECT_EQ(MessageOf([&] { b.SetCode(c.text); }), kBarcodeUnknownText) << c.text;
    EXPECT_EQ(b.GivenCode(), "96385074") << c.text;
    EXPECT_EQ(b.BarcodeKind(), kBarcodeEan8) << c.text;
    // Also shows that changing the symbology or the check digit flag doesn't by itself mark the
    // size as changed.
    EXPECT_FALSE(b.SizeChanged()) << c.text;
  }
}

TEST(Barcode, AWrongCheckDigitIsCorrectedInFullCodeAndRaisedAgainAtGenerate) {
  TQelGenerateBarcode b;
  b.SetBarHeight(10);
  // Unlike an unknown length, a wrong check digit raises only after the text and kind have been
  // stored, so the object has changed although SetCode failed.
  EXPECT_EQ(MessageOf([&] { b.SetCode("4006381333932"); }), kBarcodeBadCrcText);
  EXPECT_EQ(b.GivenCode(), "4006381333932");
  EXPECT_EQ(b.FullCode(), "4006381333931");
  EXPECT_EQ(b.BarcodeKind(), kBarcodeEan13);
  EXPECT_EQ(MessageOf([&] { b.Generate(); }), kBarcodeBadCrcText);
  // Drawn as given once the check is off.
  b.SetCodeHasCheckDigit(false);
  b.Generate();
  EXPECT_EQ(b.GetWidth(), 95);
}

// A Code 39 character takes 12 modules plus a gap of 2. With the start and stop characters and no
// gap after the last, n characters need 14 x (n + 2) - 2 = 14n + 26, so "A-1" is 68 wide.
TEST(Barcode, WidthsInModules) {
  struct Case {
    std::uint8_t symbology;
    const char* text;
    int modules;
  };
  // clang-format off
  const Case cases[] = {
      {0, "96385074", 67},
      {0, "4006381333931", 95},
      {0, "036000291452", 95},
      {1, "A", 14 * 1 + 26},
      {1, "A-1", 68},
      {1, "CODE 39 $/+%.", 14 * 13 + 26},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (int scale : {1, 3}) {
      Barcode b(c.symbology, true, c.text, scale);
      b.code.Generate();
      EXPECT_EQ(b.code.GetWidth(), c.modules * scale) << c.text << " at " << scale;
      EXPECT_EQ(b.code.BarsWidth(), c.modules * scale) << c.text;
      EXPECT_EQ(b.code.GetHeight(), 20) << c.text;
    }
  }
}

// Lower case and '#' have no Code 39 pattern, and '*' is reserved for start and stop. 0xC0 is
// negative where char is signed, so it must not be used directly as a table index.
TEST(Barcode, CharactersWithoutAPatternAreRefusedAtGenerate) {
  struct Case {
    std::uint8_t symbology;
    bool hasCheckDigit;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {1, true, "a"},          {1, true, "#"},           {1, true, "AB*C"},
      {1, true, "\xC0"},       {0, false, "40063813x339"}, {0, false, "x00638133393"},
      {0, false, "03600 29145"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Built outside MessageOf: SetCode has to accept these texts by length alone, and only drawing
    // finds the bad character.
    Barcode b(c.symbology, c.hasCheckDigit, c.text);
    EXPECT_EQ(MessageOf([&] { b.code.Generate(); }), kBarcodeBadCodeText) << c.text;
  }
}

TEST(Barcode, NoCodeAndBadScales) {
  TQelGenerateBarcode b;
  EXPECT_EQ(MessageOf([&] { b.Generate(); }), kBarcodeUnknownText);
  EXPECT_EQ(MessageOf([&] { b.SetScale(0); }), kBarcodeBadScaleText);
  EXPECT_EQ(MessageOf([&] { b.SetScale(-3); }), kBarcodeBadScaleText);
  // A refused scale leaves the module width as it was, and the font with it.
  EXPECT_EQ(b.ModuleWidth(), 1);
  EXPECT_EQ(b.GetFont().Size(), TQelCanvasFont::kDefaultSize);
}

TEST(Barcode, ABitmapAboveTheSizeLimitIsRefusedBeforeItIsMade) {
  Barcode small(0, true, "4006381333931");
  small.code.Generate();
  struct Case {
    const char* name;
    std::function<void(TQelGenerateBarcode&)> change;
  };
  // Each change is accepted by its setter and fails only when drawn. At scale 200 the bars need 95
  // x 200 = 19000 pixels, and 1200 Code 39 characters need 14 x 1200 + 26 = 16826.
  const Case cases[] = {
      {"bars too wide", [](TQelGenerateBarcode& b) { b.SetScale(200); }},
      {"bars too high",
       [](TQelGenerateBarcode& b) { b.SetBarHeight(TQelBitmap::kMaxDimension + 1); }},
      {"text line below the highest bars",
       [](TQelGenerateBarcode& b) {
         b.SetShowText(true);
         // Adding the text line to the largest int would overflow, so the height has to be checked
         // without wrapping round.
         b.SetBarHeight(INT32_MAX);
       }},
      {"negative height", [](TQelGenerateBarcode& b) { b.SetBarHeight(-1); }},
      {"too many Code 39 characters",
       [](TQelGenerateBarcode& b) {
         b.SetSymbology(kSymbologyCode39);
         b.SetCode(AnsiString(1200, 'A'));
       }},
  };
  for (const Case& c : cases) {
    Barcode b(0, true, "4006381333931");
    b.code.Generate();
    c.change(b.code);
    EXPECT_EQ(MessageOf([&] { b.code.Generate(); }), kBarcodeBadScaleText) << c.name;
    // The failed Generate leaves the size marked as changed, so GetWidth tries to draw again and
    // raises the same error. BarBitmap doesn't redraw, which is why it can still show the old
    // picture.
    EXPECT_EQ(MessageOf([&] { b.code.GetWidth(); }), kBarcodeBadScaleText) << c.name;
    EXPECT_EQ(b.code.BarBitmap().Width(), 95) << c.name << ": the old bitmap stays";
    EXPECT_EQ(b.code.BarBitmap().Height(), 20) << c.name;
  }
  // A module width whose font alone would exceed the limit is refused at once.
  TQelGenerateBarcode b;
  // The font alone, 8 points or about 10.7 pixels at 96 dpi, would be some 21333 pixels high at
  // this scale. At 200 it is about 2133, so there the setter accepts and Generate refuses.
  EXPECT_EQ(MessageOf([&] { b.SetScale(2000); }), kBarcodeBadScaleText);
  EXPECT_EQ(MessageOf([&] { b.SetScale(INT32_MAX); }), kBarcodeBadScaleText);
  EXPECT_EQ(b.ModuleWidth(), 1);
  // The widest that fits.
  Barcode widest(1, true, AnsiString(1168, 'A'));  // 14 x 1168 + 26 = 16378 modules
  widest.code.Generate();
  EXPECT_EQ(widest.code.GetWidth(), 16378);
}

TEST(Barcode, GoldenRowsFromThePublishedPatterns) {
  struct Case {
    const char* name;
    std::uint8_t symbology;
    const char* text;
    std::size_t modules;
    std::string row;
  };
  // The first EAN-13 digit isn't drawn; it selects L or G for the next six. A leading 4 means
  // LGLLGG, so 0 0 6 3 8 1 become L0 G0 L6 L3 G8 G1. UPC-A uses L throughout its left half, as
  // EAN-13 does after a leading 0.
  const Case cases[] = {
      {"EAN-13 4006381333931 (parity LGLLGG)", 0, "4006381333931", 95,
       kGuard + kL[0] + kG[0] + kL[6] + kL[3] + kG[8] + kG[1] + kCentre + kR[3] + kR[3] + kR[3] +
           kR[9] + kR[3] + kR[1] + kGuard},
      {"EAN-13 leading 0 (LLLLLL)", 0, "0123456789012", 95,
       kGuard + kL[1] + kL[2] + kL[3] + kL[4] + kL[5] + kL[6] + kCentre + kR[7] + kR[8] + kR[9] +
           kR[0] + kR[1] + kR[2] + kGuard},
      {"EAN-13 leading 9 (LGGLGL)", 0, "9780201379624", 95,
       kGuard + kL[7] + kG[8] + kG[0] + kL[2] + kG[0] + kL[1] + kCentre + kR[3] + kR[7] + kR[9] +
           kR[6] + kR[2] + kR[4] + kGuard},
      {"EAN-8 96385074", 0, "96385074", 67,
       kGuard + kL[9] + kL[6] + kL[3] + kL[8] + kCentre + kR[5] + kR[0] + kR[7] + kR[4] + kGuard},
      {"UPC-A 036000291452", 0, "036000291452", 95,
       kGuard + kL[0] + kL[3] + kL[6] + kL[0] + kL[0] + kL[0] + kCentre + kR[2] + kR[9] + kR[1] +
           kR[4] + kR[5] + kR[2] + kGuard},
      // *, A, -, 1, * with a gap of two narrow spaces after each character.
      {"Code 39 A-1", 1, "A-1", 68,
       std::string("100101101101") + "00" + "110101001011" + "00" + "100101011011" + "00" +
           "110100101011" + "00" + "100101101101"},
  };
  for (const Case& c : cases) {
    // Checks the expected string before the drawing, so a slip in the table isn't mistaken for a
    // fault in the generator.
    ASSERT_EQ(c.row.size(), c.modules) << c.name << ": the written row";
    for (int scale : {1, 2, 3}) {
      // With a bar height of 5 and no text, rows 0 and 4 are the first and last of the bitmap.
      Barcode b(c.symbology, true, c.text, scale, false, 5);
      b.code.Generate();
      EXPECT_EQ(Row(b.code.BarBitmap(), 0), Scaled(c.row, scale)) << c.name << " at " << scale;
      // The ordinary bars reach down to the last row.
      EXPECT_EQ(Row(b.code.BarBitmap(), 4), Scaled(c.row, scale)) << c.name;
    }
  }
}

TEST(Barcode, TextAddsMarginsAndALineBelowTheBars) {
  struct Case {
    const char* text;
    int modules;
    bool margins;
  };
  // clang-format off
  const Case cases[] = {
      {"4006381333931", 95, true}, {"036000291452", 95, true}, {"96385074", 67, false},
      {"A-1", 68, false}};
  // clang-format on
  // The font's height and the digits' width at the module widths: 8 points
  // at 96 dpi, multiplied by the module width.
  const int charHeight[] = {0, 11, 21, 32};
  for (const Case& c : cases) {
    for (int scale : {1, 2, 3}) {
      // Among these cases 68 modules occur only for Code 39, so the width serves to pick the
      // symbology.
      const std::uint8_t symbology = c.modules == 68 ? 1 : 0;
      Barcode plain(symbology, true, c.text, scale, false, 30);
      Barcode text(symbology, true, c.text, scale, true, 30);
      plain.code.Generate();
      text.code.Generate();
      const int digit = text.code.GetFont().TextWidth(u"0");
      EXPECT_GE(digit, 5 * scale) << "a digit of Arial is about 0.56 em wide";
      EXPECT_LE(digit, 7 * scale);
      // One and a half digit widths in whole pixels, on both sides: a digit 6 wide gives 9, so an
      // EAN-13 at scale 1 grows from 95 to 113.
      const int margin = c.margins ? 3 * digit / 2 : 0;
      EXPECT_EQ(plain.code.GetWidth(), c.modules * scale) << c.text;
      EXPECT_EQ(text.code.GetWidth(), c.modules * scale + 2 * margin) << c.text;
      EXPECT_EQ(text.code.GetHeight(), 30 + charHeight[scale]) << c.text;
      // The font height is negative, the usual sign for a character height as opposed to a cell
      // height.
      EXPECT_EQ(-text.code.GetFont().Height(), charHeight[scale]);
      // The bars stand where they stood, between the margins.
      const std::string bars = Row(plain.code.BarBitmap(), 0);
      const std::string row0 = Row(text.code.BarBitmap(), 0);
      EXPECT_EQ(row0.substr(static_cast<std::size_t>(margin), bars.size()), bars) << c.text;
      EXPECT_EQ(row0.substr(0, static_cast<std::size_t>(margin)),
                std::string(static_cast<std::size_t>(margin), '0'));
      // Something is printed in the text line.
      bool printed = false;
      // Bars take rows 0 to 29, so the search starts at the first row of the text line.
      for (int y = 30; y < text.code.GetHeight(); ++y)
        printed = printed || Row(text.code.BarBitmap(), y).find('1') != std::string::npos;
      EXPECT_TRUE(printed) << c.text;
    }
  }
}

TEST(Barcode, GuardBarsReachIntoTheTextLine) {
  Barcode b(0, true, "4006381333931", 2, true, 30);
  b.code.Generate();
  const int margin = 3 * b.code.GetFont().TextWidth(u"0") / 2;
  const int longBottom = 30 + b.code.GetFont().TextHeight(u"0") / 2;
  // Makes sure the row examined next, longBottom - 1, lies below row 30, where only lengthened
  // bars can still reach from above.
  ASSERT_GT(longBottom, 31);
  const std::string below = Row(b.code.BarBitmap(), longBottom - 1);
  // At scale 2 module m starts at pixel margin + 2m. The centre pattern begins at module 3 + 6 x 7
  // = 45 with a space, which puts its bars at 46 and 48.
  const auto at = [&](int module) { return below[static_cast<std::size_t>(margin + 2 * module)]; };
  // Start, centre and end guards: bars at modules 0, 2, 46, 48, 92, 94.
  for (int m : {0, 2, 46, 48, 92, 94}) EXPECT_EQ(at(m), '1') << "module " << m;
  // Below the long bars the guard columns are white.
  const std::string after = Row(b.code.BarBitmap(), longBottom);
  for (int m : {0, 2, 46, 48, 92, 94})
    EXPECT_EQ(after[static_cast<std::size_t>(margin + 2 * m)], '0') << "module " << m;
}

TEST(Barcode, UpcOuterDigitsStandInTheMargins) {
  Barcode b(0, true, "036000291452", 1, true, 30);
  b.code.Generate();
  const int margin = 3 * b.code.GetFont().TextWidth(u"0") / 2;
  // Collected over all rows of the text line, since a digit doesn't mark every row. The right
  // margin begins after the 95 modules of bars.
  bool left = false, right = false;
  for (int y = 30; y < b.code.GetHeight(); ++y) {
    const std::string row = Row(b.code.BarBitmap(), y);
    left = left || row.substr(0, static_cast<std::size_t>(margin)).find('1') != std::string::npos;
    right =
        right || row.substr(static_cast<std::size_t>(margin + 95)).find('1') != std::string::npos;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
  EXPECT_EQ(b.code.GetFont().Size(), 8) << "the normal size is back";
}

TEST(Barcode, PatternTables) {
  // Four elements, two bars and two spaces, must fill the 7 modules of a digit; otherwise the
  // total width would depend on the digits.
  for (const auto& w : kEanDigitWidths) EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 7);
  // Only a leading 0 has no G in its parity, which is what makes such an EAN-13 look like a UPC-A
  // code.
  for (std::size_t d = 0; d < kEan13Parity.size(); ++d)
    EXPECT_EQ(kEan13Parity[d].find('G') == std::string_view::npos, d == 0) << d;
  std::string seen;
  for (const TCode39Char& c : kCode39Chars) {
    // Three of the nine elements of a Code 39 character are wide, so all characters have equal
    // width, as the 14n + 26 formula needs.
    EXPECT_EQ(std::count(c.Wide.begin(), c.Wide.end(), '1'), 3) << c.Char;
    EXPECT_EQ(seen.find(c.Char), std::string::npos) << c.Char;
    seen += c.Char;
  }
  // 43 data characters and the '*' for start and stop, each listed once.
  EXPECT_EQ(seen.size(), 44u);
}

TEST(Barcode, SettersMarkTheSizeChanged) {
  TQelGenerateBarcode b;
  b.SetCode("96385074");
  // The last setter passes the same text again: SetCode marks the size even when nothing differs.
  const std::function<void()> setters[] = {[&] { b.SetShowText(true); }, [&] { b.SetBarHeight(3); },
                                           [&] { b.SetScale(2); }, [&] { b.SetCode("96385074"); }};
  for (const auto& set : setters) {
    // Draws again and clears the mark left by the previous setter, so each setter is judged alone.
    b.GetHeight();
    ASSERT_FALSE(b.SizeChanged());
    set();
    EXPECT_TRUE(b.SizeChanged());
  }
  // The font grows with the module width: 8 points at scale 2 make 16.
  EXPECT_EQ(b.GetFont().Size(), 16);
  EXPECT_EQ(b.GetFont().Name(), "Arial");
}

}  // namespace
}  // namespace quillon
