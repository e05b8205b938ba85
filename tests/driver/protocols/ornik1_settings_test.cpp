// The ORNIK 1.x settings: values by purpose, captions by purpose and model,
// raw cells by table, row and field with the size read first, and the
// customer display's segment code.

#include <gtest/gtest.h>

#include <string>

#include "tests/driver/protocols/ornik1_test_util.h"

namespace quillon {
namespace {

using test::Bytes;

// The fixture adds nothing to its base; it gives these tests their own suite name. Tests write
// properties straight into bag_, run the operation through host_ and look at the payloads the fake
// server recorded.
class Ornik1SettingsTest : public test::Ornik1Test {};

// ---- Values ---------------------------------------------------------------------------------

// The registers' own map: purpose, table, row, field, bytes.
// clang-format off
constexpr const char* kValueMap = R"(
| 0 | 2 | 1 | 1 | 1 |
| 1 | 2 | 1 | 2 | 1 |
| 2 | 2 | 1 | 3 | 1 |
| 3 | 2 | 1 | 4 | 1 |
| 4 | 2 | 1 | 5 | 1 |
| 5 | 2 | 1 | 6 | 1 |
| 6 | 2 | 1 | 7 | 1 |
| 7 | 2 | 1 | 9 | 1 |
| 8 | 2 | 1 | 10 | 1 |
| 9 | 2 | 1 | 11 | 1 |
| 10 | 2 | 1 | 12 | 1 |
| 11 | 4 | 1 | 1 | 1 |
| 12 | 4 | 2 | 1 | 1 |
| 13 | 4 | 1 | 2 | 2 |
| 14 | 4 | 2 | 2 | 2 |
)";
// clang-format on

TEST_F(Ornik1SettingsTest, EachValuePurposeReadsAndWritesItsCell) {
  // The table covers purposes 0 to 14. The loop adds 15 to 30, which follow one rule: table 8, row
  // purpose - 14, field 1, two bytes. Purpose 15 is row 1 and purpose 30 is row 16, which makes 31
  // rows together.
  auto rows = test::TableRows(kValueMap);
  for (int purpose = 15; purpose <= 30; ++purpose)
    rows.push_back({std::to_string(purpose), "8", std::to_string(purpose - 14), "1", "2"});
  ASSERT_EQ(rows.size(), 31u);
  for (const auto& r : rows) {
    const int purpose = std::stoi(r[0]);
    const auto table = static_cast<std::uint8_t>(std::stoi(r[1]));
    const auto row = static_cast<std::uint8_t>(std::stoi(r[2]));
    const auto field = static_cast<std::uint8_t>(std::stoi(r[3]));
    const bool two = r[4] == "2";
    Server().ClearCalls();
    bag_.ValuePurpose = purpose;
    // Cell bytes follow the 0x55 0x00 header as packed decimal: 0x42 is 42, not 66, and 0x12 0x34
    // in a two-byte cell is 12.34.
    Answer(two ? Bytes{0x55, 0x00, 0x12, 0x34} : Bytes{0x55, 0x00, 0x42});
    host_.GetValue();
    EXPECT_DOUBLE_EQ(bag_.Value, two ? 12.34 : 42) << purpose;
    // A two-byte cell keeps two decimals, so 12.5 goes out as 0x12 0x50. A one-byte cell keeps
    // whole numbers, so 7.6 is rounded to 8 rather than cut to 7.
    bag_.Value = two ? 12.5 : 7.6;
    Answer({0x55, 0x00});
    host_.SetValue();
    // A write is 0x50, table, row with the high byte first, field, then the data. The read has the
    // same address after 0x46.
    Bytes written = {0x50, table, 0x00, row, field};
    if (two) {
      written.insert(written.end(), {0x12, 0x50});
    } else {
      written.push_back(0x08);
    }
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, table, 0x00, row, field}, written}))
        << purpose;
  }
  // Purpose 31 lies inside the setter's range of 0 to 79 but has no cell on this register, so the
  // operation itself must refuse it without sending.
  bag_.ValuePurpose = 31;
  Server().ClearCalls();
  const Failure f = DriverError([&] { host_.GetValue(); });
  EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{-12, -2}));
  EXPECT_TRUE(Server().Exchanges().empty());
}

