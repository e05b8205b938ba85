// The ORNIK 1.x driver object on a fake server object: the exchange and its
// answer check, identification and status with the remembered register
// state, the document commands and their refusals, the checks of the item
// operations, and the setters' ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "driver/protocols/internal_makers.h"
#include "tests/driver/protocols/ornik1_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TOrnik1Status;

// Shares the base fixture with the item tests below but keeps its own suite name for the exchange,
// status, command and setter tests.
class Ornik1ExchangeTest : public test::Ornik1Test {};

TEST(Ornik1Overrides, TheClassOverridesExactlyTheSlotsDeclaredForItAndProtocolZeroMakesIt) {
  const auto rows = TInternalOrnik_1_x::Overrides();
  // The comparison returns the names that differ between the class's overrides and its
  // declaration, so an empty list means agreement in both content and extent. A failure prints the
  // offending names.
  EXPECT_EQ(OverridesNotAsDeclared(kClass1x, rows), std::vector<std::string_view>{});
  const auto setters = std::count_if(rows.begin(), rows.end(), [](const TOverride& r) {
    return SlotInfo(r.Slot).Kind == TSlotKind::skSetter;
  });
  // The setter test at the end of the file also exercises 21: eighteen in its table, plus
  // ReportType, Quantity and Password. A new setter changes this count and needs its range added
  // there.
  EXPECT_EQ(setters, 21);
  EXPECT_EQ(ProtocolMakers()[0].ClassName, "TInternalOrnik_1_x");
  TProperty bag;
  const auto made = CreateInternal(0, bag, nullptr);
  // The cast gives null if the maker at index 0 built another class.
  EXPECT_NE(dynamic_cast<TInternalOrnik_1_x*>(made.get()), nullptr);
}

// ---- Exchange -------------------------------------------------------------------------------

TEST_F(Ornik1ExchangeTest, CommandsGoOutBareAndAnErrorAnswerRaisesItsMappedCode) {
  struct Case {
    Bytes reply;
    std::int32_t code;
  };
  // An error needs both the 0x55 marker and a nonzero second byte. A lone 0x55 has no error byte,
  // and 0x00 0x01 lacks the marker, so both pass as success even though the latter ends in 0x01.
  for (const Case& c : {Case{{0x55, 0x00}, 0}, Case{{0x55, 0x01}, -3833}, Case{{0x55, 0x9A}, -3801},
                        Case{{0x55, 0xFE}, -199}, Case{{0x55}, 0}, Case{{0x00, 0x01}, 0}}) {
    Server().ClearCalls();
    Answer(c.reply);
    EXPECT_EQ(DriverError([&] { host_.ResetMode(); }).Code, c.code) << int(c.reply.back());
    ASSERT_EQ(Server().Exchanges().size(), 1u);
    const test::TFakeCall call = Server().Exchanges()[0];
    // The payload is the bare command byte; no password or other prefix is put in front of it.
    EXPECT_EQ(call.Payload, Bytes{0x48});
    EXPECT_TRUE(call.WaitResponse);
    EXPECT_EQ(call.IntProtocol, 0);
    EXPECT_TRUE(call.Secrets.empty());
  }
}

// These three answers bypass the common error check. The reply 0x55 0x01 would raise -3833 for
// ResetMode, but here it is data for GetLastError, is not waited for by Beep, and is a wrong
// marker for GetDeviceMetrics, which reports its own -12.
TEST_F(Ornik1ExchangeTest, TheAnswersOfTheModeQueryBeepAndDeviceTypeAreNeverErrors) {
  Answer({0x55, 0x01});
  host_.GetLastError();
  EXPECT_EQ(bag_.ECRError, 0x01);

  IdentifyAs(1);
  Answer({0x55, 0x01});
  host_.Beep();
  ASSERT_EQ(Server().Exchanges().size(), 1u);
  EXPECT_EQ(Server().Exchanges()[0].Payload, Bytes{0x47});
  EXPECT_FALSE(Server().Exchanges()[0].WaitResponse);

  Answer({0x55, 0x01});
  EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -12);
}

