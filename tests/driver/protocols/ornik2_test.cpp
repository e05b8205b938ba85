// The ORNIK 2.x driver object on a fake server object: the payloads and their
// access-password prefix, the answer check and the register's error map,
// identification and status, the modes and the wait for a mode, the setters'
// ranges and the long-command time-outs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "driver/protocols/internal_makers.h"
#include "driver/protocols/ornik_errors.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;
using test::TStatusAnswer;
using Kind = TFakeCall::Kind;

// Runs the ORNIK 2.x driver object through its host operations against a fake server and checks
// the bytes that go out, the properties decoded from the reply and the failure that comes back. A
// test queues its replies before it calls an operation, in the order the driver will ask for them,
// and then reads the recorded calls. The driver object, the property bag and the call record live
// for a whole test, so a loop over cases sets what it needs again and clears the record where it
// counts exchanges. DriverError turns an operation's outcome into a code, a parameter number and a
// text, with zeros for success, so refusals and successes are compared alike.
class Ornik2ExchangeTest : public test::Ornik2Test {};

// ---- The error map --------------------------------------------------------------------------

// The map as the register's documentation lists it, byte then code.
constexpr const char* kErrorMapSource =
    "0x00 0; 0x01 -3833; 0x08 -3803; 0x0A -3804; 0x0F -3862; 0x10 -3863; 0x12 "
    "-3887; 0x13 -3905; "
    "0x14 -3895; 0x15 -3892; 0x16 -3893; 0x18 -17; 0x1A -3894; 0x1C -3927; "
    "0x1E -3933; 0x66 -16; "
    "0x67 -3807; 0x68 -3873; 0x69 -3909; 0x6B -17; 0x6C -3901; 0x6D -3902; "
    "0x6E -3904; "
    "0x6F -3898; 0x70 -3900; 0x71 -3896; 0x72 -3897; 0x73 -3810; 0x75 -3906; "
    "0x76 -3926; "
    "0x77 -3921; 0x78 -3920; 0x7A -12; 0x7B -3813; 0x7C -3814; 0x7D -3815; "
    "0x7E -3816; "
    "0x7F -3817; 0x80 -3818; 0x81 -3819; 0x82 -3864; 0x84 -3820; 0x86 -3835; "
    "0x87 -3821; "
    "0x88 -3822; 0x89 -3865; 0x8A -3908; 0x8C -3825; 0x8D -3826; 0x8F -3828; "
    "0x91 -3839; "
    "0x92 -3840; 0x93 -3841; 0x94 -3830; 0x95 -3831; 0x96 -3832; 0x97 -3836; "
    "0x98 -3800; "
    "0x9A -3801; 0x9B -3802; 0x9C -3837; 0x9D -3842; 0x9E -3843; 0x9F -3844; "
    "0xA0 -3845; "
    "0xA2 -3847; 0xA3 -12; 0xA5 -3850; 0xA6 -3834; 0xA7 -3809; 0xA8 -3851; "
    "0xA9 -3852; "
    "0xAA -3853; 0xAB -3854; 0xAC -3855; 0xAD -17; 0xB0 -3866; 0xB2 -3871; "
    "0xB3 -3872; "
    "0xB4 -3877; 0xB5 -3878; 0xB6 -3879; 0xB7 -3880; 0xB8 -3881; 0xBA -3907; "
    "0xBF -3932; "
    "0xC8 -3867; 0xC9 -3868; 0xD2 -3910; 0xD3 -3911; 0xD4 -3912; 0xD5 -3913; "
    "0xD6 -3914; "
    "0xD7 -3915; 0xD8 -3916; 0xD9 -3917; 0xDA -3918; 0xDB -3919; 0xDD -3928; "
    "0xDE -3922; "
    "0xDF -3923; 0xE0 -3924; 0xE1 -3925.";

// The numeric text is parsed at run time and compared row by row with the driver's map, so a
// changed code, a missing row or a swapped pair shows up with its index.
TEST(OrnikErrorMap, HoldsEveryRowOfItsSourceInOrderAndUnknownBytesBecome199) {
  std::vector<DeviceErrorRow> expected;
  const char* at = kErrorMapSource;
  unsigned byte = 0;
  int code = 0;
  int used = 0;
  // The separator is matched but not stored, and %n does not count as a conversion, so a good row
  // yields 2. Since %n stands after the separator, a row has to end in ';' or '.' for its length
  // to be recorded. At the end of the text sscanf returns EOF and the loop stops.
  while (std::sscanf(at, " 0x%x %d%*[;.]%n", &byte, &code, &used) == 2) {
    expected.push_back({static_cast<std::uint8_t>(byte), code});
    at += used;
  }
  // A typing slip in the text would end the parse early. The fixed count makes that fail here
  // instead of comparing a shortened list.
  ASSERT_EQ(expected.size(), 103u);
  const auto map = OrnikDeviceErrorMap();
  ASSERT_EQ(map.size(), expected.size());
  for (std::size_t i = 0; i < map.size(); ++i) {
    EXPECT_EQ(map[i].DeviceError, expected[i].DeviceError) << i;
    EXPECT_EQ(map[i].ResultCode, expected[i].ResultCode) << i;
  }
  // The whole byte range is walked, so the fallback is tested for the gaps between the rows as
  // well as for the bytes after the last one.
  for (int b = 0; b < 256; ++b) {
    const bool listed = std::any_of(expected.begin(), expected.end(),
                                    [&](const DeviceErrorRow& r) { return r.DeviceError == b; });
    if (!listed) {
      EXPECT_EQ(EErrorHard(map, b).Code(), kResultUnknown) << b;
    }
  }
}

