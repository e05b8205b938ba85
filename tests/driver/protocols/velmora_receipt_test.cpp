// The Vorkel receipt composer, slips and print fields, and settings, on their
// own: line texts, money, the receipt rules and the bytes they serialize to.

#include "driver/protocols/velmora_receipt.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "driver/common/qel_str_utils.h"
#include "driver/protocols/velmora_print.h"
#include "driver/protocols/velmora_settings.h"
#include "tests/driver/protocols/internal_test_util.h"

namespace quillon {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// Zero bytes inside the text survive only when the literal has the s suffix.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
// The composer holds its texts in the driver's single-byte Windows encoding, so Cyrillic
// expectations are converted before they are compared.
AnsiString A(std::u16string_view text) { return fiscal::WideToAnsi(text); }

// The texts of the text fields, in order.
std::vector<AnsiString> Lines(const TReceipt& r) {
  // Items of other types are skipped, the four header lines that Open adds among them, so index 0
  // is the first text line of the body.
  std::vector<AnsiString> out;
  for (const auto& item : r.Items())
    if (const auto* s = dynamic_cast<const receipt_item::TString*>(item.get()))
      out.push_back(s->Text);
  return out;
}

// Both parts together must not be longer than the width, or the unsigned subtraction wraps around.
// For "2.500 * 3.00" and "=7.50" the gap is 40 - 12 - 5 = 23 spaces.
AnsiString Right(std::string_view left, std::string_view right, int width = 40) {
  return AnsiString(left) +
         AnsiString(static_cast<std::size_t>(width) - left.size() - right.size(), ' ') +
         AnsiString(right);
}

// One field as the wire has it.
Bytes Field53(std::string_view type, std::string_view flag, std::string_view column,
              std::string_view line, const Bytes& data = {}) {
  // A field starts as 53 zero bytes. Type, flag, column and line are two characters each at bytes
  // 0, 3, 6 and 9, so a zero stays after each of them. Data begins at byte 12 and may take at most
  // 41 bytes; a text of 40 leaves the last byte zero.
  Bytes f(53, 0);
  std::copy(type.begin(), type.end(), f.begin());
  std::copy(flag.begin(), flag.end(), f.begin() + 3);
  std::copy(column.begin(), column.end(), f.begin() + 6);
  std::copy(line.begin(), line.end(), f.begin() + 9);
  std::copy(data.begin(), data.end(), f.begin() + 12);
  return f;
}

Bytes Device(const AnsiString& text) {
  Bytes d(text.size());
  // The cast to an unsigned byte comes before the conversion because char may be signed, and
  // letters above 127 would otherwise turn negative. The text keeps its length, one byte for one.
  std::transform(text.begin(), text.end(), d.begin(),
                 [](char c) { return WindowsToDeviceChar(static_cast<std::uint8_t>(c)); });
  return d;
}

// A call that raises nothing gives 0, which lets the tables below list success and refusal in the
// same column.
std::int32_t Code(const std::function<void()>& f) { return DriverError(f).Code; }

// Quantities are in thousandths and amounts in kopecks, so a line amount is the product divided by
// 1000. The fraction rounds up once it passes 0.444444, not at one half.
TEST(VelmoraMoney, AmountsAreExactAndRoundAsTheDriverRoundsMoney) {
  struct Case {
    std::int64_t quantity, price, amount;
  };
  // In the last case the product is about 1e20, beyond the 9.2e18 a 64-bit signed integer holds,
  // although the amount itself fits.
  const Case cases[] = {
      {1000, 1000, 1000},  // 1 x 10.00
      {2500, 300, 750},    // 2.5 x 3.00
      {1, 1, 0},           // 0.001 x 0.01: 0.00001
      {444, 1, 0},         // 0.444 of a kopeck is not above 0.444444: down
      {445, 1, 1},         // 0.445 is: up
      {1445, 100, 145},    // 1.445 x 1.00: 0.5 of a kopeck goes up
      {1444, 100, 144},
      {9999999999, 9999999999, 99999999980000000},  // no overflow in the product
  };
  for (const Case& c : cases)
    EXPECT_EQ(VelmoraLineAmount(c.quantity, c.price), c.amount) << c.quantity;
  // Percents are in hundredths, so 1000 means 10%.
  EXPECT_EQ(VelmoraPercentAmount(10000, 1000), 1000);  // 10% of 100.00
  EXPECT_EQ(VelmoraPercentAmount(333, 1000), 33);      // 33.3 kopecks
  // An amount text drops trailing zeros, and the point with them when nothing is left after it.
  // The fixed text below keeps its two digits, and its minus sign even though the whole part is 0.
  EXPECT_EQ(VelmoraAmountText(1000), "10");
  EXPECT_EQ(VelmoraAmountText(750), "7.5");
  EXPECT_EQ(VelmoraAmountText(1), "0.01");
  EXPECT_EQ(VelmoraAmountText(0), "0");
  EXPECT_EQ(VelmoraFixedText(-5, 2), "-0.05");
}

TEST(VelmoraMoney, TenDimesLessAStornoOfOneRoubleLeaveExactlyNothing) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  // Ten times 0.10 has no exact sum in binary fractions. In whole kopecks it is 100, and the
  // storno of 100 leaves exactly 0.
  for (int i = 0; i < 10; ++i) r.Registration("", 10, 1000);
  r.Storno("", 100, 1000);
  EXPECT_EQ(r.Total, 0);
  std::array<std::uint8_t, 16734> buffer{};
  const int n = r.Close(0, buffer);
  // The amount field of the close: its text at data byte 26.
  const std::size_t summ = static_cast<std::size_t>(n) - 7 * 53 - 53;
  // Inside the field the data starts at byte 12. A '0' followed by a zero byte means no sign and
  // no fraction were written.
  EXPECT_EQ(buffer[summ + 12 + 26], '0');
  EXPECT_EQ(buffer[summ + 12 + 27], 0);
}

