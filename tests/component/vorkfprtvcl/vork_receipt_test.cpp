// The standard receipt on a fake port: the 'K' frames of each generation's
// layout byte for byte, every argument and state error (none of which sends
// anything), the line limits, and closing with its retries and the recovery
// from an interrupted print.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using fiscal::Currency;
using test::Fails;
using test::SentFrame;

Currency Money(const char* text) { return *Currency::Parse(text); }

// Expected text of an argument error in the form that Fails returns: the error's code, a slash and
// the argument code. The second part tells a bad price from a bad tax index, which are both
// EVorkInvalidArg.
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}
// The same form for other errors, built from an exception that is constructed but not thrown.
std::string Err(const EVorkError& e) {
  return std::to_string(e.Code()) + "/" + std::to_string(e.CodeEx());
}

// A field: the text and zero bytes up to its size.
std::string F(const std::string& text, std::size_t size) {
  // The resize cuts as well as pads, so a text longer than the field loses its end silently.
  // F("1", 4) is "1" and three zero bytes.
  std::string s = text;
  s.resize(size, '\0');
  return s;
}

// Header of a receipt.
std::string Header(char code, const std::string& operInfo, char copies, char payKind,
                   const std::string& pay, const std::string& account, const std::string& count) {
  // 75 bytes: the operation code at 0, operator info at 2, copies at 5, payment kind at 7, the
  // payment field at 9, the account at 30 and the line count at 71. Copies and payment kind are
  // digit characters, not numbers. The tests below cut out parts by these offsets.
  return std::string(1, code) + '\0' + F(operInfo, 2) + '\0' + copies + '\0' + payKind + '\0' +
         F(pay, 21) + F(account, 41) + F(count, 4);
}
// An item line in the standard layout.
std::string Item(const std::string& name, const std::string& flags, const std::string& dep,
                 const std::string& code, const std::string& adj, const std::string& qty,
                 const std::string& price) {
  // 82 bytes a line. The flags are added as they are, without padding, so they must be exactly two
  // characters or all later fields shift.
  return F(name, 41) + flags + '\0' + F(dep, 3) + F(code, 5) + F(adj, 6) + F(qty, 12) +
         F(price, 12);
}

// Makes the shared conversion routines callable from the tests and sets the cached register state
// directly, so a test can start from any state without exchanging frames.
class ReceiptFPrt : public test::RecordsFPrt {
 public:
  using TVorkelFPrt::ConvertOperType;
  using TVorkelFPrt::FillPayInfo;
  using TVorkelFPrt::FillPriceData;
  void SetEKLZ(bool on) { eklzSupported_ = on; }
  void SetRegisterDoc(TVorkDocStatus s, TVorkOperType o = motUnknown) {
    values_.DocStatus = s;
    values_.CurrentOper = o;
  }
};

// What a test needs to know of a register: how it is identified, whether the journal flag is set
// (department 0 is then refused) and how many data bytes its last-document reply has.
struct Model {
  TVorkEcrModel model;
  int generation;
  bool eklz;
  int docInfoSize;
};
constexpr Model kGen1{memTaF, 1, false, 42};
constexpr Model kGen2{memTaF, 2, false, 42};
constexpr Model kGen6{memTbF, 6, false, 48};
constexpr Model kGen8{memTaK, 8, true, 70};
constexpr Model kGen9{memTdK, 9, true, 54};

class VorkReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The component owns the port and the fixture keeps a raw pointer to it, which is good only as
    // long as the component holds that port.
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    // The port has to be opened first: until the factory has run, the pointer is null and there is
    // nothing to attach the responder to.
    fprt.OpenPort();
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // One queued reply goes out for each written chunk that is just the end byte 0x03. Replies
      // leave in the order they were queued, so a test must queue them in the order of the
      // requests. With an empty queue the request stays unanswered.
      if (chunk == "\x03" && !replies.empty()) {
        p.PushInput(replies.front());
        replies.pop_front();
      }
    });
    fprt.OnStatusUpdate = [this](TVorkelFPrt&) { ++statusUpdates; };
    Use(kGen8);
  }

  // Switches the model and marks the register's document as closed. The reply length is changed
  // along with it, so that AnswerLastDoc builds records of the size that belongs to the model.
  void Use(const Model& m) {
    fprt.Identify(m.model, m.generation);
    fprt.SetEKLZ(m.eklz);
    fprt.SetRegisterDoc(mdsClosed);
    docInfoSize = m.docInfoSize;
  }

  // Only queues the reply; nothing is sent until a frame ends. The error is given as hex text, so
  // "000A" is error 10 and "0015" is 0x15.
  void Answer(char letter, const std::string& data = "", const std::string& error = "0000") {
    replies.push_back(test::Reply(letter, "0000", error, "00", data));
  }
  // The last-document record with this number and type character.
  void AnswerLastDoc(int number, char type) {
    // Starts as 70 zero bytes, the longest record in use, so each field written below is followed
    // by its zero terminator.
    std::string s(70, '\0');
    // Replaces as many bytes as it writes, which keeps the record's length and the offsets of the
    // other fields.
    auto put = [&](int at, const std::string& v) { s.replace(at, v.size(), v); };
    char num[8];
    std::snprintf(num, sizeof num, "%05d", number);
    put(0, "01");
    put(3, num);
    put(9, "21122026");
    put(18, "1405");
    put(23, "0"s + type);
    put(26, "10.00");
    put(42, "00001");
    put(48, "00001");
    put(54, "0.00");
    // Cutting the record drops the fields a shorter layout does not have: at 42 bytes the last
    // three are gone, at 48 the last two, and at 54 only the last one.
    Answer('J', s.substr(0, static_cast<std::size_t>(docInfoSize)));
  }

  // Splits the written bytes into frames: 0x02, the letter, five bytes that are skipped, the data,
  // two check sum characters and 0x03. The data therefore starts at 7 and is 9 shorter than the
  // distance between the two marks; a 'J' without data has its end byte exactly 9 after the start.
  std::vector<SentFrame> Sent() const {
    std::vector<SentFrame> out;
    const std::string w = port->Written();
    std::size_t pos = 0;
    while ((pos = w.find('\x02', pos)) != std::string::npos) {
      const std::size_t end = w.find('\x03', pos);
      // A frame that is unfinished or too short ends the scan; without this the length below would
      // wrap around to a huge unsigned value.
      if (end == std::string::npos || end < pos + 9) break;
      out.push_back({w[pos + 1], w.substr(pos + 7, end - pos - 9)});
      pos = end + 1;
    }
    return out;
  }
  // The data of the one 'K' frame sent.
  std::string SentReceipt() const {
    std::string data;
    int count = 0;
    for (const auto& f : Sent())
      if (f.letter == 'K') {
        data = f.data;
        ++count;
      }
    // Exactly one 'K' may have been written since the last ClearWrites, so a test that closes
    // several receipts has to clear in between.
    EXPECT_EQ(count, 1);
    return data;
  }

  // The defaults make the plainest line: department 1, code 0, no adjustment, no quantity (-1), no
  // tax and no tare.
  void AddItem(const std::u16string& name, const char* price, int dep = 1, int code = 0,
               int adj = 0, int qty = -1, int qtyDigits = 0, int tax = 0, bool tare = false) {
    fprt.AddReceiptItem(name, Money(price), tare, dep, code, adj, qty, qtyDigits, tax, u"", 0);
  }
  // Closes with the register answering the last-document queries and 'K'.
  void CloseOk(const std::u16string& account, TVorkPayType pay, const char* sum,
               const char* sum2 = "0", const std::u16string& payText = u"", int copies = 0,
               TVorkOperInfo info = moiNumber) {
    // The order matters: the component reads the last document before it sends the receipt. The
    // number 41 has no effect here, since it is compared only after an interrupted print.
    AnswerLastDoc(41, '0');
    Answer('K');
    fprt.CloseReceipt(account, pay, Money(sum), Money(sum2), payText, copies, info);
  }

  ReceiptFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
  std::deque<std::string> replies;
  int docInfoSize = 70;
  int statusUpdates = 0;
};

// ---- Golden frames -----------------------------------------------------------

TEST_F(VorkReceiptTest, SaleOnGeneration1) {
  // Generation 1 has no operator info: moiNumberName is passed below, yet the field stays empty.
  // The quantity 2000 with 3 digits becomes "2.000", while a missing one leaves its field empty.
  Use(kGen1);
  fprt.OpenReceipt(motSale);
  AddItem(u"MILK", "45.50", 1, 12, 0, 2000, 3, 4);  // the tax index is not looked at
  AddItem(u"BREAD", "20", 2, 9999);
  CloseOk(u"12345", mptCash, "200", "0", u"", 1, moiNumberName);
  const std::string expected = Header('0', "", '1', '0', "200.00", "12345", "2") +
                               Item("MILK", "00", "1", "12", "", "2.000", "45.50") +
                               Item("BREAD", "00", "2", "9999", "", "", "20.00");
  EXPECT_EQ(SentReceipt(), expected);
  // The counters are read again, and the last document was read before the
  // receipt went.
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0], (SentFrame{'J', ""}));
  // Printing a receipt moves the register's counters, so the values read before it must no longer
  // count as current.
  EXPECT_FALSE(fprt.CountersValid());
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.CurrentOper(), motUnknown);
}

TEST_F(VorkReceiptTest, WholeFrameWithCheckSum) {
  Use(kGen2);
  fprt.OpenReceipt(motSale);
  AddItem(u"A", "1");
  // Drops whatever was written earlier, so the search below can only find the frame of this close.
  port->ClearWrites();
  CloseOk(u"", mptCash, "1");
  const std::string w = port->Written();
  const std::size_t k = w.find("\x02K");
  ASSERT_NE(k, std::string::npos);
  const std::string data =
      Header('0', "", '0', '0', "1.00", "", "1") + Item("A", "00", "1", "0", "", "", "1.00");
  // The five bytes after the letter are copied from the frame itself, so this test checks the
  // letter, the data and the sum, but not those five.
  std::string body = "K" + w.substr(k + 2, 5) + data;
  unsigned sum = 0;
  // The sum runs from the letter to the end of the data and leaves out the 0x02. Reading the bytes
  // as unsigned keeps those from 0x80 up from being subtracted where char is signed.
  for (unsigned char c : body) sum += c;
  EXPECT_EQ(w.substr(k), "\x02" + body + test::Hex2(sum) + "\x03");
}

TEST_F(VorkReceiptTest, RefundWithTareAndDiscountOnGeneration2) {
  Use(kGen2);
  fprt.OpenReceipt(motRefund);
  // The flags come to C0: 80 for the negative adjustment and 40 for tare. The adjustment itself
  // goes as its size, -500 as "5.00", and the price 3.005 goes out as "3.00".
  AddItem(u"BOX", "3.005", 10, 7, -500, 1, 0, 0, true);
  AddItem(u"TEA", "0", 99, 0, 9999);
  CloseOk(u"any text", mptCash, "3.01");
  EXPECT_EQ(SentReceipt(), Header('1', "", '0', '0', "3.01", "any text", "2") +
                               Item("BOX", "C0", "10", "7", "5.00", "1", "3.00") +
                               Item("TEA", "00", "99", "0", "99.99", "", "0.00"));
}