// ---- Exchange -------------------------------------------------------------------------------

TEST_F(Ornik2ExchangeTest, TheAccessPasswordGoesInFrontAsTwoBcdBytesAndIsSecret) {
  struct Case {
    bool use;
    std::int32_t password;
    Bytes payload;
  };
  for (const Case& c : {Case{true, 2706, {0x27, 0x06, 0x48}}, Case{true, 30, {0x00, 0x30, 0x48}},
                        Case{true, 0, {0x00, 0x00, 0x48}}, Case{false, 2706, {0x48}}}) {
    // The record is emptied for each case because exactly one exchange is expected below.
    Server().ClearCalls();
    device_.UseAccessPassword = c.use;
    device_.AccessPassword = c.password;
    Answer({0x55, 0x00});
    host_.ResetMode();
    ASSERT_EQ(Server().Exchanges().size(), 1u);
    const TFakeCall call = Server().Exchanges()[0];
    EXPECT_EQ(call.Payload, c.payload) << c.password;
    EXPECT_TRUE(call.WaitResponse);
    EXPECT_EQ(call.IntProtocol, 0);
    // The secret range covers just the two prefix bytes, so the command byte 0x48 stays readable
    // in the log. Without the prefix there is nothing to hide and no range is passed.
    ASSERT_EQ(call.Secrets.size(), c.use ? 1u : 0u);
    if (c.use) {
      EXPECT_EQ(call.Secrets[0].Offset, 0);
      EXPECT_EQ(call.Secrets[0].Count, 2);
    }
  }
}

// Two BCD bytes hold four digits, so 9999 is the largest password that fits and 10000 is the first
// that does not. The empty exchange list shows that the check runs before anything reaches the
// link.
TEST_F(Ornik2ExchangeTest, AnAccessPasswordBeyondFourDigitsIsRefusedBeforeSending) {
  device_.UseAccessPassword = true;
  device_.AccessPassword = 10000;
  EXPECT_EQ(DriverError([&] { host_.ResetMode(); }), (Failure{kResultInvalidValue, -60, ""}));
  EXPECT_TRUE(Server().Exchanges().empty());
}

// The meaning of the second byte depends on the command that was sent. The cases therefore go
// through RunCommand, which sends a free byte stream: "069" is 0x45, "072" is 0x48 and "089" is
// 0x59.
TEST_F(Ornik2ExchangeTest, TheSecondAnswerByteIsAnErrorExceptInTheModeAnswerAndModel13sQuery) {
  struct Case {
    const char* stream;  // the command, as 3-digit decimals
    std::uint8_t model;
    Bytes reply;
    std::int32_t code;
  };
  // 0x64 is 100, the last value model 13 may return as data, and 0x65 is 101. Neither byte has a
  // row in the error map, so where they count as errors the result is kResultUnknown, as it is for
  // 0x21 after 0x48.
  const Case cases[] = {
      {"069", 3, {0x55, 0x21, 0x00}, 0},  // 0x45: mode 1, sub-mode 2
      {"069", 3, {0x55, 0x8C}, -3825},    // 0x45: low nibble 12, an error
      {"072", 3, {0x55, 0x00}, 0},        // any command: 0 is success
      {"072", 3, {0x55, 0x18}, kResultNoMoreReportItems},
      {"072", 3, {0x55, 0x21}, kResultUnknown},
      {"089", 13, {0x55, 0x64}, 0},  // model 13, 0x59 up to 100
      {"089", 13, {0x55, 0x65}, kResultUnknown},
      {"089", 3, {0x55, 0x64}, kResultUnknown},  // the exception is model 13's only
      {"072", 3, {0x55}, 0},                     // too short to carry an error
      {"072", 3, {0x3F, 0x8C}, 0},               // no 0x55: the caller reads the data
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    bag_.StreamFormat = 0;
    bag_.OutboundStream = c.stream;
    Answer(c.reply);
    EXPECT_EQ(DriverError([&] { host_.RunCommand(); }).Code, c.code) << c.stream;
  }
}

// The protocol number is the index into the maker table. The cast checks the object that is really
// made, since the name in the table alone would not prove its type.
TEST_F(Ornik2ExchangeTest, TheMakerTableMakesThisClassForProtocolOne) {
  EXPECT_EQ(ProtocolMakers()[1].ClassName, "TInternalOrnik_2_x");
  const auto made = CreateInternal(1, bag_, &fake_.Link());
  EXPECT_NE(dynamic_cast<TInternalOrnik_2_x*>(made.get()), nullptr);
}

// The check runs both ways: a listed row must carry the class's bit in the slot table, and a
// setter slot with that bit must have a row. The first direction alone would let a forgotten
// setter pass.
TEST(Ornik2Overrides, EveryRowIsASlotTheClassIsDeclaredToOverride) {
  const auto rows = TInternalOrnik_2_x::Overrides();
  int setters = 0;
  for (const TOverride& r : rows) {
    EXPECT_NE(SlotInfo(r.Slot).OverriddenBy & kClass2x, 0) << SlotInfo(r.Slot).Name;
    setters += SlotInfo(r.Slot).Kind == TSlotKind::skSetter ? 1 : 0;
  }
  EXPECT_EQ(setters, 45);
  // Every setter the table declares for the class is among them.
  for (const TSlotInfo& s : kSlots) {
    if (s.Kind != TSlotKind::skSetter || (s.OverriddenBy & kClass2x) == 0) continue;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const TOverride& r) {
      return SlotInfo(r.Slot).Name == s.Name;
    })) << s.Name;
  }
}