TEST(VelmoraReceipt, ItemLinesShowQuantityAndAmount) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  r.Registration("", 1000, 1000);
  r.Registration("Milk", 300, 2500);
  // An item without a name and with a quantity of exactly one takes a single line. The named item
  // takes two, and 2.500 x 3.00 gives 7.50.
  EXPECT_EQ(Lines(r),
            (std::vector<AnsiString>{Right("", "=10.00"), "Milk", Right("2.500 * 3.00", "=7.50")}));
  EXPECT_EQ(r.LineCounter, 7);  // four header lines, then one and two
  EXPECT_EQ(r.Total, 1750);
}

TEST(VelmoraReceipt, TotalsUpTo99999999_99AndNotACentMore) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  // One kopeck of room is left. The refused sale of 2 must not touch the total, or the sale of 1
  // after it would not fit exactly.
  r.Registration("", kVelmoraMaxTotal - 1, 1000);
  EXPECT_EQ(Code([&] { r.Registration("", 2, 1000); }), -3819);
  r.Registration("", 1, 1000);
  EXPECT_EQ(r.Total, kVelmoraMaxTotal);
  EXPECT_EQ(Code([&] { r.Registration("", 1, 1000); }), -3819);
  // A charge raises the total and has the same limit.
  r.Storno("", 100, 1000);
  // A negative sum is a charge. The storno has made room for 100 kopecks, so 101 is refused and
  // 100 goes through.
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(0, -101); }), -3819);
  r.SummChargeDiscount(0, -100);
  EXPECT_EQ(r.Total, kVelmoraMaxTotal);
}

TEST(VelmoraReceipt, LineKindsMixOnlyAsTheRegisterAllows) {
  struct Case {
    std::uint8_t type;
    std::int32_t sale, ret, annul;
  };
  // Each row is the type of the open receipt, and the columns are the codes for a sale, a return
  // and an annulment line. In an opened receipt only its own kind gives 0; without one, all three
  // are refused.
  const Case cases[] = {{TReceipt::kNone, -3801, -3801, -3801},
                        {TReceipt::kSale, 0, -3865, -3865},
                        {TReceipt::kReturn, -3821, 0, -3821},
                        {TReceipt::kAnnulment, -3864, -3864, 0}};
  for (const Case& c : cases) {
    TReceipt r;
    if (c.type != TReceipt::kNone) r.Open(c.type, 40);
    const std::size_t before = r.Items().size();
    EXPECT_EQ(Code([&] { r.Registration("", 100, 1000); }), c.sale) << int(c.type);
    EXPECT_EQ(Code([&] { r.Return("", 100, 1000); }), c.ret) << int(c.type);
    EXPECT_EQ(Code([&] { r.Annulate("", 100, 1000); }), c.annul) << int(c.type);
    // One of the three calls succeeds in an opened receipt and adds one item, since these lines
    // have no name and a quantity of one. Refused calls must add nothing.
    EXPECT_EQ(r.Items().size(), before + (c.type != TReceipt::kNone ? 1 : 0));
  }
  TReceipt open;
  open.Open(TReceipt::kSale, 40);
  EXPECT_EQ(Code([&] { open.Open(TReceipt::kSale, 40); }), -3802);
  // Nothing has been sold yet, so even one kopeck is more than a storno can take back.
  EXPECT_EQ(Code([&] { open.Storno("", 1, 1000); }), -3832);
}

