// The ORNIK 1.x PLU record sequences on a fake server object answered by the
// ORNIK 1.x register model: reading cached and live, writing queued and at
// once, the progress form, cancelling, and the calls that arrive while the
// form serves the host's messages.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emulators/ornik/ornik1_register.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/ornik1_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using Kind = fiscal::ScriptedUiServices::Kind;

class Ornik1PluTest : public test::Ornik1Test {
 protected:
  Ornik1PluTest() {
    // Each payload the driver sends is answered at once by the register model. A command it gives
    // no answer to comes back as an empty payload.
    Server().SetModel([this](const test::TFakeCall& c) {
      const auto answer = register_.Handle(c.Payload);
      return TFakeAnswer::Of(answer ? *answer : Bytes{});
    });
    // Report type 16 and record type 0 are the kinds these sequences accept; the cases below
    // change them to provoke refusals.
    bag_.ReportType = 16;
    bag_.RecordType = 0;
    bag_.ShowProgress = true;
  }

  // Stores a record straight into the register's table.
  void Store(int row, std::uint32_t price, std::uint8_t department) {
    // The row is sent with its high byte first: 300 is 0x012C and becomes 01 2C.
    const auto hi = static_cast<std::uint8_t>(row >> 8), lo = static_cast<std::uint8_t>(row);
    Bytes p = {0x50, 1, hi, lo, 1, 0, 0, 0, 0};
    // Packs the price two decimal digits to a byte, from the last byte backwards: 1234 puts 34
    // into p[8], 12 into p[7] and zeros into the other two. Four bytes hold eight digits, so
    // 99999999 is the largest price.
    for (int i = 8; i >= 5; --i, price /= 100)
      p[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>((price % 100 / 10) << 4 | price % 10);
    ASSERT_EQ(register_.Handle(p), (Bytes{0x55, 0x00}));
    // The department is passed on as given, so callers supply it already packed: 0x16 is read back
    // as department 16.
    ASSERT_EQ(register_.Handle({0x50, 1, hi, lo, 2, department}), (Bytes{0x55, 0x00}));
  }
  // The rows whose price (field 1) was read, in order.
  std::vector<int> PriceRowsRead() {
    std::vector<int> rows;
    // Reads of field 2, the department, are left out, so a record counts once. The two row bytes
    // are joined again: 01 2C gives 300.
    for (const Bytes& p : Payloads())
      if (p.size() == 5 && p[0] == 0x46 && p[1] == 1 && p[4] == 1) rows.push_back(p[2] << 8 | p[3]);
    return rows;
  }
  // Gives a copy of the latest progress form, or nothing if none was shown. The copy does not
  // follow later changes, so call it again to see whether the form has closed.
  std::optional<fiscal::ScriptedUiServices::Request> Bar() {
    std::optional<fiscal::ScriptedUiServices::Request> bar;
    for (const auto& r : ui_.Requests())
      if (r.kind == Kind::ProgressBar) bar = r;
    return bar;
  }
  // Between BeginAdd and EndAdd the record is only queued; outside a sequence SetRecord writes it
  // at once. All four fields are set, so nothing is left over from the record before.
  void Queue(int number, double price, int department, std::string name = {}) {
    bag_.PLUNumber = number;
    bag_.Price = price;
    bag_.Department = department;
    bag_.Name = std::move(name);
    host_.SetRecord();
  }

  ornik_emu::Ornik1Register register_;
  test::TReentrantUi ui_;
  // Declared after ui_, so that the services are taken down again while ui_ still exists.
  fiscal::ScopedUiServices scope_{ui_};
};

TEST_F(Ornik1PluTest, ARangeOfOneRecordOrAnotherKindIsRefusedBeforeAnythingIsSent) {
  struct Case {
    int type, first, last;
    Failure failure;
  };
  // A range with equal ends and one that runs backwards both give -3869, while another report type
  // is refused with the parameter code -20.
  for (const Case& c : {Case{16, 5, 5, {-3869, 0, {}}}, Case{16, 6, 5, {-3869, 0, {}}},
                        Case{0, 1, 2, {-12, -20, {}}}}) {
    Server().ClearCalls();
    bag_.ReportType = c.type;
    bag_.FirstRecord = c.first;
    bag_.LastRecord = c.last;
    const Failure f = DriverError([&] { host_.BeginReport(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{c.failure.Code, c.failure.ParamCode}));
    EXPECT_TRUE(Server().Exchanges().empty());
    EXPECT_EQ(device_.SequenceState, ssIdle);
  }
  // Beyond a hundred records: refused after the two probes.
  bag_.ReportType = 16;
  bag_.FirstRecord = 1;
  bag_.LastRecord = 101;
  const Failure f = DriverError([&] { host_.BeginReport(); });
  EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{-12, -57}));
  // The probes read the fixed rows 1 and 101, not the ends of the range: a report of rows 5 to 6
  // begins with the same two reads.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 1, 0, 1, 1}, {0x46, 1, 0, 101, 1}}));
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_FALSE(Bar());
}

