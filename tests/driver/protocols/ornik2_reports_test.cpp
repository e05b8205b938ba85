// The reports and service operations of the ORNIK 2.x driver object on a
// fake server object: every report kind with the modes it waits through, the
// shift-closing report's ends, the general reset, the payloads of the service
// commands, the decoding of their answers (and of answers a byte short), the
// checks of what goes into fiscal memory and the long commands' time-outs.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;
using Kind = TFakeCall::Kind;

class Ornik2ReportTest : public test::Ornik2Test {
 protected:
  // These values come back as decimal digits in the expected payloads: the dates as 01 02 24 and
  // 28 12 25, the sessions as 00 05 and 00 12, and the KPK number as 12 34 56 78. Changing one
  // here means changing the byte tables below.
  Ornik2ReportTest() {
    device_.PointPosition = 2;
    bag_.Day = 1, bag_.Month = 2, bag_.Year = 2024;
    bag_.EndDay = 28, bag_.EndMonth = 12, bag_.EndYear = 2025;
    bag_.Session = 5, bag_.EndSession = 12;
    bag_.EKLZKPKNumber = 12345678;
    // This test's bound on every wait for a mode.
    device_.WaitForModeLimit = std::chrono::seconds(20);
  }
  // Answers 55 00 to commands and the modes in turn to 0x45 (the last one
  // for ever after).
  void ModesInTurn(std::deque<std::uint8_t> modes, std::uint8_t flags = 0) {
    // The closure owns its copy of the modes and uses them up, hence mutable. The last one is not
    // removed, so front() stays valid however often the driver asks; the list passed in must hold
    // at least one mode. The same flags go with every mode.
    Server().SetModel([modes = std::move(modes), flags](const TFakeCall& call) mutable {
      if (call.Payload != Bytes{0x45}) return TFakeAnswer::Of({0x55, 0x00});
      const std::uint8_t mode = modes.front();
      if (modes.size() > 1) modes.pop_front();
      return TFakeAnswer::Of({0x55, mode, flags});
    });
  }
};

TEST_F(Ornik2ReportTest, EveryReportKindSendsItsCommandAndWaitsThroughItsModes) {
  const Bytes dates = {0x01, 0x02, 0x24, 0x28, 0x12, 0x25};
  const Bytes sessions = {0x00, 0x05, 0x00, 0x12};
  // The head is taken by value, so it can be extended and returned without touching the caller's
  // bytes.
  const auto cat = [](Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    std::int32_t type;
    Bytes payload;
    std::uint8_t wait, expect;
  };
  // In each row the expected mode is the low half of the waiting one: 0x25 while printing, 0x05
  // when done. Kinds that differ in the range they take, such as 3 and 4, share the modes and
  // differ in command and tail.
  const Case cases[] = {
      {0, {0x54}, 0x23, 0x03},
      {2, {0x67, 0x01}, 0x22, 0x02},
      {3, cat({0x65, 0x00}, dates), 0x25, 0x05},
      {4, cat({0x66, 0x00}, sessions), 0x25, 0x05},
      {5, cat({0x65, 0x01}, dates), 0x25, 0x05},
      {6, cat({0x66, 0x01}, sessions), 0x25, 0x05},
      {7, {0x67, 0x02}, 0x22, 0x02},
      {8, {0x67, 0x03}, 0x22, 0x02},
      {9, {0x67, 0x04}, 0x22, 0x02},
      {10, {0x67, 0x05}, 0x22, 0x02},
      {11, {0x67, 0x07}, 0x22, 0x02},
      {22, {0xA8}, 0x26, 0x06},
      {23, {0xA9, 0x00, 0x05}, 0x26, 0x06},
      {24, {0xAA, 0x00, 0x05}, 0x26, 0x06},
      {25, {0xAB, 0x12, 0x34, 0x56, 0x78}, 0x26, 0x06},
      {26, cat({0xAC, 0x00}, dates), 0x26, 0x06},
      {27, cat({0xAC, 0x01}, dates), 0x26, 0x06},
      {28, cat({0xAC, 0x02}, dates), 0x26, 0x06},
      {29, cat({0xAC, 0x03}, dates), 0x26, 0x06},
      {30, cat({0xAD, 0x00}, sessions), 0x26, 0x06},
      {31, cat({0xAD, 0x01}, sessions), 0x26, 0x06},
      {32, cat({0xAD, 0x02}, sessions), 0x26, 0x06},
      {33, cat({0xAD, 0x03}, sessions), 0x26, 0x06},
  };
  for (const Case& c : cases) {
    bag_.ReportType = c.type;
    // Printing for two polls, then the expected mode.
    Server().ClearCalls();
    // One command and three polls: two still find the report printing, the third finds it done.
    ModesInTurn({c.wait, c.wait, c.expect});
    host_.Report();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{c.payload, {0x45}, {0x45}, {0x45}})) << c.type;
    // Any other final mode: the report was interrupted.
    Server().ClearCalls();
    // Flipping the lowest bit gives a mode that is neither the waiting nor the expected one, such
    // as 0x02 for 0x03 or 0x04 for 0x05.
    ModesInTurn({c.wait, static_cast<std::uint8_t>(c.expect ^ 0x01)});
    EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, kResultReportInterrupted) << c.type;
    // Out of paper while printing.
    ModesInTurn({static_cast<std::uint8_t>(c.wait & 0x0F)}, 0x01);
    EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, kResultOutOfPaper) << c.type;
  }
}

