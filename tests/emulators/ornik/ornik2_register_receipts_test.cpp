// The emulated ORNIK 2.x register's receipts and reports, payload in and
// payload out: trial runs that change nothing, receipt kinds, payments with
// remainder and change, the close, the report modes and the answer layouts
// of the service commands.

#include <gtest/gtest.h>

#include <optional>

#include "emulators/ornik/ornik2_register.h"

namespace ornik_emu {
namespace {

using Answer = std::optional<Bytes>;

const Bytes kOk = {0x55, 0x00};

class Ornik2RegisterReceiptTest : public ::testing::Test {
 protected:
  Answer Run(const Bytes& command) { return reg_.Handle(command); }
  std::vector<std::uint8_t> Modes(int polls) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < polls; ++i) out.push_back((*Run({0x45}))[1]);
    return out;
  }
  Ornik2Register reg_;
};

// A sale of 12.34 x 1.000 in department 1.
const Bytes kSale = {0x52, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01};

Bytes WithFlags(Bytes command, std::uint8_t flags) {
  command[1] = flags;
  return command;
}

TEST_F(Ornik2RegisterReceiptTest, ReceiptCommandsNeedTheReceiptModeAndATrialRunChangesNothing) {
  EXPECT_EQ(Run(kSale), Answer(Bytes{0x55, 0x66}));
  reg_.SetModeByte(1);
  EXPECT_EQ(Run(WithFlags(kSale, 1)), Answer(kOk));
  EXPECT_FALSE(reg_.OpenReceipt());
  EXPECT_FALSE(reg_.ShiftOpen());
  EXPECT_EQ(Run({0x4C, 'T', 'e', 'a'}), Answer(kOk));
  EXPECT_EQ(Run(kSale), Answer(kOk));
  ASSERT_TRUE(reg_.OpenReceipt());
  EXPECT_EQ(reg_.OpenReceipt()->lines.at(0).name, "Tea");
  EXPECT_TRUE(reg_.ShiftOpen());
  // A return does not belong in a sale receipt; a storno does, up to its total.
  EXPECT_EQ(Run({0x57, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}),
            Answer(Bytes{0x55, 0x87}));
  EXPECT_EQ(Run({0x92, 0x00, 0x01}), Answer(Bytes{0x55, 0x9B}));
  EXPECT_EQ(Run({0x4E, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01}),
            Answer(Bytes{0x55, 0x96}));
  // A bad digit or a wrong length is refused.
  EXPECT_EQ(Run({0x52, 0x00, 0x0A}), Answer(Bytes{0x55, 0x08}));
}

TEST_F(Ornik2RegisterReceiptTest, PaymentsAnswerRemainderAndChangeAndTheCloseNeedsTheTotal) {
  reg_.SetModeByte(1);
  ASSERT_EQ(Run(kSale), Answer(kOk));
  // 10.00 cash: 2.34 remain.
  EXPECT_EQ(Run({0x99, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00}),
            Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x00, 0x02, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Run({0x4A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), Answer(Bytes{0x55, 0x86}));
  // 5.00 by card: 2.66 change.
  EXPECT_EQ(Run({0x99, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00}),
            Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x66}));
  EXPECT_EQ(Run({0x4A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), Answer(kOk));
  ASSERT_EQ(reg_.Receipts().size(), 1u);
  EXPECT_EQ(reg_.Receipts()[0].total, 1234);
  EXPECT_FALSE(reg_.OpenReceipt());
  EXPECT_EQ(reg_.Cash(), 1234);
  // The sum in the drawer follows the mark at once.
  EXPECT_EQ(Run({0x4D}), Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}));
  // A close with no payment pays the total.
  ASSERT_EQ(Run(kSale), Answer(kOk));
  EXPECT_EQ(Run({0x4A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}), Answer(kOk));
  EXPECT_EQ(reg_.Receipts()[1].payments, (std::vector<std::pair<int, std::int64_t>>{{3, 1234}}));
}

TEST_F(Ornik2RegisterReceiptTest, ReportsRunInTheirModeAndShowThePrintingModeFirst) {
  EXPECT_EQ(Run({0x54}), Answer(Bytes{0x55, 0x66}));
  reg_.SetModeByte(3);
  EXPECT_EQ(Run({0x54}), Answer(kOk));
  EXPECT_EQ(Modes(3), (std::vector<std::uint8_t>{0x23, 0x23, 0x03}));
  reg_.SetModeByte(1);
  ASSERT_EQ(Run(kSale), Answer(kOk));
  ASSERT_EQ(Run({0x4A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), Answer(kOk));
  reg_.SetModeByte(3);
  EXPECT_EQ(Run({0x5A}), Answer(kOk));
  EXPECT_EQ(Modes(4), (std::vector<std::uint8_t>{0x23, 0x23, 0x17, 0x03}));
  EXPECT_FALSE(reg_.ShiftOpen());
  EXPECT_EQ(reg_.ShiftNumber(), 2);
  EXPECT_EQ(Run({0x58}), Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}));
  reg_.SetModeByte(6);
  EXPECT_EQ(Run({0xA8}), Answer(kOk));
  EXPECT_EQ(Modes(3), (std::vector<std::uint8_t>{0x26, 0x26, 0x06}));
}

TEST_F(Ornik2RegisterReceiptTest, ServiceAnswersHaveTheirLayouts) {
  struct Case {
    Bytes command;
    std::size_t length;
  };
  const Case cases[] = {
      {{0x63}, 12},
      {{0x9D, 0x01}, 7},
      {{0xAE}, 25},
      {{0x91, 0x01, 0x01, 0x00}, 8},
      {{0x91, 0x11, 0x00, 0x00}, 8},
      {{0x91, 0x13, 0x00, 0x00}, 10},
      {{0x91, 0x14, 0x00, 0x00}, 17},
      {{0x91, 0x18, 0x00, 0x00}, 3},
      {{0x58}, 9},
      {{0x4D}, 8},
  };
  for (const Case& c : cases) {
    const Answer a = Run(c.command);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), c.length) << int(c.command[0]);
  }
  EXPECT_EQ(Run({0x91, 0x17, 0x00, 0x00}), Answer(Bytes{0x55, 0x00, 0x03, '2', '5'}));
  EXPECT_EQ(Run({0x91, 0x19, 0x00, 0x00}), Answer(Bytes{0x55, 0x08}));
  EXPECT_EQ(Run({0x61, 0x00, 0x00, 0x12, 0x34}), Answer(kOk));
  EXPECT_EQ(Run({0x91, 0x16, 0x00, 0x00}), Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x12, 0x34}));
  // Model 13 answers 0x59 its own way.
  Ornik2Profile p;
  p.model = 13;
  Ornik2Register model13(p);
  EXPECT_EQ(model13.Handle({0x59}), Answer(Bytes{0x55, 0x01}));
  EXPECT_EQ(reg_.Handle({0x59}), Answer(Bytes{0x55, 0xB2}));
}

}  // namespace
}  // namespace ornik_emu