TEST_F(Ornik1ExchangeTest, TheModePasswordIsSecretInTheLog) {
  bag_.Mode = 3;
  bag_.Password = "1234";
  // Two answers are needed because SetMode first leaves the current mode with 0x48 and then enters
  // the new one with 0x56.
  Ok();
  Ok();
  host_.SetMode();
  const auto calls = Server().Exchanges();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Payload, Bytes{0x48});
  // The password is padded on the left to eight digits and packed into four bytes, so "1234"
  // becomes 00 00 12 34 after the mode byte.
  EXPECT_EQ(calls[1].Payload, (Bytes{0x56, 0x03, 0x00, 0x00, 0x12, 0x34}));
  ASSERT_EQ(calls[1].Secrets.size(), 1u);
  // The hidden range starts after the command and mode bytes and covers the four password bytes.
  // If the layout of the command changes, this offset must move with it.
  EXPECT_EQ(calls[1].Secrets[0].Offset, 2);
  EXPECT_EQ(calls[1].Secrets[0].Count, 4);
  EXPECT_EQ(device_.LastMode, 3);

  Server().ClearCalls();
  // Mode 0 is what the reset itself leads to, so no second command follows and no password is
  // sent.
  bag_.Mode = 0;
  Ok();
  host_.SetMode();
  EXPECT_EQ(Payloads(), std::vector<Bytes>{{0x48}});
  EXPECT_EQ(device_.LastMode, 0);
}

// ---- Identification and status --------------------------------------------------------------

TEST_F(Ornik1ExchangeTest, GetStatusDecodesTheOlderLayoutAndRemembersTheRegisterState) {
  TOrnik1Status s;
  s.bytes[1] = 0x07;                                        // operator
  s.bytes[2] = 0x12;                                        // logical number
  s.bytes[3] = 0x99;                                        // 1999
  // The seconds byte reads 75, which is no valid second; the decoder reports 0 and still accepts
  // the rest of the status.
  s.bytes[6] = 0x23, s.bytes[7] = 0x59, s.bytes[8] = 0x75;  // a second above 59
  s.bytes[9] = 0x01;
  // The four serial number bytes are packed digits, and the leading zeros survive: "00123456".
  s.bytes[10] = 0x00, s.bytes[11] = 0x12, s.bytes[12] = 0x34, s.bytes[13] = 0x56;
  s.bytes[14] = 0x15;
  s.bytes[15] = '3', s.bytes[16] = '1';
  // Only the low nibble is the mode. The 3 in the high nibble must not leak into Mode, and
  // AdvancedMode is expected to stay 0 in this layout.
  s.bytes[17] = 0x32;                      // mode 2
  s.bytes[18] = 0x01;                      // password not entered
  s.bytes[19] = 0x12, s.bytes[20] = 0x34;  // receipt 1234
  s.bytes[21] = 0x01, s.bytes[22] = 0x23;  // session 123
  s.bytes[23] = 0x01;                      // a sale receipt open
  // 00 01 23 45 is 12345 hundredths, or 123.45. The next byte sets PointPosition to 3, yet the sum
  // is still read with two decimals.
  s.bytes[24] = 0x00, s.bytes[25] = 0x01, s.bytes[26] = 0x23, s.bytes[27] = 0x45;
  s.bytes[28] = 0x03;
  s.bytes[29] = 0x9A;
  Server().Script(s.Answer());
  host_.GetStatus();
  EXPECT_EQ(Payloads(), std::vector<Bytes>{{0x3F}});
  // The model byte is packed decimal as well: 0x15 is model 15, not 21.
  EXPECT_EQ(device_.Model, 15);
  EXPECT_EQ(device_.ROMVersion, "3.1");
  EXPECT_EQ(device_.PointPosition, 3);
  EXPECT_EQ(device_.LinkPortCode, 0);
  EXPECT_EQ(bag_.Operator, 7);
  EXPECT_EQ(bag_.LogicalNumber, 12);
  EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year}), (std::vector<int>{31, 12, 1999}));
  EXPECT_EQ((std::vector<int>{bag_.Hour, bag_.Minute, bag_.Second}), (std::vector<int>{23, 59, 0}));
  EXPECT_TRUE(bag_.Fiscal);
  EXPECT_EQ(bag_.SerialNumber, "00123456");
  EXPECT_EQ(bag_.Mode, 2);
  EXPECT_FALSE(bag_.PasswordEntered);
  EXPECT_EQ(bag_.CheckNumber, 1234);
  EXPECT_EQ(bag_.Session, 123);
  EXPECT_EQ(bag_.CheckState, 1);
  EXPECT_DOUBLE_EQ(bag_.Summ, 123.45);
  EXPECT_EQ(bag_.SlotNumber, 1);
  EXPECT_EQ(bag_.ECRError, 0x9A);
  EXPECT_EQ(bag_.AdvancedMode, 0);
  // The same status also fills the driver object's own copies. The item operations check against
  // these and not against the bag, which the caller can change.
  EXPECT_EQ(device_.LastMode, 2);
  EXPECT_FALSE(device_.LastPasswordEntered);
  EXPECT_EQ(device_.LastCheckState, 1);
  EXPECT_DOUBLE_EQ(device_.LastReceiptSum, 123.45);
  EXPECT_EQ(device_.LastErrorByte, 0x9A);
  EXPECT_EQ(device_.LastSession, 123);
  EXPECT_EQ(device_.LastSlot, 1);

  // Another year, a serial number that is not set; GetStatus identifies
  // afresh although nothing asks for it.
  Server().ClearCalls();
  // Two-digit years fall into two centuries: 99 gave 1999 above, and 05 gives 2005.
  s.bytes[3] = 0x05;
  // The nibble F is no decimal digit, so the whole serial number is shown as eight question marks
  // instead of a partly decoded number.
  s.bytes[10] = 0xF0;
  device_.IdentifyAgain = false;
  Server().Script(s.Answer());
  host_.GetStatus();
  EXPECT_EQ(Payloads(), std::vector<Bytes>{{0x3F}});
  EXPECT_EQ(bag_.Year, 2005);
  EXPECT_EQ(bag_.SerialNumber, "????????");
}

