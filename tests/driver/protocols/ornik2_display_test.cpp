// The ORNIK 2.x customer display and graphics on a fake server object: the
// segment and text payloads, barcodes, bit rows and bitmap files as dot
// lines, the picture memory and its loading with the progress window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "driver/protocols/ornik2.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/ornik2_bmp_fixtures.h"
#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeCall;
using Kind = TFakeCall::Kind;

// Each test follows one path: identify a model, fill the shared bag_, queue the register's
// answers, run one operation on host_, then compare what the fake server object recorded. Answers
// go in before the operation because the exchanges take them in order. Payloads() holds only the
// bytes sent while Server().Calls() also holds timeout changes, so an empty Calls() is the
// stronger proof that a refusal came first. ClearCalls() separates the steps of a test, as the
// records would otherwise pile up.
class Ornik2DisplayTest : public test::Ornik2Test {
 protected:
  // Writes the bytes into the test's own directory and returns the path for FileName. A name used
  // twice in one test overwrites the earlier file.
  std::string File(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_.Path() / name).string();
    test::WriteBytes(path, bytes);
    return path;
  }
  // The dot lines (0x8E) sent: repeat count, offset and bytes.
  struct TDot {
    // Both are two-byte values sent high byte first; the offset counts dots from the left edge,
    // not bytes.
    int repeat, offset;
    Bytes bits;
    bool operator==(const TDot&) const = default;
  };
  // Picks the 0x8E payloads out of everything sent, in sending order. Byte 1 is not kept, so a
  // test that cares about it compares Payloads() instead.
  std::vector<TDot> Dots() {
    std::vector<TDot> out;
    for (const Bytes& p : Payloads()) {
      if (p.empty() || p[0] != 0x8E) continue;
      // Needs the full six-byte header: 8E 03 00 06 00 70 F0 gives repeat 6, offset 112 and the
      // single byte F0.
      out.push_back({p[2] << 8 | p[3], p[4] << 8 | p[5], Bytes(p.begin() + 6, p.end())});
    }
    return out;
  }
  // Queues plain success answers, one per expected exchange. An answer that carries data has to be
  // queued at its own place between such runs.
  void AnswerOk(int times) {
    for (int i = 0; i < times; ++i) Answer({0x55, 0x00});
  }

  fiscal::test::TempDir dir_{"ornik2_display"};
  fiscal::ScriptedUiServices ui_;
  // Declared after ui_ so that it is destroyed first and never outlives the services it refers to.
  fiscal::ScopedUiServices uiScope_{ui_};
};

// ---- The customer display --------------------------------------------------------------------

TEST_F(Ornik2DisplayTest, DisplayDrawPlacesSegmentGroupsRightAlignedInTheDisplaysBitOrder) {
  struct Case {
    std::uint8_t model;
    const char* caption;
    Bytes payload;
  };
  // Three decimal digits make one position, and the driver reorders the bits: 1 becomes 0x02, 2
  // becomes 0x01, 4 becomes 0x20, 32 becomes 0x80. Model 3 has ten positions and model 14 eight;
  // missing groups on the left are sent as zero, so "255" lights only the last position and an
  // empty caption blanks the display.
  const Case cases[] = {
      {3, "255", {0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {3, "001002032", {0x2E, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01, 0x80}},
      {3, "001002004008016032064128", {0x2E, 0, 0, 0x02, 0x01, 0x20, 0x10, 0x08, 0x80, 0x04, 0x40}},
      {14, "", {0x2E, 0, 0, 0, 0, 0, 0, 0, 0}},
      {14, "000000000000000000000001", {0x2E, 0, 0, 0, 0, 0, 0, 0, 0x02}},
  };
  for (const Case& c : cases) {
    IdentifyAs(c.model);
    bag_.Caption = c.caption;
    host_.DisplayDraw();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{c.payload})) << c.caption;
  }
  // Model 14 matters for the caption of nine groups, which would fit the ten positions of model 3.
  // The others fail on a value over 255, an incomplete group, a letter and a sign.
  IdentifyAs(14);
  for (const char* bad : {"256", "12", "12a", "000000000000000000000000000", "-01"}) {
    bag_.Caption = bad;
    EXPECT_EQ(DriverError([&] { host_.DisplayDraw(); }),
              (Failure{kResultInvalidValue, kParamCaption, ""}))
        << bad;
  }
  EXPECT_TRUE(Payloads().empty());
}