// ---- Identification and status --------------------------------------------------------------

TEST_F(Ornik2ExchangeTest, IdentifyReadsModelVersionPointAndPortAndTheModelsLineMetrics) {
  // The model and the two version digits go in through the constructor. The decimal point position
  // and the port code are set by index, as bytes 28 and 29 of the answer.
  TStatusAnswer status(14, '3', '1');
  status.bytes[28] = 3;
  status.bytes[29] = 4;
  Server().Script(status.Answer());
  Answer({0x55, 0x00});
  // The flag makes the next operation send the status query 0x3F ahead of its own command, and a
  // successful identification clears it. That is why the status answer is queued before the plain
  // one.
  device_.IdentifyAgain = true;
  host_.ResetMode();  // identifies first
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x3F}, {0x48}}));
  EXPECT_EQ(device_.Model, 14);
  EXPECT_EQ(device_.ROMVersion, "3.1");
  EXPECT_EQ(device_.PointPosition, 3);
  EXPECT_EQ(device_.LinkPortCode, 4);
  // The line lengths are not in the answer: they follow from model 14.
  EXPECT_EQ(device_.CharLineLength, 20);
  EXPECT_EQ(device_.PixelLineLength, 120);
  EXPECT_FALSE(device_.IdentifyAgain);
}

TEST_F(Ornik2ExchangeTest, GetStatusDecodesEveryFieldOfTheStatusAnswer) {
  TStatusAnswer s(3);
  // Most fields are packed BCD. Byte 1 is the operator, bytes 3 to 5 are year, month and day, and
  // bytes 6 to 8 are the time. The serial number is in bytes 10 to 13, the model in 14, the
  // version in 15 and 16, and the mode in 17. Bytes 18 and 19 give check 1234, and 20 and 21 give
  // session 567. Bytes 23 to 27 hold the digits 0001234567, read as 12345.67.
  const Bytes fields = {0x3F, 0x12, 0x07, 0x25, 0x06, 0x30, 0x23, 0x59, 0x58, 0x3B,
                        0x00, 0x31, 0x57, 0x92, 0x03, '2',  '6',  0x24, 0x12, 0x34,
                        0x05, 0x67, 0x02, 0x00, 0x01, 0x23, 0x45, 0x67, 0x02, 0x05};
  s.bytes = fields;
  Server().Script(s.Answer());
  host_.GetStatus();
  EXPECT_EQ(bag_.Operator, 12);
  EXPECT_EQ(bag_.LogicalNumber, 7);
  EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year}), (std::vector<int>{30, 6, 2025}));
  EXPECT_EQ((std::vector<int>{bag_.Hour, bag_.Minute, bag_.Second}),
            (std::vector<int>{23, 59, 58}));
  // 0x3B: fiscal, shift open, no drawer, receipt paper, journal paper, cover
  // open
  EXPECT_TRUE(bag_.Fiscal);
  // In binary 0x3B is 0011 1011. Bit 2 is the only clear one among the six low bits, and it
  // belongs to the drawer.
  EXPECT_TRUE(bag_.SessionOpened);
  EXPECT_FALSE(bag_.DrawerOpened);
  // The paper and cover properties are integers that use -1 for true, unlike the flags above, so
  // comparing them with 1 would fail.
  EXPECT_EQ(bag_.CheckPaperPresent, -1);
  EXPECT_EQ(bag_.ControlPaperPresent, -1);
  EXPECT_EQ(bag_.CoverOpened, -1);
  EXPECT_EQ(bag_.SerialNumber, "00315792");
  EXPECT_EQ(device_.Model, 3);
  EXPECT_EQ(device_.ROMVersion, "2.6");
  EXPECT_EQ(bag_.Mode, 4);
  EXPECT_EQ(bag_.AdvancedMode, 2);
  // Mode byte 0x24 is mode 4 in sub-mode 2, which is past the password prompt.
  EXPECT_TRUE(bag_.PasswordEntered);
  EXPECT_EQ(bag_.CheckNumber, 1234);
  EXPECT_EQ(bag_.Session, 567);
  EXPECT_EQ(bag_.CheckState, 2);
  EXPECT_DOUBLE_EQ(bag_.Summ, 12345.67);
  EXPECT_EQ(device_.PointPosition, 2);
  // The slot number and the link port code are both taken from the last byte, so they agree.
  EXPECT_EQ(bag_.SlotNumber, 5);
  EXPECT_EQ(device_.LinkPortCode, 5);
  EXPECT_EQ(bag_.ECRError, 0);
}

TEST_F(Ornik2ExchangeTest, TheSerialNumberHasSevenDigitsOnModels14_15And17) {
  struct Case {
    std::uint8_t model;
    std::uint8_t first;
    const char* serial;
  };
  // The four bytes 00 31 57 92 hold eight digits. Models 14, 15 and 17 drop the first one and give
  // 0315792, while model 16 keeps all eight although its number lies between them. A first byte of
  // 0xFF turns the whole number into question marks of the model's length, even though the other
  // three bytes are valid digits.
  for (const Case& c :
       {Case{15, 0x00, "0315792"}, Case{14, 0x00, "0315792"}, Case{17, 0x00, "0315792"},
        Case{3, 0x00, "00315792"}, Case{16, 0x00, "00315792"}, Case{15, 0xFF, "???????"},
        Case{3, 0xFF, "????????"}}) {
    TStatusAnswer s(c.model);
    s.bytes[10] = c.first;
    s.bytes[11] = 0x31;
    s.bytes[12] = 0x57;
    s.bytes[13] = 0x92;
    Server().Script(s.Answer());
    host_.GetStatus();
    EXPECT_EQ(bag_.SerialNumber, c.serial) << int(c.model) << " " << int(c.first);
  }
}