// From here on the tax index is part of the flags: WINE has 80 for the discount, 40 for tare and 4
// for the tax, together C4. CHEESE has a surcharge, which sets no bit, so only its tax index 2
// shows.
TEST_F(VorkReceiptTest, VoidWithTaxesAndSurchargeOnGeneration6) {
  Use(kGen6);
  fprt.OpenReceipt(motVoid);
  AddItem(u"CHEESE", "199.99", 5, 123, 1250, 1500, 3, 2);
  AddItem(u"WINE", "500", 6, 0, -1, 1, 0, 4, true);
  // The operator info is sent on this generation: moiName gives "40", and in other tests moiNumber
  // gives "00" and moiNumberName "80".
  CloseOk(u"", mptCash, "800", "0", u"", 2, moiName);
  EXPECT_EQ(SentReceipt(), Header('A', "40", '2', '0', "800.00", "", "2") +
                               Item("CHEESE", "02", "5", "123", "12.50", "1.500", "199.99") +
                               Item("WINE", "C4", "6", "0", "0.01", "1", "500.00"));
}

TEST_F(VorkReceiptTest, CashInAndOutCarryOnlyTheAmount) {
  for (TVorkOperType t : {motCashIn, motCashOut}) {
    SCOPED_TRACE(t);
    port->ClearWrites();
    fprt.OpenReceipt(t);
    // Name, department, code, adjustment, quantity, tax and tare are left out
    // (and not checked).
    AddItem(u"IGNORED", "1500.5", 100, 99999, 20000, 5, 9, 9, true);
    // The payment field stays empty: the amount is the line's.
    CloseOk(u"", mptCash, "99", "0", u"", 0, moiNumberName);
    // The 99 given at the close appears nowhere in the frame, and the price field of the single
    // line carries 1500.50. Only the operation code tells cash-in ('2') from cash-out ('3').
    EXPECT_EQ(SentReceipt(), Header(t == motCashIn ? '2' : '3', "80", '0', '0', "", "", "1") +
                                 Item("", "00", "", "", "", "", "1500.50"));
  }
}

TEST_F(VorkReceiptTest, BuyingWithCombinedPaymentRulesOnGeneration8) {
  fprt.OpenReceipt(motBuying);
  AddItem(u"SCRAP", "10", 1, 1, 0, 3, 0, 1);
  // Combined payments need generation 3 or later and a sale.
  EXPECT_EQ(Fails([&] {
              fprt.CloseReceipt(u"", mptCashCard, Money("5"), Money("5"), u"", 0, moiNumber);
            }),
            Arg(arg::kPayTypeForbidden));
  // The refused close above has left the receipt open, so it can be closed now with another
  // payment. For a card payment the field holds the text instead of the sum.
  CloseOk(u"", mptCard, "0", "0", u"CARD 1234");
  EXPECT_EQ(SentReceipt(), Header('D', "00", '0', '2', "CARD 1234", "", "1") +
                               Item("SCRAP", "01", "1", "1", "", "3", "10.00"));
}

TEST_F(VorkReceiptTest, SaleWithCashAndCardOnGeneration8) {
  fprt.OpenReceipt(motSale);
  AddItem(u"A", "30");
  CloseOk(u"", mptCashCard, "10", "20.5");
  // The 23 bytes are the payment kind with its zero and the whole payment field. Both sums stand
  // one after the other, each with its terminator (6 + 6 bytes), and 9 zero bytes fill the field
  // up to 21. The s suffix is needed because a plain literal would end at its first zero byte.
  EXPECT_EQ(SentReceipt().substr(7, 23), "4\0"s + "10.00\0"s + "20.50\0"s + std::string(9, '\0'));
}

// ---- Operation codes and state errors ---------------------------------------

TEST_F(VorkReceiptTest, OperationCodesPerGeneration) {
  // The operation is kept as an int, so that the table can hold values that have no enumerator,
  // such as 127 or 128 and more.
  struct Case {
    int oper;
    int generation;
    int code;  // the operation code, or -argument code
  };
  const Case cases[] = {
      {motSale, 1, '0'},
      {motRefund, 9, '1'},
      {motRefundCashless, 9, 'C'},
      {motRefundCashless, 8, -arg::kOperTypeUnsupported},
      {motVoid, 6, 'A'},
      {motVoid, 8, -arg::kOperTypeUnsupported},
      {motCashIn, 2, '2'},
      {motCashOut, 2, '3'},
      {motBuying, 6, 'D'},
      {motBuying, 2, -arg::kOperTypeUnsupported},
      {motBuyingRefund, 8, 'E'},
      {motBuyingVoid, 6, 'F'},
      {motBuyingVoid, 8, -arg::kOperTypeUnsupported},
      {motUnknown, 8, -arg::kOperType},
      {motDayOpening, 8, -arg::kOperType},
      {motZReport, 8, -arg::kOperType},
      {127, 8, -arg::kOperType},
      {128 + motSale, 8, '0'},  // taken modulo 128
      {128 + motXReport, 8, -arg::kOperType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oper) + " on " + std::to_string(c.generation));
    fprt.SetGeneration(c.generation);
    const auto t = static_cast<TVorkOperType>(c.oper);
    // Operation codes are characters and so above zero, which leaves the negative numbers free to
    // mark an expected argument error.
    if (c.code > 0)
      EXPECT_EQ(fprt.ConvertOperType(t), c.code);
    else
      EXPECT_EQ(Fails([&] { fprt.ConvertOperType(t); }), Arg(-c.code));
  }
}