TEST_F(Ornik2DisplayTest, DisplayWriteLightsDigitsFromTheRightAndAPointOnTheDigitBeforeIt) {
  struct Case {
    std::uint8_t model;
    const char* caption;
    Bytes payload;
  };
  // A point takes no position of its own but adds 0x40 to the character before it: '1' is 0x21, so
  // "1.5" ends in 0x61 0xB6, and a point after a space gives a bare 0x40. The digit codes are in
  // the same bit order as DisplayDraw, where group 006 would also give 0x21.
  const Case cases[] = {
      {14, "1.5", {0x2E, 0, 0, 0, 0, 0, 0, 0x61, 0xB6}},
      {3, "0123456789", {0x2E, 0x3F, 0x21, 0x9B, 0xB3, 0xA5, 0xB6, 0xBE, 0x23, 0xBF, 0xB7}},
      {14, "7 .", {0x2E, 0, 0, 0, 0, 0, 0, 0x23, 0x40}},
      {14, "12345678", {0x2E, 0x21, 0x9B, 0xB3, 0xA5, 0xB6, 0xBE, 0x23, 0xBF}},
  };
  for (const Case& c : cases) {
    IdentifyAs(c.model);
    bag_.Caption = c.caption;
    host_.DisplayWrite();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{c.payload})) << c.caption;
  }
  IdentifyAs(14);
  // The second point in "1..5" has no character left to sit on. Nine digits overflow the eight
  // positions with or without a point, and letters and the minus sign have no segment code.
  for (const char* bad : {"1..5", "1a", "123456789", "123456789.", "-1"}) {
    bag_.Caption = bad;
    EXPECT_EQ(DriverError([&] { host_.DisplayWrite(); }),
              (Failure{kResultInvalidValue, kParamCaption, ""}))
        << bad;
  }
  EXPECT_TRUE(Payloads().empty());
}

// The display code as its documentation lists the entries that are not the
// character's own byte (0x20..0x7D are).
constexpr const char* kDisplayCodeSource =
    "0x7E 0xE9; 0x7F 0xFF; 0x93 0xCA; 0x94 0xCB; 0x95 0xDF; 0xA4 0xEE; 0xA7 0xFD; 0xA8 0xA2; "
    "0xAB 0xC8; 0xB0 0xEF; 0xB6 0xFE; 0xB8 0xB5; 0xBA 0x7F; 0xBB 0xC9; 0xC0 0x41; 0xC1 0xA0; "
    "0xC2 0x42; 0xC3 0xA1; 0xC4 0xE0; 0xC5 0x45; 0xC6 0xA3; 0xC7 0xA4; 0xC8 0xA5; 0xC9 0xA6; "
    "0xCA 0x4B; 0xCB 0xA7; 0xCC 0x4D; 0xCD 0x48; 0xCE 0x4F; 0xCF 0xA8; 0xD0 0x50; 0xD1 0x43; "
    "0xD2 0x54; 0xD3 0xA9; 0xD4 0xAA; 0xD5 0x58; 0xD6 0xE1; 0xD7 0xAB; 0xD8 0xAC; 0xD9 0xE2; "
    "0xDA 0xAD; 0xDB 0xAE; 0xDC 0xC4; 0xDD 0xAF; 0xDE 0xB0; 0xDF 0xB1; 0xE0 0x61; 0xE1 0xB2; "
    "0xE2 0xB3; 0xE3 0xB4; 0xE4 0xE3; 0xE5 0x65; 0xE6 0xB6; 0xE7 0xB7; 0xE8 0xB8; 0xE9 0xB9; "
    "0xEA 0xBA; 0xEB 0xBB; 0xEC 0xBC; 0xED 0xBD; 0xEE 0x6F; 0xEF 0xBE; 0xF0 0x70; 0xF1 0x63; "
    "0xF2 0xBF; 0xF3 0x79; 0xF4 0xE4; 0xF5 0x78; 0xF6 0xE5; 0xF7 0xC0; 0xF8 0xC1; 0xF9 0xE6; "
    "0xFA 0xC2; 0xFB 0xC3; 0xFC 0xC4; 0xFD 0xC5; 0xFE 0xC6; 0xFF 0xC7.";