TEST_F(Ornik2ExchangeTest, APasswordIsStillToBeEnteredInSubMode1OfModes1To5) {
  struct Case {
    std::uint8_t mode;
    bool entered;
  };
  // The high nibble is the sub-mode and the low nibble the mode. 0x13 is mode 3 in sub-mode 1, so
  // the password is still due. 0x16 and 0x10 are in sub-mode 1 too, but modes 6 and 0 lie outside
  // 1 to 5. 0x03 and 0x23 are mode 3 in another sub-mode.
  for (const Case& c : {Case{0x13, false}, Case{0x11, false}, Case{0x15, false}, Case{0x16, true},
                        Case{0x10, true}, Case{0x03, true}, Case{0x23, true}}) {
    TStatusAnswer s;
    s.bytes[17] = c.mode;
    Server().Script(s.Answer());
    host_.GetStatus();
    EXPECT_EQ(bag_.PasswordEntered, c.entered) << int(c.mode);
  }
}

TEST_F(Ornik2ExchangeTest, AShortOrUndecodableStatusAnswerChangesNothing) {
  // A value that no reply here contains, so a decoder that stored fields before it had checked the
  // whole answer would be noticed.
  bag_.Operator = 42;
  TStatusAnswer badDigits;
  // The low nibble of 0x1A is 10, which is not a decimal digit. The length of this reply is right,
  // so only the digit check can reject it.
  badDigits.bytes[1] = 0x1A;
  // The fields run up to byte 29, so 29 bytes are one too few.
  for (const Bytes& reply : {Bytes{}, Bytes(29, 0), badDigits.bytes}) {
    Answer(reply);
    EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, kResultBadDeviceData) << reply.size();
    EXPECT_EQ(bag_.Operator, 42);
  }
}

// A good status answer starts with 0x3F, but a refusal starts with 0x55 and has only two bytes.
// The error check has to come before the length check, or this would be reported as bad device
// data and the real cause would be lost.
TEST_F(Ornik2ExchangeTest, AWrongAccessPasswordAnswerToTheStatusQueryIsTheRegistersError) {
  Answer({0x55, 0x8C});
  EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, -3825);
}

// ---- Modes ----------------------------------------------------------------------------------

TEST_F(Ornik2ExchangeTest, GetCurrentModeReadsModeSubModeAndPrinterFlags) {
  // 0x23 splits into sub-mode 2 and mode 3. The flags 0x05 have bits 0 and 2 set: out of paper and
  // a mechanism error. Bit 1, the printer connection, is clear.
  Answer({0x55, 0x23, 0x05});
  host_.GetCurrentMode();
  EXPECT_EQ(bag_.Mode, 3);
  EXPECT_EQ(bag_.AdvancedMode, 2);
  EXPECT_TRUE(bag_.OutOfPaper);
  EXPECT_FALSE(bag_.PrinterConnectionFailed);
  EXPECT_TRUE(bag_.PrinterMechanismError);
  Answer({0x55, 0x02});  // no flag byte
  EXPECT_EQ(DriverError([&] { host_.GetCurrentMode(); }).Code, kResultBadDeviceData);
}

TEST_F(Ornik2ExchangeTest, SetModeLeavesTheCurrentModeAndEntersTheNewOneWithItsPassword) {
  struct Case {
    std::int32_t mode;
    std::uint8_t current;
    std::vector<Bytes> sent;
  };
  // An entry command is 0x56, the mode, and the password as eight BCD digits filled with zeros on
  // the left, so "12" becomes 00 00 00 12.
  const Bytes enter2 = {0x56, 0x02, 0x00, 0x00, 0x00, 0x12};
  const Bytes enter5 = {0x56, 0x05, 0x00, 0x00, 0x00, 0x12};
  // The two waiting states are treated differently. 0x12 is enough when mode 2 is asked for and
  // nothing more is sent, while 0x15 with mode 5 asked for still needs the entry command with the
  // password.
  const Case cases[] = {
      {2, 0x02, {{0x45}}},          // already there
      {2, 0x12, {{0x45}}},          // mode 2, waiting: the low nibble decides
      {5, 0x15, {{0x45}, enter5}},  // waiting for a password: no 0x48
      {0, 0x03, {{0x45}, {0x48}}},  // mode 0: leaving only
      {0, 0x00, {{0x45}}},         {2, 0x01, {{0x45}, {0x48}, enter2}},
  };
  bag_.Password = "12";
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.Mode = c.mode;
    // The mode query is answered first, with its flag byte. Each further command the case expects
    // then gets one plain success.
    Answer({0x55, c.current, 0x00});
    for (std::size_t i = 1; i < c.sent.size(); ++i) Answer({0x55, 0x00});
    host_.SetMode();
    EXPECT_EQ(Payloads(), c.sent) << c.mode << " from " << int(c.current);
  }
}