// Walks through the states in turn, each step relying on what the one before it left. The same
// calls give different errors depending on who holds the document: nobody, the register itself, or
// the component's receipt without lines.
TEST_F(VorkReceiptTest, StateErrorsSendNothing) {
  const std::string conn = Err(EVorkConnClosed());
  const std::string noDoc = Err(EVorkNoDocument());
  const std::string forbidden = Err(EVorkForbidden(forbidden::kStandardReceipt));
  auto add = [&] { AddItem(u"A", "1"); };
  auto close = [&] { fprt.CloseReceipt(u"", mptCash, Money("1"), {}, u"", 0, moiNumber); };

  // No receipt.
  EXPECT_EQ(Fails(add), noDoc);
  EXPECT_EQ(Fails([&] { fprt.CancelReceipt(); }), noDoc);
  EXPECT_EQ(Fails(close), noDoc);

  // A document opened on the register itself.
  fprt.SetRegisterDoc(mdsOpened, motSale);
  // Opening reports that a document is open already, while adding, cancelling and closing are
  // forbidden: a document opened on the register must not be handled as a receipt held here.
  EXPECT_EQ(Fails([&] { fprt.OpenReceipt(motSale); }), Err(EVorkDocOpened()));
  EXPECT_EQ(Fails(add), forbidden);
  EXPECT_EQ(Fails([&] { fprt.CancelReceipt(); }), forbidden);
  EXPECT_EQ(Fails(close), forbidden);
  fprt.SetRegisterDoc(mdsClosed);

  // No lines yet: the receipt stays open.
  fprt.OpenReceipt(motSale);
  EXPECT_EQ(Fails([&] { fprt.OpenReceipt(motSale); }), Err(EVorkDocOpened()));
  EXPECT_EQ(Fails(close), noDoc);
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  // The error is also stored on the component, where a caller can read it after the exception.
  EXPECT_EQ(fprt.ErrCode(), EVorkNoDocument().Code());

  // Not connected: the receipt is not visible either.
  fprt.ClosePort(true);
  EXPECT_EQ(Fails(add), conn);
  EXPECT_EQ(Fails(close), conn);
  EXPECT_EQ(Fails([&] { fprt.CancelReceipt(); }), conn);
  EXPECT_EQ(Fails([&] { fprt.OpenReceipt(motSale); }), conn);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
}

TEST_F(VorkReceiptTest, OpenOnComposedDocumentGenerationsIsUnsupported) {
  // Only the generation is changed, as the refusal must come before any traffic.
  for (int g : {3, 7, 9}) {
    fprt.SetGeneration(g);
    // Takes the message because it shows which function is unsupported. Without an exception the
    // lambda returns an empty text and the comparison fails; an error of another type leaves the
    // lambda and fails the test as well.
    const std::string msg = [&] {
      try {
        fprt.OpenReceipt(motSale);
      } catch (const EVorkUnsupported& e) {
        return fiscal::WideToUtf8(e.Message());
      }
      return std::string();
    }();
    EXPECT_EQ(msg, fiscal::WideToUtf8(EVorkUnsupported(unsupported::kStandardReceipt).Message()));
    EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  }
  EXPECT_EQ(port->Written(), "");
  // A refused opening changes no state, so it must not notify either.
  EXPECT_EQ(statusUpdates, 0);
}

TEST_F(VorkReceiptTest, OpenAndCancelChangeStateLocally) {
  fprt.OpenReceipt(motRefund);
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_EQ(fprt.CurrentOper(), motRefund);
  EXPECT_EQ(statusUpdates, 1);
  AddItem(u"A", "1");
  fprt.CancelReceipt();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.CurrentOper(), motUnknown);
  // Adding the line and cancelling raised the count by only one in total, from 1 to 2.
  EXPECT_EQ(statusUpdates, 2);
  EXPECT_EQ(port->Written(), "");
  // A new receipt starts without the old lines.
  fprt.OpenReceipt(motSale);
  AddItem(u"B", "2");
  CloseOk(u"", mptCash, "2");
  // The bytes at 71 are the line count. It would be "2" if the line of the cancelled receipt were
  // still there.
  EXPECT_EQ(SentReceipt().substr(71, 4), F("1", 4));
}

// ---- Argument limits ---------------------------------------------------------

struct ItemCase {
  const char* what;
  int generation;
  TVorkOperType oper;
  const char* price;
  int dep, code, adj, qty, qtyDigits, tax;
  int error;  // 0: accepted
};