TEST_F(Ornik1ExchangeTest, AStatusAnswerShorterThanItsLayoutIsBadDataAndChangesNothing) {
  TOrnik1Status s(0x12);
  // The layout uses index 29 for the error byte, so cutting to 29 bytes removes just the last one.
  s.bytes.resize(29);
  Server().Script(s.Answer());
  EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, -15);
  // The length has to be checked before the first field is stored. Model, mode and slot still hold
  // their initial values, so a cut answer cannot leave a mixture of old and new state.
  EXPECT_EQ(device_.Model, 255);
  EXPECT_EQ(device_.LastMode, 0);
  EXPECT_EQ(device_.LastSlot, 0);
}

TEST_F(Ornik1ExchangeTest, GetSummReadsSevenBcdBytesAndAShortAnswerIsBadData) {
  // The seven bytes after the header form one fourteen-digit number in hundredths: 12345 becomes
  // 123.45.
  Answer({0x55, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45});
  host_.GetSumm();
  EXPECT_EQ(Payloads(), std::vector<Bytes>{{0x4D}});
  EXPECT_DOUBLE_EQ(bag_.Summ, 123.45);
  Answer({0x55, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23});
  EXPECT_EQ(DriverError([&] { host_.GetSumm(); }).Code, -15);
  // The sum from the first answer remains after the short one, so a failed read does not overwrite
  // the bag.
  EXPECT_DOUBLE_EQ(bag_.Summ, 123.45);
}

TEST_F(Ornik1ExchangeTest, GetDeviceMetricsNeedsElevenBytesFromAnAnswerMarkedZero) {
  // Here the leading byte must be 0x00 instead of 0x55. Eleven bytes are fixed and the rest is the
  // description, "OK". The mode is a binary pair, 00 7F, while the build is packed decimal, so 01
  // 23 is 123 and not 291.
  const Bytes full = {0x00, 0x02, 0x01, 0x05, 0x00, 0x7F, 0x01, 0x05, 0x01, 0x01, 0x23, 'O', 'K'};
  Answer(full);
  host_.GetDeviceMetrics();
  EXPECT_EQ(bag_.UProtocolVersion, 2);
  EXPECT_EQ(bag_.UType, 1);
  EXPECT_EQ(bag_.UModel, 5);
  EXPECT_EQ(bag_.UMode, 0x7F);
  EXPECT_EQ(bag_.UMajorVersion, 1);
  EXPECT_EQ(bag_.UMinorVersion, 5);
  EXPECT_EQ(bag_.UCodePage, 1);
  EXPECT_EQ(bag_.UBuild, 123);
  EXPECT_EQ(bag_.UDescription, "OK");
  // Ten bytes cut the build number in half; the other answer is an ordinary acknowledgement. Both
  // give -12, unlike the short status and sum answers, which give -15.
  for (Bytes bad : {Bytes(full.begin(), full.begin() + 10), Bytes{0x55, 0x00}}) {
    Answer(bad);
    EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -12);
  }
}

// ---- Commands -------------------------------------------------------------------------------

