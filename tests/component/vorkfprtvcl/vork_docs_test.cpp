// Custom and composed documents on a fake port: the 'N', 'P', 'S' and 'T'
// frames byte for byte, the record layouts of each generation, the placement
// rules and capacity of the property buffer, the required properties and the
// close arguments of a custom document, and the document states.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/fake_serial_port.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using fiscal::Currency;
using test::Fails;
using test::SentFrame;

// Checks the register driver's document calls in two ways. VorkDocsTest gives the driver a fake
// port that hands out one queued reply per frame: a test queues the answers first, calls the
// driver, then splits the written bytes back into frames and compares them. Its Use() switches the
// driver between register generations without an exchange, and DocsFPrt opens up the held records
// and the reported status. VorkDocsE2E makes the same kind of calls against an emulated register
// and looks at what that printed. Errors are compared as code pairs built by Err() and Arg().
Currency Money(const char* text) { return *Currency::Parse(text); }
// Joins both codes as "code/codeEx", so a comparison catches a wrong extended code as well and
// does not depend on the message text.
std::string Err(const EVorkError& e) {
  return std::to_string(e.Code()) + "/" + std::to_string(e.CodeEx());
}
std::string Arg(int code) { return Err(EVorkInvalidArg(code)); }

// Pads with NUL bytes up to the field width, as the frames do. A text longer than the width would
// be cut without notice, so the expected values must fit.
std::string F(const std::string& text, std::size_t size) {
  std::string s = text;
  s.resize(size, '\0');
  return s;
}

// Gives the tests access to driver state that is otherwise reached only through an exchange with a
// register.
class DocsFPrt : public test::RecordsFPrt {
 public:
  using TVorkelFPrt::ResetDocuments;
  void SetEKLZ(bool on) { eklzSupported_ = on; }
  // Puts the status where a register's reply would leave it, so a test can start from a known
  // state without a frame being sent.
  void SetRegisterDoc(TVorkDocStatus s, TVorkOperType o = motUnknown) {
    values_.DocStatus = s;
    values_.CurrentOper = o;
  }
  int PropertyCount() const { return docPropCount_; }
  // Copies the raw bytes of one held record. The length comes from DocPropertySize(), which
  // follows the identified generation, so read a record before switching to another model.
  std::string Record(int i) const {
    return std::string(reinterpret_cast<const char*>(docProps_[i]),
                       static_cast<std::size_t>(DocPropertySize()));
  }
};

// One register variant as the tests set it up. docInfoSize is the length of its last-document
// reply: LastDoc() builds the longest form and cuts it to this many bytes.
struct Model {
  TVorkEcrModel model;
  int generation;
  bool eklz;
  int subVersion;
  int docInfoSize;
};
constexpr Model kGen1{memTaF, 1, false, 0, 42};
constexpr Model kGen2{memTaF, 2, false, 0, 42};
constexpr Model kGen3{memTcK, 3, true, 0, 48};
constexpr Model kGen6{memTbF, 6, false, 0, 48};
constexpr Model kGen7{memTdK, 7, true, 0, 54};
// Same register as kGen7 apart from the subversion. With 0x300 its 'S' replies carry the
// last-document data, and the mode byte of the 'S' head has 10 added to it.
constexpr Model kGen7Quick{memTdK, 7, true, 0x300, 54};
constexpr Model kGen8{memTaK, 8, true, 0, 70};

class VorkDocsTest : public ::testing::Test {
 protected:
  // Opens the driver on a fake port and leaves it set up as generation 3. The driver owns the
  // port, so the raw pointer kept here is valid only as long as the driver holds it.
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // The reply goes out when the end byte arrives as a chunk of its own, which means the whole
      // request is already written. With no reply queued the port stays silent.
      if (chunk == "\x03" && !replies.empty()) {
        p.PushInput(replies.front());
        replies.pop_front();
      }
    });
    fprt.OnStatusUpdate = [this](TVorkelFPrt&) { ++statusUpdates; };
    Use(kGen3);
  }

  // Switches the driver to another register whose document is closed. Tests call this with a
  // custom document still held and open a new one right after, so the switch has to leave no
  // document behind.
  void Use(const Model& m) {
    fprt.Identify(m.model, m.generation, 0x100, m.subVersion);
    fprt.SetEKLZ(m.eklz);
    fprt.SetRegisterDoc(mdsClosed);
    fprt.SetProtocolField(mprBS);
    docInfoSize = m.docInfoSize;
  }

  // Queues one reply. Replies are used up strictly in the order of the calls, one for each
  // request, so a test must queue them in the order in which the driver will ask. The error is
  // given as hexadecimal digits: "000A" is error 10.
  void Answer(char letter, const std::string& data = "", const std::string& error = "0000",
              const std::string& status = "0000") {
    replies.push_back(test::Reply(letter, status, error, "00", data));
  }
  std::string LastDoc(int number, char type) const {
    // The reply is a block of NUL-separated fields at fixed offsets. Each value overwrites its own
    // length only, so the separators survive. Cutting at docInfoSize drops the later fields: with
    // 42 bytes the reply ends before the field at 42, with 48 before the one at 48.
    std::string s(70, '\0');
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
    return s.substr(0, static_cast<std::size_t>(docInfoSize));
  }
  void AnswerLastDoc(int number, char type) { Answer('J', LastDoc(number, type)); }

  // Splits everything written so far into frames. The letter follows the start byte, the data
  // begins 7 bytes after the start byte, and the last two bytes before the end byte are not data.
  // An empty frame therefore has its end byte 9 places after the start; anything shorter or
  // without an end stops the scan.
  std::vector<SentFrame> Sent() const {
    std::vector<SentFrame> out;
    const std::string w = port->Written();
    std::size_t pos = 0;
    while ((pos = w.find('\x02', pos)) != std::string::npos) {
      const std::size_t end = w.find('\x03', pos);
      if (end == std::string::npos || end < pos + 9) break;
      out.push_back({w[pos + 1], w.substr(pos + 7, end - pos - 9)});
      pos = end + 1;
    }
    return out;
  }
  std::string Letters() const {
    std::string s;
    for (const auto& f : Sent()) s += f.letter;
    return s;
  }
  // Returns the data of the first frame with this letter since the writes were cleared. A test
  // that sends the same letter again has to call ClearWrites() in between to see the newer frame.
  std::string LastData(char letter) const {
    for (const auto& f : Sent())
      if (f.letter == letter) return f.data;
    return "<none>";
  }

  // Every property a custom receipt for a card sale needs, from Y 1 down.
  // A form document takes no total.
  void AddRequired(int skip = -1, bool form = false) {
    // Y moves on even for a property that is left out, so each property keeps its line: the
    // account is on 7, the item on 9, the payment on 11 and the fiscal sign on 12. Tests rely on
    // this when they fill the gap themselves or look for a Y in a record.
    int y = 1;
    auto add = [&](int code, auto f) {
      if (code != skip && !(form && code == mpcTotal)) f(y);
      ++y;
    };
    add(0, [&](int yy) { fprt.AddSerialNumber(0, 0, yy); });
    add(1, [&](int yy) { fprt.AddHeaderLine(1, 0, 0, yy); });
    add(5, [&](int yy) { fprt.AddDateTime(0, 0, yy); });
    add(6, [&](int yy) { fprt.AddOperInfo(moiNumber, 0, 0, yy); });
    add(7, [&](int yy) { fprt.AddDocNumber(0, 0, yy); });
    add(8, [&](int yy) { fprt.AddReceiptNumber(0, 0, yy); });
    add(9, [&](int yy) { fprt.AddAccount(u"123", 0, 0, yy); });
    add(10, [&](int yy) { fprt.AddTaxPayerNumber(0, 0, yy); });
    add(11, [&](int yy) {
      fprt.AddItem(mitItem, Money("10"), false, 1, 0, 0, -1, 0, 0, u"", 0, 0, yy, 0);
    });
    add(12, [&](int yy) { fprt.AddTotal(0, 0, yy, 0); });
    add(13, [&](int yy) { fprt.AddPay(mptCard, {}, {}, u"VISA", 0, 0, yy, 0); });
    // The sign comes last and on the lowest line because a sign level with or above an earlier
    // property would be refused. Its X of 10 is what the copy offset of 37 in the close tests
    // depends on.
    add(20, [&](int yy) { fprt.AddFiscalSign(0, 10, yy); });
  }
  // Closes with layout flags 1 and no copies down. The payment type counts only when the document
  // holds no payment property.
  void CloseCustom(TVorkPayType pay = mptCash, int hCopies = 0, int offset2 = 0,
                   int fiscalIndex = 0) {
    fprt.CloseCustomDoc(pay, 1, hCopies, 0, 0, offset2, 0, fiscalIndex);
  }

  DocsFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
  std::deque<std::string> replies;
  int statusUpdates = 0;
  int docInfoSize = 48;
};