TEST_F(VorkReceiptTest, ItemLimitsSendNothing) {
  // Each limit is tried on its edge and just beyond it. 99999999.995 is refused, so the price is
  // checked before it is cut to two decimals. A quantity of 1000 with 3 digits is 1.000 and keeps
  // the largest price allowed; 1001 puts the total over it. INT_MAX with 3 digits is 2147483.647,
  // and times 0.03 that is only about 64424.51. INT_MIN has no positive counterpart in an int, so
  // its size cannot be taken by negating it.
  const ItemCase cases[] = {
      {"price zero", 8, motSale, "0", 1, 0, 0, -1, 0, 0, 0},
      {"price negative", 8, motSale, "-0.01", 1, 0, 0, -1, 0, 0, arg::kItemSum},
      {"price largest", 8, motSale, "99999999.99", 1, 0, 0, -1, 0, 0, 0},
      {"price above largest", 8, motSale, "99999999.995", 1, 0, 0, -1, 0, 0, arg::kItemSum},
      {"cash-in amount checked", 8, motCashIn, "100000000", 1, 0, 0, -1, 0, 0, arg::kItemSum},
      {"department 0 without journal", 2, motSale, "1", 0, 0, 0, -1, 0, 0, 0},
      {"department 0 with journal", 8, motSale, "1", 0, 0, 0, -1, 0, 0, arg::kDepartNum},
      {"department 99", 8, motSale, "1", 99, 0, 0, -1, 0, 0, 0},
      {"department 100", 2, motSale, "1", 100, 0, 0, -1, 0, 0, arg::kDepartNum},
      {"department negative", 2, motSale, "1", -1, 0, 0, -1, 0, 0, arg::kDepartNum},
      {"code 9999", 8, motSale, "1", 1, 9999, 0, -1, 0, 0, 0},
      {"code 10000", 8, motSale, "1", 1, 10000, 0, -1, 0, 0, arg::kItemCode},
      {"code negative", 8, motSale, "1", 1, -1, 0, -1, 0, 0, arg::kItemCode},
      {"adjustment 99.99", 8, motSale, "1", 1, 0, 9999, -1, 0, 0, 0},
      {"adjustment 100.00", 8, motSale, "1", 1, 0, 10000, -1, 0, 0, arg::kAdjustment},
      {"adjustment -100.00", 8, motSale, "1", 1, 0, -10000, -1, 0, 0, arg::kAdjustment},
      {"adjustment INT_MIN", 8, motSale, "1", 1, 0, INT_MIN, -1, 0, 0, arg::kAdjustment},
      {"quantity digits 3", 8, motSale, "1", 1, 0, 0, 1, 3, 0, 0},
      {"quantity digits 4", 8, motSale, "1", 1, 0, 0, 1, 4, 0, arg::kQuantityPrecision},
      {"quantity digits negative", 8, motSale, "1", 1, 0, 0, 1, -1, 0, arg::kQuantityPrecision},
      {"no quantity, digits unchecked", 8, motSale, "1", 1, 0, 0, -1, 9, 0, 0},
      {"total at largest", 8, motSale, "99999999.99", 1, 0, 0, 1000, 3, 0, 0},
      {"total above largest", 8, motSale, "99999999.99", 1, 0, 0, 1001, 3, 0,
       arg::kItemSumTooLarge},
      {"total without overflow", 8, motSale, "99999999.99", 1, 0, 0, INT_MAX, 0, 0,
       arg::kItemSumTooLarge},
      {"fractional total", 8, motSale, "0.03", 1, 0, 0, INT_MAX, 3, 0, 0},
      {"tax 4", 6, motSale, "1", 1, 0, 0, -1, 0, 4, 0},
      {"tax 5", 6, motSale, "1", 1, 0, 0, -1, 0, 5, arg::kTaxIndex},
      {"tax negative", 8, motSale, "1", 1, 0, 0, -1, 0, -1, arg::kTaxIndex},
      {"tax not looked at", 2, motSale, "1", 1, 0, 0, -1, 0, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.generation == 2 ? kGen2 : c.generation == 6 ? kGen6 : kGen8);
    fprt.OpenReceipt(c.oper);
    // Fails returns an empty text when nothing is thrown, which is what the accepted cases expect.
    const std::string r = Fails([&] {
      fprt.AddReceiptItem(u"X", Money(c.price), false, c.dep, c.code, c.adj, c.qty, c.qtyDigits,
                          c.tax, u"", 0);
    });
    EXPECT_EQ(r, c.error ? Arg(c.error) : "");
    if (c.error) {
      EXPECT_EQ(fprt.ErrCodeEx(), c.error);
      // A failed line is not counted: closing finds no lines.
      EXPECT_EQ(Fails([&] { fprt.CloseReceipt(u"", mptCash, {}, {}, u"", 0, moiNumber); }),
                Err(EVorkNoDocument()));
    }
    // Needed in every round, after refused lines too: the receipt is still open and the next
    // OpenReceipt would fail.
    fprt.CancelReceipt();
  }
  EXPECT_EQ(port->Written(), "");
}

TEST_F(VorkReceiptTest, LineLimitsPerGeneration) {
  for (const Model& m : {kGen1, kGen2, kGen6, kGen8}) {
    SCOPED_TRACE(m.generation);
    Use(m);
    // The line that goes over the limit is refused without touching the receipt, which still
    // closes with all the lines before it.
    const int limit = m.generation == 1 ? 40 : m.generation == 8 ? 196 : 193;
    fprt.OpenReceipt(motSale);
    for (int i = 0; i < limit; ++i) AddItem(u"A", "1", 1);
    EXPECT_EQ(Fails([&] { AddItem(u"A", "1", 1); }), Err(EVorkDocOverflow()));
    EXPECT_EQ(fprt.ErrMessage(), std::u16string(title::kDocOverflow));
    // The account "1" is there for generation 1, which needs digits; the others accept it too. The
    // sum of 0 is within the limits.
    CloseOk(u"1", mptCash, "0");
    const std::string data = SentReceipt();
    // Header and lines with nothing in between: 75 + 82 x 40 = 3355 bytes for generation 1, and 75
    // + 82 x 196 = 16147 for generation 8.
    EXPECT_EQ(data.size(), 75u + 82u * static_cast<unsigned>(limit));
    EXPECT_EQ(data.substr(71, 4), F(std::to_string(limit), 4));
    port->ClearWrites();
  }
}