struct TCommandCase {
  // One command: a label for failure messages, a change to the bag, the slot to run, and the
  // payloads expected in sending order.
  const char* what;
  std::function<void(TProperty&)> put;
  TSlot operation;
  std::vector<Bytes> payloads;
};

// Money and percents travel as packed hundredths: 15 percent is 15 00, and 123.45 is 00 01 23 45.
// Closing types 0, 1 and 2 go out as 01, 02 and 06 with a zero sum, while Delivery uses 01 with
// the real sum. The year sends its last two digits. A report takes two commands, the second being
// 0x45.
TEST_F(Ornik1ExchangeTest, EachCommandSendsItsBytes) {
  IdentifyAs(1);
  // Fixes the printed line at four characters, so "AB" must go out with two trailing spaces.
  device_.CharLineLength = 4;
  const auto none = [](TProperty&) {};
  // clang-format off
  const TCommandCase cases[] = {
      {"lock", none, TSlot::LockKeyboard, {{0x42, 0x01}}},
      {"unlock", none, TSlot::UnlockKeyboard, {{0x42, 0x00}}},
      {"cancel", none, TSlot::CancelCheck, {{0x59}}},
      {"header", none, TSlot::PrintHeader, {{0x6C}}},
      {"reset", none, TSlot::ResetMode, {{0x48}}},
      {"subtotal", none, TSlot::SubResult, {{0x53}}},
      {"line", [](TProperty& p) { p.Caption = "AB"; }, TSlot::PrintString,
       {{0x4C, 'A', 'B', ' ', ' '}}},
      {"discount", [](TProperty& p) { p.Percents = 15; }, TSlot::PercentsDiscount,
       {{0x43, 0x15, 0x00}}},
      {"charge", [](TProperty& p) { p.Percents = 99.99; }, TSlot::PercentsCharge,
       {{0x44, 0x99, 0x99}}},
      {"cash in", [](TProperty& p) { p.Summ = 123.45; }, TSlot::CashIncome,
       {{0x49, 0x00, 0x01, 0x23, 0x45}}},
      {"cash out", [](TProperty& p) { p.Summ = 99999.99; }, TSlot::CashOutcome,
       {{0x4F, 0x09, 0x99, 0x99, 0x99}}},
      {"close 0", [](TProperty& p) { p.TypeClose = 0; }, TSlot::CloseCheck,
       {{0x4A, 0x01, 0, 0, 0, 0}}},
      {"close 1", [](TProperty& p) { p.TypeClose = 1; }, TSlot::CloseCheck,
       {{0x4A, 0x02, 0, 0, 0, 0}}},
      {"close 2", [](TProperty& p) { p.TypeClose = 2; }, TSlot::CloseCheck,
       {{0x4A, 0x06, 0, 0, 0, 0}}},
      {"delivery", [](TProperty& p) { p.Summ = 999999.99; }, TSlot::Delivery,
       {{0x4A, 0x01, 0x99, 0x99, 0x99, 0x99}}},
      {"date", [](TProperty& p) { p.Day = 5; p.Month = 11; p.Year = 2024; }, TSlot::SetDate,
       {{0x64, 0x05, 0x11, 0x24}}},
      {"date 1999", [](TProperty& p) { p.Day = 31; p.Month = 12; p.Year = 1999; },
       TSlot::SetDate, {{0x64, 0x31, 0x12, 0x99}}},
      {"time", [](TProperty& p) { p.Hour = 23; p.Minute = 5; p.Second = 9; }, TSlot::SetTime,
       {{0x4B, 0x23, 0x05, 0x09}}},
      {"X report", [](TProperty& p) { p.ReportType = 0; }, TSlot::Report, {{0x54}, {0x45}}},
      {"Z report", [](TProperty& p) { p.ReportType = 1; }, TSlot::Report, {{0x5A}, {0x45}}},
      {"Z report 2", [](TProperty& p) { p.ReportType = 2; }, TSlot::Report, {{0x5A}, {0x45}}},
  };
  // clang-format on
  for (const TCommandCase& c : cases) {
    Server().ClearCalls();
    // The bag is not reset between cases, so each entry sets the properties its own command
    // depends on.
    c.put(bag_);
    // One answer is queued per expected payload; the two-step reports need a second one for 0x45.
    for (std::size_t i = 0; i < c.payloads.size(); ++i) Answer({0x55, 0x00, 0x00});
    host_.Run(c.operation);
    EXPECT_EQ(Payloads(), c.payloads) << c.what;
  }
}