TEST_F(Ornik1PluTest, ACachedReadTakesTheWholeRangeAtBeginReportAndThenSendsNothing) {
  Store(5, 1234, 0x07);
  Store(6, 99999999, 0x16);
  bag_.FirstRecord = 5;
  bag_.LastRecord = 6;
  bag_.CacheReport = true;
  host_.BeginReport();
  EXPECT_EQ(PriceRowsRead(), (std::vector<int>{1, 101, 5, 6}));
  // Two probes, then price and department for each of the two records: 2 + 2 * 2 = 6.
  EXPECT_EQ(Payloads().size(), 6u);
  ASSERT_TRUE(Bar());
  EXPECT_EQ(Bar()->text, u"Чтение");
  EXPECT_EQ(Bar()->progress.maximum, 2);
  EXPECT_EQ(Bar()->positions, (std::vector<int>{1, 2}));
  Server().ClearCalls();

  struct Record {
    int number;
    double price;
    int department;
  };
  for (const Record& r : {Record{5, 1234, 7}, Record{6, 99999999, 16}}) {
    // Filled with leftovers on purpose: GetRecord has to reset these fields, since the register is
    // asked for a price and a department only.
    bag_.Tax = 5;
    bag_.Quantity = 3;
    bag_.Name = "X";
    bag_.Barcode = "1";
    host_.GetRecord();
    EXPECT_EQ(bag_.PLUNumber, r.number);
    EXPECT_DOUBLE_EQ(bag_.Price, r.price);
    EXPECT_EQ(bag_.Department, r.department);
    EXPECT_EQ(bag_.Tax, 1);
    EXPECT_DOUBLE_EQ(bag_.Quantity, 1.0);
    EXPECT_EQ(bag_.Name, "");
    EXPECT_EQ(bag_.Barcode, "");
  }
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, -17);
  EXPECT_TRUE(Server().Exchanges().empty());
  // Reading past the last record is refused, but it does not end the sequence; the form stays open
  // until EndReport.
  EXPECT_FALSE(Bar()->closed);
  host_.EndReport();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_TRUE(Bar()->closed);
}

TEST_F(Ornik1PluTest, ALiveReadAsksTheRegisterAtEachRecordUntilTheLastOne) {
  Store(299, 10, 1);
  Store(300, 20, 2);
  bag_.FirstRecord = 299;
  bag_.LastRecord = 300;
  bag_.CacheReport = false;
  // Rows above a hundred cannot be read as a sequence.
  EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).ParamCode, -57);
  bag_.FirstRecord = 1;
  bag_.LastRecord = 2;
  Store(2, 20, 2);
  Server().ClearCalls();
  host_.BeginReport();
  // Without the cache BeginReport sends just the probes, and the records are fetched one at a time
  // by GetRecord.
  EXPECT_EQ(PriceRowsRead(), (std::vector<int>{1, 101}));
  Server().ClearCalls();
  host_.GetRecord();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 1, 0, 1, 1}, {0x46, 1, 0, 1, 2}}));
  host_.GetRecord();
  EXPECT_EQ(bag_.PLUNumber, 2);
  EXPECT_DOUBLE_EQ(bag_.Price, 20);
  EXPECT_EQ(PriceRowsRead(), (std::vector<int>{1, 2}));
  Server().ClearCalls();
  // The driver knows the end of the range itself, so the refusal needs no exchange.
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, -17);
  EXPECT_TRUE(Server().Exchanges().empty());
  host_.EndReport();

  // One record outside a sequence: PLU 300 is row 01 2C.
  Server().ClearCalls();
  // Outside a sequence GetRecord goes by PLUNumber, and the limit of a hundred rows does not
  // apply.
  bag_.PLUNumber = 300;
  host_.GetRecord();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 1, 0x01, 0x2C, 1}, {0x46, 1, 0x01, 0x2C, 2}}));
  EXPECT_DOUBLE_EQ(bag_.Price, 20);
  EXPECT_EQ(bag_.Department, 2);
  for (auto [type, failure] : {std::pair{17, Failure{-12, -20, {}}}, {19, Failure{-6, -20, {}}}}) {
    bag_.ReportType = type;
    const Failure f = DriverError([&] { host_.GetRecord(); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{failure.Code, failure.ParamCode}));
  }
}