TEST_F(Ornik1SettingsTest, AValueThatItsCellCannotHoldIsRefusedAndTheSpeedCodeSelectsItsIndex) {
  struct Refused {
    int purpose;
    double value;
  };
  // The limits apply to the value as it would be stored. Purpose 3 has one byte, and 99.5 would
  // round to 100, which needs a third digit. Two-byte cells end at 99.99, so 100 is too large and
  // 99.999 would round up to 100.00. Negative values have no form in the cell.
  for (const Refused& c : {Refused{3, 99.5}, Refused{3, -0.5}, Refused{13, 100}, Refused{20, -1},
                           Refused{20, 99.999}}) {
    Server().ClearCalls();
    bag_.ValuePurpose = c.purpose;
    bag_.Value = c.value;
    const Failure f = DriverError([&] { host_.SetValue(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{-6, -1})) << c.purpose << " " << c.value;
    EXPECT_TRUE(Server().Exchanges().empty());
  }
  struct Speed {
    double code;
    std::int32_t intProtocol;
  };
  // Writing purpose 7 also passes a speed index along with the exchange. The index is not the code
  // plus two throughout: 1, 2 and 3 give 3, 4 and 5, but 4 gives 7. The code is rounded first, so
  // 0.6 counts as 1 and gives 3.
  for (const Speed& s : {Speed{1, 3}, Speed{2, 4}, Speed{4, 7}, Speed{3, 5}, Speed{0.6, 3}}) {
    Server().ClearCalls();
    bag_.ValuePurpose = 7;
    bag_.Value = s.code;
    Answer({0x55, 0x00});
    host_.SetValue();
    ASSERT_EQ(Server().Exchanges().size(), 1u);
    EXPECT_EQ(Server().Exchanges()[0].IntProtocol, s.intProtocol) << s.code;
  }
  // A cell answer without its bytes.
  bag_.ValuePurpose = 13;
  // Purpose 13 is a two-byte cell, so a single data byte must be reported as bad data instead of
  // being read as a smaller number.
  Answer({0x55, 0x00, 0x12});
  EXPECT_EQ(DriverError([&] { host_.GetValue(); }).Code, -15);
}

// ---- Captions -------------------------------------------------------------------------------

TEST_F(Ornik1SettingsTest, ACaptionIsReadFromTheRowItIsWrittenToOnEveryModel) {
  // Captions live in table 6, field 1, and the model shifts the row. In these cases the row is
  // purpose + 1 on models 1 and 4, + 3 on 9 and 13, + 4 on 12 and + 5 on 11. Reading and writing
  // must use the same shift, or a caption would come back from another row.
  struct Case {
    int model;
    int purpose;
    std::uint8_t row;
  };
  // clang-format off
  for (const Case& c : {Case{1, 0, 1}, Case{1, 5, 6}, Case{12, 2, 6}, Case{12, 5, 9},
                        Case{9, 0, 3}, Case{9, 3, 6}, Case{13, 3, 6}, Case{11, 1, 6},
                        Case{11, 0, 5}, Case{4, 2, 3}}) {
    // clang-format on
    IdentifyAs(c.model);
    // The line width decides the padding: "XY" is written as four characters with two trailing
    // spaces, and the trailing spaces of "AB" are dropped on reading.
    device_.CharLineLength = 4;
    bag_.CaptionPurpose = c.purpose;
    Answer({0x55, 0x00, 'A', 'B', ' ', ' '});
    host_.GetCaption();
    EXPECT_EQ(bag_.Caption, "AB");
    bag_.Caption = "XY";
    Answer({0x55, 0x00});
    host_.SetCaption();
    // The loop has no ClearCalls of its own, so expecting exactly one read and one write relies on
    // IdentifyAs leaving the call list empty.
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 6, 0, c.row, 1},
                                              {0x50, 6, 0, c.row, 1, 'X', 'Y', ' ', ' '}}))
        << c.model << " " << c.purpose;
  }
}