TEST(VelmoraReceipt, DiscountsChargesAndTheirCancelling) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  r.Registration("", 10000, 1000);
  // A positive sum is a discount and target 0 is the whole receipt. It adds two text lines, the
  // subtotal and the discount itself, which land at indexes 1 and 2 after the item line.
  r.SummChargeDiscount(0, 1000);
  const auto lines = Lines(r);
  EXPECT_EQ(lines[1], Right(A(u"ВСЕГО"), "=100.00"));
  EXPECT_EQ(lines[2], Right("   -10.00", "=10.00"));
  EXPECT_EQ(r.Total, 9000);
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(1, 100); }), -3863);  // nothing left on the line
  r.ResetChargeDiscount();
  EXPECT_EQ(Lines(r).back(), CenterText(A(u"Скидка отменена"), 40));
  EXPECT_EQ(r.Total, 10000);
  // A discount can be cancelled once; after that there is nothing to take back.
  EXPECT_EQ(Code([&] { r.ResetChargeDiscount(); }), -3871);

  r.Registration("", 5000, 1000);
  // The new sale has no discount of its own yet, and the one cancelled earlier does not come back.
  EXPECT_EQ(Code([&] { r.ResetChargeDiscount(); }), -3871);
  // Target 1 is the last line. Ten percent of its 50.00 is 5.00, so the total goes from 150.00 to
  // 155.00.
  r.PercentsChargeDiscount(1, -1000);  // a 10% charge on the last line
  EXPECT_EQ(Lines(r).back(), Right("   +10.00%", "=5.00"));
  EXPECT_EQ(r.Total, 15500);
  r.ResetChargeDiscount();
  EXPECT_EQ(Lines(r).back(), CenterText(A(u"Надбавка отменена"), 40));
  EXPECT_EQ(r.Total, 15000);
  // Cancelling restores the amount of the last line as well as the total, and later discounts on
  // that line are measured against it.
  EXPECT_EQ(r.LastAmount, 5000);

  // Zero is refused, and so is one kopeck above the limit: 15001 against the total of 15000, and
  // 5001 against the last line of 5000.
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(0, 0); }), -3813);
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(0, 15001); }), -3813);
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(1, 5001); }), -3813);
  EXPECT_EQ(Code([&] { r.PercentsChargeDiscount(0, 0); }), -3813);
  const std::size_t count = r.Items().size();
  r.SummChargeDiscount(2, 100);  // no such target: nothing happens
  EXPECT_EQ(r.Items().size(), count);

  TReceipt empty;
  empty.Open(TReceipt::kSale, 40);
  // A receipt that is open but has no items offers nothing to discount and nothing to cancel.
  EXPECT_EQ(Code([&] { empty.SummChargeDiscount(0, 100); }), -3863);
  EXPECT_EQ(Code([&] { empty.ResetChargeDiscount(); }), -3871);
}