TEST_F(Ornik1PluTest, QueuedRecordsAreWrittenAtEndAddAndOneThatFailsStaysFirst) {
  bag_.RecordType = 1;
  EXPECT_EQ(DriverError([&] { host_.BeginAdd(); }).ParamCode, -49);
  bag_.RecordType = 0;
  host_.BeginAdd();
  Queue(1, 100, 1);
  Queue(300, 12345678, 16);
  // This name is too long, but SetRecord queues it without complaint; it is refused when EndAdd
  // reaches the record.
  Queue(3, 5, 2, "ELEVENCHARS");
  Queue(4, 6, 3);
  EXPECT_TRUE(Server().Exchanges().empty());
  EXPECT_EQ(device_.PLUCache->Count(), 4u);

  const Failure f = DriverError([&] { host_.EndAdd(); });
  EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{-6, -6}));
  // Records 1 and 300 go out as price, then department, with 12345678 packed as 12 34 56 78. Of
  // record 3 nothing is sent, not even its price, because it is checked as a whole first.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{
                            {0x50, 1, 0, 1, 1, 0x00, 0x00, 0x01, 0x00},
                            {0x50, 1, 0, 1, 2, 0x01},
                            {0x50, 1, 0x01, 0x2C, 1, 0x12, 0x34, 0x56, 0x78},
                            {0x50, 1, 0x01, 0x2C, 2, 0x16},
                        }));
  EXPECT_EQ(register_.Field(1, 300, 1), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(device_.SequenceState, ssAdding);
  // A record leaves the queue once it is written, so the refused one is now in front with number 4
  // behind it, and the sequence stays open.
  ASSERT_EQ(device_.PLUCache->Count(), 2u);
  EXPECT_EQ(device_.PLUCache->First().Number, 3);
  ASSERT_TRUE(Bar());
  EXPECT_EQ(Bar()->text, u"Запись");
  EXPECT_EQ(Bar()->progress.maximum, 4);
  EXPECT_TRUE(Bar()->closed);

  // A retry meets the same record; ClearOutput drops the queue.
  Server().ClearCalls();
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).ParamCode, -6);
  EXPECT_TRUE(Server().Exchanges().empty());
  EXPECT_EQ(device_.PLUCache->Count(), 2u);
  host_.ClearOutput();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_TRUE(device_.PLUCache->Empty());

  // A sequence that goes through leaves nothing behind.
  host_.BeginAdd();
  Queue(7, 70, 7);
  host_.EndAdd();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_TRUE(device_.PLUCache->Empty());
  EXPECT_EQ(register_.Field(1, 7, 2), Bytes{0x07});
}