// Payment type and operator info are ints, so that values without an enumerator, such as 5 or -1,
// can be tried.
struct CloseCase {
  const char* what;
  const Model* model;
  TVorkOperType oper;
  const char16_t* account;
  int pay;
  const char* sum;
  const char* sum2;
  int copies;
  int operInfo;
  int error;
};

TEST_F(VorkReceiptTest, CloseLimitsSendNothing) {
  // "Unsupported" stands for a payment the generation does not have, "forbidden" for one that does
  // not go with the operation. Two sums are checked twice: 99999999.99 + 0.01 is over the largest
  // amount, while 50000000 + 40000000 is within it but takes 12 + 12 = 24 bytes with terminators,
  // and the field has 21.
  const CloseCase cases[] = {
      {"gen 1 empty account", &kGen1, motSale, u"", mptCash, "1", "0", 0, 0, arg::kAccountNum},
      {"gen 1 letter in account", &kGen1, motSale, u"12A", mptCash, "1", "0", 0, 0,
       arg::kAccountNum},
      {"cash-in by card", &kGen8, motCashIn, u"", mptCard, "1", "0", 0, 0, arg::kPayTypeForbidden},
      {"cash-out by credit", &kGen2, motCashOut, u"", mptCredit, "1", "0", 0, 0,
       arg::kPayTypeForbidden},
      {"credit refund on gen 2", &kGen2, motRefund, u"", mptCredit, "1", "0", 0, 0,
       arg::kPayTypeForbidden},
      {"cash and credit on gen 2", &kGen2, motSale, u"", mptCashCredit, "1", "1", 0, 0,
       arg::kPayTypeUnsupported},
      {"cash and card on gen 1", &kGen1, motSale, u"1", mptCashCard, "1", "1", 0, 0,
       arg::kPayTypeUnsupported},
      {"cash and card refund", &kGen8, motRefund, u"", mptCashCard, "1", "1", 0, 0,
       arg::kPayTypeForbidden},
      {"pay type 5", &kGen8, motSale, u"", 5, "1", "0", 0, 0, arg::kPayType},
      {"pay type negative", &kGen8, motSale, u"", -1, "1", "0", 0, 0, arg::kPayType},
      {"sum negative", &kGen8, motSale, u"", mptCash, "-1", "0", 0, 0, arg::kPaySum},
      {"sum above largest", &kGen8, motSale, u"", mptCash, "100000000", "0", 0, 0, arg::kPaySum},
      {"second sum negative", &kGen8, motSale, u"", mptCashCredit, "1", "-1", 0, 0, arg::kPaySum},
      {"sums above largest", &kGen8, motSale, u"", mptCashCredit, "99999999.99", "0.01", 0, 0,
       arg::kPaySum},
      {"sums too long for the field", &kGen8, motSale, u"", mptCashCredit, "50000000", "40000000",
       0, 0, arg::kPaySum},
      {"copies 10", &kGen8, motSale, u"", mptCash, "1", "0", 10, 0, arg::kCopyCount},
      {"copies negative", &kGen8, motSale, u"", mptCash, "1", "0", -1, 0, arg::kCopyCount},
      {"operator info 3 on gen 6", &kGen6, motSale, u"", mptCash, "1", "0", 0, 3,
       arg::kOperInfoFormat},
      {"operator info negative on gen 8", &kGen8, motSale, u"", mptCash, "1", "0", 0, -1,
       arg::kOperInfoFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Use(*c.model);
    fprt.OpenReceipt(c.oper);
    AddItem(u"A", "1");
    EXPECT_EQ(Fails([&] {
                fprt.CloseReceipt(c.account, static_cast<TVorkPayType>(c.pay), Money(c.sum),
                                  Money(c.sum2), u"", c.copies,
                                  static_cast<TVorkOperInfo>(c.operInfo));
              }),
              Arg(c.error));
    // A refused argument leaves the receipt open with its line, so it has to be cancelled before
    // the next case.
    EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
    fprt.CancelReceipt();
  }
  EXPECT_EQ(port->Written(), "");
}

TEST_F(VorkReceiptTest, AcceptedCloseArguments) {
  struct Case {
    const char* what;
    const Model* model;
    const char16_t* account;
    int operInfo;
    std::string header;  // bytes 0..8
  };
  // The literals are split on purpose: in one piece, "\0" followed by the digit 0 would be read as
  // a single octal escape and the header would come out too short. The operator info 7 passes on
  // generation 2 because that layout does not send it.
  const Case cases[] = {
      {"gen 2 takes any account", &kGen2, u"", 7,
       "0\0\0\0\0"
       "0\0"
       "0\0"s},
      {"gen 1 digits", &kGen1, u"0123456789", 0,
       "0\0\0\0\0"
       "0\0"
       "0\0"s},
      {"gen 8 number and name", &kGen8, u"x", moiNumberName,
       "0\0"
       "80\0"
       "0\0"
       "0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Use(*c.model);
    port->ClearWrites();
    fprt.OpenReceipt(motSale);
    AddItem(u"A", "1");
    CloseOk(c.account, mptCash, "1", "0", u"", 0, static_cast<TVorkOperInfo>(c.operInfo));
    EXPECT_EQ(SentReceipt().substr(0, 9), c.header);
  }
}

// ---- Shared routines ---------------------------------------------------------

TEST_F(VorkReceiptTest, PriceBlockOfComposedDocuments) {
  Use(kGen9);
  fprt.SetRegisterDoc(mdsOpened, motSale);
  std::uint8_t block[46];
  // Filled with a value other than zero, so that padding the routine fails to write shows up in
  // the comparison.
  std::fill(std::begin(block), std::end(block), 0xEE);
  // A full 100 % adjustment keeps the quantity field intact.
  const auto flags = fprt.FillPriceData(mitItem, Money("12.3"), false, 7, 999999, -10000, 2500, 3,
                                        3, u"KG", block);
  // Here the tax index sits in the upper byte, unlike in the receipt lines: 0x0300 for index 3 and
  // 0x80 for the negative adjustment.
  EXPECT_EQ(flags, 0x0380);
  // The block is 3 + 7 + 6 + 12 + 12 + 6 = 46 bytes. Its limits are wider than those of a receipt
  // line: codes go up to 999999 and the adjustment up to 100 %, which is written "100" because
  // "100.00" and its terminator would need 7 bytes in a field of 6.
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(block), 46),
      F("7", 3) + F("999999", 7) + F("100", 6) + F("2.500", 12) + F("12.30", 12) + F("KG", 6));
  EXPECT_EQ(Fails([&] {
              fprt.FillPriceData(mitItem, Money("1"), false, 1, 1000000, 0, -1, 0, 0, u"", block);
            }),
            Arg(arg::kItemCode));
  // A zero or negative amount adjustment is sent as its absolute value.
  EXPECT_EQ(fprt.FillPriceData(mitVoidAmountAdj, Money("-5"), true, 1, 0, 0, -1, 0, 1, u"", block),
            0x01C0);
  // The price starts at 28, after the department, code, adjustment and quantity (3 + 7 + 6 + 12).
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 28, 12), F("5.00", 12));
  EXPECT_EQ(fprt.FillPriceData(mitAmountAdj, Money("0"), false, 1, 0, 0, -1, 0, 0, u"", block),
            0x80);
  // The smallest raw value cannot be negated in 64 bits, so it has to be refused instead of being
  // turned into an absolute value.
  EXPECT_EQ(Fails([&] {
              fprt.FillPriceData(mitAmountAdj, Currency::FromRaw(INT64_MIN), false, 1, 0, 0, -1, 0,
                                 0, u"", block);
            }),
            Arg(arg::kItemSum));
}