// Rebuilds the whole table from the text above and compares all 256 entries, so a stray extra
// entry fails as surely as a missing one.
TEST(Ornik2DisplayCode, TheTableHoldsItsSourceAndNothingElse) {
  std::array<int, 256> expected;
  // -1 marks a byte with no display character; AdvancedDisplayWrite refuses a caption holding one,
  // as its test shows with 0x98.
  expected.fill(-1);
  for (int c = 0x20; c <= 0x7D; ++c) expected[static_cast<std::size_t>(c)] = c;
  const char* at = kDisplayCodeSource;
  unsigned from = 0, to = 0;
  int used = 0, rows = 0;
  // %n stores the characters consumed but does not count towards the result, hence the comparison
  // with 2. It is reached only after a separator has matched, so every entry, the last included,
  // must end in ';' or '.' for the pointer to advance properly.
  while (std::sscanf(at, " 0x%x 0x%x%*[;.]%n", &from, &to, &used) == 2) {
    expected[from] = static_cast<int>(to);
    at += used;
    ++rows;
  }
  // Guards against a typing slip that ends the parse early: 14 entries below 0xC0 plus the 64 from
  // 0xC0 to 0xFF.
  ASSERT_EQ(rows, 78);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(DisplayCodeTable[static_cast<std::size_t>(b)], expected[static_cast<std::size_t>(b)])
        << b;
}

TEST_F(Ornik2DisplayTest, AdvancedDisplayWriteSendsSixteenDisplayCharactersOfTheLine) {
  bag_.LineNumber = 2;
  bag_.Caption = "\xC0\xC1";  // А, Б
  host_.AdvancedDisplayWrite();
  Bytes expected = {0x89, 0x01, 0x41, 0xA0};
  expected.resize(18, 0x20);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{expected}));

  struct Case {
    std::int32_t line;
    const char* caption;
    std::int32_t param;
  };
  // Bad captions are a control character, seventeen characters and a byte without a display code;
  // the bad lines lie on either side of 1 and 2.
  const Case cases[] = {{1, "a\tb", kParamCaption},
                        {1, "12345678901234567", kParamCaption},
                        {1, "\x98", kParamCaption},
                        {3, "ok", kParamLineNumber},
                        {0, "ok", kParamLineNumber}};
  Server().ClearCalls();
  for (const Case& c : cases) {
    bag_.LineNumber = c.line;
    bag_.Caption = c.caption;
    EXPECT_EQ(DriverError([&] { host_.AdvancedDisplayWrite(); }),
              (Failure{kResultInvalidValue, c.param, ""}))
        << c.caption;
  }
  EXPECT_TRUE(Payloads().empty());
}

// ---- Graphics --------------------------------------------------------------------------------

TEST_F(Ornik2DisplayTest, AModelWithoutGraphicsRefusesThemBeforeAnythingElse) {
  IdentifyAs(3);
  // A usable count and stream leave PrintBitMap no other reason to refuse. No FileName is set, so
  // the file operations would report a different error if they opened the file before checking the
  // model.
  bag_.Count = 1;
  bag_.OutboundStream = "255";
  for (TSlot op : {TSlot::PrintBarcode, TSlot::PrintBitMap, TSlot::PrintBitMapFromFile,
                   TSlot::AddPictureFromFile}) {
    EXPECT_EQ(DriverError([&] { host_.Run(op); }), (Failure{kResultUnsupported, 0, ""}));
  }
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(Ornik2DisplayTest, ABarcodeRepeatsItsBarLineForTheHeightAtTheModuleWidth) {
  IdentifyAs(19);
  bag_.Barcode = "12345670";
  bag_.PrintBarcodeText = false;
  bag_.Height = 50;
  bag_.Scale = 100;
  AnswerOk(1);
  host_.PrintBarcode();
  const auto narrow = Dots();
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0].repeat, 50);
  // The timeout is set before the exchange and put back to the default after it, so a slow print
  // does not change the waiting time of later commands.
  EXPECT_EQ(CallKinds(),
            (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}));
  EXPECT_EQ(Server().Calls()[0].Value, 20000);

  Server().ClearCalls();
  bag_.Scale = 200;
  AnswerOk(1);
  host_.PrintBarcode();
  const auto wide = Dots();
  ASSERT_EQ(wide.size(), 1u);
  // Scale stretches the height as well as the width: 50 at 200 percent is sent as 100 repeats of a
  // single line.
  EXPECT_EQ(wide[0].repeat, 100);
  // Module width 2: every dot of the narrow line twice.
  auto bit = [](const Bytes& b, std::size_t i) {
    // A dot past the end of the line reads as paper, so lines of different byte lengths can be
    // compared.
    return i / 8 < b.size() && (b[i / 8] & (0x80 >> (i % 8))) != 0;
  };
  int dots = 0;
  for (std::size_t i = 0; i < 8 * wide[0].bits.size(); ++i) {
    EXPECT_EQ(bit(wide[0].bits, i), bit(narrow[0].bits, i / 2)) << i;
    dots += bit(wide[0].bits, i);
  }
  // Two blank lines would also agree dot for dot; this shows that bars were really drawn.
  EXPECT_GT(dots, 40);
  // Centred by Alignment 1 on the 400-dot line.
  Server().ClearCalls();
  bag_.Alignment = 1;
  bag_.Scale = 100;
  bag_.PrintBarcodeText = true;
  // More answers than needed, because the number of text lines is not fixed by the test.
  AnswerOk(100);
  host_.PrintBarcode();
  const auto text = Dots();
  ASSERT_GT(text.size(), 2u);
  EXPECT_EQ(text[0].repeat, 50);
  // The bars travel as one repeated line, but the text below differs from line to line and is sent
  // a line at a time. Equal offsets and lengths keep it aligned under the bars.
  for (std::size_t i = 1; i < text.size(); ++i) EXPECT_EQ(text[i].repeat, 1);
  for (const TDot& d : text) {
    EXPECT_EQ(d.offset, text[0].offset);
    EXPECT_EQ(d.bits.size(), text[0].bits.size());
  }
  EXPECT_GT(text[0].offset, 150);
}