// The bag is filled directly, past the setters, so these refusals come from the operations
// themselves. That matters for ReportType 16, which Set_ReportType accepts but Report refuses.
TEST_F(Ornik1ExchangeTest, ValuesThatWouldBeCutOrDoNotFitAreRefusedBeforeSending) {
  IdentifyAs(1);
  device_.CharLineLength = 4;
  struct Case {
    const char* what;
    std::function<void(TProperty&)> put;
    TSlot operation;
    Failure failure;
  };
  // Sums share this failure, but the limits differ. Delivery takes up to 999999.99, while cash in
  // and out stop at 99999.99, although both have four bytes. Zero is refused for Delivery, and
  // 1.005 because a third decimal would be lost.
  const Failure summ{-6, -9, {}};
  // clang-format off
  const Case cases[] = {
      {"delivery 0", [](TProperty& p) { p.Summ = 0; }, TSlot::Delivery, summ},
      {"delivery beyond", [](TProperty& p) { p.Summ = 1000000; }, TSlot::Delivery, summ},
      {"delivery 3 decimals", [](TProperty& p) { p.Summ = 1.005; }, TSlot::Delivery, summ},
      {"cash in beyond", [](TProperty& p) { p.Summ = 100000; }, TSlot::CashIncome, summ},
      {"cash out negative", [](TProperty& p) { p.Summ = -1; }, TSlot::CashOutcome, summ},
      {"discount 100", [](TProperty& p) { p.Percents = 100; }, TSlot::PercentsDiscount,
       {-6, -11, {}}},
      {"charge 100.5", [](TProperty& p) { p.Percents = 100.5; }, TSlot::PercentsCharge,
       {-6, -11, {}}},
      {"line too long", [](TProperty& p) { p.Caption = "ABCDE"; }, TSlot::PrintString,
       {-6, -3, {}}},
      {"report 12", [](TProperty& p) { p.ReportType = 12; }, TSlot::Report, {-6, -20, {}}},
      {"report 16", [](TProperty& p) { p.ReportType = 16; }, TSlot::Report, {-6, -20, {}}},
      {"report 3", [](TProperty& p) { p.ReportType = 3; }, TSlot::Report, {-12, 0, {}}},
      {"report 11", [](TProperty& p) { p.ReportType = 11; }, TSlot::Report, {-12, 0, {}}},
      {"mode 2", [](TProperty& p) { p.Mode = 2; }, TSlot::SetMode, {-6, -4, {}}},
      {"mode 5", [](TProperty& p) { p.Mode = 5; }, TSlot::SetMode, {-6, -4, {}}},
      {"password", [](TProperty& p) { p.Mode = 1; p.Password = "12a"; }, TSlot::SetMode,
       {-6, -19, {}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Server().ClearCalls();
    c.put(bag_);
    const Failure f = DriverError([&] { host_.Run(c.operation); });
    // The code separates two kinds of refusal: reports 3 and 11 give -12 with no parameter, while
    // 12 and 16 give -6 and name the report type.
    EXPECT_EQ(f.Code, c.failure.Code) << c.what;
    EXPECT_EQ(f.ParamCode, c.failure.ParamCode) << c.what;
    // For the password case this also shows that the digits are checked before the 0x48 that would
    // leave the current mode. Otherwise a refused SetMode would already have changed the register.
    EXPECT_TRUE(Server().Exchanges().empty()) << c.what;
  }
}

TEST_F(Ornik1ExchangeTest, BeepIsRefusedOnTheModelsWithoutOne) {
  // The refusal comes from the identified model alone; nothing is sent to find out.
  for (int model : {2, 3, 12, 13}) {
    IdentifyAs(model);
    EXPECT_EQ(DriverError([&] { host_.Beep(); }).Code, -12) << model;
    EXPECT_TRUE(Server().Exchanges().empty());
  }
}

// ---- Item operations ------------------------------------------------------------------------

class Ornik1ItemTest : public test::Ornik1Test {
 protected:
  // The register state and input that pass every check of `operation`.
  void Passing(TSlot operation) {
    // The baseline item is worth 2 x 10 = 20. The sums used further down are chosen around that
    // figure, so changing the price or quantity here means changing them too.
    bag_.Quantity = 2;
    bag_.Department = 3;
    bag_.Price = 10;
    // An empty name prints no line, so the item command is the only one to expect unless a test
    // sets a name.
    bag_.Name.clear();
    bag_.EnableCheckSumm = true;
    device_.LastMode = 1;
    device_.LastPasswordEntered = true;
    // Registration and Storno start inside an open sale receipt with 100 in it, which leaves room
    // to take back 20. Annulate and Return refuse an open receipt, so they start with none and a
    // sum of 0.
    const bool inReceipt = operation == TSlot::Registration || operation == TSlot::Storno;
    device_.LastCheckState = inReceipt ? 1 : 0;
    device_.LastReceiptSum = inReceipt ? 100 : 0;
  }
};

TEST_F(Ornik1ItemTest, EachCheckStepRefusesInItsOrderAndNothingIsSent) {
  IdentifyAs(1);
  struct Case {
    TSlot operation;
    const char* step;
    // Breaks one condition of the passing state, in the bag or in the remembered register state,
    // so the failure can be traced to a single step.
    std::function<void(TProperty&, TInternalOrnik_1_x&)> spoil;
    Failure failure;
  };
  using P = TProperty;
  using D = TInternalOrnik_1_x;
  const std::function<void(P&, D&)> quantity0 = [](P& p, D&) { p.Quantity = 0; };
  const std::function<void(P&, D&)> department17 = [](P& p, D&) { p.Department = 17; };
  const std::function<void(P&, D&)> price0 = [](P& p, D&) { p.Price = 0; };
  const std::function<void(P&, D&)> priceBeyond = [](P& p, D&) { p.Price = 1000000; };
  const std::function<void(P&, D&)> mode2 = [](P&, D& d) { d.LastMode = 2; };
  const std::function<void(P&, D&)> noPassword = [](P&, D& d) { d.LastPasswordEntered = false; };
  const auto state = [](int s) {
    return std::function<void(P&, D&)>([s](P&, D& d) { d.LastCheckState = s; });
  };
  // 2 x 50000 is 100000, beyond the largest total, while the price by itself still passes. Inside
  // a receipt the sum is lowered to 1 so that the item and not the 100 of the baseline causes the
  // excess.
  const std::function<void(P&, D&)> totalBeyond = [](P& p, D& d) {
    p.Price = 50000;
    d.LastReceiptSum = d.LastCheckState == 1 ? 1 : 0;
  };
  // 0.5 x 0.333 is 0.1665, which cannot be expressed in hundredths. Price and quantity are each
  // valid; only the product fails.
  const std::function<void(P&, D&)> threeDecimals = [](P& p, D&) {
    p.Price = 0.5;
    p.Quantity = 0.333;
  };
  // One hundredth less than the item's 20, the closest receipt sum that must still refuse the
  // storno.
  const std::function<void(P&, D&)> stornoBeyond = [](P&, D& d) { d.LastReceiptSum = 19.99; };
  // A zero price and one that is too large differ in code, -12 against -6, but name the same
  // parameter. Failures that come from the register state carry no parameter.
  const Failure quantity{-6, -7, {}}, department{-6, -8, {}}, price{-12, -5, {}},
      priceRange{-6, -5, {}}, mode{-16, 0, {}}, password{-3808, 0, {}}, total{-3819, 0, {}};
  // clang-format off
  const Case cases[] = {
      {TSlot::Registration, "1", quantity0, quantity},
      {TSlot::Registration, "2", department17, department},
      {TSlot::Registration, "3", price0, price},
      {TSlot::Registration, "3b", priceBeyond, priceRange},
      {TSlot::Registration, "4", mode2, mode},
      {TSlot::Registration, "5", noPassword, password},
      {TSlot::Registration, "6", state(2), {-3821, 0, {}}},
      {TSlot::Registration, "7", totalBeyond, total},
      {TSlot::Registration, "7 decimals", threeDecimals, total},
      {TSlot::Storno, "1", quantity0, quantity},
      {TSlot::Storno, "2", department17, department},
      {TSlot::Storno, "3", price0, price},
      {TSlot::Storno, "3b", priceBeyond, priceRange},
      {TSlot::Storno, "4", mode2, mode},
      {TSlot::Storno, "5", noPassword, password},
      {TSlot::Storno, "6", state(3), {-3821, 0, {}}},
      {TSlot::Storno, "7", state(0), {-3801, 0, {}}},
      {TSlot::Storno, "8", stornoBeyond, {-3832, 0, {}}},
      {TSlot::Annulate, "1", quantity0, quantity},
      {TSlot::Annulate, "2", price0, price},
      {TSlot::Annulate, "2b", priceBeyond, priceRange},
      {TSlot::Annulate, "3", mode2, mode},
      {TSlot::Annulate, "4", noPassword, password},
      {TSlot::Annulate, "5", state(1), {-3802, 0, {}}},
      {TSlot::Annulate, "6", state(2), {-3824, 0, {}}},
      {TSlot::Annulate, "7", totalBeyond, total},
      {TSlot::Return, "1", quantity0, quantity},
      {TSlot::Return, "2", price0, price},
      {TSlot::Return, "2b", priceBeyond, priceRange},
      {TSlot::Return, "3", mode2, mode},
      {TSlot::Return, "4", noPassword, password},
      {TSlot::Return, "5", state(1), {-3802, 0, {}}},
      {TSlot::Return, "6", state(3), {-3824, 0, {}}},
      {TSlot::Return, "7", totalBeyond, total},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string what = std::string(SlotInfo(c.operation).Name) + " step " + c.step;
    // Restores both the bag and the remembered state, since the previous case spoiled one of them.
    Passing(c.operation);
    // With a name set, printing the name line before the checks are finished would show up as an
    // exchange.
    bag_.Name = "NAME";
    c.spoil(bag_, device_);
    Server().ClearCalls();
    const Failure f = DriverError([&] { host_.Run(c.operation); });
    EXPECT_EQ(f.Code, c.failure.Code) << what;
    EXPECT_EQ(f.ParamCode, c.failure.ParamCode) << what;
    EXPECT_TRUE(Server().Exchanges().empty()) << what;
  }
  // The step that asks the register's accumulated sum sends only that.
  for (TSlot operation : {TSlot::Annulate, TSlot::Return}) {
    Passing(operation);
    Server().ClearCalls();
    // The register reports 19.99 accumulated against an item worth 20, so the operation stops
    // after the 0x4D query with -3810. This sum is asked for afresh and not taken from the
    // remembered state.
    Answer({0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x99});
    EXPECT_EQ(DriverError([&] { host_.Run(operation); }).Code, -3810);
    EXPECT_EQ(Payloads(), std::vector<Bytes>{{0x4D}});
  }
}

// The item command holds the price in hundredths, the quantity in thousandths and the department,
// in four, four and one packed bytes. A price of 15 is 00 00 15 00, a quantity of 1.25 is 00 00 12
// 50, and department 0 is sent as 01.
TEST_F(Ornik1ItemTest, AnItemGoesOutWithItsNameLineFirstAndDepartmentZeroAsOne) {
  IdentifyAs(1);
  device_.CharLineLength = 6;
  Passing(TSlot::Registration);
  bag_.Price = 15;
  bag_.Quantity = 1.25;
  bag_.Department = 0;
  bag_.Name = "MILK";
  Ok();
  Ok();
  host_.Registration();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{
                            {0x4C, 'M', 'I', 'L', 'K', ' ', ' '},
                            {0x52, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x12, 0x50, 0x01},
                        }));

  Server().ClearCalls();
  Passing(TSlot::Storno);
  // The highest department an item accepts, sent as packed digits 0x16. Set_Department allows up
  // to 30, but the item check refuses from 17 on.
  bag_.Department = 16;
  Ok();
  host_.Storno();
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{{0x4E, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x16}}));

  // A name that does not fit the line is refused, nothing printed.
  Server().ClearCalls();
  Passing(TSlot::Registration);
  // Seven characters on a six-character line. The width must be checked before the first send,
  // because a printed name line could not be taken back when the item is refused.
  bag_.Name = "1234567";
  const Failure f = DriverError([&] { host_.Registration(); });
  EXPECT_EQ(f.Code, -6);
  EXPECT_EQ(f.ParamCode, -6);
  EXPECT_TRUE(Server().Exchanges().empty());
}