TEST_F(Ornik1SettingsTest, CaptionsThatDoNotFitAreRefusedBeforeSending) {
  struct Case {
    int model;
    int purpose;
    const char* caption;
    Failure failure;
  };
  for (const Case& c : {
           // The first three purposes have no caption row on their model and give -12 with the
           // purpose as parameter. The others give -6: five characters on a four-character line,
           // nine digits, a letter in a number caption, and purpose 36, one past the last number
           // caption.
           Case{9, 4, "A", {-12, -21, {}}},
           Case{13, 5, "A", {-12, -21, {}}},
           Case{11, 2, "A", {-12, -21, {}}},
           Case{1, 0, "ABCDE", {-6, -3, {}}},
           Case{1, 6, "123456789", {-6, -3, {}}},
           Case{1, 6, "12a", {-6, -3, {}}},
           Case{1, 36, "1", {-6, -21, {}}},
       }) {
    IdentifyAs(c.model);
    device_.CharLineLength = 4;
    bag_.CaptionPurpose = c.purpose;
    bag_.Caption = c.caption;
    const Failure f = DriverError([&] { host_.SetCaption(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{c.failure.Code, c.failure.ParamCode}))
        << c.model << " " << c.purpose << " " << c.caption;
    EXPECT_TRUE(Server().Exchanges().empty());
  }
}

// Purposes 6 to 35 map to table 3, row purpose - 5, so 6 is row 1 and 35 is row 30. The digits are
// padded with zeros on the left and packed into four bytes: "1234" becomes 00 00 12 34.
TEST_F(Ornik1SettingsTest, NumberCaptionsLiveInTableThreeAsEightDigits) {
  bag_.CaptionPurpose = 6;
  bag_.Caption = "1234";
  Answer({0x55, 0x00});
  host_.SetCaption();
  bag_.CaptionPurpose = 35;
  Answer({0x55, 0x00, 0x00, 0x12, 0x34, 0x56});
  host_.GetCaption();
  // Leading zeros are kept on reading; the caption is a digit string, not a number.
  EXPECT_EQ(bag_.Caption, "00123456");
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{{0x50, 3, 0, 1, 1, 0x00, 0x00, 0x12, 0x34}, {0x46, 3, 0, 30, 1}}));
  // One answer is a byte short, the other has the nibble A, which is no decimal digit. Both count
  // as bad data.
  for (Bytes bad : {Bytes{0x55, 0x00, 0x00, 0x12, 0x34}, Bytes{0x55, 0x00, 0x00, 0x1A, 0, 0}}) {
    Answer(bad);
    EXPECT_EQ(DriverError([&] { host_.GetCaption(); }).Code, -15);
  }
}

// ---- Raw cells ------------------------------------------------------------------------------

TEST_F(Ornik1SettingsTest, GetSettingsShowsTheCellByFieldType) {
  bag_.Table = 2;
  // Row 300 is 0x012C, which shows that the row takes two bytes with the high one first.
  bag_.Row = 300;
  bag_.Field = 7;
  struct Case {
    int type;
    Bytes reply;
    const char* caption;
  };
  // Type 0 shows packed digits, type 1 shows text, and type 2 shows three decimal digits per byte,
  // so 07 FF reads "007255". Unlike GetCaption, type 1 keeps trailing spaces, and an empty cell
  // gives an empty caption.
  for (const Case& c :
       {Case{0, {0x55, 0x00, 0x01, 0x23}, "0123"}, Case{1, {0x55, 0x00, 'H', 'i', ' '}, "Hi "},
        Case{1, {0x55, 0x00}, ""}, Case{2, {0x55, 0x00, 0x07, 0xFF}, "007255"}}) {
    Server().ClearCalls();
    bag_.FieldType = c.type;
    Answer(c.reply);
    host_.GetSettings();
    EXPECT_EQ(bag_.Caption, c.caption) << c.type;
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 2, 0x01, 0x2C, 7}}));
  }
  bag_.FieldType = 0;
  Answer({0x55, 0x00, 0x1F});
  EXPECT_EQ(DriverError([&] { host_.GetSettings(); }).Code, -15);
}