TEST_F(Ornik2ReportTest, KindsWithoutAReportHereAreRefusedBeforeSending) {
  // 12, 15 and 21 are kinds that BeginReport accepts for reading, but they have no printed report.
  // 34 and -1 lie outside the kinds sent above.
  for (std::int32_t type : {12, 15, 21, 34, -1}) {
    bag_.ReportType = type;
    EXPECT_EQ(DriverError([&] { host_.Report(); }), (Failure{-6, -20, ""})) << type;
  }
  // A date from another device's setter cannot go out either.
  bag_.ReportType = 3;
  // Kind 3 puts the closing date into its payload, so a month of 13 has to be caught before the
  // command goes out.
  bag_.EndMonth = 13;
  EXPECT_EQ(DriverError([&] { host_.Report(); }), (Failure{-6, -27, ""}));
  EXPECT_TRUE(Server().Exchanges().empty());
}

TEST_F(Ornik2ReportTest, TheShiftClosingReportEndsByTheShiftAndReadsTheTotal) {
  // Seven bytes of decimal digits follow the result byte, so 01 23 45 at the end is 123.45.
  const Bytes total = {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
  const Bytes status = [] {
    Bytes s = test::TStatusAnswer().bytes;
    s[9] = 0x18;
    return s;
  }();
  Bytes openShift = status;
  // Bit 0x02 of this status byte is the open shift. It turns 0x18 into 0x1A and is the sole
  // difference between the two status replies.
  openShift[9] |= 0x02;
  struct Case {
    const char* name;
    std::deque<std::uint8_t> modes;
    Bytes statusAnswer;  // empty: no status asked
    Bytes totalAnswer;   // empty: no total asked
    std::int32_t code;
  };
  // Mode 0x03 after the printing proves the end by itself. If the register goes to another mode,
  // here 0x04, the driver asks for the status: a closed shift counts as success, an open one as
  // failure, and then no total is read. A report that ended but whose total is short or refused
  // gives a code of its own, -3861.
  const Case cases[] = {
      {"ends in the shift's end mode", {0x23, 0x17, 0x17, 0x03}, {}, total, 0},
      {"leaves for another mode, shift closed", {0x23, 0x04, 0x04}, status, total, 0},
      {"leaves for another mode, shift open", {0x23, 0x04, 0x04}, openShift, {}, -3883},
      {"the total cannot be read", {0x23, 0x17, 0x03}, {}, {0x55, 0x00, 0x01}, -3861},
      {"the total is refused", {0x23, 0x17, 0x03}, {}, {0x55, 0x67}, -3861},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    // Summ is cleared for each case so that 123.45 can only come from this case's answer to 0x58.
    bag_.Summ = 0;
    bag_.ReportType = 1;
    auto modes = c.modes;
    // The status and total requests are picked out first, then everything but 0x45 gets a plain
    // success, and what is left is a poll that moves through the modes. The last mode is kept for
    // later polls.
    Server().SetModel([&](const TFakeCall& call) {
      if (call.Payload == Bytes{0x3F}) return TFakeAnswer::Of(c.statusAnswer);
      if (call.Payload == Bytes{0x58}) return TFakeAnswer::Of(c.totalAnswer);
      if (call.Payload != Bytes{0x45}) return TFakeAnswer::Of({0x55, 0x00});
      const std::uint8_t mode = modes.front();
      if (modes.size() > 1) modes.pop_front();
      return TFakeAnswer::Of({0x55, mode, 0x00});
    });
    EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, c.code) << c.name;
    const auto sent = Payloads();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (Bytes{0x5A})) << c.name;
    // Counting the requests shows that the status is asked for just when the final mode leaves a
    // doubt, and the total just when the report is known to have ended.
    const auto count = [&](const Bytes& b) { return std::count(sent.begin(), sent.end(), b); };
    EXPECT_EQ(count({0x3F}), c.statusAnswer.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(count({0x58}), c.totalAnswer.empty() ? 0 : 1) << c.name;
    if (c.code == 0) {
      EXPECT_DOUBLE_EQ(bag_.Summ, 123.45) << c.name;
    }
  }
  // A failure other than leaving the report is the caller's to see.
  Server().ClearCalls();
  // The mode is the expected final one, but flag 0x02 reports a lost printer link. That error must
  // come through as it is, without the detour over the shift's status.
  ModesInTurn({0x03}, 0x02);
  EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, kResultNoPrinterLink);
}