// ---- Record layouts -----------------------------------------------------------

TEST_F(VorkDocsTest, V03RecordsAndPrintPortionGolden) {
  // Opening, adding and the item go to memory only, hence the check for no letters before the
  // buffer is printed. The item's quantity 1500 with three decimals becomes "1.500" in the record.
  fprt.OpenFiscalDoc(motSale);
  EXPECT_EQ(fprt.DocStatus(), mdsCached);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  fprt.AddCustom(u"Hi", 0, 5, 12);
  fprt.AddItem(mitItem, Money("12.50"), false, 1, 7, 0, 1500, 3, 2, u"kg", 0, 0, 20, 0);
  EXPECT_TRUE(Letters().empty());
  // Status 0100 tells the driver that the register now has a sale open. The local state moves from
  // cached to opened on the strength of this reply.
  Answer('S', "", "0000", "0100");
  fprt.PrintFiscalDocBuffer();

  // clang-format off
  const std::string head = "0\0"s "00\0"s "2\0\0\0"s;
  const std::string custom = "99\0"s "0020\0"s "5\0\0"s "12\0\0"s + std::string(5, '\0') +
                             F("Hi", 40) + '\0';
  // clang-format on
  const std::string price =
      F("1", 3) + F("7", 7) + F("", 6) + F("1.500", 12) + F("12.50", 12) + F("kg", 5);
  // clang-format off
  const std::string item = "11\0"s "0222\0"s "0\0\0"s "20\0\0"s + price + '\0';
  // clang-format on
  ASSERT_EQ(custom.size(), 61u);
  // Both kinds of record have the same length: 15 bytes of code, flags and position, then 45 bytes
  // of data and a closing NUL. For free text the first 5 data bytes stay empty and the text starts
  // at byte 20.
  ASSERT_EQ(item.size(), 61u);
  EXPECT_EQ(Sent(), (std::vector<SentFrame>{{'S', head + custom + item}}));
  // The register reports the document open now.
  EXPECT_EQ(fprt.DocStatus(), mdsOpened);
  // A printed portion is dropped from the buffer, so the next portion does not send it again.
  EXPECT_EQ(fprt.PropertyCount(), 0);
}

TEST_F(VorkDocsTest, Generation8RecordTakesThreeDigitPositions) {
  // Y has a four-byte field here, so 120 fits with its NUL and the record grows to 54 bytes: 13
  // for the prefix and 41 for the data. The text is exactly 40 characters, the most that the field
  // takes before its closing NUL.
  Use(kGen8);
  fprt.OpenCustomDoc(true, motSale);
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  fprt.AddCustom(std::u16string(text.begin(), text.end()), 0xC0, 7, 120);
  fprt.AddChange(0, 3, 121, 39);
  // clang-format off
  EXPECT_EQ(fprt.Record(0), "99\0"s "00\0"s "7\0\0"s "120\0"s + text + '\0');
  // clang-format on
  // The value position takes the last two data bytes.
  // clang-format off
  EXPECT_EQ(fprt.Record(1), "14\0"s "30\0"s "3\0\0"s "121\0"s + F("", 38) + "39\0"s);
  // clang-format on
  EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 0, 1000); }), Arg(arg::kPropertyOffset));
  // The form document refuses a total before its value position is looked at. On a receipt,
  // position 40 gives the offset error instead, as the generation 6 test below shows.
  EXPECT_EQ(Fails([&] { fprt.AddTotal(0, 0, 1, 40); }), Err(EVorkForbidden(forbidden::kTotal)));
}

TEST_F(VorkDocsTest, ShortRecordsOfGenerations1And2And6) {
  Use(kGen6);
  // X and Y are both 99 here, the largest values that fit the three-byte fields of the short
  // record. The value position 39 is likewise the last one accepted.
  fprt.OpenCustomDoc(false, motSale);
  fprt.AddCustom(u"Z", 0x04, 99, 99);
  fprt.AddTotal(0, 1, 50, 39);
  // clang-format off
  EXPECT_EQ(fprt.Record(0), "99\0"s "31\0"s "99\0"s "99\0"s + F("Z", 40) + '\0');
  EXPECT_EQ(fprt.Record(1), "12\0"s "00\0"s "1\0\0"s "50\0"s + F("", 38) + "39\0"s);
  // clang-format on
  // The short record has no room for three digits: refused, not mangled.
  for (const Model& m : {kGen1, kGen2, kGen6}) {
    SCOPED_TRACE(m.generation);
    Use(m);
    fprt.OpenCustomDoc(false, motSale);
    EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 0, 100); }), Arg(arg::kPropertyOffset));
    EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 100, 1); }), Arg(arg::kPropertyOffset));
    EXPECT_EQ(fprt.PropertyCount(), 0);
    fprt.CancelCustomDoc();
  }
  // Only generations 6 and 8 take a value position.
  Use(kGen2);
  // The value position 77 would be out of range on generation 6. Here it is neither checked nor
  // written, and the 41 data bytes stay empty.
  fprt.OpenCustomDoc(false, motSale);
  fprt.AddTotal(0, 1, 5, 77);
  // clang-format off
  EXPECT_EQ(fprt.Record(0), "12\0"s "00\0"s "1\0\0"s "5\0\0"s + F("", 41));
  // clang-format on
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  EXPECT_EQ(Fails([&] { fprt.AddTotal(0, 1, 5, 40); }), Arg(arg::kPropertyOffset));
}

// ---- Custom documents ----------------------------------------------------------