TEST_F(Ornik1SettingsTest, SetSettingsLearnsTheCellSizeFirstAndRefusesWhatDoesNotFit) {
  bag_.Table = 4;
  bag_.Row = 1;
  bag_.Field = 2;
  struct Case {
    int type;
    const char* caption;
    Bytes data;  // written, when the caption fits
    Failure failure;
  };
  // The reply to the size read. Its length matters here, not its contents: two data bytes mean a
  // two-byte cell.
  const Bytes twoBytes = {0x55, 0x00, 0x00, 0x00};
  // clang-format off
  for (const Case& c : {
           // Digits fill from the right, so "123" becomes 01 23, while text is padded with spaces
           // on the right. Type 2 splits into groups of three from the right: "1255" is 1 and 255.
           // Malformed content, including a group above 255, gives -6; well-formed content that
           // needs more than two bytes gives -12.
           Case{0, "123", {0x01, 0x23}, {}},
           Case{0, "12345", {}, {-12, -3, {}}},
           Case{0, "1a", {}, {-6, -3, {}}},
           Case{1, "A", {'A', ' '}, {}},
           Case{1, "ABC", {}, {-12, -3, {}}},
           Case{2, "1255", {0x01, 0xFF}, {}},
           Case{2, "256", {}, {-6, -3, {}}},
           Case{2, "1x", {}, {-6, -3, {}}},
           Case{2, "1234567", {}, {-12, -3, {}}},
       }) {
    // clang-format on
    Server().ClearCalls();
    bag_.FieldType = c.type;
    bag_.Caption = c.caption;
    Answer(twoBytes);
    Answer({0x55, 0x00});
    // DriverError yields code 0 when nothing is raised, so one comparison serves both accepted and
    // refused captions.
    const Failure f = DriverError([&] { host_.SetSettings(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{c.failure.Code, c.failure.ParamCode}))
        << c.type << " " << c.caption;
    // The size read goes out even for captions that are refused, because the fit is judged against
    // its reply.
    std::vector<Bytes> sent = {{0x46, 4, 0, 1, 2}};
    if (c.failure.Code == 0) {
      sent.push_back({0x50, 4, 0, 1, 2});
      sent.back().insert(sent.back().end(), c.data.begin(), c.data.end());
    }
    EXPECT_EQ(Payloads(), sent) << c.type << " " << c.caption;
    Server().ClearCalls();
    // Left in the queue, the bare 0x55 0x00 would answer the next case's size read and look like a
    // cell of no bytes.
    if (c.failure.Code != 0) host_.ResetMode();  // takes the unused answer
  }
  // A cell of no bytes cannot be written.
  Server().ClearCalls();
  bag_.FieldType = 0;
  bag_.Caption = "";
  Answer({0x55, 0x00});
  EXPECT_EQ(DriverError([&] { host_.SetSettings(); }).Code, -15);
  EXPECT_EQ(Server().Exchanges().size(), 1u);
}

// ---- The customer display -------------------------------------------------------------------

// The display's byte of a segment pattern.
std::uint8_t Mapped(std::uint32_t pattern) {
  // Entry i is the display bit for pattern bit i. Pattern 0x06 has bits 1 and 2, giving 0x01 |
  // 0x20 = 0x21, and the point, bit 7, becomes 0x40. The eight masks are distinct, so no two
  // segments merge.
  static constexpr std::uint8_t kBits[8] = {0x02, 0x01, 0x20, 0x10, 0x08, 0x80, 0x04, 0x40};
  std::uint8_t b = 0;
  for (int i = 0; i < 8; ++i)
    if ((pattern >> i) & 1) b |= kBits[i];
  return b;
}

TEST_F(Ornik1SettingsTest, DisplayWriteShowsANumberInSegmentsWithThePointOnTheDigitBefore) {
  struct Case {
    int model;
    const char* text;
    std::vector<std::uint32_t> patterns;
  };
  for (const Case& c : {
           // Text is right-aligned on ten positions for models 1 and 9 and on eight for 0 and 4. A
           // point joins the digit before it, so the nine characters "1234567.8" fit eight
           // positions. A leading point has no such digit and takes a position itself; a trailing
           // space leaves a blank one.
           Case{1, "12.5", {0, 0, 0, 0, 0, 0, 0, 0x06, 0x3B + 0x80, 0x6D}},
           Case{0, "1234567.8", {0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07 + 0x80, 0x7F}},
           Case{9, "90 ", {0, 0, 0, 0, 0, 0, 0, 0x6F, 0x5F, 0}},
           Case{4, ".5", {0, 0, 0, 0, 0, 0, 0x80, 0x6D}},
       }) {
    IdentifyAs(c.model);
    bag_.Caption = c.text;
    Answer({0x55, 0x00});
    host_.DisplayWrite();
    Bytes expected = {0x2E};
    for (std::uint32_t p : c.patterns) expected.push_back(Mapped(p));
    EXPECT_EQ(Payloads(), std::vector<Bytes>{expected}) << c.model << " " << c.text;
    EXPECT_EQ(bag_.Caption, c.text);
  }
}

TEST_F(Ornik1SettingsTest, DisplayTextsThatDoNotFitAreRefusedAndTheCaptionStays) {
  struct Case {
    int model;
    const char* text;
    Failure failure;
  };
  // clang-format off
  for (const Case& c : {
           // Texts beyond ten positions or with a wrong character or second point give -6. The
           // three for model 0 would fit ten positions but need nine of its eight, and give -12.
           // Model 2 is refused with -12 and no parameter, whatever the text.
           Case{1, "123456789012", {-6, -3, {}}},
           Case{1, ".1234567890", {-6, -3, {}}},
           Case{1, "12345678901", {-6, -3, {}}},
           Case{1, "1-2", {-6, -3, {}}},
           Case{1, "1.2.3", {-6, -3, {}}},
           Case{0, "123456789", {-12, -3, {}}},
           Case{0, ".12345678", {-12, -3, {}}},
           Case{0, "1234567.89", {-12, -3, {}}},
           Case{2, "1", {-12, 0, {}}},
       }) {
    // clang-format on
    IdentifyAs(c.model);
    bag_.Caption = c.text;
    const Failure f = DriverError([&] { host_.DisplayWrite(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{c.failure.Code, c.failure.ParamCode}))
        << c.model << " " << c.text;
    EXPECT_TRUE(Server().Exchanges().empty());
    EXPECT_EQ(bag_.Caption, c.text);
  }
}

TEST_F(Ornik1SettingsTest, DisplayDrawTakesThreeDigitGroupsUpToTwoHundredFiftyFive) {
  IdentifyAs(5);
  // Groups are taken from the right, so "1255" is 1 and 255, not 125 and 5. They land in the last
  // two of ten positions.
  bag_.Caption = "1255";
  Answer({0x55, 0x00});
  host_.DisplayDraw();
  Bytes expected(11, 0);
  expected[0] = 0x2E;
  expected[9] = Mapped(1);
  expected[10] = Mapped(255);
  EXPECT_EQ(Payloads(), std::vector<Bytes>{expected});
  // A group above 255, a letter, and a string that needs more than ten groups.
  for (const char* bad : {"256", "12a", "0000000000000000000000000000001"}) {
    Server().ClearCalls();
    bag_.Caption = bad;
    const Failure f = DriverError([&] { host_.DisplayDraw(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{-6, -3})) << bad;
    EXPECT_TRUE(Server().Exchanges().empty());
  }
  IdentifyAs(0);
  // Eight positions take 24 digits, so a 25th would open a ninth group.
  bag_.Caption = std::string(25, '0');
  EXPECT_EQ(DriverError([&] { host_.DisplayDraw(); }).ParamCode, -3);
}

}  // namespace
}  // namespace quillon