TEST_F(Ornik2DisplayTest, ABarcodeThatCannotBeDrawnOrRepeatedOrPlacedIsRefused) {
  struct Case {
    const char* name;
    const char* barcode;
    double scale;
    std::int32_t height;
    Failure failure;
  };
  // Height times scale must fit the two-byte repeat: 40000 at 200 percent is 80000, over 65535.
  // The enormous scale must be caught before it is turned into an integer size, and a NaN, which
  // fails every ordinary comparison, is reported against Scale itself.
  const Case cases[] = {
      {"letters", "12A4", 100, 50, {kResultInvalidValue, kParamBarCode, ""}},
      {"check digit", "12345671", 100, 50, {kResultInvalidValue, kParamBarCode, ""}},
      {"repeat over 16 bits", "12345670", 200, 40000, {kResultInvalidValue, kParamHeight, ""}},
      {"too wide", "12345670", 700, 1, {kResultPictureTooLarge, kParamBarCode, ""}},
      {"huge scale", "12345670", 1e12, 1, {kResultPictureTooLarge, kParamBarCode, ""}},
      {"no scale", "12345670", std::nan(""), 1, {kResultInvalidValue, kParamScale, ""}},
  };
  IdentifyAs(19);
  bag_.PrintBarcodeText = false;
  for (const Case& c : cases) {
    bag_.Barcode = c.barcode;
    bag_.Scale = c.scale;
    bag_.Height = c.height;
    EXPECT_EQ(DriverError([&] { host_.PrintBarcode(); }), c.failure) << c.name;
  }
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(Ornik2DisplayTest, ABitRowIsPrintedAsOneDotLineRepeatedAtTheScale) {
  IdentifyAs(14);
  bag_.StreamFormat = 0;
  bag_.OutboundStream = "255000";
  // A count of zero is no error: the operation succeeds without touching the server object, not
  // even its timeout.
  bag_.Count = 0;
  host_.PrintBitMap();
  EXPECT_TRUE(Server().Calls().empty());

  struct Case {
    double scale;
    std::int32_t count, alignment;
    Bytes payload;
  };
  // The row FF 00 is 16 dots. At 200 percent each dot doubles and 3 repeats become 6. At 50
  // percent 8 dots remain, F0, and 1.5 repeats round up to 2; Alignment 2 puts them against the
  // right edge of the 120-dot line, at 120 - 8 = 112 or 0x70.
  const Case cases[] = {
      {100, 3, 0, {0x8E, 0x03, 0x00, 0x03, 0x00, 0x00, 0xFF, 0x00}},
      {200, 3, 0, {0x8E, 0x03, 0x00, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
      {50, 3, 2, {0x8E, 0x03, 0x00, 0x02, 0x00, 0x70, 0xF0}},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.Scale = c.scale;
    bag_.Count = c.count;
    bag_.Alignment = c.alignment;
    AnswerOk(1);
    host_.PrintBitMap();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{c.payload})) << c.scale;
  }
}

TEST_F(Ornik2DisplayTest, ABitRowThatCannotBePrintedIsRefusedBeforeABitmapIsMade) {
  struct Case {
    const char* name;
    std::string stream;
    double scale;
    std::int32_t count;
    Failure failure;
  };
  std::string longest;
  // 263 bytes, one over the limit. Its case uses a scale of 1 percent, which shrinks 2104 dots to
  // about 21, so only the length check can refuse it and not the width check.
  for (int i = 0; i < 263; ++i) longest += "000";
  const Case cases[] = {
      {"empty", "", 100, 1, {kResultInvalidValue, kParamOutboundStream, ""}},
      {"not a stream", "25", 100, 1, {kResultInvalidValue, kParamOutboundStream, ""}},
      {"over 262 bytes", longest, 1, 1, {kResultInvalidValue, kParamOutboundStream, ""}},
      {"too wide",
       "255255255255255255255255255255255255255255255255255255255255255",
       100,
       1,
       {kResultPictureTooLarge, 0, ""}},
      {"huge scale", "255", 1e15, 1, {kResultPictureTooLarge, 0, ""}},
      {"repeat over 16 bits", "255", 200, 40000, {kResultInvalidValue, kParamCount, ""}},
  };
  IdentifyAs(14);
  bag_.StreamFormat = 0;
  for (const Case& c : cases) {
    bag_.OutboundStream = c.stream;
    bag_.Scale = c.scale;
    bag_.Count = c.count;
    EXPECT_EQ(DriverError([&] { host_.PrintBitMap(); }), c.failure) << c.name;
  }
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(Ornik2DisplayTest, ABitmapFilePrintsTheSameDotLinesInEitherPaletteOrder) {
  IdentifyAs(14);
  const auto& rows = test::SamplePicture();
  std::vector<TDot> expected;
  // Each row is expected as its own line with repeat 1, the blank row included, since skipping it
  // would shorten the picture.
  for (const std::string& row : rows) expected.push_back({1, 0, test::DotBytes(row)});
  for (bool blackFirst : {true, false}) {
    Server().ClearCalls();
    bag_.FileName =
        File(blackFirst ? "black.bmp" : "white.bmp", test::MonochromeBmp(rows, blackFirst));
    AnswerOk(5);
    host_.PrintBitMapFromFile();
    EXPECT_EQ(Dots(), expected) << blackFirst;
  }
  // Scaled by 200: each line twice, each dot twice.
  Server().ClearCalls();
  bag_.Scale = 200;
  AnswerOk(10);
  host_.PrintBitMapFromFile();
  const auto scaled = Dots();
  ASSERT_EQ(scaled.size(), 10u);
  // Ten printed dots become twenty: two full bytes and four bits of the third. The doubled height
  // is sent as two equal lines, not as one line with repeat 2.
  EXPECT_EQ(scaled[0].bits, (Bytes{0xFF, 0xFF, 0xF0, 0x00, 0x00}));
  EXPECT_EQ(scaled[1].bits, scaled[0].bits);
}

TEST_F(Ornik2DisplayTest, AFileThatIsNoMonochromeBitmapOrTooWideIsRefused) {
  IdentifyAs(14);
  const std::string wideRow(200, '#');
  struct Case {
    const char* name;
    std::string file;
    std::int32_t code;
  };
  // The first three fail as files. The last is a valid one-bit bitmap that fails only on width,
  // 200 dots against a 120-dot line, hence its different code.
  const Case cases[] = {
      {"24-bit", File("colour.bmp", test::TrueColourBmp(4, 2)), kResultBadPictureFile},
      {"missing", (dir_.Path() / "none.bmp").string(), kResultBadPictureFile},
      {"not a bitmap", File("text.bmp", {'h', 'i'}), kResultBadPictureFile},
      {"too wide", File("wide.bmp", test::MonochromeBmp({wideRow}, true)), kResultPictureTooLarge},
  };
  for (const Case& c : cases) {
    bag_.FileName = c.file;
    EXPECT_EQ(DriverError([&] { host_.PrintBitMapFromFile(); }), (Failure{c.code, 0, ""}))
        << c.name;
    EXPECT_EQ(DriverError([&] { host_.AddPictureFromFile(); }), (Failure{c.code, 0, ""})) << c.name;
  }
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(Ornik2DisplayTest, APictureLoadSendsItsLinesAndACancelDeletesThePartialPicture) {
  IdentifyAs(14);
  const auto& rows = test::SamplePicture();
  bag_.FileName = File("picture.bmp", test::MonochromeBmp(rows, true));
  AnswerOk(5);
  // The answer to the closing 0x9E carries the number the register gave the picture, which ends up
  // in PictureNumber.
  Answer({0x55, 0x00, 0x09});
  host_.AddPictureFromFile();
  std::vector<Bytes> expected;
  for (const std::string& row : rows) {
    Bytes line = {0x8B};
    const Bytes dots = test::DotBytes(row);
    line.insert(line.end(), dots.begin(), dots.end());
    expected.push_back(line);
  }
  expected.push_back({0x9E});
  EXPECT_EQ(Payloads(), expected);
  EXPECT_EQ(bag_.PictureNumber, 9);

  Server().ClearCalls();
  bag_.ShowProgress = true;
  // The load stops after three of the five lines. The register learns the picture's number only by
  // closing it, so the driver still sends 0x9E, reads 0x0A from the answer and deletes that
  // picture with 0x8A. The queued answers follow this order: three lines, the number, the
  // deletion.
  ui_.CancelAfterChecks(3);
  AnswerOk(3);
  Answer({0x55, 0x00, 0x0A});
  AnswerOk(1);
  EXPECT_EQ(DriverError([&] { host_.AddPictureFromFile(); }), (Failure{kResultUserAbort, 0, ""}));
  std::vector<Bytes> cancelled(expected.begin(), expected.begin() + 3);
  cancelled.push_back({0x9E});
  cancelled.push_back({0x8A, 0x0A});
  EXPECT_EQ(Payloads(), cancelled);
  const auto requests = ui_.Requests();
  // A single request, since the first load ran without ShowProgress. Its maximum is the number of
  // rows, and the window is closed even though the load ended in an error.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].progress.status, u"Запись");
  EXPECT_EQ(requests[0].progress.buttonCaption, u"Прервать");
  EXPECT_EQ(requests[0].progress.maximum, 5);
  EXPECT_TRUE(requests[0].closed);
}

TEST_F(Ornik2DisplayTest, PictureMemoryOperationsSendAndDecodeTheirLayouts) {
  IdentifyAs(14);
  // The count is two bytes, high first: 01 02 is 258. The picture number and the state follow as
  // one byte each.
  Answer({0x55, 0x00, 0x01, 0x02, 0x07, 0x03});
  host_.GetStatusPictureArray();
  EXPECT_EQ((std::vector<int>{bag_.Count, bag_.PictureNumber, bag_.PictureState}),
            (std::vector<int>{258, 7, 3}));
  bag_.PictureNumber = 4;
  // Width is one byte counting groups of eight dots, height two bytes: 01 00 is 256.
  Answer({0x55, 0x00, 0x05, 0x01, 0x00, 0x02});
  host_.GetStatusPicture();
  EXPECT_EQ((std::vector<int>{bag_.Width, bag_.Height, bag_.PictureState}),
            (std::vector<int>{5, 256, 2}));
  host_.ClearPictureArray();
  // DeleteLastPicture first asks for the array status to learn the last number, here 6, and then
  // deletes it. Clearing the memory uses the same 0x8A command with number 0.
  Answer({0x55, 0x00, 0x00, 0x02, 0x06, 0x00});
  host_.DeleteLastPicture();
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{{0x8C}, {0x90, 0x04}, {0x8A, 0x00}, {0x8C}, {0x8A, 0x06}}));

  Server().ClearCalls();
  // With last number 0 the driver must stop after the query, because 0x8A with 0 would mean
  // clearing the whole memory.
  Answer({0x55, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(DriverError([&] { host_.DeleteLastPicture(); }),
            (Failure{kResultBadPictureNumber, 0, ""}));
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8C}}));

  for (TSlot op :
       {TSlot::GetStatusPictureArray, TSlot::GetStatusPicture, TSlot::DeleteLastPicture}) {
    // One byte shorter than the layouts above, so decoding must fail instead of reading past the
    // end.
    Answer({0x55, 0x00, 0x00, 0x01, 0x01});
    EXPECT_EQ(DriverError([&] { host_.Run(op); }).Code, kResultBadDeviceData);
  }
}

