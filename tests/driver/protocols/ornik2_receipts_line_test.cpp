// The ORNIK 2.x receipts and reports end to end: through the server link, the
// low-level server object of this process and the ORNIK exchange thread to an
// emulated register on a pseudo-terminal, on two models.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "driver/protocols/ornik2.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/driver/protocols/ornik2_line_fixture.h"

namespace quillon {
namespace {

using test::Bytes;

class Ornik2ReceiptLineTest : public test::Ornik2LineFixture {
 protected:
  Ornik2ReceiptLineTest() : Ornik2LineFixture(24, "ornik2_receipts_line") {}

  void SetUp() override {
    Ornik2LineFixture::SetUp();
    // This test's bound on every wait for the register.
    device_.WaitForModeLimit = std::chrono::seconds(20);
  }

  void EnterMode(std::int32_t mode) {
    bag_.Mode = mode;
    bag_.Password = std::to_string(mode);
    host_.SetMode();
  }
};

TEST_P(Ornik2ReceiptLineTest, AReceiptWithANameADiscountTwoPaymentsAndTheCloseThenAZReport) {
  host_.GetStatus();
  EnterMode(1);
  bag_.Name = "Milk";
  bag_.Price = 12.34;
  bag_.Quantity = 2;
  bag_.Department = 3;
  host_.Registration();
  bag_.Name.clear();
  bag_.Destination = 0;
  bag_.Summ = 1;
  host_.SummDiscount();
  bag_.TypeClose = 0;
  bag_.Summ = 10;
  host_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Remainder, 13.68);
  EXPECT_DOUBLE_EQ(bag_.Change, 0);
  bag_.TypeClose = 1;
  bag_.Summ = 20;
  host_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Remainder, 0);
  EXPECT_DOUBLE_EQ(bag_.Change, 6.32);
  host_.CloseCheck();

  const auto receipts = Register([](auto& r) { return r.Receipts(); });
  ASSERT_EQ(receipts.size(), 1u);
  const auto& receipt = receipts[0];
  EXPECT_EQ(receipt.type, 1);
  ASSERT_EQ(receipt.lines.size(), 1u);
  EXPECT_EQ(receipt.lines[0].name, "Milk");
  EXPECT_EQ(receipt.lines[0].price, 1234);
  EXPECT_EQ(receipt.lines[0].quantity, 2000);
  EXPECT_EQ(receipt.lines[0].department, 3);
  EXPECT_EQ(receipt.adjustments, -100);
  EXPECT_EQ(receipt.total, 2368);
  EXPECT_EQ(receipt.payments, (std::vector<std::pair<int, std::int64_t>>{{1, 1000}, {2, 2000}}));
  const auto tape = Register([](auto& r) { return r.Tape(); });
  EXPECT_EQ(std::count(tape.begin(), tape.end(), "Milk"), 1);

  // The shift-closing report, then the total it leaves.
  EXPECT_TRUE(Register([](auto& r) { return r.ShiftOpen(); }));
  host_.ResetMode();
  EnterMode(3);
  bag_.ReportType = 1;
  bag_.Summ = 0;
  host_.Report();
  EXPECT_DOUBLE_EQ(bag_.Summ, 23.68);
  EXPECT_FALSE(Register([](auto& r) { return r.ShiftOpen(); }));
  EXPECT_EQ(Register([](auto& r) { return r.ZReports(); }), 1);
  // The register back in its mode, the cash in its drawer.
  host_.GetCurrentMode();
  EXPECT_EQ(bag_.Mode, 3);
  host_.GetSumm();
  EXPECT_DOUBLE_EQ(bag_.Summ, 23.68);
  bag_.RegisterNumber = 21;
  host_.GetRegister();
  EXPECT_EQ(bag_.Session, 2);
}

TEST_P(Ornik2ReceiptLineTest, AClosedReceiptIsReadBackFromTheControlTapeAsRecordsOfItsTypes) {
  host_.GetStatus();
  EnterMode(1);
  bag_.Name = "Milk";
  bag_.Price = 12.34;
  bag_.Quantity = 2;
  bag_.Department = 3;
  host_.Registration();
  bag_.Destination = 1;  // the line
  bag_.Percents = 10;
  host_.PercentsDiscount();
  bag_.Destination = 0;  // the receipt
  bag_.Summ = 1;
  host_.SummDiscount();
  bag_.TypeClose = 0;
  bag_.Summ = 10;
  host_.Payment();
  bag_.TypeClose = 1;
  bag_.Summ = 20;
  host_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Change, 8.79);
  host_.CloseCheck();
  // A second receipt, cancelled, leaves nothing on the tape.
  bag_.Name.clear();
  bag_.Price = 5;
  bag_.Quantity = 1;
  host_.Registration();
  host_.CancelCheck();

  struct Read {
    int type, receipt;
    double summ, percents;
    int department;
    bool operator==(const Read&) const = default;
  };
  auto readAll = [&] {
    std::vector<Read> read;
    while (DriverError([&] { host_.GetRecord(); }).Code == 0)
      read.push_back(
          {bag_.TransactionType, bag_.CheckNumber, bag_.Summ, bag_.Percents, bag_.Department});
    host_.EndReport();
    return read;
  };
  // The sale and its line discount, the kind of the payment that completed
  // the receipt, the receipt's discount and its end.
  const std::vector<Read> expected = {
      {1, 1, 24.68, 0, 3}, {7, 1, 0, 10, 0}, {44, 1, 0, 0, 0}, {35, 1, 1, 0, 0}, {55, 1, 0, 0, 0}};
  bag_ = TProperty();
  bag_.ReportType = 12;
  host_.BeginReport();
  EXPECT_EQ(readAll(), expected);
  bag_ = TProperty();
  bag_.ReportType = 13;
  bag_.CheckNumber = 1;
  host_.BeginReport();
  EXPECT_EQ(readAll(), expected);
  // The end carries the cashier and the register's clock.
  EXPECT_EQ(
      (std::vector<int>{bag_.Operator, bag_.Hour, bag_.Minute, bag_.Day, bag_.Month, bag_.Year}),
      (std::vector<int>{1, 12, 34, 30, 6, 2025}));
}

TEST_P(Ornik2ReceiptLineTest, ARefusedLineLeavesNoNameAndTheFiscalPasswordStaysOutOfTheLog) {
  host_.GetStatus();
  // Outside the receipt mode the trial run is refused: nothing printed.
  bag_.Name = "Milk";
  bag_.Price = 1;
  bag_.Quantity = 1;
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, kResultUnsupportedInMode);
  EXPECT_TRUE(Register([](auto& r) { return r.Tape(); }).empty());

  bag_.MachineNumber = "1234567890";
  bag_.INN = "123456789012";
  bag_.Password = "87654321";
  host_.Fiscalization();
  const auto lines = test::QelLogTexts(logFile_);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "    ** ** 62 12 34 56 78 90 12 34 56 78 90 12 ** ** ** ** "),
            lines.end())
      << ::testing::PrintToString(lines);
  for (const std::string& line : lines) EXPECT_EQ(line.find("87 65"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Models, Ornik2ReceiptLineTest, ::testing::Values(3, 14));

}  // namespace
}  // namespace quillon
