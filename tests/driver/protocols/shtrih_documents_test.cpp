// Receipts, payments, printing, reports, the fiscal memory and the settings
// tables of the Shtrih driver object, on a fake server object.

#include "driver/common/qel_str_utils.h"
#include "tests/driver/protocols/shtrih_test_util.h"

namespace quillon {
namespace {

using test::Bytes;

// Joins the parts in order, so an expected payload can be written as its fields in the order they
// are sent. An empty part adds nothing.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The parentheses select the constructor that takes a count and a value; braces would be read as a
// list of the two values n and 0.
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
// Copies the characters without a terminator or padding, so a test for a fixed-width field must
// add the filling zeros itself.
Bytes Text(const AnsiString& s) { return Bytes(s.begin(), s.end()); }
// The access password 30 as a four-byte number, low byte first. It follows the command byte in the
// payloads expected below.
const Bytes kPassword30{30, 0, 0, 0};

// An expected failure without its text (code 0: none).
struct Outcome {
  std::int32_t Code = 0;
  std::int32_t Param = 0;
  // The text stays empty, as in the Failure values written out directly in the other tables.
  Failure AsFailure() const { return {Code, Param, ""}; }
};

// Each test starts in mode 1, so a test of reports, fiscal memory or tables has to call EnterMode
// itself before the operation is accepted.
class ShtrihDocumentTest : public ShtrihTest {
 protected:
  ShtrihDocumentTest() {
    EnterMode(1);
    register_.Mode = 8;
    // The subtotal is counted in hundredths: 12345 is 123.45, which is why a payment of 100 leaves
    // a remainder of 23.45.
    register_.Subtotal = 12345;
  }
  // Builds the whole close command. The caller must pass exactly 20 bytes, four sums of five bytes
  // in the order of the payment types, because the length is not checked here. With the 46 zero
  // bytes behind them the payload has 1 + 4 + 20 + 46 = 71 bytes.
  Bytes CloseBytes(Bytes sums) { return Concat({{0x85}, kPassword30, sums, Zeros(2 + 4 + 40)}); }
};

// ---- Items and receipts -----------------------------------------------------------------

TEST_F(ShtrihDocumentTest, AnItemGoesOutIn60Bytes) {
  // The quantity travels in thousandths and the price in hundredths: 1.5 becomes 1500 = 0x05DC and
  // 12.34 becomes 1234 = 0x04D2, each in five bytes, low byte first.
  bag_.Quantity = 1.5;
  bag_.Price = 12.34;
  bag_.Department = 2;
  bag_.Name = "Milk";
  const struct {
    std::function<void()> Run;
    std::uint8_t Command;
  } cases[] = {{[&] { device_.Registration(); }, 0x80},
               {[&] { device_.Return(); }, 0x82},
               {[&] { device_.Storno(); }, 0x84}};
  for (const auto& c : cases) {
    c.Run();
    // The three operations share one layout and differ in the command byte alone. The name field
    // is 40 bytes wide, so "Milk" is followed by 36 zeros, and the sum 1 + 4 + 5 + 5 + 1 + 4 + 40
    // gives the 60 bytes.
    EXPECT_EQ(Sent(c.Command).back(), Concat({{c.Command},
                                              kPassword30,
                                              {0xDC, 0x05, 0, 0, 0},
                                              {0xD2, 0x04, 0, 0, 0},
                                              {2},
                                              Zeros(4),
                                              Text("Milk"),
                                              Zeros(36)}));
  }
}

// The parameter tells which value was refused: -5 the price, -6 the name. PointPosition sets how
// many decimals a price may have, so 1.5 is refused at 0 and 1.005 at 2. The largest accepted
// price has ten digits in either case: 99999999.99 with two decimals and 9999999999 with none.
TEST_F(ShtrihDocumentTest, AnItemChecksPriceAndNameBeforeSending) {
  struct Case {
    double Price;
    std::size_t NameLength;
    std::int32_t PointPosition;
    Failure Expected;
  } cases[] = {
      {1.0, 37, 2, {-6, -6, ""}},      {1.0, 36, 2, {0, 0, ""}},
      {1.005, 1, 2, {-6, -5, ""}},     {-1, 1, 2, {-6, -5, ""}},
      {99999999.99, 1, 2, {0, 0, ""}}, {100000000.0, 1, 2, {-6, -5, ""}},
      {1.5, 1, 0, {-6, -5, ""}},       {9999999999.0, 1, 0, {0, 0, ""}},
  };
  for (const Case& c : cases) {
    // Without this, the items sent for earlier rows would be counted in the check of 0x80 below.
    fake_.Object().ClearCalls();
    bag_.Price = c.Price;
    bag_.Name = AnsiString(c.NameLength, 'x');
    device_.PointPosition = c.PointPosition;
    EXPECT_EQ(DriverError([&] { device_.Registration(); }), c.Expected) << c.Price;
    EXPECT_EQ(Sent(0x80).size(), c.Expected.Code == 0 ? 1u : 0u);
  }
}

// Price and name stay at their defaults here, so a refusal comes from the quantity (-7) or the
// department (-8). A quantity of 10000000 is 10000000000 thousandths, the first value with eleven
// digits. Department 16 is the highest accepted one.
TEST_F(ShtrihDocumentTest, AnItemRechecksWhatItPacksFromTheSharedBag) {
  struct Case {
    double Quantity;
    std::int32_t Department;
    Failure Expected;
  } cases[] = {{-1, 1, {-6, -7, ""}},
               {10000000, 1, {-6, -7, ""}},
               {1, 17, {-6, -8, ""}},
               {1, -1, {-6, -8, ""}},
               {1, 16, {0, 0, ""}}};
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.Quantity = c.Quantity;
    bag_.Department = c.Department;
    EXPECT_EQ(DriverError([&] { device_.Registration(); }), c.Expected) << c.Quantity;
    EXPECT_EQ(Sent(0x80).size(), c.Expected.Code == 0 ? 1u : 0u);
  }
}

// Types 2 and 3 both go out as byte 2, while type 1 goes out as 0. An empty Byte marks a type that
// must be refused before 0x8D is sent.
TEST_F(ShtrihDocumentTest, OpenCheckSendsTheReceiptType) {
  struct Case {
    std::int32_t CheckType;
    std::optional<std::uint8_t> Byte;
  } cases[] = {{1, 0}, {2, 2}, {3, 2}, {0, std::nullopt}, {4, std::nullopt}};
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.CheckType = c.CheckType;
    const Failure f = DriverError([&] { device_.OpenCheck(); });
    if (c.Byte) {
      EXPECT_EQ(f.Code, 0);
      EXPECT_EQ(Sent(0x8D).back(), Concat({{0x8D}, kPassword30, {*c.Byte}}));
    } else {
      EXPECT_EQ(f, (Failure{-6, -80, ""})) << c.CheckType;
      EXPECT_TRUE(Sent(0x8D).empty());
    }
  }
}