TEST_F(Ornik2ExchangeTest, TheModePasswordIsSecretInTheLog) {
  device_.UseAccessPassword = true;
  bag_.Mode = 3;
  bag_.Password = "87654321";
  Answer({0x55, 0x00, 0x00});
  Answer({0x55, 0x00});
  Answer({0x55, 0x00});
  host_.SetMode();
  const auto calls = Server().Exchanges();
  ASSERT_EQ(calls.size(), 3u);
  // The fixture's access password 2706 comes first, then 0x56 and the mode. This puts the mode
  // password at offset 4, four bytes long. The entry is the third exchange even though the
  // register reports mode 0 at the start.
  EXPECT_EQ(calls[2].Payload, (Bytes{0x27, 0x06, 0x56, 0x03, 0x87, 0x65, 0x43, 0x21}));
  ASSERT_EQ(calls[2].Secrets.size(), 2u);
  EXPECT_EQ(calls[2].Secrets[1].Offset, 4);
  EXPECT_EQ(calls[2].Secrets[1].Count, 4);
}

// Modes 7 and -1 fail with parameter -4, and the password fails with -19. Nine digits are one more
// than the four BCD bytes of the entry command can carry.
TEST_F(Ornik2ExchangeTest, SetModeRefusesAModeOrPasswordThatCannotGoOutBeforeSendingAnything) {
  struct Case {
    std::int32_t mode;
    const char* password;
    Failure failure;
  };
  for (const Case& c :
       {Case{7, "1", {kResultInvalidValue, -4, ""}}, Case{-1, "1", {kResultInvalidValue, -4, ""}},
        Case{3, "123456789", {kResultInvalidValue, -19, ""}},
        Case{3, "12a", {kResultInvalidValue, -19, ""}}}) {
    bag_.Mode = c.mode;
    bag_.Password = c.password;
    // With identification pending, even the status query would be recorded. The empty list thus
    // shows that the arguments are checked before the driver identifies the register.
    device_.IdentifyAgain = true;
    EXPECT_EQ(DriverError([&] { host_.SetMode(); }), c.failure) << c.mode << c.password;
    EXPECT_TRUE(Server().Exchanges().empty());
  }
  // Mode 0 sends no password, so none is checked.
  bag_.Mode = 0;
  // Cleared so that the only exchange is the mode query, which is the only reply queued. The bag
  // still holds "12a" from the last case, so success here shows that the password was not looked
  // at.
  device_.IdentifyAgain = false;
  Answer({0x55, 0x00, 0x00});
  host_.SetMode();
}

TEST_F(Ornik2ExchangeTest, AWrongModePasswordIsTheRegistersError) {
  bag_.Mode = 1;
  bag_.Password = "1";
  // The replies are for the mode query, for leaving the current mode and for the entry. Only the
  // last one carries the error, so the failure comes from the password itself.
  Answer({0x55, 0x00, 0x00});
  Answer({0x55, 0x00});
  Answer({0x55, 0x8C});
  EXPECT_EQ(DriverError([&] { host_.SetMode(); }).Code, -3825);
}

// These three operations are refused while a sequence is open, and the refusal has to come before
// any traffic, which would disturb the command series in progress.
TEST_F(Ornik2ExchangeTest, OperationsKeepToTheirAllowedSequenceStates) {
  device_.SequenceState = ssAdding;
  for (TSlot op : {TSlot::GetCurrentMode, TSlot::SetMode, TSlot::ResetMode})
    EXPECT_EQ(DriverError([&] { host_.Run(op); }).Code, kResultWrongSequence);
  EXPECT_TRUE(Server().Exchanges().empty());
  // No state check: the device queries and the status.
  bag_.UMode = 1;
  // The last two bytes give the mask 0x0001, which shares bit 0 with UMode 1, so the operation
  // succeeds if the open sequence does not block it.
  Answer({0x00, 0x01, 0x02, 0x03, 0x00, 0x01});
  host_.GetSupportedMode();
  Server().Script(TStatusAnswer().Answer());
  host_.GetStatus();
  // ClearOutput ends the sequence.
  host_.ClearOutput();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.DataList, nullptr);
}

// The mask is bytes 4 and 5 of the reply, high byte first. {0x01, 0x00} is 0x0100 and has no bit
// in common with UMode 0x0001, which gives -3860. UMode 0x10001 still passes against 0x0001,
// because one common bit is enough.
TEST_F(Ornik2ExchangeTest, GetSupportedModeNeedsABitInCommonWithUMode) {
  struct Case {
    std::uint8_t high, low;
    std::int32_t umode;
    std::int32_t code;
  };
  for (const Case& c :
       {Case{0x01, 0x00, 0x0100, 0}, Case{0x00, 0x01, 0x0003, 0}, Case{0x01, 0x00, 0x0001, -3860},
        Case{0x00, 0x01, 0x10001, 0}, Case{0x00, 0x00, 0xFFFF, -3860}}) {
    bag_.UMode = c.umode;
    Answer({0x00, 0x01, 0x02, 0x03, c.high, c.low});
    EXPECT_EQ(DriverError([&] { host_.GetSupportedMode(); }).Code, c.code) << c.umode;
  }
  // The low byte of the mask is missing here. That is bad data, a different failure from a mask
  // without a common bit.
  Answer({0x00, 0x01, 0x02, 0x03, 0x01});
  EXPECT_EQ(DriverError([&] { host_.GetSupportedMode(); }).Code, kResultBadDeviceData);
  EXPECT_EQ(Payloads().back(), (Bytes{0xA5}));
}

