// The emulated register's standard receipt: what it accepts, what it
// refuses, the record of the last document and the interrupted print.

#include "emulators/vorkel/vorkel_receipt.h"

#include <gtest/gtest.h>

#include <string>

namespace vorkel_emu {
namespace {

using namespace std::string_literals;

// Pads a text field with zero bytes to its fixed width, so F("2", 4) gives '2' and three zeros.
// Longer text is cut without notice, so test values have to fit their fields.
std::string F(const std::string& text, std::size_t size) {
  std::string s = text;
  s.resize(size, '\0');
  return s;
}
// Builds the fixed part of the receipt data: 9 bytes up to the payment kind and its separator,
// then 21, 41 and 4, which makes 75. The separators are single chars because a "\0" literal would
// append nothing.
std::string Header(char code, const std::string& info, const std::string& pay,
                   const std::string& account, const std::string& count, char payKind = '0') {
  return std::string(1, code) + '\0' + F(info, 2) + '\0' + '1' + '\0' + payKind + '\0' +
         F(pay, 21) + F(account, 41) + F(count, 4);
}
// Builds one receipt line of 82 bytes (41+2+1+3+5+6+12+12). The flags are not padded, so they must
// be two characters or the later fields shift.
std::string Line(const std::string& name, const std::string& flags, const std::string& dep,
                 const std::string& qty, const std::string& amount, const std::string& adj = "") {
  return F(name, 41) + flags + '\0' + F(dep, 3) + F("1", 5) + F(adj, 6) + F(qty, 12) +
         F(amount, 12);
}
// Makes the request directly, without framing, password or check value. Copying by iterators keeps
// the zero bytes inside the data.
Request K(const std::string& data) {
  Request r;
  r.letter = kReceiptLetter;
  r.data.assign(data.begin(), data.end());
  return r;
}

RecordStore Store(int generation) {
  RecordStore s;
  s.generation = generation;
  s.docInfoSize = generation == 8 ? 70 : 42;
  return s;
}

TEST(VorkelReceiptTest, PrintsAndAdvancesTheLastDocument) {
  RecordStore store = Store(8);
  ReceiptPrinter printer;
  const std::string data = Header('1', "40", "100.00", "", "2") +
                           Line("TEA", "02", "3", "1.500", "10.00") +
                           Line("CUP", "81", "3", "", "5.00", "10.00");
  EXPECT_EQ(printer.Answer(store, K(data)).error, 0);
  // Fatal on failure, because the reference below needs an element to bind to.
  ASSERT_EQ(printer.Printed().size(), 1u);
  const PrintedReceipt& r = printer.Printed()[0];
  EXPECT_EQ(r.operCode, '1');
  EXPECT_EQ(r.operInfo, 0x40u);
  EXPECT_EQ(r.copies, 1u);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].flags, 0x81);
  // 1.500 x 10.00 is 1500 cents. The second line has no quantity and counts once, and its
  // adjustment takes 10 % off 5.00, leaving 450.
  EXPECT_EQ(r.totalCents, 1500 + 450);
  ASSERT_TRUE(store.lastDocument);
  EXPECT_EQ(store.lastDocument->number, 1u);
  EXPECT_EQ(store.lastDocument->type, "01");
  // The record holds the receipt's total, not the 100.00 paid.
  EXPECT_EQ(store.lastDocument->sum, "19.50");
  // Identical data makes a new receipt, not a repeat, so the number moves from 1 to 2.
  EXPECT_EQ(printer.Answer(store, K(data)).error, 0);
  EXPECT_EQ(store.lastDocument->number, 2u);
}

