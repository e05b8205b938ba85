// The ORNIK 2.x table records and pictures end to end: through the server
// link, the low-level server object of this process and the ORNIK exchange
// thread to an emulated register on a pseudo-terminal.

#include <gtest/gtest.h>

#include "driver/protocols/ornik2.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/driver/protocols/ornik2_bmp_fixtures.h"
#include "tests/driver/protocols/ornik2_line_fixture.h"

namespace quillon {
namespace {

using test::Bytes;
using Row = ornik_emu::Ornik2Register::DotRow;

class Ornik2RecordsLineTest : public test::Ornik2LineFixture {
 protected:
  Ornik2RecordsLineTest() : Ornik2LineFixture(23, "ornik2_records_line") {}
};

// The same file reaches paper twice: once through the picture stored in the register, whose number
// AddPictureFromFile leaves in PictureNumber, and once through PrintBitMapFromFile. The two give
// different offsets, so both prints are compared dot line by dot line.
TEST_P(Ornik2RecordsLineTest, ABitmapFileLoadedAndPrintedGivesItsOwnDotLines) {
  const auto& rows = test::SamplePicture();
  const std::string file = (dir_.Path() / "picture.bmp").string();
  test::WriteBytes(file, test::MonochromeBmp(rows, false));
  bag_.FileName = file;
  host_.AddPictureFromFile();
  const int number = bag_.PictureNumber;
  EXPECT_EQ(number, 1);
  bag_.Alignment = 2;  // right
  host_.PrintPicture();
  host_.PrintBitMapFromFile();

  // Stored, the picture is 3 bytes wide; the file's bitmap 20 dots.
  const int line = device_.PixelLineLength;
  std::vector<Row> expected;
  // The outer loop follows the order of the two print calls. Right alignment puts the left edge at
  // the line length less the printed width, so the stored picture starts at line - 24 (3 bytes of
  // 8 dots) and the bitmap at line - 20.
  for (int offset : {line - 24, line - 20})
    for (const std::string& row : rows) expected.push_back({offset, test::DotBytes(row)});
  EXPECT_EQ(Register([](auto& r) { return r.DotRows(); }), expected);

  bag_.ReportType = 21;
  host_.BeginReport();
  EXPECT_EQ((std::vector<int>{bag_.Width, bag_.Height}), (std::vector<int>{3, 5}));
  host_.GetRecord();
  // Each byte of the first picture line is given as three decimal digits: 255, 192 and 000 are FF
  // C0 00, a row whose first ten dots are set.
  EXPECT_EQ(bag_.InboundStream, "255192000");
  host_.EndReport();

  host_.DeleteLastPicture();
  EXPECT_TRUE(Register([](auto& r) { return r.Pictures().empty(); }));
  EXPECT_EQ(DriverError([&] { host_.DeleteLastPicture(); }).Code, kResultBadPictureNumber);
}

TEST_P(Ornik2RecordsLineTest, APluRangeWrittenIsReadBack) {
  bag_.RecordType = 0;
  host_.BeginAdd();
  const char* names[] = {"Milk", "Bread", "Tea"};
  for (int i = 0; i < 3; ++i) {
    bag_.PLUNumber = 10 + i;
    bag_.Name = names[i];
    bag_.Price = 10.5 + i;
    bag_.Department = i + 1;
    bag_.Barcode = std::to_string(4600000000000 + i);
    bag_.Quantity = 2.25;
    host_.SetRecord();
  }
  host_.EndAdd();
  // The bag still holds the last record written, so it is emptied here. Otherwise a GetRecord that
  // filled nothing in could pass on leftover values.
  bag_ = TProperty();
  bag_.ReportType = 16;
  bag_.FirstRecord = 10;
  bag_.LastRecord = 12;
  host_.BeginReport();
  for (int i = 0; i < 3; ++i) {
    host_.GetRecord();
    EXPECT_EQ(bag_.PLUNumber, 10 + i);
    EXPECT_EQ(bag_.Name, names[i]);
    EXPECT_DOUBLE_EQ(bag_.Price, 10.5 + i);
    EXPECT_EQ(bag_.Department, i + 1);
    EXPECT_EQ(bag_.Barcode, std::to_string(4600000000000 + i));
    EXPECT_DOUBLE_EQ(bag_.Quantity, 2.25);
  }
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, kResultNoMoreReportItems);
  host_.EndReport();
}

TEST_P(Ornik2RecordsLineTest, TheControlTapeIsReadBackAsRecordsOfTheirTypes) {
  Register([](auto& r) {
    // Five tape records give eight items. The second record carries an adjustment besides its
    // operation, and each closing record (last byte 0x81 or 0x80) gives a payment item and a
    // receipt end, type 55. The receipt number starts at 17 and moves to 18 after the first
    // closing.
    r.SetTapeFirstReceipt(17);
    r.AppendTapeRecord({0x02, 0x00, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
    r.AppendTapeRecord({0x00, 0x02, 0, 0, 0, 0x50, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    r.AppendTapeRecord({0, 0, 0, 0, 0, 0, 0x03, 0x05, 0x10, 0x25, 0x07, 0x01, 0x81});
    r.AppendTapeRecord({0x01, 0x00, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
    r.AppendTapeRecord({0, 0, 0, 0, 0, 0, 0x03, 0x06, 0x10, 0x25, 0x07, 0x01, 0x80});
    return 0;
  });
  bag_.ReportType = 12;
  host_.BeginReport();
  std::vector<std::vector<int>> read;  // type, receipt
  while (DriverError([&] { host_.GetRecord(); }).Code == 0)
    read.push_back({bag_.TransactionType, bag_.CheckNumber});
  EXPECT_EQ(read, (std::vector<std::vector<int>>{
                      {1, 17}, {2, 17}, {5, 17}, {44, 17}, {55, 17}, {1, 18}, {42, 18}, {55, 18}}));
  host_.EndReport();

  bag_.ReportType = 13;
  bag_.CheckNumber = 18;
  host_.BeginReport();
  host_.GetRecord();
  EXPECT_EQ(bag_.TransactionType, 1);
  // Receipt 18 opens with 00 00 00 01 00, which is 1.00. Receipt 17 opens with 10.00, so a reading
  // that started at the wrong receipt would show here.
  EXPECT_DOUBLE_EQ(bag_.Summ, 1.0);
  host_.EndReport();
}

TEST_P(Ornik2RecordsLineTest, TheCustomerDisplayShowsWhatItWasSent) {
  bag_.Caption = "1.5";
  host_.DisplayWrite();
  // The three characters of "1.5" fill two positions, because the point is merged into the digit
  // before it. The text sits at the right end and the positions before it stay 0x00.
  Bytes segments(static_cast<std::size_t>(DisplayPositions(GetParam())), 0x00);
  segments[segments.size() - 2] = 0x61;
  segments.back() = 0xB6;
  EXPECT_EQ(Register([](auto& r) { return r.DisplaySegments(); }), segments);
  bag_.Caption = "Hi";
  // LineNumber counts from 1 and the emulator's DisplayLine from 0. The text is padded with blanks
  // to 16 characters.
  bag_.LineNumber = 1;
  host_.AdvancedDisplayWrite();
  Bytes line(16, 0x20);
  line[0] = 'H';
  line[1] = 'i';
  EXPECT_EQ(Register([](auto& r) { return r.DisplayLine(0); }), line);
}

// Each test runs once per value, and the display test also takes its number of positions from it.
INSTANTIATE_TEST_SUITE_P(Models, Ornik2RecordsLineTest, ::testing::Values(14, 19));

}  // namespace
}  // namespace quillon