TEST_F(Ornik1ItemTest, TheChecksUseTheRememberedModeUntilSetModeChangesIt) {
  TOrnik1Status s;
  s.bytes[17] = 0x02;
  IdentifyAs(1, s);
  Passing(TSlot::Registration);
  // Passing has just set the remembered mode to 1, so mode 2 has to be put back for the first
  // refusal.
  device_.LastMode = 2;
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, -16);
  EXPECT_TRUE(Server().Exchanges().empty());
  bag_.Mode = 1;
  bag_.Password = "1";
  // The two answers serve the reset and the mode command of SetMode. Its success updates the
  // remembered mode, so the next Registration passes without a new status query.
  Ok();
  Ok();
  host_.SetMode();
  Ok();
  host_.Registration();
  EXPECT_EQ(Payloads().back()[0], 0x52);
}

// With the check off, the accumulated sum of 0.01 no longer blocks an item worth 20. The query is
// still sent, and its result still ends up in Summ.
TEST_F(Ornik1ItemTest, AnAnnulmentAboveTheAccumulationGoesOutWhenTheCheckIsOff) {
  IdentifyAs(1);
  Passing(TSlot::Annulate);
  bag_.EnableCheckSumm = false;
  Answer({0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
  Ok();
  host_.Annulate();
  // An annulment has the price and quantity fields of a registration but no department byte.
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{{0x4D}, {0x41, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00}}));
  EXPECT_DOUBLE_EQ(bag_.Summ, 0.01);
}

