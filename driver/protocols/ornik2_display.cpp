/*
 * Drives the customer display and the dot graphics of the register: an operation checks its
 * Properties, lays a command out in SendBuffer and passes the length to Send. The display methods
 * build the whole line before sending it, so a refused caption leaves the display as it was. The
 * graphics methods settle the printed size by arithmetic first, then turn bitmap rows into packed
 * dots with DotLine and send them one command at a time. SendBuffer is shared by every command, so
 * anything needed from a reply is taken out before the next command is built.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "driver/common/qel_bitmap.h"
#include "driver/common/qel_generate_barcode.h"
#include "driver/protocols/ornik2.h"
#include "driver/protocols/ornik2_records.h"

namespace quillon {
namespace {

constexpr std::uint8_t kCmdDisplaySegments = 0x2E;
constexpr std::uint8_t kCmdDemoPrint = 0x82;
constexpr std::uint8_t kCmdDeletePictures = 0x8A;
constexpr std::uint8_t kCmdLoadPictureLine = 0x8B;
constexpr std::uint8_t kCmdPictureMemory = 0x8C;
constexpr std::uint8_t kCmdPrintPicture = 0x8D;
constexpr std::uint8_t kCmdDotLine = 0x8E;
constexpr std::uint8_t kCmdDisplayLine = 0x89;
constexpr std::uint8_t kCmdPictureState = 0x90;

constexpr std::uint8_t kModeDemoPrinting = 0x27;
constexpr std::size_t kDisplayLineLength = 16;
// The most bytes a decoded PrintBitMap row may have, before scaling: 262 bytes are 2096 dots.
constexpr std::size_t kBitRowMax = 262;
// Repeat counts and offsets travel as two bytes, so 65535 is the largest value that survives the
// split.
constexpr std::int64_t kRepeatMax = 0xFFFF;

struct TCodePair {
  std::uint8_t From, To;
};

// The characters of the text line that are not their own display code.
// clang-format off
constexpr TCodePair kDisplayCodePairs[] = {
    {0x7E, 0xE9}, {0x7F, 0xFF}, {0x93, 0xCA}, {0x94, 0xCB}, {0x95, 0xDF}, {0xA4, 0xEE},
    {0xA7, 0xFD}, {0xA8, 0xA2}, {0xAB, 0xC8}, {0xB0, 0xEF}, {0xB6, 0xFE}, {0xB8, 0xB5},
    {0xBA, 0x7F}, {0xBB, 0xC9}, {0xC0, 0x41}, {0xC1, 0xA0}, {0xC2, 0x42}, {0xC3, 0xA1},
    {0xC4, 0xE0}, {0xC5, 0x45}, {0xC6, 0xA3}, {0xC7, 0xA4}, {0xC8, 0xA5}, {0xC9, 0xA6},
    {0xCA, 0x4B}, {0xCB, 0xA7}, {0xCC, 0x4D}, {0xCD, 0x48}, {0xCE, 0x4F}, {0xCF, 0xA8},
    {0xD0, 0x50}, {0xD1, 0x43}, {0xD2, 0x54}, {0xD3, 0xA9}, {0xD4, 0xAA}, {0xD5, 0x58},
    {0xD6, 0xE1}, {0xD7, 0xAB}, {0xD8, 0xAC}, {0xD9, 0xE2}, {0xDA, 0xAD}, {0xDB, 0xAE},
    {0xDC, 0xC4}, {0xDD, 0xAF}, {0xDE, 0xB0}, {0xDF, 0xB1}, {0xE0, 0x61}, {0xE1, 0xB2},
    {0xE2, 0xB3}, {0xE3, 0xB4}, {0xE4, 0xE3}, {0xE5, 0x65}, {0xE6, 0xB6}, {0xE7, 0xB7},
    {0xE8, 0xB8}, {0xE9, 0xB9}, {0xEA, 0xBA}, {0xEB, 0xBB}, {0xEC, 0xBC}, {0xED, 0xBD},
    {0xEE, 0x6F}, {0xEF, 0xBE}, {0xF0, 0x70}, {0xF1, 0x63}, {0xF2, 0xBF}, {0xF3, 0x79},
    {0xF4, 0xE4}, {0xF5, 0x78}, {0xF6, 0xE5}, {0xF7, 0xC0}, {0xF8, 0xC1}, {0xF9, 0xE6},
    {0xFA, 0xC2}, {0xFB, 0xC3}, {0xFC, 0xC4}, {0xFD, 0xC5}, {0xFE, 0xC6}, {0xFF, 0xC7},
};
// clang-format on

constexpr std::array<std::int16_t, 256> MakeDisplayCodeTable() {
  // The element type is wider than a byte so that -1, meaning the display has no such character,
  // stays distinct from all 256 codes.
  std::array<std::int16_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = 0x20; c <= 0x7D; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(c);
  // Runs after the identity range, so a pair would win if both named the same character. Character
  // 0xC0, for example, is shown with code 0x41, while 0x41 keeps its own code.
  for (const TCodePair& p : kDisplayCodePairs) t[p.From] = p.To;
  return t;
}

// Round half to even, as the bitmap scaling rounds.
std::int64_t RoundEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

// Dots are sent in whole bytes, so a width counts as the next multiple of 8: 8 stays 8, and 9
// becomes 16.
std::int64_t RoundUp8(std::int64_t dots) { return (dots + 7) / 8 * 8; }

// The size ScaleBitmap gives `dots` at `percent`, computed without a bitmap.
std::int64_t ScaledDots(std::int64_t dots, double percent) {
  // A picture never vanishes: 0 percent still gives one dot. Halves go to the even number, so 5
  // dots at 50 percent give 2 and 7 dots give 4. Callers compare this result with the line before
  // they scale, so it has to agree with ScaleBitmap.
  return std::max<std::int64_t>(1, RoundEven(static_cast<double>(dots) * percent * 0.01));
}

// The printed dots of a bitmap row, most significant bit leftmost.
std::vector<std::uint8_t> DotLine(const TQelBitmap& bitmap, int y, std::uint8_t mask) {
  // The mask is passed in because it belongs to the whole bitmap; callers work it out once and
  // reuse it for each row.
  std::vector<std::uint8_t> line(bitmap.RowBytes());
  XorCopyBits(ConstField(bitmap.ScanLine(y), line.size()), bitmap.Width(), mask, Field(line));
  return line;
}

}  // namespace

// Index it with an unsigned byte, and test for a negative entry before using the code.
const std::array<std::int16_t, 256> DisplayCodeTable = MakeDisplayCodeTable();

// The dot's bit 0x40 is in no other entry, so a dot can share a position with a digit: '1' with a
// dot is 0x21 | 0x40 = 0x61.
const std::array<TSegmentCode, 12> DisplaySegmentCodes = {{
    {'0', 0x3F},
    {'1', 0x21},
    {'2', 0x9B},
    {'3', 0xB3},
    {'4', 0xA5},
    {'5', 0xB6},
    {'6', 0xBE},
    {'7', 0x23},
    {'8', 0xBF},
    {'9', 0xB7},
    {' ', 0x00},
    {'.', 0x40},
}};

// DisplayWrite keeps its cells in an array of 10, so a larger result here needs a larger array
// there.
int DisplayPositions(std::int32_t model) noexcept {
  return model == 0 || model == 4 || model == 14 || model == 15 ? 8 : 10;
}

// ---- Customer display -----------------------------------------------------------------------

void TInternalOrnik_2_x::DisplayDraw() {
  // The caption is a row of three-digit decimal groups, one per position, each giving a segment
  // mask from 000 to 255.
  const AnsiString& caption = Properties.Caption;
  const auto positions = static_cast<std::size_t>(DisplayPositions(Model));
  // Fewer groups than positions are accepted, and an empty caption blanks the display.
  if (caption.size() > 3 * positions || caption.size() % 3 != 0) RefuseValue(kParamCaption);
  // Digits are checked before the arithmetic below, which relies on each character minus '0' being
  // 0 to 9.
  if (!std::all_of(caption.begin(), caption.end(), [](char c) { return c >= '0' && c <= '9'; }))
    RefuseValue(kParamCaption);
  // Bit n of a group lights the display's segment kSegmentBit[n].
  static constexpr int kSegmentBit[8] = {1, 0, 5, 4, 3, 7, 2, 6};
  const std::size_t groups = caption.size() / 3;
  SendBuffer[0] = kCmdDisplaySegments;
  // Positions that get no group must be blank rather than hold bytes of an earlier command.
  std::fill_n(SendBuffer.begin() + 1, positions, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    const int value =
        (caption[3 * g] - '0') * 100 + (caption[3 * g + 1] - '0') * 10 + (caption[3 * g + 2] - '0');
    // Three digits can reach 999, which is no byte. Nothing has been sent yet, so the refusal has
    // no effect on the display.
    if (value > 255) RefuseValue(kParamCaption);
    int segments = 0;
    // Group "129" has bits 0 and 7, which become bits 1 and 6, so 0x42 is sent.
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) segments |= 1 << kSegmentBit[bit];
    // Groups are aligned to the right: with 8 positions and 2 groups they land in bytes 7 and 8 of
    // the command.
    SendBuffer[1 + positions - groups + g] = static_cast<std::uint8_t>(segments);
  }
  Send(static_cast<std::int32_t>(1 + positions));
}

void TInternalOrnik_2_x::DisplayWrite() {
  // The text is laid out from its last character backwards, which aligns it to the right and lets
  // a dot wait for the digit before it. On 8 positions "12.5" puts 5 in position 8, the dot in 7,
  // then 2 into the same cell (0x9B | 0x40 = 0xDB), and 1 in 6.
  const AnsiString& caption = Properties.Caption;
  const int positions = DisplayPositions(Model);
  std::array<std::uint8_t, 10> shown{};
  int at = positions;  // the current position, 1 = leftmost
  for (auto c = caption.rbegin(); c != caption.rend(); ++c) {
    // Once position 1 is taken, a further character is refused, even a dot, as it would need a
    // cell of its own.
    if (at < 1) RefuseValue(kParamCaption);
    const auto code = std::find_if(DisplaySegmentCodes.begin(), DisplaySegmentCodes.end(),
                                   [&](const TSegmentCode& s) { return s.Char == *c; });
    if (code == DisplaySegmentCodes.end()) RefuseValue(kParamCaption);
    std::uint8_t& cell = shown[static_cast<std::size_t>(at - 1)];
    if (*c == '.') {
      // The bit is already set when two dots stand together with no digit or space between them;
      // one cell can show only one.
      if (cell & code->Segments) RefuseValue(kParamCaption);
      cell |= code->Segments;
    } else {
      cell |= code->Segments;
      // Only a digit or a space uses up the position. A dot leaves it open for the character to
      // its left.
      --at;
    }
  }
  SendBuffer[0] = kCmdDisplaySegments;
  std::copy_n(shown.begin(), positions, SendBuffer.begin() + 1);
  Send(1 + positions);
}

void TInternalOrnik_2_x::AdvancedDisplayWrite() {
  const AnsiString& caption = Properties.Caption;
  CheckInRange(Properties.LineNumber, 1, 2, kParamLineNumber);
  if (caption.size() > kDisplayLineLength) RefuseValue(kParamCaption);
  SendBuffer[0] = kCmdDisplayLine;
  // Lines are 1 and 2 for the caller but 0 and 1 in the command.
  SendBuffer[1] = static_cast<std::uint8_t>(Properties.LineNumber - 1);
  // The command carries all 16 characters, so a shorter caption is padded and wipes what the line
  // showed before.
  std::fill_n(SendBuffer.begin() + 2, kDisplayLineLength, 0x20);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Without the cast a character from 0x80 up could be negative where char is signed, and would
    // index outside the table.
    const std::int16_t code = DisplayCodeTable[static_cast<std::uint8_t>(caption[i])];
    if (code < 0) RefuseValue(kParamCaption);
    SendBuffer[2 + i] = static_cast<std::uint8_t>(code);
  }
  Send(static_cast<std::int32_t>(2 + kDisplayLineLength));
}

// ---- Graphics -------------------------------------------------------------------------------

void TInternalOrnik_2_x::CheckGraphics() const {
  // A line length of zero dots marks a register that cannot take these dot commands.
  if (PixelLineLength == 0) throw EErrorDrv(kResultUnsupported);
}

// Sends one row of dots that the register prints `repeat` times, starting `offset` dots from the
// left. Callers keep `repeat` within kRepeatMax, because the casts below silently drop higher
// bits.
void TInternalOrnik_2_x::SendDotLine(std::int32_t repeat, std::int32_t offset, ConstField line) {
  CheckInRange(Properties.PrintPurpose, 1, 3, kParamPrintPurpose);
  SendBuffer[0] = kCmdDotLine;
  SendBuffer[1] = static_cast<std::uint8_t>(Properties.PrintPurpose);
  // High byte first: a repeat of 300 goes out as 0x01, 0x2C.
  SendBuffer[2] = static_cast<std::uint8_t>(repeat >> 8);
  SendBuffer[3] = static_cast<std::uint8_t>(repeat);
  SendBuffer[4] = static_cast<std::uint8_t>(offset >> 8);
  SendBuffer[5] = static_cast<std::uint8_t>(offset);
  std::copy(line.begin(), line.end(), SendBuffer.begin() + 6);
  Send(static_cast<std::int32_t>(6 + line.size()));
}

namespace {
// The picture scale, refused when it is no size at all.
double CheckedScale(double scale) {
  // NaN compares false with everything, so the sign test alone would let it through. Zero is
  // accepted because the sizes made from it are raised to one dot.
  if (!std::isfinite(scale) || scale < 0) RefuseValue(kParamScale);
  return scale;
}
}  // namespace

void TInternalOrnik_2_x::PrintBarcode() {
  CheckGraphics();
  TProperty& p = Properties;
  // The scale is a percentage and the module a whole number of dots: 250 gives 2.5, rounded to 2,
  // and anything below 50 still gives 1.
  const std::int64_t module =
      std::max<std::int64_t>(1, RoundEven(CheckedScale(PictureScale()) * 0.01));
  // A module wider than the line cannot fit: nothing is drawn.
  if (module > PixelLineLength) throw EErrorDrv(kResultPictureTooLarge, kParamBarCode);
  CheckInRange(p.Height, 0, kRepeatMax, kParamHeight);
  // Worked out in 64 bits, so a product too big for the command is seen and refused: height 30000
  // with module 3 is 90000.
  const std::int64_t repeat = static_cast<std::int64_t>(p.Height) * module;
  if (repeat > kRepeatMax) RefuseValue(kParamHeight);
  CheckInRange(p.PrintPurpose, 1, 3, kParamPrintPurpose);

  TQelGenerateBarcode barcode;
  std::int32_t width = 0;
  try {
    // The range is checked before the cast to a byte, where 256 would turn into type 0.
    if (p.BarcodeType < 0 || p.BarcodeType > kSymbologyCode39) RefuseValue(kParamBarCode);
    barcode.SetSymbology(static_cast<std::uint8_t>(p.BarcodeType));
    barcode.SetCodeHasCheckDigit(p.BarcodeControlCode);
    // One dot is enough because the register makes the bar height by repeating the row.
    barcode.SetBarHeight(1);
    barcode.SetShowText(p.PrintBarcodeText);
    barcode.SetCode(p.Barcode);
    barcode.SetScale(static_cast<std::int32_t>(module));
    // The width is asked for before Generate, so a code too wide for the line is refused without
    // being drawn.
    width = barcode.GetWidth();
    if (RoundUp8(width) > PixelLineLength) throw EErrorDrv(kResultPictureTooLarge, kParamBarCode);
    barcode.Generate();
  } catch (const EErrorDrv&) {
    // This handler stands before the wider one so that a too-large picture keeps its own result
    // code.
    throw;
  } catch (const fiscal::Exception&) {
    RefuseValue(kParamBarCode);
  }
  const TQelBitmap& bitmap = barcode.BarBitmap();
  const std::int32_t offset = PictureLeftOffset(width);
  const std::uint8_t mask = GetMonochromeInvertMask(bitmap);
  UnderOwnTimeouts([&](IKvPortConnect& port) {
    port.SetPCENQTimeout(kOrnikLongAnswerTimeout);
    // The bars take one command whatever their height; the rows below, which carry the text,
    // differ from each other and are sent singly.
    SendDotLine(static_cast<std::int32_t>(repeat), offset, DotLine(bitmap, 0, mask));
    if (p.PrintBarcodeText)
      for (int y = 1; y < bitmap.Height(); ++y) SendDotLine(1, offset, DotLine(bitmap, y, mask));
  });
}

void TInternalOrnik_2_x::PrintBitMap() {
  CheckGraphics();
  TProperty& p = Properties;
  CheckInRange(p.Count, 0, kRepeatMax, kParamCount);
  // Nothing to print is a success, and the stream is not even decoded.
  if (p.Count == 0) return;
  std::vector<std::uint8_t> row(kSendBufferSize);
  int n = 0;
  try {
    n = StreamTextToBytes(p.OutboundStream, p.StreamFormat, Field(row), 0);
  } catch (const fiscal::Exception&) {
    RefuseValue(kParamOutboundStream);
  }
  // An empty row is refused as well as one that is too long.
  if (n <= 0 || static_cast<std::size_t>(n) > kBitRowMax) RefuseValue(kParamOutboundStream);
  const double scale = CheckedScale(PictureScale());
  // The printed size is known before any bitmap is made.
  const std::int64_t width = ScaledDots(8 * n, scale);
  if (RoundUp8(width) > PixelLineLength) throw EErrorDrv(kResultPictureTooLarge);
  // Vertical scaling is applied to the count, not to the bitmap: 10 lines at 150 percent become 15
  // repeats.
  const std::int64_t repeat = ScaledDots(p.Count, scale);
  if (repeat > kRepeatMax) RefuseValue(kParamCount);
  CheckInRange(p.PrintPurpose, 1, 3, kParamPrintPurpose);

  // Every line is the same row: one line, scaled across, repeated.
  const auto bitmap = CreateMonochromeBitmap();
  bitmap->SetSize(8 * n, 1);
  // The bits are inverted on the way in, and DotLine applies the bitmap's own mask on the way out.
  XorCopyBits(ConstField(row.data(), static_cast<std::size_t>(n)), 8 * n, 0xFF,
              Field(bitmap->ScanLine(0), static_cast<std::size_t>(n)));
  // The height stays at 100 percent because the repeat count already holds the vertical scale;
  // only row 0 is sent.
  ScaleBitmap(*bitmap, scale, 100);
  SendDotLine(static_cast<std::int32_t>(repeat), PictureLeftOffset(bitmap->Width()),
              DotLine(*bitmap, 0, GetMonochromeInvertMask(*bitmap)));
}

namespace {
// FileName loaded and scaled for printing on a line of `lineDots`.
std::unique_ptr<TQelBitmap> LoadPicture(const AnsiString& fileName, double scale,
                                        std::int32_t lineDots) {
  std::unique_ptr<TQelBitmap> bitmap;
  try {
    bitmap = LoadMonochromeBitmapFile(fileName);
  } catch (const fiscal::Exception&) {
    throw EErrorDrv(kResultBadPictureFile);
  }
  // Called only for its refusal. It follows the load, so a bad file is reported ahead of a bad
  // scale.
  CheckedScale(scale);
  const std::int64_t width = ScaledDots(bitmap->Width(), scale);
  const std::int64_t height = ScaledDots(bitmap->Height(), scale);
  // Tested before scaling, so an oversized bitmap is never built. The width counts in whole bytes:
  // 100 dots at 50 percent are 50, which need 56 on the line.
  if (RoundUp8(width) > lineDots || height > TQelBitmap::kMaxDimension)
    throw EErrorDrv(kResultPictureTooLarge);
  ScaleBitmap(*bitmap, scale, scale);
  return bitmap;
}
}  // namespace

void TInternalOrnik_2_x::PrintBitMapFromFile() {
  CheckGraphics();
  // SendDotLine checks this too, but here a bad value is refused before the file is read.
  CheckInRange(Properties.PrintPurpose, 1, 3, kParamPrintPurpose);
  const auto bitmap = LoadPicture(Properties.FileName, PictureScale(), PixelLineLength);
  const std::int32_t offset = PictureLeftOffset(bitmap->Width());
  const std::uint8_t mask = GetMonochromeInvertMask(*bitmap);
  for (int y = 0; y < bitmap->Height(); ++y) SendDotLine(1, offset, DotLine(*bitmap, y, mask));
}

void TInternalOrnik_2_x::AddPictureFromFile() {
  CheckGraphics();
  const auto bitmap = LoadPicture(Properties.FileName, PictureScale(), PixelLineLength);
  const std::uint8_t mask = GetMonochromeInvertMask(*bitmap);
  // The callback sends one line by its index and rebuilds the command from scratch each time. No
  // offset goes with it; PrintPicture chooses the place.
  LoadPictureLines(static_cast<std::size_t>(bitmap->Height()), [&](std::size_t y) {
    const auto line = DotLine(*bitmap, static_cast<int>(y), mask);
    SendBuffer[0] = kCmdLoadPictureLine;
    std::copy(line.begin(), line.end(), SendBuffer.begin() + 1);
    Send(static_cast<std::int32_t>(1 + line.size()));
  });
}

void TInternalOrnik_2_x::PrintPicture() {
  TProperty& p = Properties;
  CheckInRange(p.PictureNumber, 1, 255, kParamPictureNumber);
  CheckInRange(p.PrintPurpose, 1, 3, kParamPrintPurpose);
  std::int32_t offset = 0;
  if (p.Alignment != 0) {
    // Aligning needs the picture's width, which only the register knows, so it is asked first.
    SendBuffer[0] = kCmdPictureState;
    SendBuffer[1] = static_cast<std::uint8_t>(p.PictureNumber);
    Send(2);
    // The width comes back in bytes, so 48 means 384 dots.
    offset = PictureLeftOffset(ReplyField(2, 1)[0] * 8);
  } else {
    CheckInRange(p.LeftMargin, 0, kRepeatMax, kParamLeftMargin);
    offset = p.LeftMargin;
  }
  UnderOwnTimeouts([&](IKvPortConnect& port) {
    port.SetPCENQTimeout(kOrnikLongAnswerTimeout);
    // Filled only now because the width query above uses the same buffer.
    SendBuffer[0] = kCmdPrintPicture;
    SendBuffer[1] = static_cast<std::uint8_t>(p.PrintPurpose);
    SendBuffer[2] = static_cast<std::uint8_t>(p.PictureNumber);
    SendBuffer[3] = static_cast<std::uint8_t>(offset >> 8);
    SendBuffer[4] = static_cast<std::uint8_t>(offset);
    Send(5);
  });
}

void TInternalOrnik_2_x::GetStatusPictureArray() {
  SendBuffer[0] = kCmdPictureMemory;
  Send(1);
  // The reply holds the count in two bytes, high first, then the picture number and the state.
  const ConstField r = ReplyField(2, 4);
  Properties.Count = r[0] << 8 | r[1];
  Properties.PictureNumber = r[2];
  Properties.PictureState = r[3];
}

void TInternalOrnik_2_x::GetStatusPicture() { QueryPicture(kCmdPictureState); }

void TInternalOrnik_2_x::ClearPictureArray() {
  SendBuffer[0] = kCmdDeletePictures;
  SendBuffer[1] = 0;
  Send(2);
}

void TInternalOrnik_2_x::DeleteLastPicture() {
  SendBuffer[0] = kCmdPictureMemory;
  Send(1);
  const std::uint8_t last = ReplyField(2, 4)[2];
  // Zero must stop here: the delete command with number 0 is exactly what ClearPictureArray sends.
  if (last == 0) throw EErrorDrv(kResultBadPictureNumber);
  SendBuffer[0] = kCmdDeletePictures;
  SendBuffer[1] = last;
  Send(2);
}

void TInternalOrnik_2_x::DemoPrint() {
  CheckInRange(Properties.PrintPurpose, 1, 3, kParamPrintPurpose);
  SendBuffer[0] = kCmdDemoPrint;
  SendBuffer[1] = static_cast<std::uint8_t>(Properties.PrintPurpose);
  SendBuffer[2] = 0;
  SendBuffer[3] = 0;
  Send(4);
  // The call does not return right after the Send but hands over to WaitForMode, with the demo
  // mode in one set and mode 0x00 in the other.
  WaitForMode(ModeSet({kModeDemoPrinting}), ModeSet({0x00}));
}

}  // namespace quillon