TEST(VelmoraReceipt, AStornoEndsTheDiscountsAndTakesOnlyWhatTheDiscountsLeft) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  r.Registration("", 10000, 1000);
  r.SummChargeDiscount(0, 1000);
  const std::size_t count = r.Items().size();
  // The storno is measured against the total after the discount, not against the price. A refusal
  // leaves both the items and the total as they were.
  EXPECT_EQ(Code([&] { r.Storno("", 10000, 1000); }), -3832);  // the discount left 90.00
  EXPECT_EQ(r.Items().size(), count);
  EXPECT_EQ(r.Total, 9000);
  r.Storno("", 9000, 1000);
  EXPECT_EQ(r.Total, 0);
  // The storno ends what could be cancelled: the discount stays given.
  EXPECT_EQ(Code([&] { r.ResetChargeDiscount(); }), -3871);
  // After the storno neither the last line nor the receipt has anything left, so both targets are
  // refused with the same code.
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(1, 100); }), -3863);
  EXPECT_EQ(Code([&] { r.SummChargeDiscount(0, 100); }), -3863);
  EXPECT_EQ(r.Total, 0);

  // A charge on a line, then a storno of the charged amount: nothing is left.
  TReceipt c;
  c.Open(TReceipt::kSale, 40);
  c.Registration("", 5000, 1000);
  // Ten percent on 50.00 adds 5.00, so a storno may now take 55.00, more than the price of the
  // item.
  c.PercentsChargeDiscount(1, -1000);
  c.Storno("", 5500, 1000);
  EXPECT_EQ(c.Total, 0);

  // A discount after a storno is taken from what the storno left.
  TReceipt d;
  d.Open(TReceipt::kSale, 40);
  d.Registration("", 10000, 1000);
  d.Registration("", 5000, 1000);
  d.Storno("", 5000, 1000);
  // The storno has brought 150.00 down to 100.00, so ten percent is 10.00 and not 15.00.
  d.PercentsChargeDiscount(0, 1000);
  const auto lines = Lines(d);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], Right(A(u"ВСЕГО"), "=100.00"));
  EXPECT_EQ(lines.back(), Right("   -10.00%", "=10.00"));
  EXPECT_EQ(d.Total, 9000);
  // This discount was given after the storno, so it can still be cancelled.
  d.ResetChargeDiscount();
  EXPECT_EQ(d.Total, 10000);
}

TEST(VelmoraReceipt, SpaceEndsAtLine92AndAt219Fields) {
  TReceipt lines;
  lines.Open(TReceipt::kSale, 40);
  while (lines.LineCounter < 92) lines.AddText("x");
  // LineCounter is the number of the next line, counted from 0. At 92 one more text still fits,
  // and the one after it is refused.
  lines.AddText("line 92");
  EXPECT_EQ(Code([&] { lines.AddText("line 93"); }), -3930);

  TReceipt fields;
  fields.Open(TReceipt::kSale, 40);
  // Fields on the same line: only their count limits them.
  while (fields.Items().size() < kVelmoraMaxFields) {
    // Setting the counter back before each text keeps the line limit out of play, so the refusal
    // below can only come from the number of fields.
    fields.LineCounter = 10;
    fields.AddText("f");
  }
  fields.LineCounter = 10;
  EXPECT_EQ(Code([&] { fields.AddText("f"); }), -3930);
  EXPECT_EQ(fields.Items().size(), kVelmoraMaxFields);
  // The receipt is already full, yet the code is the one for a text wider than 40 characters: the
  // width is checked before the space.
  EXPECT_EQ(Code([&] { fields.AddText(std::string(41, 'w')); }), -6);
}

TEST(VelmoraReceipt, AClosedEmptySaleReceiptHoldsThirteenFields) {
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  std::array<std::uint8_t, 16734> buffer{};
  const int n = r.Close(0, buffer);
  // clang-format off
  Bytes expected = B("P\0" "0\0" "01\0" "0\0" "0\0" "00\0" "00\0" "00\0" "0\0" "013\0"s);
  // clang-format on
  for (const char* line : {"00", "01", "02", "03"}) {
    const Bytes f = Field53(std::string("0") + char('1' + (line[1] - '0')), "00", "00", line);
    expected.insert(expected.end(), f.begin(), f.end());
  }
  // The amount text sits at byte 26 of the data, with zero bytes before it.
  const Bytes summData = [] {
    Bytes d(27, 0);
    d[26] = '0';
    return d;
  }();
  const Bytes bil = B("1");
  for (const Bytes& f : {Field53("99", "10", "00", "04", Device(A(u"НАЛИЧНЫМИ"))),
                         Field53("11", "00", "28", "04", summData), Field53("06", "00", "00", "05"),
                         Field53("05", "00", "14", "05"), Field53("07", "00", "32", "05"),
                         Field53("00", "00", "00", "06"), Field53("10", "00", "14", "06"),
                         Field53("09", "00", "32", "06", bil), Field53("20", "00", "09", "07")})
    expected.insert(expected.end(), f.begin(), f.end());
  // The command header takes 26 bytes and the 13 fields take 53 each: 26 + 689 = 715.
  ASSERT_EQ(n, 715);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), expected);
  // The receipt itself is unchanged: it is cleared once the register took it.
  EXPECT_EQ(r.DocType, TReceipt::kSale);
  EXPECT_EQ(r.Items().size(), 4u);
  EXPECT_EQ(r.LineCounter, 4);
}

TEST(VelmoraReceipt, ChangeOnlyForCashSalesPaidInFull) {
  std::array<std::uint8_t, 16734> buffer{};
  TReceipt r;
  r.Open(TReceipt::kSale, 40);
  r.Registration("", 750, 1000);
  // Payment type 1 gets no change even when the sum is large enough. For type 0 the sum must cover
  // the total of 7.50, so 7.49 is refused, and 10.00 gives 2.50 back.
  EXPECT_EQ(Code([&] { r.CloseWithChange(1, buffer, 1000); }), -3836);
  EXPECT_EQ(Code([&] { r.CloseWithChange(0, buffer, 749); }), -3835);
  r.CloseWithChange(0, buffer, 1000);
  EXPECT_EQ(r.Items().size(), 5u);  // the two change lines went only into the command
  // The offset passes the 26 header bytes, four header lines and one item, then the 12 bytes
  // before the text of the next field. The second change line lies one field further on.
  const std::size_t first = 26 + 5 * 53 + 12;
  EXPECT_EQ(Bytes(buffer.begin() + first, buffer.begin() + first + 40),
            Device(Right(A(u"Получено:"), "=10.00")));
  const std::size_t second = first + 53;
  EXPECT_EQ(Bytes(buffer.begin() + second, buffer.begin() + second + 40),
            Device(Right(A(u"Сдача:"), "=2.50")));

  TReceipt ret;
  ret.Open(TReceipt::kReturn, 40);
  // A return pays money out, so it has no change to give even with a total of zero.
  EXPECT_EQ(Code([&] { ret.CloseWithChange(0, buffer, 0); }), -3836);
  TReceipt cash;
  cash.Open(TReceipt::kSale, 40);
  // A cash document cannot start while a receipt is open. It opens its own, and the object below
  // ends with no document open again.
  EXPECT_EQ(Code([&] { cash.CashIncome(40, buffer, 100); }), -3802);
  TReceipt none;
  const int n = none.CashOutcome(40, buffer, 500);
  EXPECT_EQ(n, 26 + 12 * 53);
  // The document type follows the letter and its zero byte, so it is at index 2.
  EXPECT_EQ(buffer[2], '3');
  EXPECT_EQ(none.DocType, TReceipt::kNone);
}

// ---- Slips and print fields ----------------------------------------------------------------

Bytes Serialized(const TPrintStream& s) {
  // Serializing does not empty the stream. The tests rely on this to look at it halfway and then
  // go on adding.
  std::array<std::uint8_t, 4096> buffer{};
  const int n = s.Serialize(buffer);
  return Bytes(buffer.begin(), buffer.begin() + n);
}

TEST(VelmoraPrint, FormatItemsComeOnlyWhenASettingChanges) {
  TSlip slip;
  // Alignment 1 goes out as ESC a with the byte 1, and the spacing of 24 as ESC 3 with the byte
  // \x18.
  const TPrintFormat centred{.Alignment = 1, .LineSpacing = 24};
  slip.AddStringLF("abc", centred);
  // clang-format off
  EXPECT_EQ(Serialized(slip), B("\x1B" "a\x01" "\x1B" "3\x18" "abc\r\n"s));
  // clang-format on
  slip.AddStringLF("d", centred);
  // Only the double width differs from the line before, so the last line brings the mode item
  // alone and repeats neither alignment nor spacing.
  TPrintFormat wide = centred;
  wide.DblWidth = true;
  slip.AddStringLF("e", wide);
  // clang-format off
  EXPECT_EQ(Serialized(slip), B("\x1B" "a\x01" "\x1B" "3\x18" "abc\r\n" "d\r\n" "\x1B!\x21" "e\r\n"s));
  // clang-format on
}

TEST(VelmoraPrint, ModeBytes) {
  struct Case {
    bool bold, height, width, underline;
    std::uint8_t mode;
  };
  // The bits add up on a base of 0x01: bold 0x08, double height 0x10, double width 0x20 and
  // underline 0x80. All of them together give 0xB9.
  const Case cases[] = {{false, false, false, false, 0x01}, {true, false, false, false, 0x09},
                        {false, true, false, false, 0x11},  {false, false, true, false, 0x21},
                        {false, false, false, true, 0x81},  {true, true, true, true, 0xB9}};
  for (const Case& c : cases) {
    const print_item::TSetFontDblHeightDblWidthUnderline item(c.bold, c.height, c.width,
                                                              c.underline);
    EXPECT_EQ(item.ModeByte(), c.mode);
  }
}