// ---- Setters --------------------------------------------------------------------------------

TEST_F(Ornik1ExchangeTest, TheSettersKeepTheirRangesAndStoreNothingOutside) {
  struct Case {
    TSlot setter;
    // Both bounds are inclusive; the loop stores each of them and then tries the values just
    // outside.
    std::int32_t low, high;
    std::int32_t paramCode;
  };
  // clang-format off
  const Case cases[] = {
      {TSlot::Set_CaptionPurpose, 0, 118, -21}, {TSlot::Set_CheckNumber, 0, 9999, -51},
      {TSlot::Set_Department, 0, 30, -8},       {TSlot::Set_EndSession, 1, 2000, -31},
      {TSlot::Set_FieldType, 0, 2, -45},        {TSlot::Set_FirstRecord, 1, 1000, -56},
      {TSlot::Set_FirstZone, 0, 19, -54},       {TSlot::Set_LastRecord, 1, 1000, -57},
      {TSlot::Set_LastZone, 0, 19, -55},        {TSlot::Set_PLUNumber, 1, 1000, -22},
      {TSlot::Set_RecordType, 0, 3, -49},       {TSlot::Set_RouteCode, 1, 9999, -52},
      {TSlot::Set_RouteNumber, 1, 10, -58},     {TSlot::Set_RateType, 0, 1, -53},
      {TSlot::Set_Session, 1, 2000, -30},       {TSlot::Set_Tax, 0, 16, -40},
      {TSlot::Set_TypeClose, 0, 2, -10},        {TSlot::Set_ValuePurpose, 0, 79, -2},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto name = SlotInfo(c.setter).Name;
    // Goes through the slot as a caller would, so the dispatch to the setter is covered along with
    // its range.
    host_.Put(c.setter, TValue(c.low));
    host_.Put(c.setter, TValue(c.high));
    for (std::int32_t bad : {c.low - 1, c.high + 1}) {
      const Failure f = DriverError([&] { host_.Put(c.setter, TValue(bad)); });
      EXPECT_EQ(f.Code, -6) << name << " " << bad;
      EXPECT_EQ(f.ParamCode, c.paramCode) << name << " " << bad;
    }
  }
  // The upper bound was the last value accepted; neither 0 nor 2001 replaced it.
  EXPECT_EQ(bag_.Session, 2000);

  // The accepted report types have a gap, so low and high bounds cannot describe them. 3 and 15
  // test its edges, -1 and 17 the outer ends.
  for (std::int32_t type : {0, 1, 2, 16}) {
    host_.Set_ReportType(type);
    EXPECT_EQ(bag_.ReportType, type);
  }
  for (std::int32_t type : {-1, 3, 15, 17}) {
    EXPECT_EQ(DriverError([&] { host_.Set_ReportType(type); }).ParamCode, -20) << type;
  }
  EXPECT_EQ(bag_.ReportType, 16);

  // Quantities have three decimals and five whole digits. 1.0005 is refused rather than rounded,
  // and 100000 is too large.
  host_.Set_Quantity(99999.999);
  EXPECT_EQ(DriverError([&] { host_.Set_Quantity(1.0005); }).ParamCode, -7);
  EXPECT_EQ(DriverError([&] { host_.Set_Quantity(100000); }).ParamCode, -7);
  EXPECT_DOUBLE_EQ(bag_.Quantity, 99999.999);
  // Eight digits is the most that the four password bytes of the mode command can hold. A refused
  // password leaves the earlier one in place.
  host_.Set_Password("12345678");
  EXPECT_EQ(DriverError([&] { host_.Set_Password("123456789"); }).ParamCode, -19);
  EXPECT_EQ(DriverError([&] { host_.Set_Password("12a"); }).ParamCode, -19);
  EXPECT_EQ(bag_.Password, "12345678");
}

}  // namespace
}  // namespace quillon