TEST_F(VorkDocsTest, CustomReceiptFrameGolden) {
  // The document gets a copy across at offset 37 and asks for the fiscal sign on imprint 1. The
  // 'J' request comes first, so the driver knows the last document before it sends the new one.
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  EXPECT_EQ(fprt.DocStatus(), mdsCustom);
  EXPECT_EQ(statusUpdates, 1);
  AddRequired();
  // This register has not printed a document yet: number 0 and type "FF" in place of an operation
  // digit.
  Answer('J', LastDoc(0, 'F').replace(23, 2, "FF"));
  Answer('N');
  const int before = statusUpdates;
  // The call names cash, yet the header below carries kind 2. The card payment property held in
  // the document wins over the argument.
  CloseCustom(mptCash, 1, 37, 1);
  EXPECT_EQ(Letters(), "JN");
  const std::string data = LastData('N');
  // Header: operation, layout flags (1 | index 1 << 4), copies across and
  // down, three offsets, payment kind of the card payment, 12 records.
  // clang-format off
  const std::string header = "0\0"s "11\0"s "1\0"s "0\0"s "0\0\0"s "37\0"s "0\0\0"s "2\0"s
                             "12\0\0"s;
  // clang-format on
  ASSERT_EQ(header.size(), 24u);
  // The header is 2 + 3 + 2 + 2 + 3 + 3 + 3 + 2 + 4 = 24 bytes, and each of the 12 records takes
  // 53 on this generation.
  ASSERT_EQ(data.size(), 24u + 12u * 53u);
  EXPECT_EQ(data.substr(0, 24), header);
  // clang-format off
  EXPECT_EQ(data.substr(24, 53), "00\0"s "00\0"s "0\0\0"s "1\0\0"s + F("", 41));
  // clang-format on
  // The item line keeps the price block (38 bytes) in its data.
  // clang-format off
  EXPECT_EQ(data.substr(24 + 8 * 53, 53),
            "11\0"s "00\0"s "0\0\0"s "9\0\0"s + F("1", 3) + F("0", 5) + F("", 6) + F("", 12) +
                F("10.00", 12) + F("0", 3));
  // clang-format on
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.CurrentOper(), motUnknown);
  EXPECT_EQ(fprt.PropertyCount(), 0);
  EXPECT_GT(statusUpdates, before);
  // The new receipt changes the register's totals, so counters read earlier may no longer be used.
  EXPECT_FALSE(fprt.CountersValid());
}

TEST_F(VorkDocsTest, Generation1HeaderTakesTheFlagsByte) {
  // Flags 0x135 are sent as "35": only the low byte goes into the two hexadecimal digits. The
  // index 99, which generation 6 refuses, has no effect here.
  Use(kGen1);
  fprt.OpenCustomDoc(false, motRefund);
  // Leaving out the payment gives 11 records. That is allowed because the document is a refund,
  // and the account is the seventh record, on Y 7.
  AddRequired(mpcPay);
  AnswerLastDoc(1, '0');
  Answer('N');
  // No imprint index on generation 1: the flags go as they are.
  fprt.CloseCustomDoc(mptCash, 0x135, 0, 0, 0, 0, 0, 99);
  const std::string data = LastData('N');
  // clang-format off
  EXPECT_EQ(data.substr(0, 24), "1\0"s "35\0"s "0\0"s "0\0"s "0\0\0"s "0\0\0"s "0\0\0"s
                                "0\0"s "11\0\0"s);
  EXPECT_EQ(data.substr(24, 53), "00\0"s "00\0"s "0\0\0"s "1\0\0"s + F("", 41));
  EXPECT_EQ(data.substr(24 + 6 * 53, 53), "09\0"s "00\0"s "0\0\0"s "7\0\0"s + F("123", 41));
  // clang-format on
}

// Follows a form from opening to the 'P' frame. It closes without receipt number, total, payment
// or change, and the offsets 1, 2 and 3 go into the header in the order of the arguments.
TEST_F(VorkDocsTest, FormDocumentIsSentAsP) {
  Use(kGen8);
  fprt.OpenCustomDoc(true, motRefund);
  EXPECT_EQ(fprt.DocStatus(), mdsForm);
  EXPECT_EQ(fprt.CurrentOper(), motRefund);
  fprt.AddSerialNumber(0, 0, 1);
  fprt.AddHeaderLine(2, 0, 0, 2);
  fprt.AddDateTime(0, 0, 3);
  fprt.AddOperInfo(moiName, 0, 0, 4);
  fprt.AddDocNumber(0, 0, 5);
  fprt.AddTaxPayerNumber(0, 0, 6);
  fprt.AddItem(mitItem, Money("3"), false, 2, 0, 0, -1, 0, 1, u"", 0, 0, 7, 0);
  EXPECT_EQ(
      Fails([&] { fprt.AddItem(mitItem, Money("3"), false, 2, 0, 0, -1, 0, 1, u"", 0, 0, 8, 0); }),
      Err(EVorkDuplication(mpcItem)));
  // The second item was refused and left no record, so Y 8 is still free. With the sign and the
  // EKLZ data the document has 9 records.
  fprt.AddFiscalSign(0, 0, 8);
  fprt.AddEKLZData(0, 0, 9);
  AnswerLastDoc(5, '1');
  Answer('P');
  fprt.CloseCustomDoc(mptCash, 0x0E, 0, 0, 1, 2, 3, 0);
  EXPECT_EQ(Letters(), "JP");
  const std::string data = LastData('P');
  // clang-format off
  EXPECT_EQ(data.substr(0, 24), "1\0"s "0E\0"s "0\0"s "0\0"s "1\0\0"s "2\0\0"s "3\0\0"s "0\0"s
                                "9\0\0\0"s);
  // clang-format on
  EXPECT_EQ(data.size(), 24u + 9u * 54u);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
}

// A row leaves one property out. An expected value of -1 means that the close must succeed without
// it.
struct RequiredCase {
  int skip;  // property left out
  Model model;
  int expected;  // the missing property reported
};

// The account is the property whose need depends on the generation: generation 1 insists on it,
// generation 6 does without. The other rows leave out something that a card sale on generation 6
// must have.
TEST_F(VorkDocsTest, RequiredPropertiesAreCheckedInOrder) {
  // clang-format off
  const RequiredCase cases[] = {
      {0, kGen6, 0},   {1, kGen6, 1},  {5, kGen6, 5},   {6, kGen6, 6},   {7, kGen6, 7},
      {8, kGen6, 8},   {10, kGen6, 10}, {11, kGen6, 11}, {12, kGen6, 12}, {13, kGen6, 13},
      {20, kGen6, 20}, {9, kGen1, 9},  {9, kGen6, -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    SCOPED_TRACE(c.model.generation);
    Use(c.model);
    port->ClearWrites();
    fprt.OpenCustomDoc(false, motSale);
    AddRequired(c.skip);
    if (c.expected < 0) {
      AnswerLastDoc(1, '0');
      Answer('N');
      // Fails() yields an empty string when the call throws nothing, so "" stands for success here
      // and in the tests below.
      EXPECT_EQ(Fails([&] { CloseCustom(); }), "");
      continue;
    }
    EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkNoProperty(c.expected)));
    // The check runs before the first request. Nothing has been sent, and the document stays open
    // so that the missing property can still be added.
    EXPECT_EQ(Letters(), "");
    EXPECT_EQ(fprt.DocStatus(), mdsCustom);
    fprt.CancelCustomDoc();
  }
}