TEST_F(Ornik2ReportTest, TheGeneralResetIdentifiesAgainOnceTheRegisterTookIt) {
  struct Case {
    Bytes answer;
    std::deque<std::uint8_t> modes;
    std::int32_t code;
    bool again;
  };
  // What decides is the reply to 0x77. Once it is accepted the register may have changed, so
  // IdentifyAgain is set even if the wait then ends in the wrong mode with -3883. A refusal, 0x66,
  // leaves the flag as it was. The third row has no waiting mode at all, as the register may
  // already be done at the first poll.
  const Case cases[] = {
      {{0x55, 0x00}, {0x63, 0x03}, 0, true},
      {{0x55, 0x00}, {0x63, 0x04}, -3883, true},
      {{0x55, 0x00}, {0x03}, 0, true},
      {{0x55, 0x66}, {0x03}, -16, false},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    device_.IdentifyAgain = false;
    // The scripted reply answers the reset command itself, and the polls that follow are served by
    // the modes.
    Answer(c.answer);
    ModesInTurn(c.modes);
    EXPECT_EQ(DriverError([&] { host_.ResetSummary(); }).Code, c.code);
    EXPECT_EQ(device_.IdentifyAgain, c.again);
    EXPECT_EQ(Payloads().front(), (Bytes{0x77}));
  }
}