TEST_F(Ornik2DisplayTest, AStoredPictureIsPrintedAtItsPlacementUnderTheLongTimeout) {
  IdentifyAs(14);
  bag_.PictureNumber = 2;
  bag_.PrintPurpose = 1;
  bag_.Alignment = 0;
  bag_.LeftMargin = 300;  // the register's concern, unchecked here
  AnswerOk(1);
  host_.PrintPicture();
  // 300 is sent as 01 2C. With Alignment 0 the picture's width is not needed, so no 0x90 query
  // comes first.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8D, 0x01, 0x02, 0x01, 0x2C}}));
  EXPECT_EQ(CallKinds(),
            (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}));

  Server().ClearCalls();
  bag_.Alignment = 1;
  bag_.LeftMargin = 0;
  // Centring needs the width, which only the register knows: 5 bytes are 40 dots, and (120 - 40) /
  // 2 = 40, or 0x28.
  Answer({0x55, 0x00, 0x05, 0x00, 0x10, 0x00});  // 40 dots wide
  AnswerOk(1);
  host_.PrintPicture();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x90, 0x02}, {0x8D, 0x01, 0x02, 0x00, 0x28}}));

  Server().ClearCalls();
  Answer({0x55, 0x00, 0x10, 0x00, 0x10, 0x00});  // 128 dots: does not fit
  EXPECT_EQ(DriverError([&] { host_.PrintPicture(); }),
            (Failure{kResultInvalidValue, kParamLeftMargin, ""}));
  // Only the width query went out; the print command was held back.
  EXPECT_EQ(Payloads().size(), 1u);
}