TEST_F(VorkDocsTest, HeaderLineMayBeAGraphicHeaderOrAnyLine) {
  // The form document needs neither receipt number, total nor payment.
  Use(kGen6);
  fprt.OpenCustomDoc(true, motSale);
  AddRequired(1, true);
  EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkNoProperty(1)));
  fprt.AddHeaderLine(4, 0, 0, 2);
  AnswerLastDoc(1, '0');
  Answer('P');
  EXPECT_EQ(Fails([&] { CloseCustom(); }), "");
}

// Paying 10 for an item of 10 leaves nothing to give back, but the change property is demanded all
// the same. It goes on Y 12, level with the sign, which is accepted because the sign was added
// first.
TEST_F(VorkDocsTest, ChangeIsRequiredForCashPayments) {
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  AddRequired(13);
  fprt.AddPay(mptCash, Money("10"), {}, u"", 0, 0, 11, 0);
  EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkNoProperty(mpcChange)));
  fprt.AddChange(0, 0, 12, 0);
  AnswerLastDoc(1, '0');
  Answer('N');
  EXPECT_EQ(Fails([&] { CloseCustom(); }), "");
  // A refund needs no payment at all.
  fprt.OpenCustomDoc(false, motRefund);
  AddRequired(13);
  AnswerLastDoc(2, '1');
  Answer('N');
  EXPECT_EQ(Fails([&] { CloseCustom(); }), "");
}

// Arguments of one close and its outcome. An empty expected string means that the document is
// printed.
struct CloseArgCase {
  const char* what;
  TVorkPayType pay;
  int hCopies, vCopies, offset1, offset2, offset3, fiscalIndex;
  std::string expected;
};

// Copies run from 0 to 9 and offsets from 0 to 99. The overlap rule applies only with a copy
// across: the sign at X 10 blocks everything below 10 + 27 = 37. One copy each way makes 2 * 2 = 4
// imprints, so the index ends at 3. Nine each way would make 100, but the index has only four bits
// and ends at 15.
TEST_F(VorkDocsTest, CloseArgumentsAreChecked) {
  // The fiscal sign is at X 10, so a copy across must start at 37.
  const CloseArgCase cases[] = {
      {"copies across", mptCash, 10, 0, 0, 37, 0, 0, Arg(arg::kCopyCount)},
      {"copies down", mptCash, 0, -1, 0, 0, 0, 0, Arg(arg::kCopyCount)},
      {"offset 1", mptCash, 0, 0, 100, 0, 0, 0, Arg(arg::kImprintOffset)},
      {"offset 2", mptCash, 0, 0, 0, -1, 0, 0, Arg(arg::kImprintOffset)},
      {"offset 3", mptCash, 0, 0, 0, 0, 100, 0, Arg(arg::kImprintOffset)},
      {"copy over the sign", mptCash, 1, 0, 0, 36, 0, 0, Arg(arg::kCopyOverlapsFiscalSign)},
      {"copy beside the sign", mptCash, 1, 0, 0, 37, 0, 0, ""},
      {"no copy, any offset", mptCash, 0, 0, 0, 5, 0, 0, ""},
      {"index past the imprints", mptCash, 1, 1, 0, 37, 0, 4, Arg(arg::kImprintIndex)},
      {"last imprint", mptCash, 1, 1, 0, 37, 0, 3, ""},
      {"negative index", mptCash, 0, 0, 0, 0, 0, -1, Arg(arg::kImprintIndex)},
      {"index beyond four bits", mptCash, 9, 9, 0, 37, 0, 16, Arg(arg::kImprintIndex)},
      {"index 15", mptCash, 9, 9, 0, 37, 0, 15, ""},
  };
  Use(kGen6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port->ClearWrites();
    fprt.OpenCustomDoc(false, motSale);
    AddRequired();
    if (c.expected.empty()) {
      AnswerLastDoc(1, '0');
      Answer('N');
    }
    EXPECT_EQ(Fails([&] {
                fprt.CloseCustomDoc(c.pay, 0, c.hCopies, c.vCopies, c.offset1, c.offset2, c.offset3,
                                    c.fiscalIndex);
              }),
              c.expected);
    if (!c.expected.empty()) {
      EXPECT_EQ(Letters(), "");
      // A refused argument costs nothing: all 12 records are still held, and the close could be
      // repeated with better values.
      EXPECT_EQ(fprt.PropertyCount(), 12);
      fprt.CancelCustomDoc();
    } else if (c.fiscalIndex == 15) {
      // The index sits in the upper four bits of the flags byte. 15 << 4 with layout flags 0 gives
      // F0, found right after the two bytes of the operation.
      EXPECT_EQ(LastData('N').substr(2, 2), "F0");
    }
  }
}

struct PayKindCase {
  Model model;
  TVorkOperType oper;
  TVorkPayType pay;
  std::string expected;
};

// With no payment property the kind comes from the argument of the close. Mixed kinds are refused
// here, generation 2 refuses a card, and a cash-in refuses credit. The value 5 is not a known kind
// and gets a different error from a known kind that is forbidden.
TEST_F(VorkDocsTest, PayTypeWithoutPaymentProperty) {
  const PayKindCase cases[] = {
      {kGen6, motRefund, mptCard, ""},
      {kGen6, motRefund, mptCashCard, Arg(arg::kPayTypeForbidden)},
      {kGen6, motRefund, mptCashCredit, Arg(arg::kPayTypeForbidden)},
      {kGen6, motRefund, static_cast<TVorkPayType>(5), Arg(arg::kPayType)},
      {kGen6, motCashIn, mptCredit, Arg(arg::kPayTypeForbidden)},
      {kGen2, motRefund, mptCard, Arg(arg::kPayTypeForbidden)},
      {kGen2, motRefund, mptCash, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oper);
    SCOPED_TRACE(c.pay);
    Use(c.model);
    fprt.OpenCustomDoc(true, c.oper);
    AddRequired(13, true);
    if (c.expected.empty()) {
      AnswerLastDoc(1, '0');
      Answer('P');
    }
    EXPECT_EQ(Fails([&] { CloseCustom(c.pay); }), c.expected);
    // The payment kind is at byte 18 of the header: operation 2, flags 3, copies 2 + 2 and three
    // offsets of 3 bytes each come before it.
    if (c.expected.empty())
      EXPECT_EQ(LastData('P')[18], static_cast<char>('0' + c.pay));
    else
      fprt.CancelCustomDoc();
    // LastData() reads the first 'P' frame, so the next case needs an empty record of writes.
    port->ClearWrites();
  }
}

// Walks through the calls that do not fit the current state. The last check shows that they were
// all refused, or carried out in memory, without a request to the register.
TEST_F(VorkDocsTest, CustomDocumentStateErrors) {
  Use(kGen6);
  EXPECT_EQ(Fails([&] { fprt.CancelCustomDoc(); }), Err(EVorkNoDocument()));
  EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkNoDocument()));
  EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 0, 0); }), Err(EVorkNoDocument()));
  EXPECT_EQ(Fails([&] { fprt.OpenCustomDoc(false, motBuyingRefund); }), "");
  EXPECT_EQ(Fails([&] { fprt.OpenCustomDoc(false, motSale); }), Err(EVorkDocOpened()));
  // No records at all.
  EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkNoDocument()));
  fprt.CancelCustomDoc();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  // A standard receipt held here is another document.
  fprt.OpenReceipt(motSale);
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_EQ(Fails([&] { fprt.OpenCustomDoc(false, motSale); }), Err(EVorkDocOpened()));
  EXPECT_EQ(Fails([&] { fprt.CancelCustomDoc(); }), Err(EVorkForbidden(forbidden::kCustomDoc)));
  EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 0, 0); }),
            Err(EVorkForbidden(forbidden::kDocProperty)));
  fprt.CancelReceipt();
  // Operation types of other generations.
  EXPECT_EQ(Fails([&] { fprt.OpenCustomDoc(false, motRefundCashless); }),
            Arg(arg::kOperTypeUnsupported));
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  Use(kGen7);
  EXPECT_EQ(Fails([&] { fprt.OpenCustomDoc(false, motSale); }),
            Err(EVorkUnsupported(unsupported::kCustomDoc)));
  EXPECT_EQ(Letters(), "");
}

