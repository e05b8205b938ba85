// The emulated ORNIK 2.x register, payload in and payload out: the access
// password it checks, its modes and mode passwords, the busy mode byte, its
// tables and their errors, the resets, injected errors, the line emulator
// handing commands to it.

#include "emulators/ornik/ornik2_register.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ornik_emu {
namespace {

using Answer = std::optional<Bytes>;

TEST(Ornik2Register, ChecksTheAccessPasswordWhenItHasOne) {
  Ornik2Profile profile;
  profile.accessPassword = 2706;
  Ornik2Register reg(profile);
  EXPECT_EQ(reg.Handle({0x27, 0x06, 0x48}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Handle({0x27, 0x07, 0x48}), Answer(Bytes{0x55, 0x8C}));
  EXPECT_EQ(reg.Handle({0x27}), Answer(Bytes{0x55, 0x8C}));
  // The password lives in table 2 row 1 field 23: a new one counts at once.
  EXPECT_EQ(reg.Handle({0x27, 0x06, 0x50, 0x02, 0x00, 0x01, 0x17, 0x00, 0x30}),
            Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Handle({0x27, 0x06, 0x48}), Answer(Bytes{0x55, 0x8C}));
  EXPECT_EQ(reg.Handle({0x00, 0x30, 0x48}), Answer(Bytes{0x55, 0x00}));

  Ornik2Register open;  // no password: no prefix
  EXPECT_EQ(open.Handle({0x48}), Answer(Bytes{0x55, 0x00}));
}

TEST(Ornik2Register, ANewSpeedOfItsLinkPortIsPassedOn) {
  Ornik2Profile profile;
  profile.linkPort = 2;
  Ornik2Register reg(profile);
  std::vector<std::uint32_t> speeds;
  reg.OnLineSpeed = [&speeds](std::uint32_t baud) { speeds.push_back(baud); };
  struct Case {
    int row;
    std::uint8_t setting;
  };
  // Port 1 is not the link; 0 and 10 are no settings; 9 is 19200 baud.
  for (const Case c :
       {Case{2, 0x08}, Case{1, 0x04}, Case{2, 0x00}, Case{2, 0x10}, Case{2, 0x09}, Case{2, 0x01}}) {
    EXPECT_EQ(reg.Handle({0x50, 0x09, 0x00, static_cast<std::uint8_t>(c.row), 0x02, c.setting}),
              Answer(Bytes{0x55, 0x00}));
  }
  EXPECT_EQ(speeds, (std::vector<std::uint32_t>{115200, 19200, 1200}));
  EXPECT_EQ(reg.Field(9, 2, 2), Bytes{0x01});
}

TEST(Ornik2Register, TextFieldsKeepTabAndLineFeedInTheRegistersCode) {
  Ornik2Register reg;
  // A header line: the double-width mark, then a picture reference whose
  // bytes after the line feed stay as they are.
  Bytes line = {'A', 0x09, 'B', 0x0A, 0x03, 0x00, 0x0A, 0x09};
  line.resize(24, 0x20);
  Bytes command = {0x50, 0x06, 0x00, 0x01, 0x01};
  command.insert(command.end(), line.begin(), line.end());
  EXPECT_EQ(reg.Handle(command), Answer(Bytes{0x55, 0x00}));
  Bytes stored = {'A', 0xFE, 'B', 0xFD, 0x03, 0x00, 0x0A, 0x09};
  stored.resize(24, 0x20);
  EXPECT_EQ(reg.Field(6, 1, 1), stored);
  // A number field keeps its bytes.
  EXPECT_EQ(reg.Handle({0x50, 0x02, 0x00, 0x01, 0x02, 0x09}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Field(2, 1, 2), Bytes{0x09});
}

TEST(Ornik2Register, TheStatusCarriesTheProfile) {
  Ornik2Profile profile;
  profile.model = 14;
  profile.rom = {'3', '1'};
  profile.pointPosition = 3;
  profile.linkPort = 4;
  Ornik2Register reg(profile);
  reg.SetModeByte(0x13);
  const Answer status = reg.Handle({0x3F});
  ASSERT_TRUE(status);
  ASSERT_EQ(status->size(), 30u);
  const Bytes& s = *status;
  EXPECT_EQ(s[0], 0x3F);
  EXPECT_EQ(Bytes(s.begin() + 3, s.begin() + 9), (Bytes{0x25, 0x06, 0x30, 0x12, 0x34, 0x56}));
  EXPECT_EQ(Bytes(s.begin() + 10, s.begin() + 14), (Bytes{0x00, 0x31, 0x57, 0x92}));
  EXPECT_EQ((Bytes{s[14], s[15], s[16], s[17], s[28], s[29]}), (Bytes{14, '3', '1', 0x13, 3, 4}));

  profile.serial.reset();
  EXPECT_EQ((*Ornik2Register(profile).Handle({0x3F}))[10], 0xFF);
}

TEST(Ornik2Register, ModesAreEnteredFromMode0WithTheirPasswords) {
  struct Case {
    std::uint8_t from;
    Bytes command;
    std::uint8_t error;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x00, {0x56, 0x03, 0x00, 0x00, 0x00, 0x03}, 0x00, 0x03},
      {0x00, {0x56, 0x03, 0x00, 0x00, 0x00, 0x04}, 0x8C, 0x00},
      {0x02, {0x56, 0x03, 0x00, 0x00, 0x00, 0x03}, 0x66, 0x02},
      {0x15, {0x56, 0x05, 0x00, 0x00, 0x00, 0x05}, 0x00, 0x05},
      {0x00, {0x56, 0x07, 0x00, 0x00, 0x00, 0x07}, 0x66, 0x00},
      {0x04, {0x48}, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    Ornik2Register reg;
    reg.SetModeByte(c.from);
    EXPECT_EQ(reg.Handle(c.command), Answer(Bytes{0x55, c.error})) << int(c.from);
    EXPECT_EQ(reg.ModeByte(), c.after) << int(c.from);
  }
}

TEST(Ornik2Register, AHeldModeShowsForItsPollsThenTheRealOne) {
  Ornik2Register reg;
  reg.SetModeByte(0x02);
  reg.SetPrinterFlags(0x01);
  reg.HoldMode(0x22, 2);
  EXPECT_EQ(reg.Handle({0x45}), Answer(Bytes{0x55, 0x22, 0x01}));
  EXPECT_EQ(reg.Handle({0x45}), Answer(Bytes{0x55, 0x22, 0x01}));
  EXPECT_EQ(reg.Handle({0x45}), Answer(Bytes{0x55, 0x02, 0x01}));
}

TEST(Ornik2Register, FieldsKeepTheirBytesAndBadAddressesHaveTheirErrors) {
  Ornik2Profile profile;
  profile.model = 19;
  Ornik2Register reg(profile);
  struct Case {
    Bytes command;
    Bytes answer;
  };
  const Case cases[] = {
      {{0x46, 0x02, 0x00, 0x01, 0x01}, {0x55, 0x00, 0x00}},
      {{0x50, 0x02, 0x00, 0x01, 0x01, 0x42}, {0x55, 0x00}},
      {{0x46, 0x02, 0x00, 0x01, 0x01}, {0x55, 0x00, 0x42}},
      {{0x50, 0x02, 0x00, 0x01, 0x01, 0x42, 0x00}, {0x55, 0x93}},  // not the field's length
      {{0x46, 0x0D, 0x00, 0x01, 0x01}, {0x55, 0x91}},
      {{0x46, 0x08, 0x00, 0x64, 0x01}, {0x55, 0x92}},
      {{0x46, 0x08, 0x01, 0x01, 0x01}, {0x55, 0x92}},  // row 257
      {{0x46, 0x08, 0x00, 0x63, 0x02}, {0x55, 0x93}},
      {{0x46, 0x02, 0x00, 0x01, 0x37}, {0x55, 0x93}},
  };
  for (const Case& c : cases) EXPECT_EQ(reg.Handle(c.command), Answer(c.answer));
  EXPECT_EQ(reg.Field(6, 1, 1), Bytes(44, 0x20));  // model 19: 44 characters a line
  EXPECT_EQ(reg.Field(7, 99, 1).size(), 10u);
  EXPECT_EQ(Ornik2Register(Ornik2Profile{.model = 15}).Field(7, 1, 1).size(), 20u);

  EXPECT_EQ(reg.Handle({0x71}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Field(2, 1, 1), Bytes{0x00});
  EXPECT_EQ(reg.Handle({0x6B}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Initialisations(), 1);
  EXPECT_EQ(reg.Resets(), 1);
}

// ROM A.0 and A.1 add fields 7 to 23 to the rows of table 1; other ROMs keep
// the goods' six.
TEST(Ornik2Register, RomATable1RowsHaveTheReceiptFieldsToo) {
  Ornik2Register a0(Ornik2Profile{.model = 12, .rom = {'A', '0'}});
  for (const int field : {20, 22, 23}) EXPECT_EQ(a0.Field(1, 1, field), Bytes{0x00}) << field;
  EXPECT_EQ(a0.Field(1, 1, 24), Bytes{});
  EXPECT_EQ(a0.Handle({0x50, 0x01, 0x00, 0x01, 0x14, 0x01}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(a0.Handle({0x46, 0x01, 0x00, 0x01, 0x14}), Answer(Bytes{0x55, 0x00, 0x01}));
  EXPECT_EQ(a0.Handle({0x46, 0x01, 0x00, 0x01, 0x18}), Answer(Bytes{0x55, 0x93}));
  EXPECT_EQ(a0.Field(1, 1, 1).size(), 10u);  // the goods' fields as before
  Ornik2Register r26(Ornik2Profile{.model = 12, .rom = {'2', '6'}});
  EXPECT_EQ(r26.Handle({0x46, 0x01, 0x00, 0x01, 0x14}), Answer(Bytes{0x55, 0x93}));
  EXPECT_EQ(r26.Field(1, 1, 7), Bytes{});
}

TEST(Ornik2Register, InjectedErrorsAnswerTheNextCommandsWhichDoNothing) {
  Ornik2Register reg;
  reg.InjectError(0x67);
  reg.InjectError(0x00);
  EXPECT_EQ(reg.Handle({0x50, 0x02, 0x00, 0x01, 0x01, 0x42}), Answer(Bytes{0x55, 0x67}));
  EXPECT_EQ(reg.Handle({0x3F}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Field(2, 1, 1), Bytes{0x00});
  EXPECT_EQ(reg.Handle({0x47}), std::nullopt);  // the beep has no answer
  EXPECT_EQ(reg.Handle({0xF0}), Answer(Bytes{0x55, 0x01}));
}

TEST(Ornik2Register, TheLineEmulatorHandsItsCommandsToTheRegister) {
  Ornik2Register reg;
  OrnikEmulator line(Ornik2Answers(reg));
  line.SetAnswer({0x48}, Bytes{0x55, 0x99});  // an entry of the table comes first
  EXPECT_EQ(line.Table().Find({0x45}), Answer(Bytes{0x55, 0x00, 0x00}));
  EXPECT_EQ(line.Table().Find({0x48}), Answer(Bytes{0x55, 0x99}));
  EXPECT_EQ(line.Table().Find({0x47}), std::nullopt);
}

}  // namespace
}  // namespace ornik_emu