TEST_F(Ornik2ReportTest, ServiceCommandsGoOutAsLaidDown) {
  Server().SetModel([](const TFakeCall&) { return TFakeAnswer::Of({0x55, 0x00}); });
  bag_.Hour = 13, bag_.Minute = 5, bag_.Second = 59;
  // The fiscalisation payload has fixed widths, filled with zeros on the left: five bytes for the
  // machine number (00 00 00 01 23), six for the INN (00 77 01 23 45 67) and four for the password
  // (00 00 12 34).
  bag_.MachineNumber = "123";
  bag_.INN = "7701234567";
  bag_.Password = "1234";
  // Six digits become four bytes with leading zeros, 00 31 57 92. The route code 42 likewise
  // becomes the two bytes 00 42.
  bag_.SerialNumber = "315792";
  bag_.RouteCode = 42;
  bag_.Timeout = 25;
  bag_.UnitType = 12;
  // The duration goes out divided by ten, 100 as 0x0A and 2550 as 0xFF. The frequency goes out as
  // 65536 less 921600 / frequency: 921 for 1000 gives FC 67, and 9216 for 100 gives DC 00, high
  // byte first.
  bag_.Frequency = 1000, bag_.Duration = 100;
  // The two pulse times take two bytes of decimal digits each, 01 50 and 12 00, and the number of
  // pulses takes one.
  bag_.DrawerOnTimeout = 150, bag_.DrawerOffTimeout = 1200, bag_.DrawerOnQuantity = 3;
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(TInternal&)> run;
    Bytes payload;
  };
  // The register rows show which selectors are sent: 3 takes receipt type and payment kind, the
  // latter raised by one (TypeClose 1 goes out as 02); 7 takes the receipt type alone; 4 takes
  // neither, and zeros fill the places although the bag has values.
  const Case cases[] = {
      {"date", [] {}, [](TInternal& h) { h.SetDate(); }, {0x64, 0x01, 0x02, 0x24}},
      {"time", [] {}, [](TInternal& h) { h.SetTime(); }, {0x4B, 0x13, 0x05, 0x59}},
      {"range", [] {}, [](TInternal& h) { h.GetRange(); }, {0x63}},
      {"fiscalisation",
       [] {},
       [](TInternal& h) { h.Fiscalization(); },
       {0x62, 0x00, 0x00, 0x00, 0x01, 0x23, 0x00, 0x77, 0x01, 0x23, 0x45, 0x67, 0x00, 0x00, 0x12,
        0x34}},
      {"point",
       [&] { device_.PointPosition = 3; },
       [](TInternal& h) { h.SetPointPosition(); },
       {0x69, 0x03}},
      {"serial number",
       [] {},
       [](TInternal& h) { h.SetSerialNumber(); },
       {0x61, 0x00, 0x31, 0x57, 0x92}},
      {"route", [] {}, [](TInternal& h) { h.InputRoute(); }, {0x81, 0x00, 0x42}},
      {"test run", [] {}, [](TInternal& h) { h.TestDevice(); }, {0x6E, 0x25}},
      {"register 3",
       [&] { bag_.RegisterNumber = 3, bag_.CheckType = 2, bag_.TypeClose = 1; },
       [](TInternal& h) { h.GetRegister(); },
       {0x91, 0x03, 0x02, 0x02}},
      {"register 4",
       [&] { bag_.RegisterNumber = 4, bag_.CheckType = 2, bag_.TypeClose = 1; },
       [](TInternal& h) { h.GetRegister(); },
       {0x91, 0x04, 0x00, 0x00}},
      {"register 7",
       [&] { bag_.RegisterNumber = 7, bag_.CheckType = 3, bag_.TypeClose = 1; },
       [](TInternal& h) { h.GetRegister(); },
       {0x91, 0x07, 0x03, 0x00}},
      {"unit version", [] {}, [](TInternal& h) { h.GetUnitVersion(); }, {0x9D, 0x12}},
      {"EKLZ activation", [] {}, [](TInternal& h) { h.EKLZActivate(); }, {0xA6}},
      {"EKLZ archive close", [] {}, [](TInternal& h) { h.EKLZCloseArchive(); }, {0xA7}},
      {"sound", [] {}, [](TInternal& h) { h.Sound(); }, {0x88, 0xFC, 0x67, 0x0A}},
      {"sound, lowest and longest",
       [&] { bag_.Frequency = 100, bag_.Duration = 2550; },
       [](TInternal& h) { h.Sound(); },
       {0x88, 0xDC, 0x00, 0xFF}},
      {"drawer", [] {}, [](TInternal& h) { h.OpenDrawer(); }, {0x80}},
      {"drawer pulses",
       [] {},
       [](TInternal& h) { h.AdvancedOpenDrawer(); },
       {0x85, 0x01, 0x50, 0x12, 0x00, 0x03}},
      {"full cut", [] {}, [](TInternal& h) { h.FullCut(); }, {0x75, 0x00}},
      {"partial cut", [] {}, [](TInternal& h) { h.PartialCut(); }, {0x75, 0x01}},
      {"keyboard lock", [] {}, [](TInternal& h) { h.LockKeyboard(); }, {0x42, 0x01}},
      {"keyboard unlock", [] {}, [](TInternal& h) { h.UnlockKeyboard(); }, {0x42, 0x00}},
  };
  for (const Case& c : cases) {
    // A row may change the bag before its command, and a reply may change it after. The copy puts
    // the common values back for the next row.
    TProperty saved = bag_;
    Server().ClearCalls();
    c.set();
    // The reply 55 00 is too short for the commands that return data, so those calls fail after
    // sending. The error is dropped here because the payload is what counts.
    DriverError([&] { c.run(host_); });  // the answers are read elsewhere
    EXPECT_EQ(Payloads(), std::vector<Bytes>{c.payload}) << c.name;
    bag_ = saved;
  }
  // The beep awaits no answer.
  Server().ClearCalls();
  host_.Beep();
  ASSERT_EQ(Server().Exchanges().size(), 1u);
  EXPECT_EQ(Server().Exchanges()[0].Payload, (Bytes{0x47}));
  EXPECT_FALSE(Server().Exchanges()[0].WaitResponse);
}