// An error reply to 'N' must not cost the user the document. The second close asks for the last
// document again and then sends exactly the same bytes.
TEST_F(VorkDocsTest, FailedCloseKeepsTheDocument) {
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  AddRequired();
  AnswerLastDoc(3, '0');
  Answer('N', "", "0002");
  EXPECT_EQ(Fails([&] { CloseCustom(); }), Err(EVorkEcrError(2)));
  EXPECT_EQ(fprt.DocStatus(), mdsCustom);
  EXPECT_EQ(fprt.PropertyCount(), 12);
  const std::string first = LastData('N');
  port->ClearWrites();
  AnswerLastDoc(3, '0');
  Answer('N');
  CloseCustom();
  EXPECT_EQ(LastData('N'), first);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
}

TEST_F(VorkDocsTest, CloseForgetsTheDocument) {
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  AddRequired();
  ASSERT_GT(fprt.PropertyCount(), 0);
  // Closing the driver drops the held records. The status becomes unknown rather than closed,
  // because without a connection nothing is known about the register's document.
  fprt.Close(true);
  EXPECT_EQ(fprt.PropertyCount(), 0);
  EXPECT_EQ(fprt.DocStatus(), mdsUnknown);
}

// What the register reports as its last document after an interrupted close, and whether the
// driver should take that as proof of printing.
struct InterruptCase {
  const char* what;
  int numberAfter;
  char typeAfter;
  bool printed;
};
// Before the close the last document is number 41. Only a new number together with the expected
// type counts as printed: 42 with type '0' does, 41 means that nothing was added, and 42 with type
// '1' is somebody else's document.
constexpr InterruptCase kInterruptCases[] = {
    {"printed", 42, '0', true},
    {"not printed", 41, '0', false},
    {"another document", 42, '1', false},
};

TEST_F(VorkDocsTest, InterruptedCustomDocumentIsCheckedAgainstTheLastDocument) {
  Use(kGen6);
  for (const auto& c : kInterruptCases) {
    SCOPED_TRACE(c.what);
    port->ClearWrites();
    fprt.OpenCustomDoc(false, motSale);
    AddRequired();
    AnswerLastDoc(41, '0');
    // Error 000A is 10, the interruption. It alone sends the driver back with a second 'J'; error
    // 2 in the test above is reported at once.
    Answer('N', "", "000A");
    AnswerLastDoc(c.numberAfter, c.typeAfter);
    const std::string r = Fails([&] { CloseCustom(); });
    EXPECT_EQ(Letters(), "JNJ");
    EXPECT_EQ(r, c.printed ? "" : Err(EVorkEcrError(10)));
    // A document found printed is closed as if no error had occurred. Otherwise it stays held, so
    // the caller can repeat the close without entering it again.
    EXPECT_EQ(fprt.DocStatus(), c.printed ? mdsClosed : mdsCustom);
    if (!c.printed) fprt.CancelCustomDoc();
  }
  // An empty queue proves that the driver asked exactly as often as planned. A skipped second 'J'
  // would leave a reply behind and shift the answers of the next case.
  EXPECT_TRUE(replies.empty());
}

// Types from 128 on are read modulo 128: the document is of the reduced type,
// which the recovery after an interrupted close looks for.
TEST_F(VorkDocsTest, OperationTypeIsKeptModulo128) {
  const auto sale = static_cast<TVorkOperType>(128 + motSale);
  Use(kGen6);
  fprt.OpenCustomDoc(false, sale);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  AddRequired();
  AnswerLastDoc(41, '0');
  Answer('N', "", "000A");
  AnswerLastDoc(42, '0');
  EXPECT_EQ(Fails([&] { CloseCustom(mptCard); }), "");
  EXPECT_EQ(Letters(), "JNJ");
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);

  Use(kGen7);
  port->ClearWrites();
  // The composed document reduces the type as well. If 128 were kept, the type '0' in the second
  // 'J' reply would not match, and the printed document would be taken for a failure.
  fprt.OpenFiscalDoc(sale);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  fprt.AddCustom(u"A", 0, 0, 1);
  AnswerLastDoc(41, '0');
  Answer('S', "", "000A", "0000");
  AnswerLastDoc(42, '0');
  EXPECT_EQ(Fails([&] { fprt.CloseFiscalDoc(); }), "");
  EXPECT_EQ(Letters(), "JSJ");
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_TRUE(replies.empty());
}

// ---- Placement and capacity ---------------------------------------------------

struct PlacementStep {
  int code;  // 0..20 required, 22 EKLZ data, 99 free text
  int y;
};
// Steps run in order on a fresh document. Only the result of the last one is compared, so the
// earlier steps must be valid by themselves.
struct PlacementCase {
  const char* what;
  Model model;
  std::vector<PlacementStep> steps;
  std::string last;  // outcome of the last step
};

// Y grows downwards. A sign added after a date must be strictly below it, so 25 against 25 fails,
// while a date added after the sign may share its line. Free text may go below the sign on
// generation 6 but not on generation 1. With EKLZ data at 30 on generation 8, text on 30 passes
// and text on 31 is refused.
TEST_F(VorkDocsTest, PlacementRules) {
  // clang-format off
  const PlacementCase cases[] = {
      {"sign above a date", kGen6, {{5, 25}, {20, 20}}, Arg(arg::kFiscalSignNotLowest)},
      {"sign level with a date", kGen6, {{5, 25}, {20, 25}}, Arg(arg::kFiscalSignNotLowest)},
      {"date below the sign", kGen6, {{20, 20}, {5, 25}}, Arg(arg::kFiscalSignNotLowest)},
      {"date level with the sign", kGen6, {{20, 20}, {5, 20}}, ""},
      {"free text below the sign", kGen6, {{20, 20}, {99, 25}}, ""},
      {"free text below the sign, gen 1", kGen1, {{20, 20}, {99, 25}},
       Arg(arg::kFiscalSignNotLowest)},
      {"EKLZ data above a date", kGen8, {{5, 25}, {22, 25}}, Arg(arg::kFiscalSignNotLowest)},
      {"text below the EKLZ data", kGen8, {{22, 30}, {99, 31}}, Arg(arg::kEKLZDataNotLowest)},
      {"text level with the EKLZ data", kGen8, {{22, 30}, {99, 30}}, ""},
      {"date below the EKLZ data", kGen8, {{22, 30}, {5, 31}}, Arg(arg::kEKLZDataNotLowest)},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.model);
    fprt.OpenCustomDoc(false, motSale);
    std::string r;
    for (const auto& s : c.steps) {
      r = Fails([&] {
        if (s.code == 5) fprt.AddDateTime(0, 0, s.y);
        if (s.code == 20) fprt.AddFiscalSign(0, 0, s.y);
        if (s.code == 22) fprt.AddEKLZData(0, 0, s.y);
        if (s.code == 99) fprt.AddCustom(u"x", 0, 0, s.y);
      });
    }
    EXPECT_EQ(r, c.last);
    // A refused record is not counted.
    EXPECT_EQ(fprt.PropertyCount(), static_cast<int>(c.steps.size()) - (r.empty() ? 0 : 1));
    fprt.CancelCustomDoc();
  }
}