// With no payment recorded, CloseCheck puts the subtotal 12345 = 0x3039 in the slot of TypeClose.
// Type 0 fills the first five bytes; type 2 comes after two empty slots, that is ten zero bytes.
TEST_F(ShtrihDocumentTest, CloseWithoutPaymentsPaysTheSubtotal) {
  bag_.TypeClose = 0;
  device_.CloseCheck();
  EXPECT_EQ(Sent(0x85).back(), CloseBytes(Concat({{0x39, 0x30, 0, 0, 0}, Zeros(15)})));
  bag_.TypeClose = 2;
  device_.CloseCheck();
  EXPECT_EQ(Sent(0x85).back(), CloseBytes(Concat({Zeros(10), {0x39, 0x30, 0, 0, 0}, Zeros(5)})));
}

// Payment only adds to PaymentSums and updates the bag: 123.45 - 100 leaves 23.45 to pay, then 150
// - 123.45 gives 26.55 change. Remainder and Change are never both above zero.
TEST_F(ShtrihDocumentTest, PaymentsAreSummedAndSentWithTheClose) {
  bag_.TypeClose = 0;
  bag_.Summ = 100;
  device_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Remainder, 23.45);
  EXPECT_DOUBLE_EQ(bag_.Change, 0);
  EXPECT_EQ(device_.SequenceState, ssPayment);
  bag_.Summ = 50;
  device_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Remainder, 0);
  EXPECT_DOUBLE_EQ(bag_.Change, 26.55);
  EXPECT_EQ(device_.PaymentSums, (std::array<std::int64_t, 4>{15000, 0, 0, 0}));
  // The close command has not been sent yet. The sums travel with CloseCheck, which sends 15000 =
  // 0x3A98 and then returns the object to ssIdle with empty sums.
  EXPECT_TRUE(Sent(0x85).empty());
  device_.CloseCheck();
  EXPECT_EQ(Sent(0x85).back(), CloseBytes(Concat({{0x98, 0x3A, 0, 0, 0}, Zeros(15)})));
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.PaymentSums, (std::array<std::int64_t, 4>{}));
}

// Added as doubles, 0.1 three times gives slightly more than 0.3 and would leave a tiny change.
// Each payment is turned into whole hundredths first, so 10 + 10 + 10 is exactly 30, and the
// checks compare for strict equality.
TEST_F(ShtrihDocumentTest, SumsOfManyPaymentsStayExact) {
  register_.Subtotal = 30;
  bag_.TypeClose = 1;
  bag_.Summ = 0.1;
  for (int i = 0; i < 3; ++i) device_.Payment();
  EXPECT_EQ(device_.PaymentSums[1], 30);
  EXPECT_EQ(bag_.Remainder, 0);
  EXPECT_EQ(bag_.Change, 0);
}

TEST_F(ShtrihDocumentTest, AfterAPaymentOnlyTheReceiptGoesOn) {
  bag_.Summ = 100;
  device_.Payment();
  // These operations would break into a receipt that is already being paid, so the sequence state
  // refuses them. GetStatus, StornoPayment and CancelCheck still work, as the steps below show.
  const std::function<void()> refused[] = {
      [&] { device_.Registration(); }, [&] { device_.PrintString(); }, [&] { device_.Beep(); },
      [&] { device_.CashIncome(); },   [&] { device_.SetMode(); },     [&] { device_.Report(); },
  };
  for (const auto& run : refused) EXPECT_EQ(DriverError(run).Code, kResultWrongSequence);
  EXPECT_EQ(DriverError([&] { device_.GetStatus(); }).Code, 0);
  bag_.Summ = 30;
  // Takes 3000 off the 10000 recorded for the same payment type and leaves 7000. The state remains
  // ssPayment until the cancel clears it together with the sums.
  device_.StornoPayment();
  EXPECT_EQ(device_.PaymentSums[0], 7000);
  device_.CancelCheck();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.PaymentSums[0], 0);
}

// The sums may be dropped only after the register has accepted the close or the cancel. If they
// were cleared before a refusal, a repeated close would send the wrong payments.
TEST_F(ShtrihDocumentTest, AFailedCloseKeepsThePayments) {
  bag_.Summ = 150;
  device_.Payment();
  for (std::uint8_t op : {0x85, 0x88}) {
    // The scripted error is used up by one attempt, so the close after the loop succeeds with the
    // payments kept so far.
    register_.ErrorFor[op] = {0x4F};
    EXPECT_EQ(DriverError([&] { op == 0x85 ? device_.CloseCheck() : device_.CancelCheck(); }).Code,
              -3825);
    EXPECT_EQ(device_.SequenceState, ssPayment);
    EXPECT_EQ(device_.PaymentSums[0], 15000);
  }
  device_.CloseCheck();
  EXPECT_EQ(device_.SequenceState, ssIdle);
}

// The rows start from 100.00 paid by type 0. A storno is limited by what its own type has
// received: 100.01 exceeds type 0, and type 1 has received nothing. The type is held to 0 to 3
// because it selects one of the four sums.
TEST_F(ShtrihDocumentTest, PaymentRefusals) {
  struct Case {
    const char* Name;
    double Summ;
    std::int32_t TypeClose;
    std::function<void()> Run;
    Failure Expected;
  } cases[] = {
      {"storno over paid", 100.01, 0, [&] { device_.StornoPayment(); }, {-3900, 0, ""}},
      {"storno of another type", 1, 1, [&] { device_.StornoPayment(); }, {-3900, 0, ""}},
      {"delivery after payment", 1, 0, [&] { device_.Delivery(); }, {-3836, 0, ""}},
      {"type 4", 1, 4, [&] { device_.Payment(); }, {-6, -10, ""}},
      {"type -1", 1, -1, [&] { device_.StornoPayment(); }, {-6, -10, ""}},
      {"negative", -1, 0, [&] { device_.Payment(); }, {-6, -9, ""}},
      {"a tenth of a kopeck", 0.001, 0, [&] { device_.Payment(); }, {-6, -9, ""}},
  };
  for (const Case& c : cases) {
    // The state is set directly instead of through Payment, so each row starts alike and a refusal
    // can be shown to change no sum and to exchange nothing with the register.
    device_.PaymentSums = {10000, 0, 0, 0};
    device_.SequenceState = ssPayment;
    fake_.Object().ClearCalls();
    bag_.Summ = c.Summ;
    bag_.TypeClose = c.TypeClose;  // the bag is shared: another device may have set it
    EXPECT_EQ(DriverError(c.Run), c.Expected) << c.Name;
    EXPECT_EQ(device_.PaymentSums, (std::array<std::int64_t, 4>{10000, 0, 0, 0})) << c.Name;
    EXPECT_TRUE(fake_.Object().Exchanges().empty()) << c.Name;
  }
}

// Delivery takes the payment and closes in one call, with no Payment before it. 200 becomes 20000
// = 0x4E20 in the slot of type 3, the last of the four.
TEST_F(ShtrihDocumentTest, DeliveryClosesWithTheGivenCash) {
  bag_.Summ = 200;
  bag_.TypeClose = 3;
  device_.Delivery();
  EXPECT_EQ(Sent(0x85).back(), CloseBytes(Concat({Zeros(15), {0x20, 0x4E, 0, 0, 0}})));
}

// The sum must be a whole number of hundredths, so 0.001 is refused, while 5.5 goes out as 550 =
// 0x0226 in five bytes.
TEST_F(ShtrihDocumentTest, CashInAndOutCheckTheSum) {
  bag_.Summ = 0.001;
  EXPECT_EQ(DriverError([&] { device_.CashOutcome(); }), (Failure{-6, -9, ""}));
  bag_.Summ = 5.5;
  device_.CashOutcome();
  EXPECT_EQ(Sent(0x51).back(), Concat({{0x51}, kPassword30, {0x26, 0x02, 0, 0, 0}}));
}

// ---- Printing -----------------------------------------------------------------------------

TEST_F(ShtrihDocumentTest, PrintStringGoesToBothTapes) {
  // The byte 3 after the password selects both tapes. The text field is 40 bytes wide, but a
  // caption may have at most 36 characters: 37 are refused, not cut short.
  bag_.Caption = "Hello";
  device_.PrintString();
  EXPECT_EQ(Sent(0x17).back(), Concat({{0x17}, kPassword30, {3}, Text("Hello"), Zeros(35)}));
  bag_.Caption = AnsiString(37, 'x');
  EXPECT_EQ(DriverError([&] { device_.PrintString(); }), (Failure{-6, -3, ""}));
}

// BarcodeControlCode tells whether the text includes the control digit. With it the text must have
// 13 digits and the last is dropped; without it, 12. So one of the first two rows for 460000000001
// is refused and the other accepted, and both accepted rows send the same five bytes.
TEST_F(ShtrihDocumentTest, PrintBarcodeTakesTwelveDigits) {
  struct Case {
    bool ControlCode;
    const char* Barcode;
    bool Sent;
  } cases[] = {
      {true, "4600000000017", true},  {true, "460000000001", false},
      {false, "460000000001", true},  {false, "4600000000017", false},
      {true, "46000000000a7", false}, {false, "", false},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.BarcodeControlCode = c.ControlCode;
    bag_.Barcode = c.Barcode;
    const Failure f = DriverError([&] { device_.PrintBarcode(); });
    if (!c.Sent) {
      EXPECT_EQ(f, (Failure{-6, -41, ""})) << c.Barcode;
      continue;
    }
    EXPECT_EQ(f.Code, 0);
    // 460000000001 = 0x6B1A22F801
    EXPECT_EQ(Sent(0xC2).back(), Concat({{0xC2}, kPassword30, {0x01, 0xF8, 0x22, 0x1A, 0x6B}}));
  }
}

TEST_F(ShtrihDocumentTest, FooterPrintsTheRegisterAndCashierThenTheHeader) {
  register_.Operator = 1;
  // Cells are keyed by table, row and field. Row 1 of table 2 belongs to cashier 1, matching the
  // operator set above.
  register_.Cells[{2, 1, 2}] = Text("Ivanov");
  register_.Cells[{4, 4, 1}] = Text("Header 1");
  register_.Cells[{4, 1, 1}] = Text("Extra 1");
  register_.Cells[{1, 1, 4}] = {1};
  device_.PrintFooter();
  // The ten lines are two for the register and cashier (0 and 1), three extra lines (2 to 4), two
  // more starting with an empty one (5 and 6) and three header lines (7 to 9). ASSERT stops the
  // test here, before a shorter list is indexed out of range.
  ASSERT_EQ(register_.Printed.size(), 2u + 3 + 2 + 3);
  const AnsiString first = JoinLeftRight(fiscal::WideToAnsi(u"ККМ ????????"),
                                         fiscal::WideToAnsi(u"ИНН ????????????"), ' ', 36);
  EXPECT_EQ(register_.Printed[0], Text(first));
  // Date and time stand at the left and the cashier at the right of a 36-column line: 15 + 15 + 6
  // characters.
  EXPECT_EQ(register_.Printed[1], Text("05.03.04 09:07 " + AnsiString(15, ' ') + "Ivanov"));
  EXPECT_EQ(register_.Printed[2], Text("Extra 1"));
  EXPECT_EQ(register_.Printed[5], Bytes{});
  EXPECT_EQ(register_.Printed[7], Text("Header 1"));

  // Printed keeps growing from call to call, so it is emptied before the lines of PrintHeader are
  // counted.
  register_.Printed.clear();
  register_.Cells[{1, 1, 4}] = {0};
  device_.PrintHeader();
  EXPECT_EQ(register_.Printed.size(), 5u);
}

// The name of cashier 1 is caption purpose 89. Purpose 88, one below it, has no cell and fails
// with the same pair of codes.
TEST_F(ShtrihDocumentTest, FooterForCashierZeroHasNoName) {
  register_.Operator = 0;
  EXPECT_EQ(DriverError([&] { device_.PrintFooter(); }), (Failure{-12, -21, ""}));
}

// ---- Reports -------------------------------------------------------------------------------

TEST_F(ShtrihDocumentTest, ReportsNeedTheirModeAndSendTheirCommand) {
  // The six date values all differ, so two swapped bytes would show. The sessions do the same for
  // byte order: 258 = 0x0102 goes out as 2, 1 and 772 = 0x0304 as 4, 3.
  bag_.Day = 1;
  bag_.Month = 2;
  bag_.Year = 2003;
  bag_.EndDay = 4;
  bag_.EndMonth = 5;
  bag_.EndYear = 2006;
  bag_.Session = 258;
  bag_.EndSession = 772;
  struct Case {
    std::int32_t Type;
    std::uint8_t Mode;
    Bytes Expected;
  } cases[] = {
      {1, 3, Concat({{0x41}, kPassword30})},
      {2, 2, Concat({{0x40}, kPassword30})},
      {3, 5, Concat({{0x66}, kPassword30, {0, 1, 2, 3, 4, 5, 6}})},
      {4, 5, Concat({{0x67}, kPassword30, {0, 2, 1, 4, 3}})},
      {5, 5, Concat({{0x66}, kPassword30, {1, 1, 2, 3, 4, 5, 6}})},
      {6, 5, Concat({{0x67}, kPassword30, {1, 2, 1, 4, 3}})},
      {7, 2, Concat({{0x42}, kPassword30})},
  };
  for (const Case& c : cases) {
    bag_.ReportType = c.Type;
    // Picks a mode that is wrong for this report: 3 for the reports of mode 2, and 2 for the
    // others. The refusal must come without any exchange.
    EnterMode(c.Mode == 2 ? 3 : 2);
    fake_.Object().ClearCalls();
    EXPECT_EQ(DriverError([&] { device_.Report(); }).Code, -16) << c.Type;
    EXPECT_TRUE(fake_.Object().Exchanges().empty());
    EnterMode(c.Mode);
    clock_.Sleeps.clear();
    device_.Report();
    // The report command must be the first exchange; later ones may follow while the object waits
    // for the printing.
    EXPECT_EQ(fake_.Object().Exchanges().front().Payload, c.Expected) << c.Type;
    EXPECT_EQ(clock_.Sleeps, (std::vector<std::int32_t>{1000})) << c.Type;
  }
  bag_.ReportType = 8;
  EXPECT_EQ(DriverError([&] { device_.Report(); }), (Failure{-6, -20, ""}));
  EnterMode(5);
  bag_.ReportType = 4;
  // A session number has two bytes in the command, so 70000, above 65535, is refused.
  bag_.Session = 70000;
  EXPECT_EQ(DriverError([&] { device_.Report(); }), (Failure{-6, -30, ""}));
}

// GetSumm reads one register, 0xF1. GetLastSummary adds four: 100 + 200 + 300 + 1 = 601
// hundredths, or 6.01.
TEST_F(ShtrihDocumentTest, SumsOfTheCashRegisters) {
  register_.Registers = {{0xF1, 123456}, {0xC1, 100}, {0xC5, 200}, {0xC9, 300}, {0xCD, 1}};
  device_.GetSumm();
  EXPECT_DOUBLE_EQ(bag_.Summ, 1234.56);
  EXPECT_EQ(Sent(0x1A).back(), Concat({{0x1A}, kPassword30, {0xF1}}));
  device_.GetLastSummary();
  EXPECT_DOUBLE_EQ(bag_.Summ, 6.01);
}

// ---- Fiscal memory ------------------------------------------------------------------------

TEST_F(ShtrihDocumentTest, FiscalMemoryWritesCheckTheirValues) {
  EnterMode(5);
  struct Case {
    const char* Password;
    const char* Machine;
    const char* INN;
    Failure Expected;
  } cases[] = {
      {"12", "1", "7701234567", {0, 0, ""}},
      {"", "1", "7701234567", {-6, -19, ""}},
      {"4294967296", "1", "7701234567", {-6, -19, ""}},
      {"12", "", "7701234567", {-6, -33, ""}},
      {"12", "1a", "7701234567", {-6, -33, ""}},
      {"12", "1099511627776", "7701234567", {-6, -33, ""}},
      {"12", "1", "????????????", {-6, -29, ""}},
      {"12", "1", "281474976710656", {-6, -29, ""}},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.Password = c.Password;
    bag_.MachineNumber = c.Machine;
    bag_.INN = c.INN;
    EXPECT_EQ(DriverError([&] { device_.Fiscalization(); }), c.Expected) << c.Password << c.INN;
    EXPECT_EQ(Sent(0x65).size(), c.Expected.Code == 0 ? 1u : 0u);
  }
  bag_.Password = "12";
  bag_.MachineNumber = "1";
  bag_.INN = "7701234567";  // 0x1CB078387
  device_.Fiscalization();
  const auto calls = fake_.Object().Exchanges();
  EXPECT_EQ(calls.back().Payload, Concat({{0x65},
                                          kPassword30,
                                          {12, 0, 0, 0},
                                          {1, 0, 0, 0, 0},
                                          {0x87, 0x83, 0x07, 0xCB, 0x01, 0}}));
  ASSERT_EQ(calls.back().Secrets.size(), 2u);
  // The new password is masked in addition to the access password: it starts at byte 5, after the
  // command byte and the four access bytes, and is four bytes long.
  EXPECT_EQ(calls.back().Secrets[1].Offset, 5);
  EXPECT_EQ(calls.back().Secrets[1].Count, 4);
}

// One to eight digits are accepted. Leading zeros are lost in the number, so 00012345 goes out as
// 12345 = 0x3039 in four bytes.
TEST_F(ShtrihDocumentTest, SerialNumberMustBeDigits) {
  EnterMode(5);
  for (const char* refused : {"????????", "", "1234a", "123456789"}) {
    bag_.SerialNumber = refused;
    EXPECT_EQ(DriverError([&] { device_.SetSerialNumber(); }), (Failure{-6, -32, ""})) << refused;
  }
  EXPECT_TRUE(Sent(0x60).empty());
  bag_.SerialNumber = "00012345";
  device_.SetSerialNumber();
  EXPECT_EQ(Sent(0x60).back(), Concat({{0x60}, kPassword30, {0x39, 0x30, 0, 0}}));
}

// ---- Values, captions and settings --------------------------------------------------------------

TEST(ShtrihCellsTest, PurposesMapToTheirCells) {
  struct Case {
    bool Caption;
    std::int32_t Purpose;
    Bytes Cell;  // table, row (2 bytes), field
  } cases[] = {
      {false, 0, {1, 1, 0, 1}},   {false, 10, {1, 1, 0, 5}},  {false, 45, {1, 1, 0, 4}},
      {false, 46, {1, 1, 0, 7}},  {false, 47, {1, 1, 0, 16}}, {false, 48, {1, 1, 0, 6}},
      {false, 51, {1, 1, 0, 8}},  {false, 54, {1, 1, 0, 15}}, {false, 55, {1, 1, 0, 2}},
      {false, 80, {1, 1, 0, 21}}, {false, 83, {1, 1, 0, 3}},  {true, 0, {4, 4, 0, 1}},
      {true, 2, {4, 6, 0, 1}},    {true, 6, {2, 1, 0, 1}},    {true, 35, {2, 30, 0, 1}},
      {true, 66, {5, 2, 0, 1}},   {true, 68, {5, 4, 0, 1}},   {true, 69, {4, 1, 0, 1}},
      {true, 71, {4, 3, 0, 1}},   {true, 89, {2, 1, 0, 2}},   {true, 118, {2, 30, 0, 2}},
  };
  for (const Case& c : cases) {
    // The filler 0xEE occurs in no expected cell, so a byte the mapping leaves unwritten fails the
    // comparison. The short form has two bytes, table and field, without the row.
    Bytes cell(4, 0xEE), short_(2, 0xEE);
    if (c.Caption) {
      TInternalShtrih::MapCaptionPurpose(c.Purpose, cell, false);
      TInternalShtrih::MapCaptionPurpose(c.Purpose, short_, true);
    } else {
      TInternalShtrih::MapValuePurpose(c.Purpose, cell, false);
      TInternalShtrih::MapValuePurpose(c.Purpose, short_, true);
    }
    EXPECT_EQ(cell, c.Cell) << c.Caption << " " << c.Purpose;
    EXPECT_EQ(short_, (Bytes{c.Cell[0], c.Cell[3]})) << c.Purpose;
  }
  Bytes cell(4);
  // Purposes next to the valid ones and in the gaps between them. 34 is the speed, which has no
  // cell because it is read and set by commands of its own.
  for (std::int32_t p : {1, 9, 34, 49, 84, -1})
    EXPECT_EQ(DriverError([&] { TInternalShtrih::MapValuePurpose(p, cell, false); }),
              (Failure{-12, -2, ""}))
        << p;
  for (std::int32_t p : {3, 5, 36, 65, 72, 88, 119})
    EXPECT_EQ(DriverError([&] { TInternalShtrih::MapCaptionPurpose(p, cell, false); }),
              (Failure{-12, -21, ""}))
        << p;
}

// Some purposes use other numbers than the register: for 80 the cell holds one less than the
// value, and for 48 cell 2 stands for value 3. Purpose 10 is not remapped: 0x10, 0x27 is 0x2710 =
// 10000, low byte first.
TEST_F(ShtrihDocumentTest, ValuesAreRemappedBothWays) {
  EnterMode(4);
  struct Case {
    std::int32_t Purpose;
    Bytes Cell;
    double Value;
  } cases[] = {{80, {1}, 2}, {80, {0}, 1}, {48, {2}, 3}, {48, {1}, 1}, {10, {0x10, 0x27}, 10000}};
  for (const Case& c : cases) {
    bag_.ValuePurpose = c.Purpose;
    Bytes cell(4);
    TInternalShtrih::MapValuePurpose(c.Purpose, cell, false);
    const ShtrihModel::Cell at{cell[0], 1, cell[3]};
    register_.Cells[at] = c.Cell;
    register_.FieldSizes[{cell[0], cell[3]}] = static_cast<std::uint8_t>(c.Cell.size());
    device_.GetValue();
    EXPECT_EQ(bag_.Value, c.Value) << c.Purpose;
    // The cell is emptied so that the last check passes only if SetValue wrote it again from the
    // value just read.
    register_.Cells[at] = {};
    device_.SetValue();
    EXPECT_EQ(register_.Cells[at], c.Cell) << c.Purpose;
  }
}

TEST_F(ShtrihDocumentTest, TheSpeedHasCommandsOfItsOwn) {
  EnterMode(4);
  bag_.ValuePurpose = 34;
  device_.GetValue();
  EXPECT_EQ(bag_.Value, 8);
  EXPECT_EQ(Sent(0x15).back(), Concat({{0x15}, kPassword30, {0}}));
  // The value 6 is sent as the byte 4. A value of 1 has no such byte and is refused like any other
  // bad value.
  bag_.Value = 6;
  device_.SetValue();
  EXPECT_EQ(Sent(0x14).back(), Concat({{0x14}, kPassword30, {0, 4, 0x32}}));
  bag_.Value = 1;
  EXPECT_EQ(DriverError([&] { device_.SetValue(); }), (Failure{-6, -1, ""}));
}

// The width comes from the register's own field size. One byte holds 0 to 255, so 256 is refused,
// as are a fraction and a negative number, all before the write command 0x1E.
TEST_F(ShtrihDocumentTest, AValueMustFitItsField) {
  EnterMode(4);
  bag_.ValuePurpose = 10;
  register_.FieldSizes[{1, 5}] = 1;
  for (double v : {256.0, 1.5, -1.0}) {
    bag_.Value = v;
    EXPECT_EQ(DriverError([&] { device_.SetValue(); }), (Failure{-6, -1, ""})) << v;
  }
  EXPECT_TRUE(Sent(0x1E).empty());
  // Nine bytes are more than a 64-bit number can hold, so the answer is reported as bad device
  // data and not cut down.
  register_.Cells[{1, 1, 5}] = Bytes(9, 1);
  EXPECT_EQ(DriverError([&] { device_.GetValue(); }).Code, kResultBadDeviceData);
}

TEST_F(ShtrihDocumentTest, CaptionsAreTextOrNumbers) {
  EnterMode(4);
  register_.Cells[{2, 1, 1}] = {0x39, 0x30, 0, 0};
  register_.Cells[{2, 1, 2}] = Text("Petrov");
  bag_.CaptionPurpose = 6;
  fake_.Object().ClearCalls();
  // Field 1 of a cashier is a number and is shown in decimal: 0x3039 gives "12345". Field 2, read
  // below, is text.
  device_.GetCaption();
  EXPECT_EQ(bag_.Caption, "12345");
  // A cashier's password read from the register is masked in the exchange log.
  const auto reads = fake_.Object().Exchanges();
  ASSERT_FALSE(reads.empty());
  ASSERT_EQ(reads.back().AnswerSecrets.size(), 1u);
  // The four bytes of the password begin after the first two bytes of the answer. The cashier's
  // name read next has nothing to mask.
  EXPECT_EQ(reads.back().AnswerSecrets[0].Offset, 2);
  EXPECT_EQ(reads.back().AnswerSecrets[0].Count, 4);
  bag_.CaptionPurpose = 89;
  fake_.Object().ClearCalls();
  device_.GetCaption();
  EXPECT_EQ(bag_.Caption, "Petrov");
  EXPECT_TRUE(fake_.Object().Exchanges().back().AnswerSecrets.empty());
  bag_.CaptionPurpose = 3;
  EXPECT_EQ(DriverError([&] { device_.GetCaption(); }), (Failure{-12, -21, ""}));
}

// Digits are checked before the register is asked for the field structure (0x2E), but a size check
// needs that answer. So "12a" fails with no question asked, while 4294967296, one too large for
// four bytes, fails after it.
TEST_F(ShtrihDocumentTest, SetCaptionChecksTheTextAgainstTheField) {
  EnterMode(4);
  register_.FieldSizes[{2, 1}] = 4;
  register_.FieldSizes[{2, 2}] = 21;
  struct Case {
    std::int32_t Purpose;
    AnsiString Caption;
    Outcome Expected;
    bool AskedStructure;
    Bytes Written;
  } cases[] = {
      {6, "12a", {-6, -3}, false, {}},
      {6, "", {-6, -3}, false, {}},
      {6, "4294967296", {-6, -3}, true, {}},
      {6, "4294967295", {0, 0}, true, {0xFF, 0xFF, 0xFF, 0xFF}},
      {90, AnsiString(22, 'x'), {-6, -3}, true, {}},
      {90, "Sidorov", {0, 0}, true, Concat({Text("Sidorov"), Zeros(14)})},
      {4, "x", {-12, -21}, false, {}},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.CaptionPurpose = c.Purpose;
    bag_.Caption = c.Caption;
    EXPECT_EQ(DriverError([&] { device_.SetCaption(); }), c.Expected.AsFailure()) << c.Caption;
    EXPECT_EQ(Sent(0x2E).size(), c.AskedStructure ? 1u : 0u) << c.Caption;
    EXPECT_EQ(Sent(0x1E).size(), c.Written.empty() ? 0u : 1u) << c.Caption;
    if (c.Written.empty()) continue;
    // The row follows from the purpose: 6 - 5 = 1 in field 1, 90 - 88 = 2 in field 2. "Sidorov" is
    // filled with 14 zeros to the 21 bytes of its field.
    EXPECT_EQ(
        Sent(0x1E).back(),
        Concat({{0x1E},
                kPassword30,
                {2, static_cast<std::uint8_t>(c.Purpose < 89 ? c.Purpose - 5 : c.Purpose - 88), 0,
                 static_cast<std::uint8_t>(c.Purpose < 89 ? 1 : 2)},
                c.Written}));
  }
}

// Field type 0 is a number, 1 is text and 2 is a list of bytes with three decimal digits each. In
// a field of three bytes 65536 is stored as 0, 0, 1, and 16777216 no longer fits. "001002" is
// filled with a zero byte, so it reads back as "001002000".
TEST_F(ShtrihDocumentTest, SettingsByTableAddress) {
  EnterMode(4);
  bag_.Table = 7;
  bag_.Row = 258;
  bag_.Field = 3;
  register_.FieldSizes[{7, 3}] = 3;
  struct Case {
    std::int32_t FieldType;
    AnsiString Caption;
    Outcome Expected;
    Bytes Stored;
    AnsiString ReadBack;
  } cases[] = {
      {0, "65536", {0, 0}, {0, 0, 1}, "65536"},
      {0, "16777216", {-6, -3}, {}, ""},
      {0, "1x", {-6, -3}, {}, ""},
      {1, "abc", {0, 0}, {'a', 'b', 'c'}, "abc"},
      {1, "abcd", {-6, -3}, {}, ""},
      {2, "001002", {0, 0}, {1, 2, 0}, "001002000"},
      {2, "001002003004", {-6, -3}, {}, ""},
      {3, "1", {-6, -45}, {}, ""},
  };
  for (const Case& c : cases) {
    fake_.Object().ClearCalls();
    bag_.FieldType = c.FieldType;
    bag_.Caption = c.Caption;
    EXPECT_EQ(DriverError([&] { device_.SetSettings(); }), c.Expected.AsFailure()) << c.Caption;
    if (c.Expected.Code != 0) {
      EXPECT_TRUE(Sent(0x1E).empty()) << c.Caption;
      continue;
    }
    EXPECT_EQ(Sent(0x1E).back(), Concat({{0x1E}, kPassword30, {7, 2, 1, 3}, c.Stored}));
    // Replaces the caption just written, so a GetSettings that leaves it unchanged cannot pass.
    bag_.Caption = "unread";
    device_.GetSettings();
    EXPECT_EQ(bag_.Caption, c.ReadBack) << c.Caption;
  }
}

// The fixture's mode 1 is kept. The refusal comes from the driver object itself, without asking
// the register.
TEST_F(ShtrihDocumentTest, ProgrammingNeedsMode4) {
  const std::function<void()> ops[] = {
      [&] { device_.GetValue(); },   [&] { device_.SetValue(); },    [&] { device_.GetCaption(); },
      [&] { device_.SetCaption(); }, [&] { device_.GetSettings(); }, [&] { device_.SetSettings(); },
  };
  for (const auto& run : ops) EXPECT_EQ(DriverError(run).Code, kResultUnsupportedInMode);
  EXPECT_TRUE(fake_.Object().Exchanges().empty());
}

}  // namespace
}  // namespace quillon