TEST(VorkelReceiptTest, RefusesMalformedReceipts) {
  const std::string okLine = Line("A", "00", "1", "", "1.00");
  struct Case {
    const char* what;
    int generation;
    std::string data;
    std::uint16_t error;
  };
  std::string lines41;
  for (int i = 0; i < 41; ++i) lines41 += okLine;
  // The rows without lines and with 41 lines carry a matching count, so they pass the count check
  // and fail on range. Operator flags 40, accepted on generation 8 above, are a format error on
  // generation 2; the rows for generations 1 and 2 that test something else therefore leave that
  // field empty. The s suffix keeps the zero byte in the short header.
  const Case cases[] = {
      {"no standard receipts", 9, Header('0', "00", "1.00", "", "1") + okLine, kErrorNoSuchCommand},
      {"short header", 8, "0\0"s, kErrorFieldFormat},
      {"count does not match", 8, Header('0', "00", "1.00", "", "2") + okLine, kErrorFieldFormat},
      {"no lines", 8, Header('0', "00", "1.00", "", "0"), kErrorOutOfRange},
      {"too many lines", 1, Header('0', "", "1.00", "1", "41") + lines41, kErrorOutOfRange},
      {"void on generation 8", 8, Header('A', "00", "1.00", "", "1") + okLine, kErrorOutOfRange},
      {"unknown operation", 8, Header('Z', "00", "1.00", "", "1") + okLine, kErrorFieldFormat},
      {"operator flags on generation 2", 2, Header('0', "40", "1.00", "", "1") + okLine,
       kErrorFieldFormat},
      {"operator flags 20", 8, Header('0', "20", "1.00", "", "1") + okLine, kErrorOutOfRange},
      {"account with letters on generation 1", 1, Header('0', "", "1.00", "1A", "1") + okLine,
       kErrorOutOfRange},
      {"lower-case flags", 8, Header('0', "00", "1.00", "", "1") + Line("A", "0a", "1", "", "1.00"),
       kErrorFieldFormat},
      {"tax group 5", 8, Header('0', "00", "1.00", "", "1") + Line("A", "05", "1", "", "1.00"),
       kErrorOutOfRange},
      {"tax group on generation 2", 2,
       Header('0', "", "1.00", "", "1") + Line("A", "01", "1", "", "1.00"), kErrorOutOfRange},
      {"amount with one decimal", 8,
       Header('0', "00", "1.00", "", "1") + Line("A", "00", "1", "", "1.0"), kErrorFieldFormat},
      {"adjustment 100 %", 8,
       Header('0', "00", "1.00", "", "1") + Line("A", "00", "1", "", "1.00", "100.00"),
       kErrorFieldFormat},
      {"cash-in with a name", 8, Header('2', "00", "", "", "1") + Line("A", "00", "", "", "1.00"),
       kErrorFieldFormat},
      {"cash-in with a payment", 8,
       Header('2', "00", "1.00", "", "1") + Line("", "00", "", "", "1.00"), kErrorFieldFormat},
      {"payment not a sum", 8, Header('0', "00", "x", "", "1") + okLine, kErrorFieldFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store and printer for each row, so that no row inherits a document from an earlier
    // one.
    RecordStore store = Store(c.generation);
    ReceiptPrinter printer;
    EXPECT_EQ(printer.Answer(store, K(c.data)).error, c.error);
    // A refused receipt must leave neither a printout nor a changed record.
    EXPECT_TRUE(printer.Printed().empty());
    EXPECT_FALSE(store.lastDocument);
  }
}

TEST(VorkelReceiptTest, InterruptedWithAndWithoutPrinting) {
  RecordStore store = Store(6);
  ReceiptPrinter printer;
  const std::string data = Header('0', "00", "1.00", "", "1") + Line("A", "00", "1", "", "1.00");
  // The argument tells whether the receipt is still printed. The error is the same both ways, so
  // only the printed list and the last document tell the two cases apart.
  printer.InterruptNext(false);
  EXPECT_EQ(printer.Answer(store, K(data)).error, kErrorInterrupted);
  EXPECT_TRUE(printer.Printed().empty());
  EXPECT_FALSE(store.lastDocument);
  printer.InterruptNext(true);
  EXPECT_EQ(printer.Answer(store, K(data)).error, kErrorInterrupted);
  EXPECT_EQ(printer.Printed().size(), 1u);
  ASSERT_TRUE(store.lastDocument);
  // The number is 1 because the attempt that printed nothing used up no number.
  EXPECT_EQ(store.lastDocument->number, 1u);
  // Only the next receipt.
  EXPECT_EQ(printer.Answer(store, K(data)).error, 0);
  EXPECT_EQ(printer.Printed().size(), 2u);
}

}  // namespace
}  // namespace vorkel_emu