// Generation 3 fills a composed document and the others a custom one, since both keep their
// records in the same buffer. Free text may repeat at the same position, which makes it fit to
// reach the limit without a duplication error.
TEST_F(VorkDocsTest, CapacityOfThePropertyBuffer) {
  struct {
    Model model;
    int limit;
  } const cases[] = {{kGen3, 300}, {kGen1, 60}, {kGen8, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.generation);
    Use(c.model);
    if (c.model.generation == 3)
      fprt.OpenFiscalDoc(motSale);
    else
      fprt.OpenCustomDoc(false, motSale);
    for (int i = 0; i < c.limit; ++i) fprt.AddCustom(u"x", 0, 0, 1);
    EXPECT_EQ(Fails([&] { fprt.AddCustom(u"x", 0, 0, 1); }), Err(EVorkDocOverflow()));
    // The record that did not fit leaves the count at the limit; nothing already held is
    // overwritten or lost.
    EXPECT_EQ(fprt.PropertyCount(), c.limit);
    if (c.model.generation == 3)
      fprt.CancelFiscalDoc(true);
    else
      fprt.CancelCustomDoc();
    EXPECT_EQ(fprt.PropertyCount(), 0);
  }
}

// The first sign is on Y 20. If that limit outlived the reset, the date on Y 90 would be refused
// for lying below the sign. The new sign goes on 91, one line below the date.
TEST_F(VorkDocsTest, ResetDocumentsRestoresTheLimits) {
  Use(kGen6);
  fprt.OpenCustomDoc(false, motSale);
  fprt.AddFiscalSign(0, 50, 20);
  fprt.ResetDocuments();
  fprt.SetRegisterDoc(mdsClosed);
  fprt.OpenCustomDoc(false, motSale);
  // The old sign's position no longer limits anything.
  EXPECT_EQ(Fails([&] { fprt.AddDateTime(0, 0, 90); }), "");
  fprt.AddFiscalSign(0, 0, 91);
  Use(kGen7);
  fprt.OpenFiscalDoc(motSale);
  // Also ends a composed document that exists only here. The status falls back to what the
  // register last reported, which is closed.
  fprt.ResetDocuments();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.PropertyCount(), 0);
}

// ---- Composed fiscal documents -------------------------------------------------

// The 'S' head: operation, mode, record count.
std::string Head(char oper, const std::string& mode, const std::string& count) {
  // The head has 2 + 3 + 4 = 9 bytes, and the records follow it directly. The mode is two
  // hexadecimal digits: 00 prints a portion, 04 closes and 08 cancels. The quick model adds 10,
  // which gives 10, 14 and 18.
  return std::string(1, oper) + '\0' + mode + '\0' + F(count, 4);
}

// The first portion goes out as 'S' alone. Only the close is preceded by 'J', because an
// interrupted close is judged by comparing the last document before and after it.
TEST_F(VorkDocsTest, ComposedDocumentInTwoPortions) {
  Use(kGen7);
  fprt.OpenFiscalDoc(motRefund);
  EXPECT_EQ(statusUpdates, 1);
  fprt.AddCustom(u"A", 0, 0, 1);
  Answer('S', "", "0000", "0500");  // open, refund
  fprt.PrintFiscalDocBuffer();
  EXPECT_EQ(fprt.DocStatus(), mdsOpened);
  EXPECT_EQ(fprt.CurrentOper(), motRefund);
  fprt.AddCustom(u"B", 0, 0, 2);
  fprt.AddCustom(u"C", 0, 0, 3);
  AnswerLastDoc(7, '1');
  Answer('S', "", "0000", "0000");
  fprt.CloseFiscalDoc();
  EXPECT_EQ(Letters(), "SJS");
  const auto sent = Sent();
  EXPECT_EQ(sent[0].data.substr(0, 9), Head('1', "00", "1"));
  // The count covers the records of this portion only: 2 for B and C, although the document has 3
  // in all. The close carries them itself, so no separate print is needed.
  EXPECT_EQ(sent[2].data.substr(0, 9), Head('1', "04", "2"));
  EXPECT_EQ(sent[2].data.size(), 9u + 2u * 61u);
  EXPECT_EQ(sent[2].data.substr(9 + 20, 2), "B"s + '\0');
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_FALSE(fprt.CountersValid());
}

TEST_F(VorkDocsTest, HeadModesWithQuickInformation) {
  Use(kGen7Quick);
  fprt.OpenFiscalDoc(motSale);
  fprt.AddCustom(u"A", 0, 0, 1);
  Answer('S', LastDoc(0, 'F').replace(23, 2, "FF"), "0000", "0100");
  fprt.PrintFiscalDocBuffer();
  Answer('S', LastDoc(0, 'F').replace(23, 2, "FF"), "0000", "0000");
  fprt.CancelFiscalDoc(false);
  // No record is added to this document. A composed document may be closed empty, whereas an empty
  // custom one is refused as no document.
  fprt.OpenFiscalDoc(motSale);
  AnswerLastDoc(8, '0');
  // The number 9 differs from the 8 in the 'J' reply, so the check at the end shows that the
  // driver took its data from the 'S' reply.
  Answer('S', LastDoc(9, '0'), "0000", "0000");
  fprt.CloseFiscalDoc();
  const auto sent = Sent();
  ASSERT_EQ(Letters(), "SSJS");
  EXPECT_EQ(sent[0].data.substr(0, 9), Head('0', "10", "1"));
  // A cancel sends no records and counts none.
  EXPECT_EQ(sent[1].data, Head('0', "18", "0"));
  EXPECT_EQ(sent[3].data, Head('0', "14", "0"));
  // The close's reply carried the new last document.
  EXPECT_EQ(fprt.LastDocNumber(), 9);
  EXPECT_EQ(fprt.LastDocType(), motSale);
}

