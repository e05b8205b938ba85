// The emulated ORNIK 1.x register, payload in and payload out: its status
// layout, modes and their passwords, a receipt and the accumulation it
// leaves, the tables with their cell sizes and errors, the display, the
// state answer and injected errors.

#include "emulators/ornik/ornik1_register.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ornik_emu {
namespace {

using Answer = std::optional<Bytes>;
// Answers start with 0x55 and an error byte, 0 for success. The optional type lets it be compared
// directly with what Handle returns.
const Answer kOk = Bytes{0x55, 0x00};

Answer Error(std::uint8_t byte) { return Bytes{0x55, byte}; }

TEST(Ornik1Register, TheStatusCarriesTheModelAsBcdAndTheReceipt) {
  Ornik1Profile profile;
  // The model is sent as BCD: 12 becomes the byte 0x12 at offset 14, right after the four serial
  // number bytes.
  profile.model = 12;
  Ornik1Register reg(profile);
  ASSERT_EQ(reg.Handle({0x56, 0x01, 0x00, 0x00, 0x00, 0x01}), kOk);
  ASSERT_EQ(reg.Handle({0x52, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x20, 0x00, 0x01}), kOk);
  const Answer status = reg.Handle({0x3F});
  ASSERT_TRUE(status);
  ASSERT_EQ(status->size(), 30u);
  const Bytes& s = *status;
  EXPECT_EQ(Bytes(s.begin() + 10, s.begin() + 15), (Bytes{0x00, 0x12, 0x34, 0x56, 0x12}));
  EXPECT_EQ((Bytes{s[15], s[16], s[17], s[18]}), (Bytes{'1', '5', 0x01, 0x00}));
  // The sale is 12.34 x 2.000, so the receipt's sum is 24.68 and the block ends in 0x24, 0x68.
  EXPECT_EQ(Bytes(s.begin() + 19, s.begin() + 28),
            (Bytes{0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x24, 0x68}));
  profile.serial.reset();
  // A register without a serial number marks it with 0xFF in the first of its bytes.
  EXPECT_EQ((*Ornik1Register(profile).Handle({0x3F}))[10], 0xFF);
}

TEST(Ornik1Register, ModesAreEnteredFromMode0WithTheirPasswords) {
  Ornik1Register reg;
  // Mode 3 opens with password 3 here; password 4 is refused with 0x8C and the register stays in
  // mode 0, as the later successful entry shows.
  EXPECT_EQ(reg.Handle({0x56, 0x03, 0x00, 0x00, 0x00, 0x04}), Error(0x8C));
  EXPECT_EQ(reg.Handle({0x56, 0x02, 0x00, 0x00, 0x00, 0x02}), Error(0x66));
  EXPECT_EQ(reg.Handle({0x56, 0x03, 0x00, 0x00, 0x00, 0x03}), kOk);
  EXPECT_EQ(reg.Mode(), 3);
  // There is no direct way from mode 3 to mode 1, even with the right password: 0x48 has to lead
  // back to mode 0 first.
  EXPECT_EQ(reg.Handle({0x56, 0x01, 0x00, 0x00, 0x00, 0x01}), Error(0x66));
  // The answer to 0x45 gives the error of the command before it, then the current mode.
  EXPECT_EQ(reg.Handle({0x45}), (Answer(Bytes{0x55, 0x66, 0x03})));
  EXPECT_EQ(reg.Handle({0x48}), kOk);
  EXPECT_EQ(reg.Mode(), 0);
  // Sales only in mode 1.
  EXPECT_EQ(reg.Handle({0x52, 0, 0, 1, 0, 0, 0, 0x10, 0, 1}), Error(0x66));
}

TEST(Ornik1Register, AReceiptAddsToTheAccumulationThatAnAnnulmentMayTakeBack) {
  Ornik1Register reg;
  std::vector<std::string> printed;
  reg.OnPrint = [&](const std::string& line) { printed.push_back(line); };
  ASSERT_EQ(reg.Handle({0x56, 0x01, 0x00, 0x00, 0x00, 0x01}), kOk);
  EXPECT_EQ(reg.Handle({0x4C, 'T', 'E', 'A', ' '}), kOk);
  // Price and quantity are four BCD bytes each: 00 00 10 00 is 10.00, 00 00 30 00 is 3.000, and
  // the last byte is the department.
  EXPECT_EQ(reg.Handle({0x52, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x30, 0x00, 0x02}), kOk);
  // A storno of 40.00 is more than the 30.00 on the receipt, so it is refused.
  EXPECT_EQ(reg.Handle({0x4E, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x10, 0x00, 0x02}), Error(0x96));
  // 10.00% of 30.00 takes off 3.00 and leaves 27.00 to pay.
  EXPECT_EQ(reg.Handle({0x43, 0x10, 0x00}), kOk);
  EXPECT_EQ(reg.CheckState(), 1);
  EXPECT_EQ(reg.Handle({0x54}), Error(0x9B));
  // 30.00 is paid on 27.00. The accumulation grows by the total, 2700 cents, and not by the money
  // handed over.
  EXPECT_EQ(reg.Handle({0x4A, 0x01, 0x00, 0x00, 0x30, 0x00}), kOk);
  EXPECT_EQ(reg.AccumulatedCents(), 2700);
  EXPECT_EQ(reg.Handle({0x4D}), (Answer(Bytes{0x55, 0, 0, 0, 0, 0, 0x27, 0x00})));
  // An annulment may not exceed the accumulation: 30.00 is over 27.00, while the 7.00 that follows
  // fits.
  EXPECT_EQ(reg.Handle({0x41, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x10, 0x00}), Error(0x73));
  EXPECT_EQ(reg.Handle({0x41, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x10, 0x00}), kOk);
  EXPECT_EQ(reg.Handle({0x57, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00}), Error(0x87));
  // A paid sum of zero closes the receipt at its total, so no change is printed. 27.00 less 7.00
  // leaves 20.00.
  EXPECT_EQ(reg.Handle({0x4A, 0x01, 0x00, 0x00, 0x00, 0x00}), kOk);
  EXPECT_EQ(reg.AccumulatedCents(), 2000);
  EXPECT_EQ(reg.Handle({0x5A}), kOk);
  EXPECT_EQ(reg.AccumulatedCents(), 0);
  // Refused commands print nothing, so the list holds no trace of the 40.00 storno or the 30.00
  // annulment.
  EXPECT_EQ(printed,
            (std::vector<std::string>{
                "TEA", "SALE 10.00 x 3.000 DEPT 2 = 30.00", "DISCOUNT 10.00% 3.00", "TOTAL 27.00",
                "CHANGE 3.00", "ANNULMENT 7.00 x 1.000 = 7.00", "TOTAL 7.00", "Z REPORT 20.00"}));
}

TEST(Ornik1Register, EachCellHasItsSizeAndABadAddressItsError) {
  Ornik1Register reg;
  struct Case {
    int table, row, field;
    std::size_t size;
  };
  for (const Case& c : {Case{1, 1000, 1, 4}, Case{1, 1, 2, 1}, Case{2, 1, 12, 1}, Case{3, 30, 1, 4},
                        Case{4, 2, 2, 2}, Case{6, 10, 1, 24}, Case{8, 16, 1, 2}})
    EXPECT_EQ(reg.Field(c.table, c.row, c.field).size(), c.size) << c.table;
  EXPECT_EQ(reg.Handle({0x46, 0x09, 0x00, 0x01, 0x01}), Error(0x91));
  // Row 0x03E9 is 1001, one past the last row of table 1 that the loop above reads.
  EXPECT_EQ(reg.Handle({0x46, 0x01, 0x03, 0xE9, 0x01}), Error(0x92));
  EXPECT_EQ(reg.Handle({0x46, 0x01, 0x00, 0x01, 0x03}), Error(0x93));
  // A value shorter than its two-byte cell gets the same error as a bad field number.
  EXPECT_EQ(reg.Handle({0x50, 0x08, 0x00, 0x01, 0x01, 0x12}), Error(0x93));
  EXPECT_EQ(reg.Handle({0x50, 0x08, 0x00, 0x01, 0x01, 0x12, 0x50}), kOk);
  EXPECT_EQ(reg.Handle({0x46, 0x08, 0x00, 0x01, 0x01}), (Answer(Bytes{0x55, 0x00, 0x12, 0x50})));
  Ornik1Profile narrow;
  narrow.model = 9;
  // The cell width depends on the model: 18 bytes for model 9 against 24 for the default one.
  EXPECT_EQ(Ornik1Register(narrow).Field(6, 1, 1).size(), 18u);
}

TEST(Ornik1Register, TheDisplayBeepAndInjectedErrors) {
  Ornik1Register reg;
  const Bytes tenPositions = {0x2E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(reg.Handle(tenPositions), kOk);
  EXPECT_EQ(reg.Display(), Bytes(tenPositions.begin() + 1, tenPositions.end()));
  EXPECT_EQ(reg.Handle({0x2E, 1}), Error(0x93));
  Ornik1Profile noDisplay;
  noDisplay.model = 2;
  // A model without a display answers 0x01, just as for the unknown command 0x99 below.
  EXPECT_EQ(Ornik1Register(noDisplay).Handle(tenPositions), Error(0x01));

  // The beep has no answer at all, which differs from an answer reporting success.
  EXPECT_EQ(reg.Handle({0x47}), std::nullopt);
  EXPECT_EQ(reg.Beeps(), 1);
  // An injected error hits one command: the next 0x48 fails with 0x67, 0x45 then reports it, and
  // the 0x48 after that succeeds.
  reg.InjectError(0x67);
  EXPECT_EQ(reg.Handle({0x48}), Error(0x67));
  EXPECT_EQ(reg.Handle({0x45}), (Answer(Bytes{0x55, 0x67, 0x00})));
  EXPECT_EQ(reg.Handle({0x48}), kOk);
  EXPECT_EQ(reg.Handle({0x99}), Error(0x01));
}

}  // namespace
}  // namespace ornik_emu