TEST_F(VorkReceiptTest, FormDocumentsCarryAmountTareAndDepartmentOnly) {
  Use(kGen9);
  // Without the journal, department 0 is accepted; the end of the test turns it on again and
  // expects the refusal.
  fprt.SetEKLZ(false);
  fprt.SetRegisterDoc(mdsForm, motSale);
  std::uint8_t block[46] = {};
  // Department 0 is allowed here, but never one beyond two digits.
  EXPECT_EQ(fprt.FillPriceData(mitItem, Money("1"), true, 0, -5, 99999, 5, 9, 0, u"", block), 0x40);
  // The 25 zero bytes are the code, adjustment and quantity fields (7 + 6 + 12). The values passed
  // for them are outside the usual limits, but they are neither checked nor sent in a form.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 46).substr(0, 40),
            F("0", 3) + std::string(25, '\0') + F("1.00", 12));
  EXPECT_EQ(Fails([&] {
              fprt.FillPriceData(mitItem, Money("1"), false, 123, 0, 0, -1, 0, 0, u"", block);
            }),
            Arg(arg::kDepartNum));
  fprt.SetEKLZ(true);
  EXPECT_EQ(
      Fails([&] { fprt.FillPriceData(mitItem, Money("1"), false, 0, 0, 0, -1, 0, 0, u"", block); }),
      Arg(arg::kDepartNum));
}

TEST_F(VorkReceiptTest, PaymentFieldOfOtherSizes) {
  Use(kGen9);
  fprt.SetRegisterDoc(mdsOpened, motSale);
  // The size of the array passed in decides what fits, so the same routine serves the 21 bytes of
  // a receipt and this larger field.
  std::uint8_t field[30];
  std::fill(std::begin(field), std::end(field), 0xEE);
  // Together the sums are 99999999.99, exactly the largest amount. Each takes 11 characters and a
  // terminator, so the 24 bytes fit here, though they would not fit in a receipt's field.
  EXPECT_EQ(fprt.FillPayInfo(mptCashCredit, Money("50000000"), Money("49999999.99"), u"", field),
            '3');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 30),
            F("50000000.00", 12) + F("49999999.99", 18));
  std::uint8_t small[5];
  // "100.00" with its terminator needs 7 bytes. The sum is refused, not shortened, as a cut amount
  // would be a different amount.
  EXPECT_EQ(Fails([&] { fprt.FillPayInfo(mptCash, Money("100"), {}, u"", small); }),
            Arg(arg::kPaySum));
}

// ---- Closing -----------------------------------------------------------------

TEST_F(VorkReceiptTest, FailedCloseKeepsTheReceiptForARetry) {
  fprt.OpenReceipt(motSale);
  AddItem(u"A", "1", 1, 1, 0, 2, 0, 1);
  AddItem(u"B", "2", 2, 2, 0, 1, 0, 2);
  AnswerLastDoc(41, '0');
  Answer('K', "", "0015");  // the register refuses it
  EXPECT_EQ(Fails([&] { fprt.CloseReceipt(u"7", mptCash, Money("5"), {}, u"", 1, moiName); }),
            Err(EVorkEcrError(0x15)));
  // The register's refusal must not cost the caller the lines entered so far: the receipt stays
  // open with its type.
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  const std::string first = SentReceipt();
  // Clears the refused 'K', since SentReceipt expects a single one.
  port->ClearWrites();
  // The same receipt goes again, header and every line.
  CloseOk(u"7", mptCash, "5", "0", u"", 1, moiName);
  EXPECT_EQ(SentReceipt(), first);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);

  // A failure of the close's own arguments also keeps the lines.
  fprt.OpenReceipt(motSale);
  AddItem(u"C", "3");
  // The 11 copies do not fit the one-digit field. No reply is queued because the check comes
  // before any traffic.
  EXPECT_NE(Fails([&] { fprt.CloseReceipt(u"", mptCash, Money("1"), {}, u"", 11, moiName); }), "");
  port->ClearWrites();
  CloseOk(u"", mptCash, "3");
  EXPECT_EQ(SentReceipt(), Header('0', "00", '0', '0', "3.00", "", "1") +
                               Item("C", "00", "1", "0", "", "", "3.00"));
}