TEST_F(VorkDocsTest, CancelFromEachState) {
  Use(kGen7);
  // Opened only here: nothing is sent.
  fprt.OpenFiscalDoc(motSale);
  fprt.AddCustom(u"A", 0, 0, 1);
  const int before = statusUpdates;
  // The document is known only to the driver, so the cancel needs no reply and none is queued. The
  // status handler is still called once.
  fprt.CancelFiscalDoc(false);
  EXPECT_EQ(Letters(), "");
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(statusUpdates, before + 1);
  // Open, total and completed in the register: the register cancels.
  for (const char* state : {"0100", "0200", "0300"}) {
    SCOPED_TRACE(state);
    port->ClearWrites();
    fprt.OpenFiscalDoc(motSale);
    fprt.AddCustom(u"A", 0, 0, 1);
    Answer('S', "", "0000", state);
    fprt.PrintFiscalDocBuffer();
    // Record B is waiting when the cancel comes. It is dropped, not printed: the cancel frame has
    // a count of 0 and no data after the head.
    fprt.AddCustom(u"B", 0, 0, 2);
    Answer('S', "", "0000", "0000");
    fprt.CancelFiscalDoc(false);
    EXPECT_EQ(Letters(), "SS");
    EXPECT_EQ(Sent()[1].data, Head('0', "08", "0"));
    EXPECT_EQ(fprt.DocStatus(), mdsClosed);
    EXPECT_EQ(fprt.PropertyCount(), 0);
  }
  // LocalOnly forgets the records and leaves the register alone.
  port->ClearWrites();
  fprt.OpenFiscalDoc(motSale);
  fprt.AddCustom(u"A", 0, 0, 1);
  Answer('S', "", "0000", "0100");
  fprt.PrintFiscalDocBuffer();
  fprt.AddCustom(u"B", 0, 0, 2);
  fprt.CancelFiscalDoc(true);
  EXPECT_EQ(Letters(), "S");
  EXPECT_EQ(fprt.PropertyCount(), 0);
  // The local part is gone, so the status shown is again the register's own, where the sale is
  // still open.
  EXPECT_EQ(fprt.DocStatus(), mdsOpened);
}

// The record stays in the buffer until the register has accepted it. Repeating the call therefore
// sends the same frame, and the caller does not add the record again.
TEST_F(VorkDocsTest, FailedPortionKeepsTheDocument) {
  Use(kGen7);
  fprt.OpenFiscalDoc(motSale);
  fprt.AddCustom(u"A", 0, 0, 1);
  Answer('S', "", "0002", "0000");
  EXPECT_EQ(Fails([&] { fprt.PrintFiscalDocBuffer(); }), Err(EVorkEcrError(2)));
  EXPECT_EQ(fprt.DocStatus(), mdsCached);
  EXPECT_EQ(fprt.PropertyCount(), 1);
  const std::string first = LastData('S');
  port->ClearWrites();
  Answer('S', "", "0000", "0100");
  fprt.PrintFiscalDocBuffer();
  EXPECT_EQ(LastData('S'), first);
  EXPECT_EQ(fprt.DocStatus(), mdsOpened);
}

// Applies the same rule for a printed document to the 'S' frame, with and without quick
// information. If the document was not printed, it goes back to cached with its record still held.
TEST_F(VorkDocsTest, InterruptedCloseIsCheckedAgainstTheLastDocument) {
  for (const auto& c : kInterruptCases) {
    for (const Model& m : {kGen7, kGen7Quick}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(m.subVersion);
      Use(m);
      port->ClearWrites();
      fprt.OpenFiscalDoc(motSale);
      fprt.AddCustom(u"A", 0, 0, 1);
      AnswerLastDoc(41, '0');
      Answer('S', "", "000A", "0000");
      AnswerLastDoc(c.numberAfter, c.typeAfter);
      const std::string r = Fails([&] { fprt.CloseFiscalDoc(); });
      EXPECT_EQ(Letters(), "JSJ");
      EXPECT_EQ(r, c.printed ? "" : Err(EVorkEcrError(10)));
      EXPECT_EQ(fprt.DocStatus(), c.printed ? mdsClosed : mdsCached);
      EXPECT_EQ(fprt.PropertyCount(), c.printed ? 0 : 1);
      // On the quick model the document found by the second 'J' also becomes the last document
      // that the driver reports.
      if (c.printed && m.subVersion != 0) {
        EXPECT_EQ(fprt.LastDocNumber(), c.numberAfter);
      }
      // Only the local copy is dropped, so no request is sent that would need a reply of its own.
      if (!c.printed) fprt.CancelFiscalDoc(true);
    }
  }
  EXPECT_TRUE(replies.empty());
}

TEST_F(VorkDocsTest, ComposedDocumentStateErrors) {
  Use(kGen7);
  EXPECT_EQ(Fails([&] { fprt.PrintFiscalDocBuffer(); }), Err(EVorkNoDocument()));
  EXPECT_EQ(Fails([&] { fprt.CloseFiscalDoc(); }), Err(EVorkNoDocument()));
  EXPECT_EQ(Fails([&] { fprt.CancelFiscalDoc(false); }), Err(EVorkNoDocument()));
  // A real operation that this register cannot do and a value that is no operation at all give
  // different errors. Neither leaves a document open.
  EXPECT_EQ(Fails([&] { fprt.OpenFiscalDoc(motVoid); }), Arg(arg::kOperTypeUnsupported));
  EXPECT_EQ(Fails([&] { fprt.OpenFiscalDoc(motUnknown); }), Arg(arg::kOperType));
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  fprt.OpenFiscalDoc(motSale);
  EXPECT_EQ(Fails([&] { fprt.OpenFiscalDoc(motSale); }), Err(EVorkDocOpened()));
  // The register reporting an open document ends the local one.
  fprt.CancelFiscalDoc(false);
  Use(kGen6);
  EXPECT_EQ(Fails([&] { fprt.OpenFiscalDoc(motSale); }),
            Err(EVorkUnsupported(unsupported::kFiscalDoc)));
  fprt.OpenCustomDoc(false, motSale);
  EXPECT_EQ(Fails([&] { fprt.CloseFiscalDoc(); }), Err(EVorkForbidden(forbidden::kFiscalDoc)));
  EXPECT_EQ(Letters(), "");
  // A custom document was opened just before, and generation 6 has no composed documents. The
  // closed connection is still the error reported, so that check comes first.
  fprt.ClosePort(true);
  EXPECT_EQ(Fails([&] { fprt.OpenFiscalDoc(motSale); }), Err(EVorkConnClosed()));
  EXPECT_EQ(Fails([&] { fprt.CopyFiscalDoc(); }), Err(EVorkConnClosed()));
}

// The 'T' request has no data. On generation 2 the call is refused before sending, which is why
// there is still just one frame.
TEST_F(VorkDocsTest, CopyOfTheLastDocument) {
  Use(kGen3);
  Answer('T');
  fprt.CopyFiscalDoc();
  EXPECT_EQ(Sent(), (std::vector<SentFrame>{{'T', ""}}));
  Use(kGen2);
  EXPECT_EQ(Fails([&] { fprt.CopyFiscalDoc(); }),
            Err(EVorkUnsupported(unsupported::kCopyFiscalDoc)));
  EXPECT_EQ(Sent().size(), 1u);
}

// ---- End to end on the emulated registers -----------------------------------