TEST_F(Ornik2ExchangeTest, GetDeviceMetricsDecodesTheDeviceTypeAnswer) {
  // The same pair 0x12 0x34 appears twice and is read in two ways: as the binary mask 0x1234 for
  // UMode and as the BCD number 1234 for UBuild. The model byte 0x0E is binary, 14. The
  // description ends at the zero byte, so the 'X' after it is dropped.
  Answer({0x00, 0x02, 0x01, 0x0E, 0x12, 0x34, 0x03, 0x01, 0x01, 0x12, 0x34, 'O', 'K', 0x00, 'X'});
  host_.GetDeviceMetrics();
  EXPECT_EQ(bag_.UProtocolVersion, 2);
  EXPECT_EQ(bag_.UType, 1);
  EXPECT_EQ(bag_.UModel, 14);
  EXPECT_EQ(bag_.UMode, 0x1234);
  EXPECT_EQ(bag_.UMajorVersion, 3);
  EXPECT_EQ(bag_.UMinorVersion, 1);
  EXPECT_EQ(bag_.UCodePage, 1);
  EXPECT_EQ(bag_.UBuild, 1234);
  EXPECT_EQ(bag_.UDescription, "OK");

  // The three replies are a nonzero first byte, ten bytes where eleven are needed, and nothing.
  // They share one failure, and the value 99 shows that the old properties survive it.
  bag_.UModel = 99;
  for (const Bytes& reply :
       {Bytes{0x01, 0x02, 0x01, 0x0E, 0x12, 0x34, 0x03, 0x01, 0x01, 0x12, 0x34},
        Bytes{0x00, 0x02, 0x01, 0x0E, 0x12, 0x34, 0x03, 0x01, 0x01, 0x12}, Bytes{}}) {
    Answer(reply);
    EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }), (Failure{kResultUnsupported, 0, ""}));
    EXPECT_EQ(bag_.UModel, 99);
  }
}

// ---- Waiting for a mode ---------------------------------------------------------------------

class Ornik2WaitTest : public test::Ornik2Test {
 protected:
  // The first set holds the mode bytes that mean the register is still busy and must be polled
  // again. The second holds those allowed at the end.
  void WaitForMode(const TModeSet& wait, const TModeSet& expect) {
    device_.WaitForMode(wait, expect);
  }
  // Kinds of the calls with the exchanges left out.
  std::vector<Kind> PortCalls() {
    std::vector<Kind> out;
    for (Kind k : CallKinds())
      if (k != Kind::kExchange) out.push_back(k);
    return out;
  }
};

// The time-out is set once, before the first poll, and the defaults return once after the last,
// however many polls lie between. The mode 0x05 ends the wait at the third poll, so the fourth
// reply stays unused.
TEST_F(Ornik2WaitTest, PollsUntilTheModeByteLeavesTheWaitSetUnderItsOwnAckTimeout) {
  Answer({0x55, 0x25, 0x00});
  Answer({0x55, 0x35, 0x00});
  Answer({0x55, 0x05, 0x00});
  Answer({0x55, 0x25, 0x00});  // never asked for
  WaitForMode(ModeSet({0x25, 0x35}), ModeSet({0x05}));
  EXPECT_EQ(Payloads(), std::vector<Bytes>(3, Bytes{0x45}));
  ASSERT_EQ(Server().Calls().front().What, Kind::kAckTimeout);
  EXPECT_EQ(Server().Calls().front().Value, 5000);
  EXPECT_EQ(PortCalls(), (std::vector<Kind>{Kind::kAckTimeout, Kind::kSetDefault}));
  EXPECT_EQ(Server().AckTimeout, Server().DefaultAckTimeout);
}

TEST_F(Ornik2WaitTest, PrinterTroubleInSubMode0AndAnUnexpectedFinalModeFail) {
  struct Case {
    std::uint8_t mode, flags;
    TModeSet expect;
    std::int32_t code;
  };
  // When several flags are set, the lowest bit decides. 0x07 gives -3807 for bit 0, 0x06 gives
  // -3873 for bit 1, and -3909 appears only when bit 2 stands alone.
  const Case cases[] = {
      {0x05, 0x01, {}, -3807},
      {0x05, 0x07, {}, -3807},
      {0x05, 0x02, {}, -3873},
      {0x05, 0x06, {}, -3873},
      {0x05, 0x04, {}, -3909},
      {0x25, 0x07, {}, 0},  // sub-mode 2: the flags do not count
      {0x06, 0x00, ModeSet({0x05}), -3883},
      {0x06, 0x00, {}, 0},  // no expectation: any final mode
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    Answer({0x55, c.mode, c.flags});
    // None of the replies is in the wait set {0x45}, so one poll finishes each wait and the result
    // depends on that answer alone.
    EXPECT_EQ(DriverError([&] { WaitForMode(ModeSet({0x45}), c.expect); }).Code, c.code)
        << int(c.mode) << " " << int(c.flags);
    // The defaults must return on failure as well as on success, or later commands would run under
    // the wait's own time-out.
    EXPECT_EQ(PortCalls(), (std::vector<Kind>{Kind::kAckTimeout, Kind::kSetDefault}));
  }
  // A failed exchange restores the time-outs too.
  Server().ClearCalls();
  Server().Script(TFakeAnswer::Failure(kResultNoLink, u"no link"));
  EXPECT_EQ(DriverError([&] { WaitForMode(ModeSet({0x45}), {}); }).Code, kResultNoLink);
  EXPECT_EQ(PortCalls(), (std::vector<Kind>{Kind::kAckTimeout, Kind::kSetDefault}));
}