TEST_F(Ornik1PluTest, ARecordOutsideASequenceIsWrittenAtOnceOrRefusedWhole) {
  Queue(300, 1234, 5);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x50, 1, 0x01, 0x2C, 1, 0x00, 0x00, 0x12, 0x34},
                                            {0x50, 1, 0x01, 0x2C, 2, 0x05}}));
  struct Case {
    double price;
    int department;
    const char* name;
    Failure failure;
  };
  // A price with a fraction, one of nine digits and a negative one give the parameter code -5, as
  // four packed bytes hold only eight digits and no sign. Department 17 gives -8 and the long name
  // -6.
  for (const Case& c : {Case{12.5, 1, "", {-6, -5, {}}}, Case{100000000, 1, "", {-6, -5, {}}},
                        Case{-1, 1, "", {-6, -5, {}}}, Case{1, 17, "", {-12, -8, {}}},
                        Case{1, 1, "12345678901", {-6, -6, {}}}}) {
    Server().ClearCalls();
    const Failure f = DriverError([&] { Queue(8, c.price, c.department, c.name); });
    EXPECT_EQ((std::pair{f.Code, f.ParamCode}), (std::pair{c.failure.Code, c.failure.ParamCode}))
        << c.price << " " << c.department;
    // All checks come before the first exchange, so a bad department cannot leave a record with
    // only its price changed.
    EXPECT_TRUE(Server().Exchanges().empty());
  }
  bag_.RecordType = 2;
  EXPECT_EQ(DriverError([&] { Queue(8, 1, 1); }).ParamCode, -49);
  EXPECT_EQ(device_.CurrentPLU, nullptr);
}

TEST_F(Ornik1PluTest, ACancelEndsTheSequenceAndTheFormCloses) {
  // Reading: the press at the second record stops before the third.
  bag_.FirstRecord = 1;
  bag_.LastRecord = 5;
  bag_.CacheReport = true;
  ui_.CancelAfterChecks(2);
  EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).Code, -5);
  EXPECT_EQ(PriceRowsRead(), (std::vector<int>{1, 101, 1, 2}));
  EXPECT_TRUE(Bar()->closed);
  // The cancel closes the form but leaves the sequence open. It takes ClearOutput to get back to
  // ssIdle.
  EXPECT_EQ(device_.SequenceState, ssReporting);
  host_.ClearOutput();
  EXPECT_EQ(device_.SequenceState, ssIdle);

  // Writing: the record in progress is written, the rest stay queued.
  Server().ClearCalls();
  host_.BeginAdd();
  for (int n = 1; n <= 4; ++n) Queue(n, n, 1);
  ui_.CancelAfterChecks(2);
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).Code, -5);
  // Two payloads for a record make three records written. Reading stopped after two with the same
  // setting, so here one more goes through and only number 4 is left.
  EXPECT_EQ(Payloads().size(), 6u);
  EXPECT_EQ(device_.PLUCache->Count(), 1u);
  EXPECT_EQ(device_.PLUCache->First().Number, 4);
  EXPECT_TRUE(Bar()->closed);
  host_.ClearOutput();
}

TEST_F(Ornik1PluTest, ClearOutputClosesTheFormOfAReadInProgress) {
  bag_.FirstRecord = 1;
  bag_.LastRecord = 3;
  bag_.CacheReport = false;
  host_.BeginReport();
  host_.GetRecord();
  ASSERT_TRUE(Bar());
  EXPECT_FALSE(Bar()->closed);
  host_.ClearOutput();
  EXPECT_TRUE(Bar()->closed);
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.CurrentPLU, nullptr);
  // An error answer while caching closes the form too.
  bag_.CacheReport = true;
  // The injected codes are used up in order: the two zeros go to the probes, and 0x92 meets the
  // first read of the range.
  register_.InjectError(0x00);
  register_.InjectError(0x00);
  register_.InjectError(0x92);
  EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).Code, -3840);
  EXPECT_TRUE(Bar()->closed);
  host_.ClearOutput();
}

TEST_F(Ornik1PluTest, AHostCallWhileTheFormServesMessagesIsRefusedAndTheReadGoesOn) {
  bag_.FirstRecord = 1;
  bag_.LastRecord = 3;
  bag_.CacheReport = true;
  std::vector<Failure> nested;
  // Makes a host call each time the form serves messages. The failure is collected here and not
  // thrown on, so the running BeginReport is not disturbed.
  ui_.OnMessages = [&] { nested.push_back(DriverError([&] { host_.GetStatus(); })); };
  host_.BeginReport();
  // Taken out before EndReport, and because ui_ outlives the local vector that the lambda refers
  // to.
  ui_.OnMessages = nullptr;
  // Without this check the loop below would pass even if the form had never served a message.
  ASSERT_FALSE(nested.empty());
  for (const Failure& f : nested) EXPECT_EQ(f.Code, -10);
  EXPECT_EQ(PriceRowsRead(), (std::vector<int>{1, 101, 1, 2, 3}));
  host_.EndReport();
}

}  // namespace
}  // namespace quillon