TEST_F(Ornik2ReportTest, FiscalMemoryAndOtherUncheckedBagValuesAreCheckedBeforeSending) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(TInternal&)> run;
    Failure failure;
  };
  const auto fiscalize = [](TInternal& h) { h.Fiscalization(); };
  // The code -6 is the same in all rows, and the second number tells which parameter was refused.
  // The question marks of the unset serial number are what the driver itself gives for a register
  // without one, so such a text must not be written back.
  const Case cases[] = {
      {"machine number of 11 digits",
       [&] { bag_.MachineNumber = "12345678901"; },
       fiscalize,
       {-6, -33, ""}},
      {"machine number with a letter",
       [&] { bag_.MachineNumber = "12a"; },
       fiscalize,
       {-6, -33, ""}},
      {"INN of 13 digits", [&] { bag_.INN = "1234567890123"; }, fiscalize, {-6, -29, ""}},
      {"INN with a blank", [&] { bag_.INN = "77 01"; }, fiscalize, {-6, -29, ""}},
      {"password of 9 digits", [&] { bag_.Password = "123456789"; }, fiscalize, {-6, -19, ""}},
      {"password of 16 digits",
       [&] { bag_.Password = "1234567890123456"; },
       fiscalize,
       {-6, -19, ""}},
      {"serial number of 9 digits",
       [&] { bag_.SerialNumber = "123456789"; },
       [](TInternal& h) { h.SetSerialNumber(); },
       {-6, -32, ""}},
      {"serial number unset",
       [&] { bag_.SerialNumber = "????????"; },
       [](TInternal& h) { h.SetSerialNumber(); },
       {-6, -32, ""}},
      {"register 25",
       [&] { bag_.RegisterNumber = 25; },
       [](TInternal& h) { h.GetRegister(); },
       {-6, -93, ""}},
      {"register 0",
       [&] { bag_.RegisterNumber = 0; },
       [](TInternal& h) { h.GetRegister(); },
       {-6, -93, ""}},
      {"register 1's receipt type",
       [&] { bag_.RegisterNumber = 1, bag_.CheckType = 0; },
       [](TInternal& h) { h.GetRegister(); },
       {-6, -80, ""}},
      {"register 3's payment kind",
       [&] { bag_.RegisterNumber = 3, bag_.TypeClose = 4; },
       [](TInternal& h) { h.GetRegister(); },
       {-6, -10, ""}},
      {"frequency 0", [&] { bag_.Frequency = 0; }, [](TInternal& h) { h.Sound(); }, {-6, -72, ""}},
      {"duration beyond a byte",
       [&] { bag_.Duration = 2560; },
       [](TInternal& h) { h.Sound(); },
       {-6, -73, ""}},
      {"test run time-out",
       [&] { bag_.Timeout = 100; },
       [](TInternal& h) { h.TestDevice(); },
       {-6, -36, ""}},
      {"route code",
       [&] { bag_.RouteCode = 0; },
       [](TInternal& h) { h.InputRoute(); },
       {-6, -52, ""}},
      {"unit type",
       [&] { bag_.UnitType = 100; },
       [](TInternal& h) { h.GetUnitVersion(); },
       {-6, -94, ""}},
      {"drawer pulses",
       [&] { bag_.DrawerOnQuantity = 100; },
       [](TInternal& h) { h.AdvancedOpenDrawer(); },
       {-6, -64, ""}},
      {"date", [&] { bag_.Day = 32; }, [](TInternal& h) { h.SetDate(); }, {-6, -15, ""}},
      {"time", [&] { bag_.Minute = 60; }, [](TInternal& h) { h.SetTime(); }, {-6, -13, ""}},
  };
  // These are the longest values accepted: 10, 12 and 8 digits for fields of five, six and four
  // bytes. With them as the base, each row fails on its own change, and the call after the loop
  // shows that the base itself goes out.
  bag_.MachineNumber = "1234567890";
  bag_.INN = "123456789012";
  bag_.Password = "12345678";
  bag_.RegisterNumber = 1;
  for (const Case& c : cases) {
    TProperty saved = bag_;
    Server().ClearCalls();
    c.set();
    // The whole failure is compared, so a row that was refused for another parameter than its own
    // does not pass.
    EXPECT_EQ(DriverError([&] { c.run(host_); }), c.failure) << c.name;
    EXPECT_TRUE(Server().Exchanges().empty()) << c.name;
    bag_ = saved;
  }
  // At their full widths they go out.
  Answer({0x55, 0x00});
  host_.Fiscalization();
  EXPECT_EQ(Payloads().back(), (Bytes{0x62, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78,
                                      0x90, 0x12, 0x12, 0x34, 0x56, 0x78}));
}