TEST_F(Ornik2WaitTest, ARegisterThatStaysBusyEndsTheWaitAtItsLimit) {
  // Shortened from the default so that the test ends quickly. The default of ten minutes is
  // checked on a fresh object at the end.
  device_.WaitForModeLimit = std::chrono::milliseconds(50);
  // The test's own bound: after it the register leaves the wait set, and the
  // wait ends without the limit's failure.
  const auto testDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int polls = 0;
  // Replies are computed rather than queued, because the number of polls that fit into the limit
  // depends on the machine.
  Server().SetModel([&](const TFakeCall&) {
    ++polls;
    const bool giveUp = std::chrono::steady_clock::now() > testDeadline;
    return TFakeAnswer::Of({0x55, static_cast<std::uint8_t>(giveUp ? 0x00 : 0x25), 0x00});
  });
  EXPECT_EQ(DriverError([&] { WaitForMode(ModeSet({0x25}), {}); }).Code, kResultReportInterrupted);
  EXPECT_GE(polls, 1);
  EXPECT_EQ(PortCalls(), (std::vector<Kind>{Kind::kAckTimeout, Kind::kSetDefault}));
  EXPECT_EQ(std::chrono::minutes(10), TInternalOrnik_2_x(bag_).WaitForModeLimit);
}

TEST_F(Ornik2WaitTest, AHostCallWhileWaitingIsRefusedAndTheWaitDecidesOnItsOwnAnswer) {
  test::TReentrantUi ui;
  const fiscal::ScopedUiServices scope(ui);
  std::vector<std::int32_t> nested;
  // This callback runs while the driver waits and the host's messages are handled, which is when a
  // host application could call the driver again. The nested call must be turned away, since a
  // second exchange would mix with the one in progress.
  ui.OnMessages = [&] {
    nested.push_back(DriverError([&] { host_.GetCurrentMode(); }).Code);
    // Whatever lands in the reply buffer meanwhile does not decide the poll.
    device_.ReplyBuffer[1] = 0x25;
  };
  // The wait runs inside a host operation, as a report's does: here from
  // the answer to the operation's own command.
  std::deque<std::uint8_t> modes = {0x25, 0x05};
  // Starts as a failure, so the test cannot pass if the wait is never run.
  Failure waited{1, 0, ""};
  // The fake is entered again from within itself: answering 0x48 starts the wait, whose 0x45 polls
  // come back to this function and take the modes in turn. After 0x05 it reports busy again, so an
  // extra poll would not end the wait.
  Server().SetModel([&](const TFakeCall& call) {
    if (call.Payload == Bytes{0x48}) {
      waited = DriverError([&] { WaitForMode(ModeSet({0x25}), ModeSet({0x05})); });
      return TFakeAnswer::Of({0x55, 0x00});
    }
    const std::uint8_t mode = modes.empty() ? 0x25 : modes.front();
    if (!modes.empty()) modes.pop_front();
    return TFakeAnswer::Of({0x55, mode, 0x00});
  });
  host_.ResetMode();
  EXPECT_EQ(waited, Failure{});
  // One refusal for each of the two polls. The payloads below show that neither refused call sent
  // anything.
  EXPECT_EQ(nested, (std::vector<std::int32_t>{kResultWrongSequence, kResultWrongSequence}));
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x48}, {0x45}, {0x45}}));
}

// ---- Long commands --------------------------------------------------------------------------

class TLongCommandProbe : public TInternalOrnik_2_x {
 public:
  using TInternalOrnik_2_x::LongExchange;
  using TInternalOrnik_2_x::TInternalOrnik_2_x;
};

TEST_F(Ornik2ExchangeTest, ALongCommandRunsUnderItsAnswerTimeoutAndTheDefaultsReturn) {
  // A separate driver object on the same bag and link, whose class makes the protected long
  // exchange callable. The access password is off, so the single command byte is the whole
  // payload.
  TLongCommandProbe probe(bag_, &fake_.Link());
  probe.UseAccessPassword = false;
  for (std::int32_t timeout : {kOrnikLongAnswerTimeout, kOrnikRegisterAnswerTimeout}) {
    Server().ClearCalls();
    probe.SendBuffer[0] = 0x4A;
    Answer({0x55, 0x00});
    probe.LongExchange(1, timeout);
    // The time-out has to be raised before the command goes out, as it applies to the wait for
    // that command's answer.
    EXPECT_EQ(CallKinds(),
              (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}));
    EXPECT_EQ(Server().Calls()[0].Value, timeout);
  }
  // The error path: 0x67 maps to -3807, and the defaults still return. This call leaves out the
  // time-out, so the 20000 below is the default argument.
  Server().ClearCalls();
  Answer({0x55, 0x67});
  EXPECT_EQ(DriverError([&] { probe.LongExchange(1); }).Code, -3807);
  EXPECT_EQ(CallKinds(),
            (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}));
  EXPECT_EQ(Server().Calls()[0].Value, 20000);
  EXPECT_EQ(Server().EnqTimeout, Server().DefaultEnqTimeout);
}

// ---- Setters --------------------------------------------------------------------------------