TEST_F(Ornik2DisplayTest, BagValuesAnotherDeviceSetAreCheckedAgainBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    TSlot op;
    std::function<void(TProperty&)> set;
    std::int32_t param;
  };
  const Case cases[] = {
      {"purpose", TSlot::DemoPrint, [](TProperty& p) { p.PrintPurpose = 4; }, kParamPrintPurpose},
      {"purpose of a row", TSlot::PrintBitMap, [](TProperty& p) { p.PrintPurpose = 0; },
       kParamPrintPurpose},
      {"count", TSlot::PrintBitMap, [](TProperty& p) { p.Count = -1; }, kParamCount},
      {"height", TSlot::PrintBarcode, [](TProperty& p) { p.Height = 70000; }, kParamHeight},
      {"picture", TSlot::GetStatusPicture, [](TProperty& p) { p.PictureNumber = 256; },
       kParamPictureNumber},
      {"margin", TSlot::PrintPicture, [](TProperty& p) { p.LeftMargin = -1; }, kParamLeftMargin},
      {"unit", TSlot::BeginReport,
       [](TProperty& p) {
         p.ReportType = 20;
         p.UnitType = 100;
       },
       kParamUnitType},
      {"route", TSlot::BeginReport,
       [](TProperty& p) {
         p.ReportType = 18;
         p.RateType = 2;
       },
       kParamRateType},
      {"receipt", TSlot::BeginReport,
       [](TProperty& p) {
         p.ReportType = 13;
         p.CheckNumber = 10000;
       },
       kParamCheckNumber},
  };
  IdentifyAs(14);
  for (const Case& c : cases) {
    // Starts each case from default values so that the bad value of the previous one cannot cause
    // the refusal. The count, stream and barcode set next are good, leaving the value from c.set
    // as the one at fault.
    bag_ = TProperty();
    bag_.Count = 1;
    bag_.OutboundStream = "255";
    bag_.Barcode = "12345670";
    c.set(bag_);
    EXPECT_EQ(DriverError([&] { host_.Run(c.op); }), (Failure{kResultInvalidValue, c.param, ""}))
        << c.name;
  }
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(Ornik2DisplayTest, DemoPrintWaitsWhileTheRegisterPrints) {
  bag_.PrintPurpose = 2;
  // The first answer accepts the print command; the next two answer the 0x45 polls. The driver
  // polls again after state 0x27 and stops at 0x00, so exactly two polls are expected.
  Answer({0x55, 0x00});
  Answer({0x55, 0x27, 0x00});
  Answer({0x55, 0x00, 0x00});
  host_.DemoPrint();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x82, 0x02, 0x00, 0x00}, {0x45}, {0x45}}));
}

}  // namespace
}  // namespace quillon