TEST(VelmoraPrint, LinesEndAtTheirLimitCountingDoubleWidthTwice) {
  struct Case {
    std::function<std::unique_ptr<TPrintStream>()> make;
    std::size_t fits;
  };
  // A double-width character counts as two, so 44 of them fill the 88 columns of a slip line and
  // 20 fill the 40 of a print field.
  const Case cases[] = {{[] { return std::make_unique<TSlip>(); }, 44},
                        {[] { return std::make_unique<TPrintField>(); }, 20}};
  const TPrintFormat wide{.DblWidth = true};
  for (const Case& c : cases) {
    auto stream = c.make();
    stream->AddStringLF(std::string(c.fits, 'w'), wide);
    const Bytes before = Serialized(*stream);
    EXPECT_EQ(Code([&] { stream->AddStringLF(std::string(c.fits + 1, 'w'), wide); }), -3930);
    // A refused line must leave no trace, not even format items queued ahead of the text.
    EXPECT_EQ(Serialized(*stream), before);
  }
  TPrintField field;
  field.AddString(std::string(30, 'a'), {});
  // The width adds up over the parts of a line: 30 + 11 is one too many, while 30 + 10 fills it
  // exactly.
  EXPECT_EQ(Code([&] { field.AddString(std::string(11, 'b'), {}); }), -3930);
  field.AddString(std::string(10, 'b'), {});
  std::array<std::uint8_t, 256> out{};
  // The form with an output buffer ends the line, serializes the field and empties it. The count
  // is 6 bytes for alignment and spacing, 40 characters and the line end.
  const int n = field.AddStringLF("", {}, out);
  EXPECT_EQ(n, 6 + 40 + 2);
  EXPECT_TRUE(field.Empty());
  field.AddStringLF(std::string(40, 'c'), {});  // the width starts again after a line end
  EXPECT_EQ(field.CurLineWidth, 0);
}

// ---- Settings
// ------------------------------------------------------------------------------------

TEST(VelmoraSettings, CommandsOfEverySetting) {
  TSettings settings;
  std::array<std::uint8_t, 200> buffer{};
  // The commands share one buffer, so each is copied out at its own length before the next is
  // built.
  const auto command = [&](int n) { return Bytes(buffer.begin(), buffer.begin() + n); };
  // clang-format off
  EXPECT_EQ(command(settings.NumericSettings.Find(34).BuildCommand(4, buffer)), B("C\0" "0\0"s));
  EXPECT_EQ(command(settings.NumericSettings.Find(51).BuildCommand(0, buffer)), B("R\0" "03\0" "00\0"s));
  // The password is padded with zeros to four digits.
  EXPECT_EQ(command(settings.StringSettings.Find(121).BuildCommand("7", buffer)), B("7\0" "0007\0"s));
  // clang-format on
  settings.StringSettings.Find(0).Accept("one");
  // One command carries all four header lines: the accepted first one, two empty ones and the new
  // fourth.
  const Bytes header =
      command(settings.StringSettings.Find(3).BuildCommand(std::string(40, 'z'), buffer));
  // After the letter and its zero byte come four slots of 41 bytes, 40 characters and a zero each:
  // 2 + 4 x 41 = 166. The slots start at 2, 43, 84 and 125.
  ASSERT_EQ(header.size(), 166u);
  EXPECT_EQ(Bytes(header.begin() + 2, header.begin() + 5), B("one"));
  EXPECT_EQ(Bytes(header.begin() + 43, header.begin() + 125), Bytes(82, 0));
  EXPECT_EQ(Bytes(header.begin() + 125, header.begin() + 165), Bytes(40, 'z'));
  EXPECT_EQ(header[165], 0);
  // Building changes nothing; only Accept does.
  EXPECT_EQ(settings.StringSettings.Find(3).SettingText, "");
  // An unknown number is refused with -12 for both kinds of setting. The second value tells them
  // apart, -2 for a numeric setting and -21 for a string.
  EXPECT_EQ(DriverError([&] { settings.NumericSettings.Find(35); }), (Failure{-12, -2, {}}));
  EXPECT_EQ(DriverError([&] { settings.StringSettings.Find(4); }), (Failure{-12, -21, {}}));
}

}  // namespace
}  // namespace quillon