TEST_F(Ornik2ReportTest, ThePointToSetSurvivesTheIdentificationBeforeIt) {
  test::TStatusAnswer status;
  // The identification reads this byte into PointPosition, the same field that holds the point the
  // caller wants to set. The two values differ on purpose, 2 and 3, to show which one is sent.
  status.bytes[28] = 2;  // the register's present point
  Server().Script(status.Answer());
  Answer({0x55, 0x00});
  // This makes SetPointPosition send the status request 0x3F first. The wanted 3 has to be kept
  // aside over that exchange, otherwise the 2 from the reply would go out.
  device_.IdentifyAgain = true;
  host_.Set_PointPosition(3);
  host_.SetPointPosition();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x3F}, {0x69, 0x03}}));
  EXPECT_EQ(device_.PointPosition, 3);
  // Refused: the field holds the register's point again.
  Server().ClearCalls();
  Server().Script(status.Answer());
  // The register identifies itself but refuses the setting. The field must then show what the
  // register really uses, 2, and not the 0 that was asked for.
  Answer({0x55, 0x66});
  device_.IdentifyAgain = true;
  host_.Set_PointPosition(0);
  EXPECT_EQ(DriverError([&] { host_.SetPointPosition(); }).Code, kResultUnsupportedInMode);
  EXPECT_EQ(device_.PointPosition, 2);
  // Outside the idle state nothing is sent.
  Server().ClearCalls();
  // The state is checked before the identification, so not even the status request is sent.
  device_.SequenceState = ssAdding;
  EXPECT_EQ(DriverError([&] { host_.SetPointPosition(); }).Code, kResultWrongSequence);
  EXPECT_TRUE(Server().Exchanges().empty());
  device_.SequenceState = ssIdle;
}

TEST_F(Ornik2ReportTest, TheFiscalisationPasswordIsSecretInTheLog) {
  bag_.MachineNumber = "1";
  bag_.INN = "2";
  bag_.Password = "3";
  for (bool prefixed : {false, true}) {
    Server().ClearCalls();
    device_.UseAccessPassword = prefixed;
    Answer({0x55, 0x00});
    host_.Fiscalization();
    const TFakeCall call = Server().Exchanges().at(0);
    // An access password adds two bytes in front of the command and shifts what follows. The
    // fiscal password starts after one command byte, five bytes of machine number and six of INN,
    // at offset 12, or at 14 with the prefix.
    const std::int32_t at = prefixed ? 2 : 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (const auto& r : call.Secrets) ranges.emplace_back(r.Offset, r.Count);
    auto expected = std::vector<std::pair<std::int32_t, std::int32_t>>{{at + 12, 4}};
    // The prefix is a secret too, and its range comes before that of the fiscal password.
    if (prefixed) expected.insert(expected.begin(), {0, 2});
    EXPECT_EQ(ranges, expected);
  }
}