TEST_F(Ornik2ExchangeTest, IntegerSettersAcceptTheirRangeAndRefuseItsNeighbours) {
  struct Case {
    const char* slot;
    std::int32_t low, high, param;
  };
  const Case cases[] = {
      {"Set_CheckNumber", 0, 9999, -51},
      {"Set_Department", 0, 99, -8},
      {"Set_DrawerOffTimeout", 0, 9999, -63},
      {"Set_DrawerOnQuantity", 0, 99, -64},
      {"Set_DrawerOnTimeout", 0, 9999, -62},
      {"Set_FieldType", 0, 2, -45},
      {"Set_FirstRecord", 1, 1000, -56},
      {"Set_FirstZone", 0, 19, -54},
      {"Set_LastRecord", 1, 1000, -57},
      {"Set_LastZone", 0, 19, -55},
      {"Set_OrderNumber", 1, 100, -48},
      {"Set_PLUNumber", 1, 1000, -22},
      {"Set_PointPosition", 0, 3, -46},
      {"Set_PrintPurpose", 1, 3, -65},
      {"Set_RateType", 0, 1, -53},
      {"Set_RecordType", 0, 3, -49},
      {"Set_ReportType", 0, 33, -20},
      {"Set_RouteCode", 1, 9999, -52},
      {"Set_RouteNumber", 1, 10, -58},
      {"Set_Tax", 0, 16, -40},
      {"Set_Timeout", 0, 99, -36},
      {"Set_TypeClose", 0, 3, -10},
      {"Set_UMode", 0, 65535, -39},
      {"Set_RegisterNumber", 1, 255, -93},
      {"Set_UnitType", 0, 99, -94},
      {"Set_RecFont", 0, 15, -75},
      {"Set_JrnFont", 0, 15, -88},
      {"Set_RecBrightness", 0, 15, -76},
      {"Set_JrnBrightness", 0, 15, -86},
      {"Set_RecFontHeight", 0, 3, -77},
      {"Set_JrnFontHeight", 0, 3, -89},
      {"Set_RecLineSpacing", 0, 15, -79},
      {"Set_JrnLineSpacing", 0, 15, -90},
      {"Set_Height", 0, 65535, -78},
      {"Set_CheckType", 1, 3, -80},
      {"Set_Count", 0, 65535, -74},
      {"Set_Duration", 10, 2550, -73},
      {"Set_Frequency", 100, 2500, -72},
      {"Set_LeftMargin", 0, 65535, -83},
      {"Set_PictureNumber", 1, 255, -82},
  };
  for (const Case& c : cases) {
    // Both lookups are dereferenced directly, so a name in the table must exist as a slot and,
    // without its four-character "Set_" prefix, as a device property.
    const TSlot slot = *FindSlot(c.slot);
    const std::size_t row = *FindDeviceProperty(std::string_view(c.slot).substr(4));
    // The upper bound is stored first and the lower one last, so the low value is what must still
    // be there after both neighbours are refused.
    host_.Put(slot, c.high);
    EXPECT_EQ(std::get<std::int32_t>(host_.GetProperty(row)), c.high) << c.slot;
    host_.Put(slot, c.low);
    for (std::int32_t bad : {c.low - 1, c.high + 1})
      EXPECT_EQ(DriverError([&] { host_.Put(slot, bad); }),
                (Failure{kResultInvalidValue, c.param, ""}))
          << c.slot << " " << bad;
    EXPECT_EQ(std::get<std::int32_t>(host_.GetProperty(row)), c.low) << c.slot;
  }
}

TEST_F(Ornik2ExchangeTest, TextAndQuantitySettersCheckTheirForm) {
  struct Case {
    const char* slot;
    TValue value;
    std::int32_t param;  // 0: accepted
  };
  const Case cases[] = {
      {"Set_Quantity", 9999999.999, 0},
      {"Set_Quantity", 0.0, 0},
      {"Set_Quantity", 1.0005, -7},
      {"Set_Quantity", 10000000.0, -7},
      {"Set_Quantity", -1.0, -7},
      {"Set_MachineNumber", AnsiString("0123456789"), 0},
      {"Set_MachineNumber", AnsiString("01234567890"), -33},
      {"Set_MachineNumber", AnsiString("12a"), -33},
      {"Set_MachineNumber", AnsiString(""), 0},
      {"Set_OrderCode", AnsiString("12345678"), 0},
      {"Set_OrderCode", AnsiString("123456789"), -50},
      {"Set_Password", AnsiString("1234567890123456"), 0},
      {"Set_Password", AnsiString("12345678901234567"), -19},
      {"Set_Password", AnsiString("12 3"), -19},
      {"Set_SerialNumber", AnsiString("????"), 0},
      {"Set_SerialNumber", AnsiString("12345678"), 0},
      {"Set_SerialNumber", AnsiString(""), 0},
      {"Set_SerialNumber", AnsiString("12??"), -32},
      {"Set_SerialNumber", AnsiString("123456789"), -32},
      {"Set_SerialNumber", AnsiString("?????????"), -32},
  };
  for (const Case& c : cases) {
    const TSlot slot = *FindSlot(c.slot);
    const std::size_t row = *FindDeviceProperty(std::string_view(c.slot).substr(4));
    // Read before the call, since a refused value must leave the property as the previous case
    // left it.
    const TValue before = host_.GetProperty(row);
    const Failure f = DriverError([&] { host_.Put(slot, c.value); });
    EXPECT_EQ(f, (Failure{c.param == 0 ? 0 : kResultInvalidValue, c.param, ""})) << c.slot;
    EXPECT_EQ(host_.GetProperty(row), c.param == 0 ? c.value : before) << c.slot;
  }
}

}  // namespace
}  // namespace quillon