class VorkDocsE2E : public ::testing::Test {
 protected:
  // Starts an emulated register and opens the driver on it. The document printer has to be
  // attached first, and the server must run before Open(), which connects through its path and
  // identifies the model. The tests reach the printer only inside server->With().
  void Start(const char* model) {
    server = std::make_unique<vorkel_emu::VorkelServer>(*vorkel_emu::FindProfile(model));
    printer =
        server->With([](vorkel_emu::VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    server->Start();
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server->SlavePath());
    });
    fprt.Open();
  }
  // A test that never started a server has nothing to undo. The driver is closed first, while the
  // register at the other end can still answer.
  void TearDown() override {
    if (!server) return;
    fprt.Close(true);
    server->Stop();
  }
  std::size_t Count(char letter) const {
    std::size_t n = 0;
    for (const auto& r : server->Requests()) n += r.letter == letter;
    return n;
  }
  std::vector<vorkel_emu::PrintedDocument> Printed() {
    return server->With([this](vorkel_emu::VorkelEmulator&) { return printer->Printed(); });
  }
  // The same item at a chosen line: 2.000 kg at 10.50, the quantity given as 2000 with three
  // decimals.
  void Item(int y) {
    fprt.AddItem(mitItem, Money("10.50"), false, 1, 3, 0, 2000, 3, 0, u"kg", 0, 0, y, 0);
  }

  // Members are destroyed in reverse order, so the driver goes before the server that it is
  // connected to.
  std::unique_ptr<vorkel_emu::VorkelServer> server;
  std::shared_ptr<vorkel_emu::DocumentPrinter> printer;
  test::TestFPrt fprt;
};

TEST_F(VorkDocsE2E, ComposedReceiptInTwoPortions) {
  Start("TdK");
  // The emulated register identifies as generation 9. The fake-port tests above use the same model
  // name with generation 7, so do not carry a number from one to the other.
  ASSERT_EQ(fprt.Generation(), 9);
  fprt.OpenFiscalDoc(motSale);
  fprt.AddCustom(u"Welcome", 0, 0, 1);
  Item(2);
  fprt.PrintFiscalDocBuffer();
  EXPECT_EQ(fprt.DocStatus(), mdsOpened);
  EXPECT_EQ(fprt.CurrentOper(), motSale);
  Item(3);
  fprt.AddCustom(u"Bye", 0, 0, 4);
  fprt.CloseFiscalDoc();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  const auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].operCode, '0');
  // Two portions and four records: the print brings two and the close brings the other two. Text
  // starts at byte 20 of a record, so the 'B' of the last line is found there.
  EXPECT_EQ(printed[0].portions, 2u);
  EXPECT_FALSE(printed[0].cancelled);
  ASSERT_EQ(printed[0].records.size(), 4u);
  EXPECT_EQ(printed[0].records[3][20], 'B');
  fprt.CopyFiscalDoc();
  EXPECT_EQ(server->With([this](vorkel_emu::VorkelEmulator&) { return printer->Copies(); }), 1u);
}

TEST_F(VorkDocsE2E, CancelFromEachState) {
  Start("TdK");
  fprt.OpenFiscalDoc(motRefund);
  Item(1);
  fprt.CancelFiscalDoc(false);
  // The register never heard of this document, so it does not appear among the printed ones
  // either. The three found at the end come from the loop.
  EXPECT_EQ(Count('S'), 0u);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  for (auto state : {vorkel_emu::DocState::kOpened, vorkel_emu::DocState::kTotal,
                     vorkel_emu::DocState::kCompleted}) {
    server->With([&](vorkel_emu::VorkelEmulator&) { printer->SetOpenState(state); });
    fprt.OpenFiscalDoc(motRefund);
    Item(1);
    fprt.PrintFiscalDocBuffer();
    // Turns the emulator's state into the driver's status by arithmetic. This needs both enums in
    // the same order, with kOpened as 1 giving mdsOpened.
    EXPECT_EQ(fprt.DocStatus(),
              static_cast<TVorkDocStatus>(mdsOpened + static_cast<int>(state) - 1));
    EXPECT_EQ(fprt.CurrentOper(), motRefund);
    fprt.CancelFiscalDoc(false);
    EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  }
  const auto printed = Printed();
  ASSERT_EQ(printed.size(), 3u);
  for (const auto& d : printed) EXPECT_TRUE(d.cancelled);
}

TEST_F(VorkDocsE2E, FailedPortionKeepsTheDocument) {
  Start("TdK");
  fprt.OpenFiscalDoc(motSale);
  Item(1);
  server->With([&](vorkel_emu::VorkelEmulator&) { printer->FailNext(21); });
  EXPECT_EQ(Fails([&] { fprt.PrintFiscalDocBuffer(); }), Err(EVorkEcrError(21)));
  EXPECT_EQ(fprt.DocStatus(), mdsCached);
  // The close also delivers the record that the failed portion left in the buffer. One document
  // with one record shows that it was neither lost nor printed twice.
  fprt.CloseFiscalDoc();
  const auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].records.size(), 1u);
}

TEST_F(VorkDocsE2E, InterruptedCloseRecovers) {
  Start("TdK");
  fprt.OpenFiscalDoc(motSale);
  Item(1);
  // The register prints the document and then reports the interruption. The driver finds it as the
  // new last document, finishes the close and leaves no error code behind.
  server->With([&](vorkel_emu::VorkelEmulator&) { printer->InterruptNext(true); });
  EXPECT_EQ(Fails([&] { fprt.CloseFiscalDoc(); }), "");
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.ErrCode(), 0);
  // Not printed: the error stands and the document stays.
  fprt.OpenFiscalDoc(motSale);
  Item(1);
  server->With([&](vorkel_emu::VorkelEmulator&) { printer->InterruptNext(false); });
  EXPECT_EQ(Fails([&] { fprt.CloseFiscalDoc(); }), Err(EVorkEcrError(10)));
  EXPECT_EQ(fprt.DocStatus(), mdsCached);
  fprt.CloseFiscalDoc();
  // One document from the recovered close and one from the repeated close. A third would mean that
  // the driver had sent a printed document again.
  EXPECT_EQ(Printed().size(), 2u);
}

// Prints one custom document of each kind with the fewest properties used here. The four in the
// condition below belong to the receipt alone, which explains 12 records against 8. Neither
// document needs an account or EKLZ data on this register.
TEST_F(VorkDocsE2E, CustomDocumentsOfBothKinds) {
  Start("TaK");
  ASSERT_EQ(fprt.Generation(), 8);
  for (bool form : {false, true}) {
    SCOPED_TRACE(form);
    fprt.OpenCustomDoc(form, motSale);
    fprt.AddSerialNumber(0, 0, 1);
    fprt.AddHeaderLine(1, 0, 0, 2);
    fprt.AddDateTime(0, 0, 3);
    fprt.AddOperInfo(moiNumber, 0, 0, 4);
    fprt.AddDocNumber(0, 0, 5);
    fprt.AddTaxPayerNumber(0, 0, 6);
    fprt.AddItem(mitItem, Money("5"), false, 1, 2, 0, -1, 0, 0, u"", 0, 0, 7, 20);
    if (!form) {
      fprt.AddReceiptNumber(0, 0, 8);
      fprt.AddTotal(0, 0, 9, 20);
      fprt.AddPay(mptCash, Money("10"), {}, u"", 0, 0, 10, 20);
      fprt.AddChange(0, 0, 11, 20);
    }
    fprt.AddFiscalSign(0, 0, 12);
    fprt.CloseCustomDoc(mptCash, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  }
  const auto printed = Printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].letter, 'N');
  EXPECT_EQ(printed[0].records.size(), 12u);
  EXPECT_EQ(printed[1].letter, 'P');
  EXPECT_EQ(printed[1].records.size(), 8u);
  // The driver is asked to read the last document anew. The form was closed last and was opened as
  // a sale, so it counts as one in the register too.
  fprt.QueryLastDocInfo();
  EXPECT_EQ(fprt.LastDocType(), motSale);
}

}  // namespace
}  // namespace vorkfprt