// The state of the last-document record after the interruption, and whether the receipt should
// then count as printed.
struct InterruptCase {
  const char* what;
  int numberAfter;
  char typeAfter;
  bool printed;
};

TEST_F(VorkReceiptTest, InterruptedPrintIsCheckedAgainstTheLastDocument) {
  // The record read before the close has number 41, and a refund has type '1'. The receipt counts
  // as printed only if the number has moved on to 42 and the type is that of the receipt. The same
  // number means that nothing came out; 42 with type '0' is some other document.
  const InterruptCase cases[] = {
      {"printed", 42, '1', true},
      {"not printed", 41, '1', false},
      {"another document", 42, '0', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port->ClearWrites();
    fprt.OpenReceipt(motRefund);
    AddItem(u"A", "1");
    AnswerLastDoc(41, '1');
    Answer('K', "", "000A");
    AnswerLastDoc(c.numberAfter, c.typeAfter);
    const std::string r =
        Fails([&] { fprt.CloseReceipt(u"", mptCash, Money("1"), {}, u"", 0, moiNumber); });
    std::vector<char> letters;
    for (const auto& f : Sent()) letters.push_back(f.letter);
    // One 'K' between two queries: the receipt is not sent again by itself, even when the record
    // shows that it was not printed.
    EXPECT_THAT(letters, ::testing::ElementsAre('J', 'K', 'J'));
    if (c.printed) {
      EXPECT_EQ(r, "");
      EXPECT_EQ(fprt.ErrCode(), 0);
      EXPECT_EQ(fprt.DocStatus(), mdsClosed);
    } else {
      EXPECT_EQ(r, Err(EVorkEcrError(10)));
      EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
      fprt.CancelReceipt();
    }
  }
  // Every queued reply was used, so the cases did not end before their second query.
  EXPECT_TRUE(replies.empty());
}

// Types from 128 on are read modulo 128, and the receipt is of the reduced
// type throughout: its lines, its payment rules and the recovery after an
// interrupted print.
TEST_F(VorkReceiptTest, OperationTypeIsKeptModulo128) {
  const auto sale = static_cast<TVorkOperType>(128 + motSale);
  fprt.OpenReceipt(sale);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  AddItem(u"A", "1");
  AnswerLastDoc(41, '0');
  Answer('K', "", "000A");
  AnswerLastDoc(42, '0');
  EXPECT_EQ(Fails([&] { fprt.CloseReceipt(u"", mptCash, Money("1"), {}, u"", 0, moiNumber); }), "");
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  std::string letters;
  for (const auto& f : Sent()) letters += f.letter;
  EXPECT_EQ(letters, "JKJ");  // printed once, recognised as printed

  // A cash-in must follow the payment rules of the reduced type: were 128 still in it, the card
  // would not be recognised as forbidden for this operation.
  fprt.OpenReceipt(static_cast<TVorkOperType>(128 + motCashIn));
  EXPECT_EQ(fprt.CurrentOper(), motCashIn);
  AddItem(u"A", "1");
  EXPECT_EQ(Fails([&] { fprt.CloseReceipt(u"", mptCard, {}, {}, u"", 0, moiNumber); }),
            Arg(arg::kPayTypeForbidden));
  // The refused cash-in has asked the register for nothing, and the first receipt has used up its
  // three replies.
  EXPECT_TRUE(replies.empty());
}

TEST_F(VorkReceiptTest, FirstReceiptOnAFreshRegisterIsRecognisedAsPrinted) {
  // No document yet: the record says "none" (number 0).
  fprt.OpenReceipt(motSale);
  AddItem(u"A", "1");
  std::string none(70, '\0');
  // The number field is left as zero bytes and the type reads "FF". The step from this record to
  // number 1 has to count like the one from 41 to 42.
  none.replace(23, 2, "FF");
  Answer('J', none);
  Answer('K', "", "000A");
  AnswerLastDoc(1, '0');
  // Called without Fails, so an exception here fails the test.
  fprt.CloseReceipt(u"", mptCash, Money("1"), {}, u"", 0, moiNumber);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
}

TEST_F(VorkReceiptTest, RegisterStateDropsTheCachedReceipt) {
  fprt.OpenReceipt(motSale);
  AddItem(u"A", "1");
  // A reply before identification (generation 0) forgets everything.
  fprt.SetGeneration(0);
  Answer('J', std::string(42, '\0'));
  // Whether the query itself succeeds is of no interest; only what it does to the cached receipt
  // is checked.
  try {
    fprt.QueryLastDocInfo();
  } catch (const EVorkError&) {
  }
  Use(kGen8);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  // Use has set the register's document to closed, so the status alone would prove little. The
  // refused line shows that the receipt held by the component is gone too.
  EXPECT_EQ(Fails([&] { AddItem(u"A", "1"); }), Err(EVorkNoDocument()));
}

}  // namespace
}  // namespace vorkfprt