TEST_F(Ornik2ReportTest, AnswersAreDecodedAndEveryLayoutOneByteShortGivesMinus15) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(TInternal&)> run;
    Bytes reply;
    std::function<void()> check;
  };
  const auto reg = [](TInternal& h) { h.GetRegister(); };
  // The inner function outlives this call, so it takes its own copy of n. A reference to the
  // parameter would be dangling when the row runs.
  const auto number = [&](std::int32_t n) { return [&, n] { bag_.RegisterNumber = n; }; };
  // The drawer sum has no result byte: its 14 digits start right after 0x55, so 01 in the second
  // place is a leading digit and gives 1e10. The other layouts have 00 there. Register 11 starts
  // with a sign byte, where 01 makes 12.50 negative.
  const Case cases[] = {
      {"range",
       [] {},
       [](TInternal& h) { h.GetRange(); },
       {0x55, 0x00, 0x05, 0x06, 0x24, 0x31, 0x12, 0x25, 0x00, 0x07, 0x01, 0x23},
       [&] {
         // Both dates come day first, and the two shift numbers are four decimal digits each: 00
         // 07 and 01 23.
         EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year, bag_.EndDay, bag_.EndMonth,
                                     bag_.EndYear, bag_.Session, bag_.EndSession}),
                   (std::vector<int>{5, 6, 2024, 31, 12, 2025, 7, 123}));
       }},
      {"sum in the drawer: right after the mark",
       [] {},
       [](TInternal& h) { h.GetSumm(); },
       {0x55, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, 1234.56); }},
      {"sum in the drawer with a first digit",
       [] {},
       [](TInternal& h) { h.GetSumm(); },
       {0x55, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, 1e10); }},
      {"last total",
       [] {},
       [](TInternal& h) { h.GetLastSummary(); },
       {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x98, 0x76, 0x54},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, 9876.54); }},
      {"unit version",
       [] {},
       [](TInternal& h) { h.GetUnitVersion(); },
       {0x55, 0x00, 0x03, 0x02, 0x01, 0x12, 0x34},
       [&] {
         EXPECT_EQ((std::vector<int>{bag_.UMajorVersion, bag_.UMinorVersion, bag_.UCodePage,
                                     bag_.UBuild}),
                   (std::vector<int>{3, 2, 1, 1234}));
       }},
      {"EKLZ status",
       [] {},
       [](TInternal& h) { h.EKLZGetStatus(); },
       {0x55, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x25, 0x06, 0x30, 0x12, 0x34, 0x56,
        0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x23, 0x45, 0x67, 0x81, 0x00, 0x42},
       [&] {
         // Here the date comes year first, unlike in the range reply. The flags byte is taken as
         // it is, 0x81, while the numbers around it are decimal digits.
         EXPECT_DOUBLE_EQ(bag_.Summ, 1234.56);
         EXPECT_EQ(
             (std::vector<int>{bag_.Day, bag_.Month, bag_.Year, bag_.Hour, bag_.Minute, bag_.Second,
                               bag_.EKLZKPKNumber, bag_.EKLZFlags, bag_.Session}),
             (std::vector<int>{30, 6, 2025, 12, 34, 56, 12345678, 0x81, 42}));
         // The serial number is text, so its leading zeros are kept: five bytes give ten
         // characters.
         EXPECT_EQ(bag_.SerialNumber, "0001234567");
       }},
      {"register 2: six bytes",
       number(2),
       reg,
       {0x55, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, 12345.67); }},
      {"register 8: two bytes",
       number(8),
       reg,
       {0x55, 0x00, 0x12, 0x34},
       [&] { EXPECT_EQ(bag_.Count, 1234); }},
      {"register 16: two bytes",
       number(16),
       reg,
       {0x55, 0x00, 0x00, 0x07},
       [&] { EXPECT_EQ(bag_.Count, 7); }},
      {"register 12: seven bytes",
       number(12),
       reg,
       {0x55, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, 10000000000.01); }},
      {"register 11: signed",
       number(11),
       reg,
       {0x55, 0x00, 0x01, 0x00, 0x00, 0x00, 0x12, 0x50},
       [&] { EXPECT_DOUBLE_EQ(bag_.Summ, -12.5); }},
      {"register 24: one byte",
       number(24),
       reg,
       {0x55, 0x00, 0x99},
       [&] { EXPECT_EQ(bag_.Count, 99); }},
      {"register 17: date and time",
       number(17),
       reg,
       {0x55, 0x00, 0x31, 0x12, 0x24, 0x23, 0x59, 0x58},
       [&] {
         EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year, bag_.Hour, bag_.Minute,
                                     bag_.Second}),
                   (std::vector<int>{31, 12, 2024, 23, 59, 58}));
       }},
      {"register 18: shift",
       number(18),
       reg,
       {0x55, 0x00, 0x01, 0x01, 0x02, 0x25, 0x08, 0x09, 0x10},
       [&] {
         // The byte before the date tells whether the shift is open.
         EXPECT_TRUE(bag_.SessionOpened);
         EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year, bag_.Hour, bag_.Minute,
                                     bag_.Second}),
                   (std::vector<int>{1, 2, 2025, 8, 9, 10}));
       }},
      {"register 19: modes and numbers",
       number(19),
       reg,
       {0x55, 0x00, 0x21, 0x04, 0x12, 0x34, 0x00, 0x01, 0x23, 0x45},
       [&] {
         // The first byte holds two values: the low half of 0x21 is the mode, 1, and the high half
         // the advanced mode, 2.
         EXPECT_EQ((std::vector<int>{bag_.Mode, bag_.AdvancedMode, bag_.CheckState,
                                     bag_.CheckNumber, bag_.DocNumber}),
                   (std::vector<int>{1, 2, 4, 1234, 12345}));
       }},
      {"register 20: sums of the payment",
       number(20),
       reg,
       {0x55, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x25},
       [&] {
         // Three sums of five bytes follow each other: 00 00 00 10 00, 00 00 00 05 00 and 00 00 00
         // 00 25.
         EXPECT_DOUBLE_EQ(bag_.Summ, 10);
         EXPECT_DOUBLE_EQ(bag_.Remainder, 5);
         EXPECT_DOUBLE_EQ(bag_.Change, 0.25);
       }},
      {"register 21: shift number",
       number(21),
       reg,
       {0x55, 0x00, 0x01, 0x02},
       [&] { EXPECT_EQ(bag_.Session, 102); }},
      {"register 22: serial number",
       number(22),
       reg,
       {0x55, 0x00, 0x00, 0x31, 0x57, 0x92},
       [&] { EXPECT_EQ(bag_.SerialNumber, "00315792"); }},
      {"register 23: model and version",
       number(23),
       reg,
       {0x55, 0x00, 0x0E, '3', '1'},
       [&] {
         // The model is a binary byte, 0x0E for 14, and the two characters after it become the
         // version with a point between them. Both land in device_ and not in the bag.
         EXPECT_EQ(device_.Model, 14);
         EXPECT_EQ(device_.ROMVersion, "3.1");
       }},
  };
  for (const Case& c : cases) {
    c.set();
    Answer(c.reply);
    c.run(host_);
    c.check();
    // One byte short: nothing taken.
    const TProperty before = bag_;
    const std::int32_t model = device_.Model;
    // For register 24 this leaves 55 00, which looks like a plain success. The driver must check
    // the length that the layout needs, not just the result byte.
    Answer(Bytes(c.reply.begin(), c.reply.end() - 1));
    EXPECT_EQ(DriverError([&] { c.run(host_); }).Code, kResultBadDeviceData) << c.name;
    EXPECT_EQ(bag_.Summ, before.Summ) << c.name;
    EXPECT_EQ(bag_.Day, before.Day) << c.name;
    EXPECT_EQ(bag_.Session, before.Session) << c.name;
    EXPECT_EQ(bag_.Count, before.Count) << c.name;
    EXPECT_EQ(bag_.SerialNumber, before.SerialNumber) << c.name;
    // Register 23 writes to device_, so comparing the bag would not notice a model taken from a
    // short reply.
    EXPECT_EQ(device_.Model, model) << c.name;
  }
  // The serial number of a model with seven digits, and of none.
  device_.Model = 14;
  bag_.RegisterNumber = 22;
  Answer({0x55, 0x00, 0x00, 0x31, 0x57, 0x92});
  host_.GetRegister();
  EXPECT_EQ(bag_.SerialNumber, "0315792");
  Answer({0x55, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  host_.GetRegister();
  EXPECT_EQ(bag_.SerialNumber, "???????");
  // An error answer to 0x4D is the register's error.
  Answer({0x55, 0x67});
  EXPECT_EQ(DriverError([&] { host_.GetSumm(); }).Code, -3807);
}

TEST_F(Ornik2ReportTest, LongCommandsRestoreTheTimeoutsAlsoWhenTheyFail) {
  bag_.MachineNumber = "1", bag_.INN = "2", bag_.Password = "3";
  // Register 4 needs neither receipt type nor payment kind, so the call gets past the checks and
  // reaches the exchange.
  bag_.RegisterNumber = 4;
  struct Case {
    const char* name;
    std::function<void(TInternal&)> run;
    std::int32_t timeout;
  };
  const Case cases[] = {
      {"fiscalisation", [](TInternal& h) { h.Fiscalization(); }, 20000},
      {"EKLZ activation", [](TInternal& h) { h.EKLZActivate(); }, 20000},
      {"EKLZ archive close", [](TInternal& h) { h.EKLZCloseArchive(); }, 20000},
      {"register", [](TInternal& h) { h.GetRegister(); }, 30000},
  };
  for (const Case& c : cases) {
    for (const TFakeAnswer& answer :
         {TFakeAnswer::Of({0x55, 0xA6}), TFakeAnswer::Failure(kResultNoLink, u"no link")}) {
      Server().ClearCalls();
      Server().Script(answer);
      // Which error comes out does not matter here. The call has to fail for the order below,
      // raise, exchange, restore, to prove anything about the failing path.
      EXPECT_NE(DriverError([&] { c.run(host_); }).Code, 0) << c.name;
      EXPECT_EQ(CallKinds(),
                (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}))
          << c.name;
      EXPECT_EQ(Server().Calls()[0].Value, c.timeout) << c.name;
      EXPECT_EQ(Server().EnqTimeout, Server().DefaultEnqTimeout) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillon
