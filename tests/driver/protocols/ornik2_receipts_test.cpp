// The receipt operations of the ORNIK 2.x driver object on a fake server
// object: the payloads of sale lines and their trial runs, discounts,
// payments and texts; the value checks that come before anything is sent;
// the amounts read back; the time-outs of the close.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using Kind = test::TFakeCall::Kind;

// These tests run driver operations against a fake server object that records each call and
// replies 55 00 unless a test scripts something else. A test changes bag_ or device_, runs an
// operation through host_, and compares the recorded payloads, the failure or the values read
// back. Scripted answers are used up in the order they were queued, one per exchange, and then the
// standing reply takes over. Tables of cases share one bag_, so each loop clears the recorded
// calls and either sets every field that varies or restores a saved copy.
class Ornik2ReceiptTest : public test::Ornik2Test {
 protected:
  // The baseline is a set of values that the operations accept, so a case that spoils one of them
  // is refused for that one alone. Two decimals for prices and the enabled sum check are assumed
  // by the payloads below.
  Ornik2ReceiptTest() {
    device_.PointPosition = 2;
    bag_.Price = 12.34;
    bag_.Quantity = 1.5;
    bag_.Department = 7;
    bag_.Name.clear();
    bag_.TestMode = false;
    bag_.EnableCheckSumm = true;
    bag_.Summ = 10;
    bag_.TypeClose = 0;
    bag_.Caption = "Caption";
    bag_.Destination = 0;
    bag_.Percents = 5;
    bag_.CheckType = 1;
    Server().SetModel([](const test::TFakeCall&) { return TFakeAnswer::Of({0x55, 0x00}); });
  }
};

// Amounts travel as ten decimal digits, two to a byte, counted in the smallest unit: 12.34 with
// two decimals becomes 1234, hence 12 34 at the end.
const Bytes kPrice1234 = {0x00, 0x00, 0x00, 0x12, 0x34};
// Quantities use the same five bytes but count thousandths: 1.5 becomes 1500, hence 15 00.
const Bytes kQuantity15 = {0x00, 0x00, 0x00, 0x15, 0x00};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The payload is the command 52, a flag byte, five bytes of price, five of quantity and one of
// department. The price scales with PointPosition while the quantity stays in thousandths: at
// point 3, a price of 1.234 gives 1234 and a quantity of 2 still gives 2000.
TEST_F(Ornik2ReceiptTest, SaleLinesPackPriceQuantityAndDepartment) {
  struct Case {
    double price, quantity;
    // The department is packed as decimal digits, so 12 goes out as 0x12, not 0x0C, and 99 is the
    // most one byte can hold. The point is the number of decimals in the price.
    std::int32_t department, point;
    Bytes payload;
  };
  const Case cases[] = {
      {12.34, 1.5, 7, 2, Cat({{0x52, 0x00}, kPrice1234, kQuantity15, {0x07}})},
      {12.34, 1.5, 12, 2, Cat({{0x52, 0x00}, kPrice1234, kQuantity15, {0x12}})},
      {99999999.99,
       0.001,
       99,
       2,
       {0x52, 0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x00, 0x00, 0x01, 0x99}},
      {9999999999,
       1,
       0,
       0,
       {0x52, 0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}},
      {1.234,
       2,
       1,
       3,
       {0x52, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.Price = c.price;
    bag_.Quantity = c.quantity;
    bag_.Department = c.department;
    device_.PointPosition = c.point;
    host_.Registration();
    EXPECT_EQ(Payloads(), std::vector<Bytes>{c.payload}) << c.price;
  }
}

// A named line takes up to four commands: a trial run of the line, the opening of a receipt on
// models 14 and 15, the name as a text line (4C), then the line itself. The trial comes first so
// that a line the register refuses leaves no printed name behind. Without a name the trial and the
// opening are both skipped, and in test mode only the trial goes out.
TEST_F(Ornik2ReceiptTest, ANamedLineIsTriedFirstAndOnModels14And15OpensTheReceipt) {
  const Bytes sale = Cat({kPrice1234, kQuantity15, {0x07}});
  // Returns and annulments carry no department, whereas sales and stornos do.
  const Bytes plain = Cat({kPrice1234, kQuantity15});
  const Bytes nameLine = {0x4C, 'M', 'i', 'l', 'k'};
  struct Case {
    const char* name;
    std::function<void(TInternal&)> run;
    std::uint8_t model;
    const char* lineName;
    // Both end up in the flag byte: bit 0 marks a trial, bit 1 switches the sum check off. A
    // return without the check is therefore tried with 03 and made with 02. A storno ignores the
    // check setting and keeps 01 and 00.
    bool testMode, checkSumm;
    std::vector<Bytes> payloads;
  };
  const auto reg = [](TInternal& h) { h.Registration(); };
  const auto ret = [](TInternal& h) { h.Return(); };
  const auto ann = [](TInternal& h) { h.Annulate(); };
  const auto sto = [](TInternal& h) { h.Storno(); };
  // The last byte of the opening command 92 follows the operation: 1 for a sale, 2 for a return, 3
  // for an annulment.
  const Case cases[] = {
      {"sale, model 14",
       reg,
       14,
       "Milk",
       false,
       true,
       {Cat({{0x52, 0x01}, sale}), {0x92, 0x00, 0x01}, nameLine, Cat({{0x52, 0x00}, sale})}},
      {"sale, model 15",
       reg,
       15,
       "Milk",
       false,
       true,
       {Cat({{0x52, 0x01}, sale}), {0x92, 0x00, 0x01}, nameLine, Cat({{0x52, 0x00}, sale})}},
      {"sale, model 3",
       reg,
       3,
       "Milk",
       false,
       true,
       {Cat({{0x52, 0x01}, sale}), nameLine, Cat({{0x52, 0x00}, sale})}},
      {"sale without a name", reg, 14, "", false, true, {Cat({{0x52, 0x00}, sale})}},
      {"sale in test mode", reg, 14, "Milk", true, true, {Cat({{0x52, 0x01}, sale})}},
      {"return, model 14",
       ret,
       14,
       "Milk",
       false,
       true,
       {Cat({{0x57, 0x01}, plain}), {0x92, 0x00, 0x02}, nameLine, Cat({{0x57, 0x00}, plain})}},
      {"return without the sum check",
       ret,
       3,
       "Milk",
       false,
       false,
       {Cat({{0x57, 0x03}, plain}), nameLine, Cat({{0x57, 0x02}, plain})}},
      {"return in test mode without the sum check",
       ret,
       3,
       "",
       true,
       false,
       {Cat({{0x57, 0x03}, plain})}},
      {"annulment, model 15",
       ann,
       15,
       "Milk",
       false,
       true,
       {Cat({{0x41, 0x01}, plain}), {0x92, 0x00, 0x03}, nameLine, Cat({{0x41, 0x00}, plain})}},
      {"annulment without the sum check", ann, 14, "", false, false, {Cat({{0x41, 0x02}, plain})}},
      {"storno, model 14: no receipt opening",
       sto,
       14,
       "Milk",
       false,
       false,
       {Cat({{0x4E, 0x01}, sale}), nameLine, Cat({{0x4E, 0x00}, sale})}},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    device_.Model = c.model;
    bag_.Name = c.lineName;
    bag_.TestMode = c.testMode;
    bag_.EnableCheckSumm = c.checkSumm;
    c.run(host_);
    EXPECT_EQ(Payloads(), c.payloads) << c.name;
  }
}

TEST_F(Ornik2ReceiptTest, OnlyAnOpenReceiptIsToleratedWhenANamedLineOpensOne) {
  device_.Model = 14;
  bag_.Name = "Milk";
  struct Case {
    std::uint8_t openAnswer;  // the register's error byte for 0x92
    std::int32_t code;
    // Counts the trial as well, so 2 means that neither the name nor the line went out, and 4 is
    // the full sequence.
    std::size_t sent;
  };
  for (const Case& c : {Case{0x9B, 0, 4}, Case{0x9A, -3801, 2}, Case{0x08, -3803, 2}}) {
    Server().ClearCalls();
    // The first answer is for the trial and the second for the opening; the name and the line, if
    // reached, get the standing reply.
    Answer({0x55, 0x00});
    Answer({0x55, c.openAnswer});
    EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, c.code) << int(c.openAnswer);
    EXPECT_EQ(Payloads().size(), c.sent) << int(c.openAnswer);
  }
  // A refused trial run prints no name; a refused line after it keeps it.
  Server().ClearCalls();
  Answer({0x55, 0x08});
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, -3803);
  EXPECT_EQ(Payloads().size(), 1u);
  Server().ClearCalls();
  // Answers for the trial, the opening, the name and the line, in that order; only the last is a
  // refusal, by which time the name has been printed.
  Answer({0x55, 0x00});
  Answer({0x55, 0x00});
  Answer({0x55, 0x00});
  Answer({0x55, 0x08});
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, -3803);
  EXPECT_EQ(Payloads().size(), 4u);
  EXPECT_EQ(Payloads()[2][0], 0x4C);
}

// Each refusal must come before the first exchange, so not even a trial run may reach the
// register.
TEST_F(Ornik2ReceiptTest, ValuesThatCannotGoOutAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(TInternal&)> run;
    // The first number is -6 in each case; the second tells which value was at fault, for example
    // -5 for a price and -9 for a sum.
    Failure failure;
  };
  const auto reg = [](TInternal& h) { h.Registration(); };
  // Many limits follow from the width of the packed fields. With two decimals, a price of
  // 100000000 would need eleven digits where ten fit, as would a quantity of 10000000 in
  // thousandths. Department 100 does not fit two digits, and font 16 does not fit the four bits a
  // font gets. Values finer than the smallest unit, such as 1.005 or 0.001, are refused rather
  // than rounded.
  const Case cases[] = {
      {"price with a decimal at point 0",
       [&] {
         // With no decimals the smallest price step is 1, so 0.5 cannot be expressed.
         device_.PointPosition = 0;
         bag_.Price = 0.5;
       },
       reg,
       {-6, -5, ""}},
      {"price above the limit", [&] { bag_.Price = 100000000; }, reg, {-6, -5, ""}},
      {"negative price", [&] { bag_.Price = -1; }, reg, {-6, -5, ""}},
      {"price with three decimals", [&] { bag_.Price = 1.005; }, reg, {-6, -5, ""}},
      {"name longer than the line", [&] { bag_.Name = AnsiString(21, 'x'); }, reg, {-6, -6, ""}},
      {"department from another device", [&] { bag_.Department = 100; }, reg, {-6, -8, ""}},
      {"storno's department",
       [&] { bag_.Department = -1; },
       [](TInternal& h) { h.Storno(); },
       {-6, -8, ""}},
      {"quantity from another device",
       [&] { bag_.Quantity = 10000000; },
       [](TInternal& h) { h.Return(); },
       {-6, -7, ""}},
      {"discount sum",
       [&] { bag_.Summ = 100000000; },
       [](TInternal& h) { h.SummDiscount(); },
       {-6, -9, ""}},
      {"charge sum",
       [&] { bag_.Summ = -0.01; },
       [](TInternal& h) { h.SummCharge(); },
       {-6, -9, ""}},
      {"destination",
       [&] { bag_.Destination = 2; },
       [](TInternal& h) { h.PercentsDiscount(); },
       {-6, -34, ""}},
      {"percents",
       [&] { bag_.Percents = 100.5; },
       [](TInternal& h) { h.PercentsCharge(); },
       {-6, -11, ""}},
      {"delivery sum",
       [&] { bag_.Summ = 0.001; },
       [](TInternal& h) { h.Delivery(); },
       {-6, -9, ""}},
      {"payment sum", [&] { bag_.Summ = 1e11; }, [](TInternal& h) { h.Payment(); }, {-6, -9, ""}},
      {"storno payment kind",
       [&] { bag_.TypeClose = 4; },
       [](TInternal& h) { h.StornoPayment(); },
       {-6, -10, ""}},
      {"close kind",
       [&] { bag_.TypeClose = -1; },
       [](TInternal& h) { h.CloseCheck(); },
       {-6, -10, ""}},
      {"cash in", [&] { bag_.Summ = 1e10; }, [](TInternal& h) { h.CashIncome(); }, {-6, -9, ""}},
      {"cash out", [&] { bag_.Summ = -5; }, [](TInternal& h) { h.CashOutcome(); }, {-6, -9, ""}},
      {"receipt type",
       [&] { bag_.CheckType = 4; },
       [](TInternal& h) { h.OpenCheck(); },
       {-6, -80, ""}},
      {"print purpose",
       [&] { bag_.PrintPurpose = 0; },
       [](TInternal& h) { h.PrintField(); },
       {-6, -65, ""}},
      {"receipt font",
       [&] { bag_.RecFont = 16; },
       [](TInternal& h) { h.PrintField(); },
       {-6, -75, ""}},
      {"journal line spacing",
       [&] { bag_.JrnLineSpacing = -1; },
       [](TInternal& h) { h.PrintField(); },
       {-6, -90, ""}},
  };
  for (const Case& c : cases) {
    TProperty saved = bag_;
    // PointPosition belongs to device_, so the copy of bag_ does not cover it; left at 0 it would
    // make the baseline price 12.34 invalid for the later cases.
    const std::int32_t point = device_.PointPosition;
    Server().ClearCalls();
    c.set();
    EXPECT_EQ(DriverError([&] { c.run(host_); }), c.failure) << c.name;
    EXPECT_TRUE(Server().Exchanges().empty()) << c.name;
    bag_ = saved;
    device_.PointPosition = point;
  }
}

// Tests both sides of the limit: with a line of 20, 21 characters are refused and 20 go out.
// Running again with 40 shows that the limit follows CharLineLength and is not fixed.
TEST_F(Ornik2ReceiptTest, ACaptionOneCharacterTooLongIsRefusedByEveryTextOperation) {
  const std::function<void(TInternal&)> runs[] = {
      [](TInternal& h) { h.PrintString(); }, [](TInternal& h) { h.PrintField(); },
      [](TInternal& h) { h.AddField(); }, [](TInternal& h) { h.OpenSession(); }};
  for (std::int32_t line : {20, 40}) {
    device_.CharLineLength = line;
    for (const auto& run : runs) {
      Server().ClearCalls();
      bag_.Caption = AnsiString(static_cast<std::size_t>(line) + 1, 'x');
      EXPECT_EQ(DriverError([&] { run(host_); }), (Failure{-6, -3, ""}));
      EXPECT_TRUE(Server().Exchanges().empty());
      bag_.Caption = AnsiString(static_cast<std::size_t>(line), 'x');
      run(host_);
      // The refused attempt sent nothing, so the single payload is that of the accepted caption,
      // with no clearing in between.
      ASSERT_EQ(Payloads().size(), 1u);
      EXPECT_EQ(Payloads()[0].back(), 'x');
    }
  }
}

TEST_F(Ornik2ReceiptTest, EveryOtherReceiptCommandGoesOutAsLaidDown) {
  // The constructor leaves these print attributes alone, and PrintField packs them all into its
  // payload, so they are zeroed here to make the expected bytes definite.
  bag_.RecFont = 0;
  bag_.JrnFont = 0;
  bag_.RecFontHeight = 0;
  bag_.JrnFontHeight = 0;
  bag_.RecLineSpacing = 0;
  bag_.JrnLineSpacing = 0;
  bag_.RecBrightness = 0;
  bag_.JrnBrightness = 0;
  bag_.FontBold = bag_.FontItalic = bag_.FontUnderline = false;
  bag_.FontNegative = bag_.FontDblHeight = bag_.FontDblWidth = false;
  bag_.PrintPurpose = 2;
  // The baseline sum of 10 with two decimals: 1000 in the smallest unit.
  const Bytes ten = {0x00, 0x00, 0x00, 0x10, 0x00};
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(TInternal&)> run;
    Bytes payload;
  };
  // In command 43 the bytes after the test flag are the destination, 0 for percent or 1 for a sum,
  // and 0 for a discount or 1 for a charge. Percents follow in hundredths over three bytes, so 5
  // gives 00 05 00. In command 4A the payment kind goes out as TypeClose plus one. CloseCheck
  // sends a zero sum there even though bag_.Summ is 10, while Delivery sends the sum itself.
  const Case cases[] = {
      {"percent discount",
       [] {},
       [](TInternal& h) { h.PercentsDiscount(); },
       {0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}},
      {"percent charge on the line, test mode",
       [&] {
         bag_.Destination = 1;
         // 12.5 percent is 1250 hundredths, hence 12 50 at the end.
         bag_.Percents = 12.5;
         bag_.TestMode = true;
       },
       [](TInternal& h) { h.PercentsCharge(); },
       {0x43, 0x01, 0x01, 0x00, 0x01, 0x00, 0x12, 0x50}},
      {"sum discount", [] {}, [](TInternal& h) { h.SummDiscount(); },
       Cat({{0x43, 0x00, 0x00, 0x01, 0x00}, ten})},
      {"sum charge", [] {}, [](TInternal& h) { h.SummCharge(); },
       Cat({{0x43, 0x00, 0x00, 0x01, 0x01}, ten})},
      {"reset of adjustments", [] {}, [](TInternal& h) { h.ResetChargeDiscount(); }, {0x78}},
      {"subtotal", [] {}, [](TInternal& h) { h.SubResult(); }, {0x53}},
      {"close, kind 0",
       [] {},
       [](TInternal& h) { h.CloseCheck(); },
       {0x4A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"close, kind 3",
       [&] { bag_.TypeClose = 3; },
       [](TInternal& h) { h.CloseCheck(); },
       {0x4A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"delivery", [&] { bag_.TypeClose = 1; }, [](TInternal& h) { h.Delivery(); },
       Cat({{0x4A, 0x00, 0x02}, ten})},
      {"cancel", [] {}, [](TInternal& h) { h.CancelCheck(); }, {0x59}},
      {"cash in", [] {}, [](TInternal& h) { h.CashIncome(); }, Cat({{0x49, 0x00}, ten})},
      {"cash out, test mode", [&] { bag_.TestMode = true; }, [](TInternal& h) { h.CashOutcome(); },
       Cat({{0x4F, 0x01}, ten})},
      {"open receipt",
       [&] { bag_.CheckType = 3; },
       [](TInternal& h) { h.OpenCheck(); },
       {0x92, 0x00, 0x03}},
      {"open shift",
       [&] { bag_.Caption = "Ab"; },
       [](TInternal& h) { h.OpenSession(); },
       {0x9A, 0x00, 'A', 'b'}},
      {"text line",
       [&] { bag_.Caption = "Ab"; },
       [](TInternal& h) { h.PrintString(); },
       {0x4C, 'A', 'b'}},
      {"header", [] {}, [](TInternal& h) { h.PrintHeader(); }, {0x6C}},
      {"footer", [] {}, [](TInternal& h) { h.PrintFooter(); }, {0x73}},
      {"print field, bold",
       [&] {
         bag_.Caption = "Ab";
         // Bold is bit 0 of the attribute byte, the tenth of the payload.
         bag_.FontBold = true;
       },
       [](TInternal& h) { h.PrintField(); },
       {0x87, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 'A', 'b'}},
      {"print field, double width counts for nothing",
       [&] {
         bag_.Caption = "Ab";
         bag_.FontBold = true;
         // The expected bytes equal those of the bold case above: double width has no bit in the
         // attribute byte.
         bag_.FontDblWidth = true;
       },
       [](TInternal& h) { h.PrintField(); },
       {0x87, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 'A', 'b'}},
      {"print field, fonts and every attribute",
       [&] {
         bag_.Caption = "A";
         // Journal and receipt settings share a byte, the journal in the high four bits: fonts 1
         // and 2 give 12, heights 3 and 1 give 31, spacings 15 and 4 give F4, brightness 5 and 6
         // give 56. Italic, underline, negative and double height together give 1E, with the bold
         // bit clear.
         bag_.JrnFont = 1, bag_.RecFont = 2, bag_.JrnFontHeight = 3, bag_.RecFontHeight = 1;
         bag_.JrnLineSpacing = 15, bag_.RecLineSpacing = 4, bag_.JrnBrightness = 5;
         bag_.RecBrightness = 6, bag_.FontItalic = true, bag_.FontUnderline = true;
         bag_.FontNegative = true, bag_.FontDblHeight = true, bag_.TestMode = true;
       },
       [](TInternal& h) { h.PrintField(); },
       {0x87, 0x01, 0x02, 0x12, 0x31, 0xF4, 0x56, 0x01, 0x01, 0x1E, 0x00, 0x00, 'A'}},
      {"added field: no fonts, purpose 3",
       [&] {
         bag_.Caption = "Ab";
         // AddField must override both this font and the purpose below: the font byte stays 00 and
         // the purpose goes out as 3. The bold attribute is still sent.
         bag_.RecFont = 7;
         bag_.PrintPurpose = 1;
         bag_.FontBold = true;
       },
       [](TInternal& h) { h.AddField(); },
       {0x87, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 'A', 'b'}},
  };
  for (const Case& c : cases) {
    TProperty saved = bag_;
    Server().ClearCalls();
    c.set();
    c.run(host_);
    EXPECT_EQ(Payloads(), std::vector<Bytes>{c.payload}) << c.name;
    bag_ = saved;
  }
}

TEST_F(Ornik2ReceiptTest, PaymentsReadRemainderAndChangeAndAShortAnswerChangesNothing) {
  // After 55 00 come two five-byte amounts: the remainder, 1000 or 10.00, then the change, 50 or
  // 0.50.
  const Bytes reply = {0x55, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50};
  bag_.TypeClose = 2;
  bag_.Summ = 12.5;
  for (bool storno : {false, true}) {
    Server().ClearCalls();
    Answer(reply);
    storno ? host_.StornoPayment() : host_.Payment();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{static_cast<std::uint8_t>(storno ? 0x9B : 0x99),
                                               0x00, 0x03, 0x00, 0x00, 0x00, 0x12, 0x50}}));
    EXPECT_DOUBLE_EQ(bag_.Remainder, 10.0);
    EXPECT_DOUBLE_EQ(bag_.Change, 0.5);

    // Marker values, different from what the reply holds, that would show any write made before
    // the failure.
    bag_.Remainder = bag_.Change = 7;
    // One byte short, the answer still contains the whole remainder, yet neither field may change:
    // the length has to be checked before anything is stored.
    Answer(Bytes(reply.begin(), reply.end() - 1));
    EXPECT_EQ(DriverError([&] { storno ? host_.StornoPayment() : host_.Payment(); }).Code, -15);
    EXPECT_DOUBLE_EQ(bag_.Remainder, 7.0);
    EXPECT_DOUBLE_EQ(bag_.Change, 7.0);
  }
}

// Covers a success, an error from the register and a lost link, for both operations that send the
// closing command. If the time-out were not restored after a failure, later commands would go on
// waiting under the long one.
TEST_F(Ornik2ReceiptTest, TheCloseRunsUnderTheLongTimeoutAndRestoresItWhateverHappens) {
  for (bool delivery : {false, true}) {
    for (const TFakeAnswer& answer : {TFakeAnswer::Of({0x55, 0x00}), TFakeAnswer::Of({0x55, 0x67}),
                                      TFakeAnswer::Failure(kResultNoLink, u"no link")}) {
      Server().ClearCalls();
      Server().Script(answer);
      const Failure f = DriverError([&] { delivery ? host_.Delivery() : host_.CloseCheck(); });
      // A failed exchange reports its own result; only when there was an exchange does the second
      // reply byte decide, 67 giving -3807 and 00 giving no error.
      EXPECT_EQ(f.Code, answer.Result != 0 ? answer.Result : answer.Reply[1] != 0 ? -3807 : 0);
      // The order matters: the time-out has to be raised before the exchange it is meant for, and
      // reset after it.
      EXPECT_EQ(CallKinds(),
                (std::vector<Kind>{Kind::kEnqTimeout, Kind::kExchange, Kind::kSetDefault}));
      EXPECT_EQ(Server().Calls()[0].Value, 20000);
      EXPECT_EQ(Server().EnqTimeout, Server().DefaultEnqTimeout);
    }
  }
}

}  // namespace
}  // namespace quillon
