// The Shtrih driver object on a fake server object: the exchange and its
// repairs, passwords on the wire, modes, identification and status, the
// setters, and the print wait with its paper-out prompt.

#include <map>

#include "tests/driver/protocols/shtrih_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;

// The register's error bytes by result code, as the register documentation
// groups them.
constexpr std::string_view kErrorTable = R"(| Device error bytes | Result code |
|---|---|
| 0x00 | 0 |
| 0x01..0x08, 0x1C, 0x1D, 0x64, 0x67, 0x80..0x83 | -3845 |
| 0x12 | -3843 |
| 0x13 | -3892 |
| 0x14, 0x70 | -3908 |
| 0x15, 0x3C | -3837 |
| 0x16, 0x2C, 0x3D | -3828 |
| 0x17 | -3847 |
| 0x18, 0x22 | -3830 |
| 0x19 | -3853 |
| 0x1A, 0x1E | -3844 |
| 0x1B | -3852 |
| 0x20, 0x21, 0x66 | -3929 |
| 0x26, 0x45 | -3835 |
| 0x2D, 0x65 | -3832 |
| 0x2E, 0x6F | -3800 |
| 0x30 | -3842 |
| 0x32 | -3866 |
| 0x34 | -17 |
| 0x37 | -12 |
| 0x3A, 0x3B, 0x3E, 0x3F, 0x47, 0x4C, 0x51..0x54, 0x84..0x8B | -3927 |
| 0x46 | -3810 |
| 0x48, 0x7F | -3819 |
| 0x49, 0x5E | -10 |
| 0x4A | -3802 |
| 0x4B | -3930 |
| 0x4D | -3896 |
| 0x4E | -3822 |
| 0x4F, 0x59 | -3825 |
| 0x50 | -3811 |
| 0x55 | -3801 |
| 0x5A | -3813 |
| 0x5D | -3839 |
| 0x60 | -3817 |
| 0x61 | -3805 |
| 0x62 | -3804 |
| 0x63 | -3815 |
| 0x6B, 0x6C | -3807 |
| 0x71, 0x76, 0x77 | -3909 |
| 0x72, 0x73 | -16 |
| 0x7E | -3895 |
)";

// Turns a cell such as "0x01..0x03, 0x1C" into the bytes 1, 2, 3 and 0x1C. Parts are split at
// commas, and both ends of a ".." range belong to it.
std::vector<std::uint8_t> BytesOf(const std::string& cell) {
  std::vector<std::uint8_t> out;
  std::size_t at = 0;
  while (at < cell.size()) {
    std::size_t end = cell.find(',', at);
    if (end == std::string::npos) end = cell.size();
    std::string part = cell.substr(at, end - at);
    // After the last part this lies one past the cell's end, which is what stops the outer loop.
    at = end + 1;
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    // Without ".." this is npos, so the substr below takes the whole part and the range is that
    // one byte. Base 16 lets stoi accept the 0x prefix.
    const std::size_t dots = part.find("..");
    const int first = std::stoi(part.substr(0, dots), nullptr, 16);
    const int last =
        dots == std::string::npos ? first : std::stoi(part.substr(dots + 2), nullptr, 16);
    // The counter is an int so that a range ending at 0xFF would still finish; a byte counter
    // would wrap to 0.
    for (int v = first; v <= last; ++v) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

// Compares whole maps, so a missing row, an extra row and a changed code all fail. A new error
// byte has to be entered both in the driver's map and in the text table above.
TEST(ShtrihErrorMapTest, HoldsEveryDocumentedRowAndNoOther) {
  std::map<int, int> expected;
  for (const auto& row : test::TableRows(kErrorTable)) {
    // Skips the heading and the dashed separator, whose first cells don't start with 0x.
    if (row.size() != 2 || row[0].rfind("0x", 0) != 0) continue;
    for (std::uint8_t b : BytesOf(row[0])) expected[b] = std::stoi(row[1]);
  }
  // Guards the parsing itself: a row dropped by the filter, or a byte listed twice in the text,
  // makes the count fall below 91.
  ASSERT_EQ(expected.size(), 91u);
  std::map<int, int> actual;
  for (const DeviceErrorRow& r : ShtrihDeviceErrorMap()) {
    // Checked before the assignment because the std::map would quietly merge a repeated byte and
    // the comparison below could not show it.
    EXPECT_FALSE(actual.count(r.DeviceError)) << int(r.DeviceError);
    actual[r.DeviceError] = r.ResultCode;
  }
  EXPECT_EQ(actual, expected);
  // 0x09 is one of the bytes without a row, and such bytes yield the unknown code rather than
  // success.
  EXPECT_EQ(EErrorHard(ShtrihDeviceErrorMap(), 0x09).Code(), kResultUnknown);
}

// Ties the class to the tables that describe it: its overrides against the slot declarations, and
// row 3 of the maker table against the type that CreateInternal really builds.
TEST(ShtrihClassTest, OverridesWhatTheSlotTableDeclaresAndIsMadeByItsRow) {
  EXPECT_TRUE(OverridesNotAsDeclared(kClassShtrih, TInternalShtrih::Overrides()).empty());
  TProperty bag;
  auto made = CreateInternal(3, bag);
  EXPECT_NE(dynamic_cast<TInternalShtrih*>(made.get()), nullptr);
  EXPECT_EQ(ProtocolMakers()[3].ClassName, "TInternalShtrih");
}

// ---- Exchange ---------------------------------------------------------------------

TEST_F(ShtrihTest, ErrorBytesMapThroughTheTable) {
  struct Case {
    std::uint8_t Error;
    std::int32_t Code;
  } cases[] = {{0x00, 0}, {0x4F, -3825}, {0x09, kResultUnknown}, {0x37, -12}, {0x34, -17}};
  for (const Case& c : cases) {
    // An entry serves one answer only, so the cases don't affect one another. The register model
    // takes 0x00 as no error and answers normally.
    register_.ErrorFor[0x13] = {c.Error};
    EXPECT_EQ(DriverError([&] { device_.Beep(); }).Code, c.Code) << int(c.Error);
  }
}

// Three 0x50 answers are used up one by one and the fourth send succeeds, hence four sends with
// three pauses between them. The fake clock records the pauses without really waiting.
TEST_F(ShtrihTest, PrintingInProgressIsRepeatedEvery300Ms) {
  register_.ErrorFor[0x13] = {0x50, 0x50, 0x50};
  device_.Beep();
  EXPECT_EQ(Sent(0x13).size(), 4u);
  EXPECT_EQ(clock_.Sleeps, (std::vector<std::int32_t>{300, 300, 300}));
}

TEST_F(ShtrihTest, PrintingInProgressEndsAtTheDeadline) {
  // At 900 ms the limit isn't reached yet, so a full 300 ms pause and one more send follow. Only
  // the refusal at 1200 ms is raised, with the code that 0x50 has in the table.
  device_.PrintWaitLimitMs = 1000;
  register_.AlwaysErrorFor[0x13] = 0x50;
  EXPECT_EQ(DriverError([&] { device_.Beep(); }).Code, -3811);
  EXPECT_EQ(Sent(0x13).size(), 5u);  // at 0, 300, 600, 900 and 1200 ms
}

// Error 0x58 is repaired inside the exchange: 0xB0 goes out with the access password, then the
// refused command is sent again, and the caller sees no failure.
TEST_F(ShtrihTest, InterruptedPrintingIsContinuedAndTheCommandRepeated) {
  register_.ErrorFor[0x13] = {0x58};
  device_.Beep();
  EXPECT_EQ(Commands(), (Bytes{0x13, 0xB0, 0x13}));
  EXPECT_EQ(Sent(0xB0)[0], (Bytes{0xB0, 30, 0, 0, 0}));
}

// The limit keeps a register that answers 0x58 forever from trapping the driver in a loop. Once
// three repairs are spent the error is raised, and as 0x58 has no table row its code is the
// unknown one.
TEST_F(ShtrihTest, InterruptedPrintingIsRepairedOnlySoOften) {
  device_.ContinueRepairLimit = 3;
  register_.AlwaysErrorFor[0x13] = 0x58;
  EXPECT_EQ(DriverError([&] { device_.Beep(); }).Code, kResultUnknown);
  EXPECT_EQ(Sent(0xB0).size(), 3u);
}

// The caller gets the code of the refused 0xB0 (0x4F, so -3825), not one for the 0x58 that started
// the repair.
TEST_F(ShtrihTest, AFailingContinueCommandIsRaised) {
  register_.ErrorFor[0x13] = {0x58};
  register_.ErrorFor[0xB0] = {0x4F};
  EXPECT_EQ(DriverError([&] { device_.Beep(); }).Code, -3825);
}

// By the table 0x73 is just -16. Here the outcome depends on the register's mode and on the
// command refused: in mode 4, 0x84 gives -3801 but 0x80 gives -3828. The last two cases show pairs
// that keep the plain -16.
TEST_F(ShtrihTest, ACommandRefusedInTheSubModeIsExplainedByTheRegisterMode) {
  struct Case {
    std::uint8_t Mode;
    std::uint8_t Command;
    std::int32_t Code;
  } cases[] = {
      {4, 0x84, -3801}, {4, 0x80, -3828},  {2, 0x89, -3801}, {2, 0x80, -3837},
      {3, 0x88, -3801}, {3, 0x80, -3822},  {5, 0x80, -3842}, {6, 0x80, -3893},
      {8, 0x80, -3802}, {11, 0x84, -3811}, {1, 0x80, -16},   {9, 0x85, -16},
  };
  // Sets the driver's own mode only, so that the operations get as far as sending. The register's
  // mode is varied separately below, and the model shows it only in its status answer.
  EnterMode(1);
  for (const Case& c : cases) {
    register_.ErrorFor[c.Command] = {0x73};
    register_.Mode = c.Mode;
    const Failure f = DriverError([&] {
      switch (c.Command) {
        case 0x84:
          device_.Storno();
          break;
        case 0x89:
          bag_.Summ = 1;
          device_.Payment();
          break;
        case 0x88:
          device_.CancelCheck();
          break;
        case 0x85:
          bag_.Summ = 1;
          device_.Delivery();
          break;
        default:
          device_.Registration();
          break;
      }
    });
    EXPECT_EQ(f.Code, c.Code) << int(c.Mode) << " " << int(c.Command);
  }
}

// The replies are an empty one, one without the error byte, and one whose first byte names 0x14
// while 0x13 was sent. Though its error byte is 0, the last must not count as success.
TEST_F(ShtrihTest, AReplyThatIsShortOrAnswersAnotherCommandIsBadData) {
  const Bytes replies[] = {{}, {0x13}, {0x14, 0x00}};
  for (const Bytes& reply : replies) {
    fake_.Object().Script(TFakeAnswer::Of(reply));
    EXPECT_EQ(DriverError([&] { device_.Beep(); }).Code, kResultBadDeviceData);
  }
  // One byte short of the 48 that the model's status answer normally has.
  register_.StatusLength = 47;
  device_.IdentifyAgain = true;
  EXPECT_EQ(DriverError([&] { device_.GetStatus(); }).Code, kResultBadDeviceData);
}

// 1234 is 0x04D2, sent low byte first as D2 04 00 00 behind the command byte. The secret range
// must cover exactly these four bytes, or the password would show in the log. 0xFC and 0x16 carry
// no password and so must have no range.
TEST_F(ShtrihTest, PasswordsGoInBytes1To4AndTheLogMasksThem) {
  device_.AccessPassword = 1234;
  device_.Beep();
  device_.GetDeviceMetrics();
  device_.ResetSettings();
  const auto calls = fake_.Object().Exchanges();
  const auto find = [&](std::uint8_t cmd) {
    for (const auto& c : calls)
      if (c.Payload[0] == cmd) return c;
    // A missing command is recorded as a failure, and the first call is returned so that the
    // lambda still has a value and the remaining checks run.
    ADD_FAILURE() << "no command " << int(cmd);
    return calls.front();
  };
  EXPECT_EQ(find(0x13).Payload, (Bytes{0x13, 0xD2, 0x04, 0, 0}));
  ASSERT_EQ(find(0x13).Secrets.size(), 1u);
  EXPECT_EQ(find(0x13).Secrets[0].Offset, 1);
  EXPECT_EQ(find(0x13).Secrets[0].Count, 4);
  EXPECT_EQ(find(0xFC).Payload, (Bytes{0xFC}));
  EXPECT_TRUE(find(0xFC).Secrets.empty());
  EXPECT_EQ(find(0x16).Payload, (Bytes{0x16}));
  EXPECT_TRUE(find(0x16).Secrets.empty());
  for (const auto& c : calls) {
    EXPECT_TRUE(c.WaitResponse);
    EXPECT_EQ(c.IntProtocol, 0);
  }
}

// The argument is the command, not the answer. In 0x1F, byte 5 is the table, bytes 6 and 7 the row
// and byte 8 the field. Table 2, field 1 is masked; field 2 of that table, another table and a
// command that reads no cell are not.
TEST(ShtrihAnswerSecretsTest, CoverThePasswordCellsOfTheCashierTable) {
  EXPECT_TRUE(ShtrihAnswerSecrets(Bytes{0x1F, 0, 0, 0, 0, 2, 5, 0, 1}).has_value());
  EXPECT_FALSE(ShtrihAnswerSecrets(Bytes{0x1F, 0, 0, 0, 0, 2, 5, 0, 2}).has_value());
  EXPECT_FALSE(ShtrihAnswerSecrets(Bytes{0x1F, 0, 0, 0, 0, 1, 1, 0, 1}).has_value());
  EXPECT_FALSE(ShtrihAnswerSecrets(Bytes{0x11, 0, 0, 0, 0}).has_value());
}

// ---- Modes -----------------------------------------------------------------------

TEST_F(ShtrihTest, SetModeSendsTheProbeOfTheModeWithItsPassword) {
  struct Case {
    std::int32_t Mode;
    std::uint8_t Probe;
  } cases[] = {{1, 0x89}, {2, 0x63}, {3, 0x63}, {4, 0x1D}, {5, 0x64}};
  for (const Case& c : cases) {
    // Modes 2 and 3 share the probe 0x63, so without clearing, the probe of the previous case
    // could satisfy the check for this one.
    fake_.Object().ClearCalls();
    register_.Mode = 4;
    bag_.Mode = c.Mode;
    // The largest value four bytes can hold. It must be handled as unsigned to come out as FF FF
    // FF FF.
    bag_.Password = "4294967295";
    device_.SetMode();
    EXPECT_EQ(Sent(c.Probe).back(), (Bytes{c.Probe, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(device_.DriverMode, c.Mode);
    EXPECT_EQ(device_.ModePassword, "4294967295");
  }
  bag_.Mode = 0;
  device_.SetMode();
  // Leaving for mode 0 uses the access password 30, although the bag still holds the mode password
  // of the last case.
  EXPECT_EQ(Sent(0x2B).back(), (Bytes{0x2B, 30, 0, 0, 0}));
  EXPECT_EQ(device_.DriverMode, 0);
  EXPECT_EQ(device_.ModePassword, "");
}

// A register that doesn't know the probe (0x37) still lets the mode be entered. A wrong password
// and failures of the link are raised, because after those the mode can't be taken as entered.
TEST_F(ShtrihTest, SetModeDropsOnlyRegisterErrorsOtherThanAWrongPassword) {
  struct Case {
    const char* Name;
    std::optional<std::uint8_t> Error;  // else a link failure
    std::int32_t LinkCode;
    std::int32_t Code;  // raised; 0: the mode is entered
  } cases[] = {
      {"wrong password", 0x4F, 0, -3825},   {"unsupported", 0x37, 0, 0},
      {"no link", std::nullopt, -1, -1},    {"port unavailable", std::nullopt, -3, -3},
      {"bad data", std::nullopt, -15, -15}, {"not enabled", std::nullopt, -11, -11},
  };
  for (const Case& c : cases) {
    // Starting values that differ from the requested ones, so a failed call can be seen to leave
    // both the mode and its password as they were.
    device_.DriverMode = 2;
    device_.ModePassword = "7";
    bag_.Mode = 4;
    bag_.Password = "30";
    register_.Mode = 4;
    if (c.Error) {
      register_.ErrorFor[0x1D] = {*c.Error};
    } else {
      register_.LinkFailureFor[0x1D] = c.LinkCode;
    }
    EXPECT_EQ(DriverError([&] { device_.SetMode(); }).Code, c.Code) << c.Name;
    EXPECT_EQ(device_.DriverMode, c.Code == 0 ? 4 : 2) << c.Name;
    EXPECT_EQ(device_.ModePassword, c.Code == 0 ? "30" : "7") << c.Name;
    // A link failure stays set until removed, and the model looks at it before the error bytes, so
    // a later case with an error byte would never reach that byte.
    register_.LinkFailureFor.clear();
  }
}

// Modes run from 0 to 5. Passwords are refused at eleven digits, and at 4294967296, one more than
// four bytes can hold. The second number in the failure names the bad parameter, -4 for the mode
// and -19 for the password.
TEST_F(ShtrihTest, SetModeRefusesBadValuesBeforeSending) {
  struct Case {
    std::int32_t Mode;
    const char* Password;
    Failure Expected;
  } cases[] = {
      {6, "30", {-6, -4, ""}},
      {-1, "30", {-6, -4, ""}},
      {1, "12345678901", {-6, -19, ""}},
      {1, "4294967296", {-6, -19, ""}},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.Mode = c.Mode;
    bag_.Password = c.Password;
    EXPECT_EQ(DriverError([&] { device_.SetMode(); }), c.Expected) << c.Mode << c.Password;
    // Neither the status request nor the probe may go out. The sizes are unsigned, so a sum of
    // zero means both are zero.
    EXPECT_EQ(Sent(0x11).size() + Sent(0x89).size(), 0u);
  }
}

// Whether a mode can be entered depends on both sides: register mode 3 bars mode 1 but not mode 2,
// while register mode 8 allows mode 1 but bars 4 and 0.
TEST_F(ShtrihTest, SetModeChecksTheRegisterFirst) {
  struct Case {
    std::int32_t Mode;
    std::uint8_t RegisterMode;
    std::int32_t Code;
  } cases[] = {{1, 3, -3822}, {1, 8, 0}, {4, 8, -3802}, {0, 8, -3802}, {2, 3, 0}};
  for (const Case& c : cases) {
    register_.Mode = c.RegisterMode;
    bag_.Mode = c.Mode;
    EXPECT_EQ(DriverError([&] { device_.SetMode(); }).Code, c.Code)
        << c.Mode << " " << int(c.RegisterMode);
  }
}

TEST_F(ShtrihTest, ResetModeLeavesTheModeAndKeepsItOnAWrongPassword) {
  EnterMode(4);
  // Used up by the first call, so the second ResetMode succeeds without further setup.
  register_.ErrorFor[0x2B] = {0x4F};
  EXPECT_EQ(DriverError([&] { device_.ResetMode(); }).Code, -3825);
  EXPECT_EQ(device_.DriverMode, 4);
  device_.ResetMode();
  EXPECT_EQ(device_.DriverMode, 0);
  EXPECT_EQ(device_.ModePassword, "");
}

// A refusal by the register with 0x73 can also end in -16, so the code alone doesn't show who
// refused. The empty list of 0x41 commands shows that the report stopped in the driver.
TEST_F(ShtrihTest, OperationsOfAnotherModeAreRefusedBeforeSending) {
  EnterMode(2);
  fake_.Object().ClearCalls();
  // A valid type, so that the report is refused for the mode and not for its argument.
  bag_.ReportType = 1;
  EXPECT_EQ(DriverError([&] { device_.Report(); }).Code, -16);
  EXPECT_EQ(DriverError([&] { device_.GetValue(); }).Code, -16);
  EXPECT_EQ(DriverError([&] { device_.Registration(); }).Code, -16);
  EXPECT_TRUE(Sent(0x41).empty());
}

// ---- Identification and status ------------------------------------------------------

TEST_F(ShtrihTest, IdentifyTakesTheModelVersionAndPointPosition) {
  register_.Flags = 0x0010;
  device_.GetStatus();
  EXPECT_EQ(device_.Model, 18);
  // Joined from status bytes 3 and 4, 'A' and '2'.
  EXPECT_EQ(device_.ROMVersion, "A.2");
  EXPECT_EQ(device_.PointPosition, 2);
  EXPECT_EQ(device_.CharLineLength, 36);
  EXPECT_EQ(device_.LinkPortCode, 1);
  // Clearing bit 4 of the flags moves the point from 2 to 0, which also shows that a further
  // status call takes the position afresh.
  register_.Flags = 0;
  device_.GetStatus();
  EXPECT_EQ(device_.PointPosition, 0);
}

// 1234567 is 0x12D687, so the bytes are 87 D6 12 00. In a mode, its password replaces the access
// password 30 here.
TEST_F(ShtrihTest, StatusIdentifiesWithTheModePasswordInAMode) {
  EnterMode(4, "1234567");
  fake_.Object().ClearCalls();
  device_.GetStatus();
  EXPECT_EQ(Sent(0x11).back(), (Bytes{0x11, 0x87, 0xD6, 0x12, 0x00}));
  // The register model is still in mode 2, so the 4 comes from the driver's own mode.
  EXPECT_EQ(bag_.Mode, 4);
  EXPECT_TRUE(bag_.PasswordEntered);
}

// Serial bytes are read low byte first and padded to eight digits: 39 30 00 00 is 0x3039, giving
// "00012345", while all FF means unset and gives question marks. The check number is the document
// number plus one, wrapping after 9999 to 0.
TEST_F(ShtrihTest, StatusFillsTheBag) {
  struct Case {
    const char* Name;
    Bytes Serial;
    const char* SerialText;
    std::uint16_t Document;
    std::int32_t CheckNumber;
  } cases[] = {
      {"unset", {0xFF, 0xFF, 0xFF, 0xFF}, "????????", 5, 6},
      {"12345", {0x39, 0x30, 0x00, 0x00}, "00012345", 9999, 0},
      {"zero", {0, 0, 0, 0}, "00000000", 9998, 9999},
  };
  for (const Case& c : cases) {
    register_.Serial = c.Serial;
    register_.Document = c.Document;
    device_.GetStatus();
    EXPECT_EQ(bag_.SerialNumber, c.SerialText) << c.Name;
    EXPECT_EQ(bag_.CheckNumber, c.CheckNumber) << c.Name;
  }
  EXPECT_EQ(bag_.Operator, 7);
  EXPECT_EQ(bag_.LogicalNumber, 3);
  EXPECT_EQ(bag_.Day, 5);
  EXPECT_EQ(bag_.Month, 3);
  // The register sends the year as 4, counted from 2000.
  EXPECT_EQ(bag_.Year, 2004);
  EXPECT_EQ(bag_.Hour, 9);
  EXPECT_EQ(bag_.Minute, 7);
  // Two bytes, low first: 2 + 1 * 256.
  EXPECT_EQ(bag_.Session, 258);
  EXPECT_TRUE(bag_.Fiscal);
  // Six FF bytes stand for an unset number, shown as two question marks a byte.
  EXPECT_EQ(bag_.INN, "????????????");
  EXPECT_TRUE(bag_.SessionOpened);
  EXPECT_EQ(bag_.CheckState, 0);
}

// The low half of the mode byte is the mode, 8, and the high half tells the kind of receipt: 2
// gives state 2 but 0 gives state 1, so the half can't simply be copied. The subtotal comes in
// kopecks and is divided by 100.
TEST_F(ShtrihTest, StatusInAnOpenReceiptAsksTheSubtotal) {
  register_.Mode = 8 | (2 << 4);
  register_.Subtotal = 12345;
  device_.GetStatus();
  EXPECT_EQ(bag_.CheckState, 2);
  EXPECT_DOUBLE_EQ(bag_.Summ, 123.45);
  register_.Mode = 8;
  // A refused subtotal doesn't fail the status call. The sum becomes 0 instead of keeping the
  // 123.45 of the call before.
  register_.ErrorFor[0x89] = {0x4F};
  device_.GetStatus();
  EXPECT_EQ(bag_.CheckState, 1);
  EXPECT_EQ(bag_.Summ, 0);
}

// The first call sends 0x22, after which the register waits in its confirmation mode and the
// caller gets -3893. The second call finds that mode and sends 0x23 with the same date. The year
// goes out as one byte, 2004 as 4.
TEST_F(ShtrihTest, SetDateWantsAConfirmationAndASecondCallGivesIt) {
  bag_.Day = 5;
  bag_.Month = 3;
  bag_.Year = 2004;
  register_.ModeAfter[0x22] = kShtrihDateToConfirm;
  EXPECT_EQ(DriverError([&] { device_.SetDate(); }).Code, -3893);
  EXPECT_EQ(Sent(0x22).back(), (Bytes{0x22, 30, 0, 0, 0, 5, 3, 4}));
  register_.ModeAfter[0x23] = 4;
  device_.SetDate();
  EXPECT_EQ(Sent(0x23).back(), (Bytes{0x23, 30, 0, 0, 0, 5, 3, 4}));
  EXPECT_EQ(register_.Mode, 4);
}

TEST_F(ShtrihTest, ServiceCommandsHaveTheirBytes) {
  bag_.Timeout = 42;
  bag_.Hour = 23;
  bag_.Minute = 59;
  bag_.Second = 1;
  // The driver counts decimal places, while the command carries a flag: position 2 is sent as 1.
  device_.PointPosition = 2;
  struct Case {
    std::function<void()> Run;
    Bytes Expected;
  } cases[] = {
      {[&] { device_.Beep(); }, {0x13, 30, 0, 0, 0}},
      {[&] { device_.FullCut(); }, {0x25, 30, 0, 0, 0, 0}},
      {[&] { device_.PartialCut(); }, {0x25, 30, 0, 0, 0, 1}},
      {[&] { device_.OpenDrawer(); }, {0x28, 30, 0, 0, 0, 0}},
      {[&] { device_.TestDevice(); }, {0x19, 30, 0, 0, 0, 42}},
      {[&] { device_.InitSettings(); }, {0x24, 30, 0, 0, 0}},
      {[&] { device_.ResetSettings(); }, {0x16}},
      {[&] { device_.SetTime(); }, {0x21, 30, 0, 0, 0, 23, 59, 1}},
      {[&] { device_.SetPointPosition(); }, {0x20, 30, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    c.Run();
    const auto calls = fake_.Object().Exchanges();
    ASSERT_FALSE(calls.empty());
    // Only the last exchange is compared, so an operation may send others before its own command.
    EXPECT_EQ(calls.back().Payload, c.Expected);
  }
}

TEST_F(ShtrihTest, DeviceMetricsAndUnitVersions) {
  device_.GetDeviceMetrics();
  EXPECT_EQ(bag_.UType, 1);
  EXPECT_EQ(bag_.UMode, 0x8000);
  EXPECT_EQ(bag_.UModel, 18);
  EXPECT_EQ(bag_.UProtocolVersion, 1);
  EXPECT_EQ(bag_.UCodePage, 1);
  EXPECT_EQ(bag_.UDescription, "SHTRIH");
  EXPECT_EQ(bag_.UMajorVersion, 'A');
  // Status bytes 5 and 6, 0x23 and 0x01, low byte first. The answer to 0xFC doesn't contain them,
  // so the metrics also depend on the status.
  EXPECT_EQ(bag_.UBuild, 0x0123);
  bag_.UnitType = 2;
  device_.GetUnitVersion();
  EXPECT_EQ(bag_.UMajorVersion, 1);
  EXPECT_EQ(bag_.UMinorVersion, 2);
  // Status bytes 20 and 21, 0x04 and 0x03, low byte first.
  EXPECT_EQ(bag_.UBuild, 0x0304);
  bag_.UnitType = 3;
  EXPECT_EQ(DriverError([&] { device_.GetUnitVersion(); }).Code, -3902);
}

TEST_F(ShtrihTest, CurrentModeReportsTheDriverModeAndPaper) {
  EnterMode(3);
  for (std::uint8_t sub : {0, 1, 2, 3}) {
    register_.SubModes = {sub};
    device_.GetCurrentMode();
    // The driver's mode, not the register's, which stays 2 in the model.
    EXPECT_EQ(bag_.Mode, 3);
    // Submode 3 isn't reported as out of paper, although the print wait below prompts for it too.
    EXPECT_EQ(bag_.OutOfPaper, sub == 1 || sub == 2) << int(sub);
  }
}

// ---- Setters ----------------------------------------------------------------------

TEST_F(ShtrihTest, SettersCheckTheirRanges) {
  struct Case {
    TSlot Slot;
    // Mostly the last value allowed and the first one beyond it. Some are refused for their form
    // instead: 1.0001 has more than three decimals, "1?" mixes a digit with the unset mark, and
    // point position 1 lies between the allowed 0 and 2.
    TValue Accepted, Refused;
    std::int32_t Param;
  } cases[] = {
      {TSlot::Set_Quantity, 9999999.999, 10000000.0, -7},
      {TSlot::Set_Quantity, 0.0, 1.0001, -7},
      {TSlot::Set_Barcode, AnsiString(""), AnsiString("12a"), -41},
      {TSlot::Set_Department, 16, 17, -8},
      {TSlot::Set_EndSession, 9999, 10000, -31},
      {TSlot::Set_Password, AnsiString("1234567890123"), AnsiString("12345678901234"), -19},
      {TSlot::Set_Password, AnsiString("1"), AnsiString("1a"), -19},
      {TSlot::Set_PointPosition, 2, 1, -46},
      {TSlot::Set_PrintPurpose, 3, 4, -65},
      {TSlot::Set_ReportType, 7, 0, -20},
      {TSlot::Set_SerialNumber, AnsiString("????????"), AnsiString("1234567a"), -32},
      {TSlot::Set_SerialNumber, AnsiString("12345678"), AnsiString("123456789"), -32},
      {TSlot::Set_SerialNumber, AnsiString("0"), AnsiString("1?"), -32},
      {TSlot::Set_Session, 0, -1, -30},
      {TSlot::Set_Timeout, 99, 100, -36},
      {TSlot::Set_TypeClose, 3, 4, -10},
  };
  for (const Case& c : cases) {
    const std::string name(SlotInfo(c.Slot).Name);
    EXPECT_EQ(DriverError([&] { device_.Put(c.Slot, c.Accepted); }).Code, 0) << name;
    EXPECT_EQ(DriverError([&] { device_.Put(c.Slot, c.Refused); }),
              (Failure{kResultInvalidValue, c.Param, ""}))
        << name;
  }
  // The second allowed value; the loop has left the position at 2.
  device_.Set_PointPosition(0);
  EXPECT_EQ(device_.PointPosition, 0);
}

// ---- Print wait ------------------------------------------------------------------------

TEST_F(ShtrihTest, PrintWaitPollsUntilPrintingEnds) {
  EnterMode(1);
  // One status answer uses up one entry. The wait goes on through 5 and 4 and ends at 0, with a
  // 200 ms pause for each of the three answers.
  register_.SubModes = {5, 4, 0};
  bag_.Summ = 10;
  device_.CashIncome();
  // The sum 10 is sent in kopecks as five bytes, low first: 1000 is 0x03E8.
  EXPECT_EQ(Sent(0x50).back(), (Bytes{0x50, 30, 0, 0, 0, 0xE8, 0x03, 0, 0, 0}));
  EXPECT_EQ(clock_.Sleeps, (std::vector<std::int32_t>{200, 200, 200}));
  EXPECT_TRUE(ui_.Requests().empty());
}

TEST_F(ShtrihTest, PrintWaitEndsAtTheDeadline) {
  EnterMode(1);
  device_.PrintWaitLimitMs = 1000;
  // The model keeps repeating its last submode, so printing never ends and only the limit can stop
  // the wait.
  register_.SubModes = {5};
  bag_.Summ = 10;
  EXPECT_EQ(DriverError([&] { device_.CashIncome(); }).Code, -3811);
  // Five pauses of 200 ms reach the limit of 1000 ms; one more is tolerated.
  EXPECT_LE(clock_.Sleeps.size(), 6u);
}

TEST_F(ShtrihTest, PaperOutPromptsThenContinues) {
  EnterMode(1);
  // The first poll finds the paper out, and the one after the prompt and 0xB0 finds printing
  // finished.
  register_.SubModes = {2, 0};
  bag_.Summ = 10;
  device_.CashIncome();
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::WaitModal);
  EXPECT_EQ(requests[0].wait.description, kShtrihPaperOutText);
  EXPECT_EQ(requests[0].wait.buttonCaption, kShtrihPaperOutButton);
  EXPECT_EQ(Sent(0xB0).size(), 1u);
}

TEST_F(ShtrihTest, ClosingThePaperPromptAbortsTheWait) {
  EnterMode(1);
  register_.SubModes = {3};
  bag_.Summ = 10;
  // Queued beforehand, because the prompt is answered inside CashIncome. After a cancel no 0xB0
  // may go out, since the user hasn't agreed to continue.
  ui_.QueueCancel();
  EXPECT_EQ(DriverError([&] { device_.CashIncome(); }).Code, kResultUserAbort);
  EXPECT_TRUE(Sent(0xB0).empty());
}

TEST_F(ShtrihTest, AFailingContinueIsShownAndThePromptComesAgain) {
  EnterMode(1);
  // The 2 is used up by the first poll, so a fresh status would already report 0. The second
  // prompt therefore follows from the refused 0xB0 itself, without another poll.
  register_.SubModes = {2, 0};
  register_.ErrorFor[0xB0] = {0x4F};
  bag_.Summ = 10;
  device_.CashIncome();
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::WaitModal);
  EXPECT_EQ(requests[1].kind, fiscal::ScriptedUiServices::Kind::MessageBox);
  EXPECT_EQ(requests[1].text, u"Неверный пароль!");
  EXPECT_EQ(requests[1].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
  EXPECT_EQ(requests[2].kind, fiscal::ScriptedUiServices::Kind::WaitModal);
  EXPECT_EQ(Sent(0xB0).size(), 2u);
}

// Unlike an error byte from the register, a link failure isn't shown in a box and brings no second
// prompt. The single request is the first prompt, and the code goes to the caller.
TEST_F(ShtrihTest, ALinkFailureOfTheContinueEndsTheWait) {
  EnterMode(1);
  register_.SubModes = {2};
  register_.LinkFailureFor[0xB0] = -1;
  bag_.Summ = 10;
  EXPECT_EQ(DriverError([&] { device_.CashIncome(); }).Code, -1);
  EXPECT_EQ(ui_.Requests().size(), 1u);
}

// A prompt during which the host calls the same object again.
class ReenteringUi : public fiscal::ScriptedUiServices {
 public:
  std::function<void()> During;
  bool ShowWaitModal(const fiscal::WaitOptions& options) override {
    // Runs before the base class answers, so the outer operation is still inside its prompt. With
    // no callback set, the prompt behaves as usual.
    if (During) During();
    return ScriptedUiServices::ShowWaitModal(options);
  }
};

TEST_F(ShtrihTest, AHostCallDuringThePromptIsRefused) {
  ReenteringUi ui;
  // Puts this UI in place of the fixture's for the length of the test. It is declared after the UI
  // it refers to, so it is destroyed first.
  fiscal::ScopedUiServices scope(ui);
  EnterMode(1);
  register_.SubModes = {2, 0};
  Failure nested;
  // DriverError catches the refusal inside the callback, so it doesn't pass through the prompt and
  // the outer CashIncome can still finish.
  ui.During = [&] { nested = DriverError([&] { device_.Beep(); }); };
  bag_.Summ = 10;
  device_.CashIncome();
  EXPECT_EQ(nested.Code, kResultWrongSequence);
}

}  // namespace
}  // namespace quillon
