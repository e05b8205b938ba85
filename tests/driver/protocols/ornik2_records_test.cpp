// The ORNIK 2.x table records on a fake server object: the sequences and
// their states, the reading of every report kind, the control tape's records,
// the checks of a record before it is written, the picture lines, and the
// progress window.

#include <gtest/gtest.h>

#include <functional>

#include "driver/protocols/ornik2.h"
#include "emulators/ornik/ornik2_register.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;
using Kind = TFakeCall::Kind;

// A control tape answer: 55 00 and bytes 2..14 of the record.
Bytes Tape(std::initializer_list<std::uint8_t> bytes2to14) {
  Bytes r;
  r.reserve(2 + bytes2to14.size());
  r.push_back(0x55);
  r.push_back(0x00);
  for (std::uint8_t b : bytes2to14) r.push_back(b);
  // The tests speak of bytes by their index in the whole reply, so byte 14 is the last one. A row
  // with a value too few would shift the fields after the gap, and this check catches it before
  // the driver's result is judged.
  EXPECT_EQ(r.size(), 15u);
  return r;
}

const Bytes kEnd = {0x55, 0x18};  // no more data

class Ornik2RecordsTest : public test::Ornik2Test {
 protected:
  // The register model answers whatever the script does not.
  void UseModel() {
    // The closure holds this, so it works on the fixture's model_, and what a test wrote there
    // with Handle is what the driver reads back. A payload for which Handle gives no answer
    // becomes an empty reply.
    Server().SetModel([this](const TFakeCall& c) {
      const auto a = model_.Handle(c.Payload);
      return TFakeAnswer::Of(a ? *a : Bytes{});
    });
  }
  void ScriptAll(std::initializer_list<Bytes> answers) {
    for (const Bytes& a : answers) Answer(a);
  }
  // A copy of the bag fields that a tape item sets, taken because the next GetRecord overwrites
  // the bag.
  struct TRead {
    std::int32_t type, check;
    double summ, percents, quantity;
    std::int32_t department, plu;
  };
  TRead NextTapeItem() {
    host_.GetRecord();
    // The values are matched to TRead by position, so this list and the struct's fields must be
    // changed together. Several neighbours share a type, and swapping them would still compile.
    return {bag_.TransactionType, bag_.CheckNumber, bag_.Summ,     bag_.Percents,
            bag_.Quantity,        bag_.Department,  bag_.PLUNumber};
  }

  ornik_emu::Ornik2Register model_;
  fiscal::ScriptedUiServices ui_;
  // It must stay declared after ui_, which it refers to: members are built in order and destroyed
  // in reverse, so the scope ends while ui_ still exists.
  fiscal::ScopedUiServices uiScope_{ui_};
};

// ---- Reading ---------------------------------------------------------------------------------

TEST_F(Ornik2RecordsTest, APluRangeIsReadFieldByFieldAndHandedOutInOrder) {
  UseModel();
  // The last price byte is the PLU number itself, read as two decimal digits: PLU 5 gets 00 00 00
  // 01 05, which is 1.05. This holds for numbers below 10, where the byte and its decimal digits
  // agree.
  for (int plu = 5; plu <= 7; ++plu)
    model_.Handle({0x50, 0x01, 0x00, static_cast<std::uint8_t>(plu), 0x02, 0x00, 0x00, 0x00, 0x01,
                   static_cast<std::uint8_t>(plu)});
  // Just PLU 6 gets a name, filled with blanks to its ten characters. The reading must strip the
  // blanks, and must give an empty name for PLU 5 and 7 instead of carrying "Milk" over.
  model_.Handle({0x50, 0x01, 0x00, 0x06, 0x01, 'M', 'i', 'l', 'k', ' ', ' ', ' ', ' ', ' ', ' '});
  bag_.ReportType = 16;
  bag_.FirstRecord = 5;
  bag_.LastRecord = 7;
  host_.BeginReport();
  // BeginReport does the whole reading: three records of six fields make 18 requests, record by
  // record. The GetRecord calls below then take their values from the list in memory, and running
  // past its end is an error that leaves the sequence open for EndReport.
  std::vector<Bytes> expected;
  for (std::uint8_t plu = 5; plu <= 7; ++plu)
    for (std::uint8_t field = 1; field <= 6; ++field)
      expected.push_back({0x46, 0x01, 0x00, plu, field});
  EXPECT_EQ(Payloads(), expected);
  EXPECT_EQ(device_.SequenceState, ssReporting);

  for (int plu = 5; plu <= 7; ++plu) {
    host_.GetRecord();
    EXPECT_EQ(bag_.PLUNumber, plu);
    EXPECT_DOUBLE_EQ(bag_.Price, 1.0 + plu / 100.0);
    EXPECT_EQ(bag_.Name, plu == 6 ? "Milk" : "");
  }
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }), (Failure{kResultNoMoreReportItems, 0, ""}));
  host_.EndReport();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.DataList, nullptr);
}

TEST_F(Ornik2RecordsTest, EachReportKindPreparesTheRegisterAsItsRowSays) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::vector<Bytes> answers;   // before the end of data
    std::vector<Bytes> payloads;  // all of them
  };
  // The numbers travel as decimal digits, two to a byte: receipt 42 goes out as 00 42 and unit
  // type 12 as 0x12. The rows below expect them in their preparing commands.
  bag_.CheckNumber = 42;
  bag_.UnitType = 12;
  bag_.PictureNumber = 3;
  const Case cases[] = {
      {"tape", 12, {{0x55, 0x00, 0x00, 0x00, 0x00, 0x07}}, {{0x44}, {0x68}}},
      {"receipt",
       13,
       {{0x55, 0x00, 0x00, 0x00, 0x00, 0x07}, {0x55, 0x00}},
       {{0x44}, {0x6A, 0x00, 0x42}, {0x68}}},
      {"raw tape", 14, {{0x55, 0x00, 0x00, 0x00, 0x00, 0x07}}, {{0x44}, {0x68}}},
      {"raw receipt",
       15,
       {{0x55, 0x00, 0x00, 0x00, 0x00, 0x07}, {0x55, 0x00}},
       {{0x44}, {0x6A, 0x00, 0x42}, {0x68}}},
      {"rom", 19, {{0x55, 0x00, 0x00, 0x38}}, {{0x83}, {0x84}}},
      {"unit rom", 20, {{0x55, 0x00, 0x00, 0x00, 0x38}}, {{0x9C, 0x12}, {0x84}}},
      {"picture", 21, {{0x55, 0x00, 0x02, 0x00, 0x05, 0x01}}, {{0x9F, 0x03}, {0x86}}},
  };
  // The end of data answers the first read in each case, so the payloads show the preparing
  // commands and a single read, and the list stays empty. EndReport brings the state back to idle
  // for the next BeginReport.
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.ReportType = c.type;
    for (const Bytes& a : c.answers) Answer(a);
    Answer(kEnd);
    host_.BeginReport();
    EXPECT_EQ(Payloads(), c.payloads) << c.name;
    EXPECT_EQ(device_.SequenceState, ssReporting) << c.name;
    EXPECT_EQ(device_.DataList->Count(), 0u) << c.name;
    host_.EndReport();
  }
  // The picture row runs last, so the bag still holds its state reply: 02 is the width, 00 05 the
  // height and 01 the state.
  EXPECT_EQ((std::vector<int>{bag_.Width, bag_.Height, bag_.PictureState}),
            (std::vector<int>{2, 5, 1}));
}

TEST_F(Ornik2RecordsTest, KindsAndRangesOutsideTheTableAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::int32_t type, first, last;
    Failure failure;
  };
  // Types 11 and 22 lie just outside the accepted kinds 12 to 21. A range must have its first
  // record below its last, so 5 to 5 is refused like 7 to 5. For PLUs the numbers themselves are
  // checked too, and 0 and 1001 fall outside.
  const Case cases[] = {
      {11, 1, 2, {kResultInvalidValue, kParamReportType, ""}},
      {22, 1, 2, {kResultInvalidValue, kParamReportType, ""}},
      {16, 5, 5, {kResultBadRecordRange, 0, ""}},
      {17, 7, 5, {kResultBadRecordRange, 0, ""}},
      {16, 0, 5, {kResultInvalidValue, kParamFirstRecord, ""}},
      {16, 1, 1001, {kResultInvalidValue, kParamLastRecord, ""}},
  };
  for (const Case& c : cases) {
    bag_.ReportType = c.type;
    bag_.FirstRecord = c.first;
    bag_.LastRecord = c.last;
    EXPECT_EQ(DriverError([&] { host_.BeginReport(); }), c.failure) << c.type;
    // A refused BeginReport must not open a sequence, or the next case would fail on the state and
    // not on its own values.
    EXPECT_EQ(device_.SequenceState, ssIdle);
  }
  EXPECT_TRUE(Payloads().empty());
}

TEST_F(Ornik2RecordsTest, ARouteIsReadOverAllItsZonePairs) {
  UseModel();
  model_.Handle({0x79, 0x04, 0x01, 0x03, 0x11, 0x00, 0x00, 0x00, 0x12, 0x50});
  bag_.ReportType = 18;
  bag_.RouteNumber = 4;
  bag_.RateType = 1;
  host_.BeginReport();
  const auto sent = Payloads();
  // Twenty zones, 0 to 19, make 20 * 19 / 2 = 190 pairs with the first zone below the last. Zone 0
  // takes the first 19 requests, so index 18 is the pair 0 and 19, and index 19 starts zone 1 with
  // zone 2. Zones are plain binary bytes here: 0x13 is 19.
  ASSERT_EQ(sent.size(), 190u);
  EXPECT_EQ(sent.front(), (Bytes{0x7A, 0x04, 0x01, 0x00, 0x01}));
  EXPECT_EQ(sent[18], (Bytes{0x7A, 0x04, 0x01, 0x00, 0x13}));
  EXPECT_EQ(sent[19], (Bytes{0x7A, 0x04, 0x01, 0x01, 0x02}));
  EXPECT_EQ(sent.back(), (Bytes{0x7A, 0x04, 0x01, 0x12, 0x13}));
  // The flag makes sure the pair 3 and 17 (bytes 0x03 and 0x11), the one priced above, was really
  // handed out. Without it the price check inside the loop could be skipped unnoticed.
  bool found = false;
  for (int i = 0; i < 190; ++i) {
    host_.GetRecord();
    EXPECT_LT(bag_.FirstZone, bag_.LastZone);
    if (bag_.FirstZone == 3 && bag_.LastZone == 17) {
      found = true;
      EXPECT_DOUBLE_EQ(bag_.Price, 12.5);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, kResultNoMoreReportItems);
}

// ---- The control tape ------------------------------------------------------------------------

TEST_F(Ornik2RecordsTest, AClosingRecordGivesThePaymentTheReceiptAdjustmentAndTheReceiptEnd) {
  bag_.ReportType = 12;
  ScriptAll({
      {0x55, 0x00, 0x00, 0x04, 0x00, 0x42},  // 4 records from receipt 42
      // PLU 0x134 in variant 1 of operation 1 (byte 14 0x09): quantity 2.5
      Tape({0x34, 0x10, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x25, 0x00, 0x09}),
      // department 5, 12.34, with a line adjustment of 1.00 (kind 2)
      Tape({0x05, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00}),
      // department 3, 2.00, a line adjustment of 12.50 % (kind 1)
      Tape({0x03, 0x01, 0, 0, 0, 0x12, 0x50, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}),
      // closing, payment 2, receipt adjustment 2 of 5.00; cashier 7,
      // 14:30, 30.06.2025
      Tape({0, 0x00, 0x00, 0x00, 0x05, 0x00, 0x07, 0x30, 0x14, 0x25, 0x06, 0x30, 0x92}),
      kEnd,
  });
  host_.BeginReport();
  // One request for the tape state, four for the records and a fifth read that meets the end of
  // data.
  EXPECT_EQ(Payloads().size(), 6u);
  struct Expected {
    std::int32_t type;
    double summ, percents, quantity;
    std::int32_t department, plu;
  };
  // Four records become eight items: a line adjustment follows its sale as an item of its own, and
  // the closing record splits into payment, receipt adjustment and receipt end. Kind 2 fills the
  // sum (type 5, 1.00) and kind 1 the percentage (type 8, 12.50). The PLU sale fills the quantity
  // and leaves the sum at 0.
  const Expected items[] = {
      {12, 0, 0, 2.5, 0, 0x134}, {1, 12.34, 0, 0, 5, 0}, {5, 1.0, 0, 0, 0, 0},
      {1, 2.0, 0, 0, 3, 0},      {8, 0, 12.5, 0, 0, 0},  {47, 0, 0, 0, 0, 0},
      {35, 5.0, 0, 0, 0, 0},     {55, 0, 0, 0, 0, 0},
  };
  for (const Expected& e : items) {
    const TRead r = NextTapeItem();
    EXPECT_EQ(r.type, e.type);
    // The number holds for all eight items, because the receipt ends with the last of them.
    EXPECT_EQ(r.check, 42) << e.type;
    EXPECT_DOUBLE_EQ(r.summ, e.summ) << e.type;
    EXPECT_DOUBLE_EQ(r.percents, e.percents) << e.type;
    EXPECT_DOUBLE_EQ(r.quantity, e.quantity) << e.type;
    EXPECT_EQ(r.department, e.department) << e.type;
    EXPECT_EQ(r.plu, e.plu) << e.type;
  }
  // The date and time come from the closing record, where the minute stands before the hour and
  // the year before month and day: 30 14 25 06 30 is 14:30 on 30 June 2025.
  EXPECT_EQ(
      (std::vector<int>{bag_.Operator, bag_.Hour, bag_.Minute, bag_.Day, bag_.Month, bag_.Year}),
      (std::vector<int>{7, 14, 30, 30, 6, 2025}));
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, kResultNoMoreReportItems);
}

TEST_F(Ornik2RecordsTest, OperationCodesAndVariantsGiveTheirTransactionTypes) {
  struct Case {
    std::uint8_t byte14;
    std::int32_t type;
  };
  // Below 0x80 the low three bits are the operation and the next two the variant. For operations 0
  // to 3 the type is 10 * variant + operation + 1, so 0x0B, variant 1 and operation 3, gives 14.
  // Operations 6 and 7 give type 0. From 0x80 on the byte closes a receipt, and the payment types
  // do not run in step: 42, 44, 48.
  const Case cases[] = {{0x00, 1},  {0x01, 2},  {0x02, 3},  {0x03, 4},  {0x06, 0},
                        {0x07, 0},  {0x08, 11}, {0x0B, 14}, {0x10, 21}, {0x13, 24},
                        {0x80, 42}, {0x81, 44}, {0x83, 48}};
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.ReportType = 12;
    ScriptAll({{0x55, 0x00, 0x00, 0x01, 0x00, 0x01},
               Tape({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, c.byte14}),
               kEnd});
    host_.BeginReport();
    host_.GetRecord();
    // The cast makes a failure print the byte as a number, since a std::uint8_t would be streamed
    // as a character.
    EXPECT_EQ(bag_.TransactionType, c.type) << int(c.byte14);
    host_.EndReport();
  }
}

TEST_F(Ornik2RecordsTest, AReceiptOfItsOwnTakesItsEndFromTheNextRecord) {
  bag_.ReportType = 13;
  bag_.CheckNumber = 9;
  ScriptAll({{0x55, 0x00, 0x00, 0x05, 0x00, 0x01},
             {0x55, 0x00},
             // operation 4 (type 50): 3.00
             Tape({0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x04}),
             Tape({0, 0, 0, 0, 0, 0, 0x02, 0x15, 0x09, 0x25, 0x01, 0x02, 0x80})});
  host_.BeginReport();
  // The receipt is done: no third 0x68.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x44}, {0x6A, 0x00, 0x09}, {0x68}, {0x68}}));
  // An operation of this kind yields one item, and the closing record after it adds none. That
  // record still has to be read, because the item takes its cashier 2, the time 09:15 and the day
  // from it.
  host_.GetRecord();
  EXPECT_EQ((std::vector<int>{bag_.TransactionType, bag_.CheckNumber, bag_.Operator, bag_.Hour,
                              bag_.Minute, bag_.Day}),
            (std::vector<int>{50, 9, 2, 9, 15, 2}));
  EXPECT_DOUBLE_EQ(bag_.Summ, 3.0);
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, kResultNoMoreReportItems);
}

TEST_F(Ornik2RecordsTest, ARawTapeReadingKeepsEachRecordAsTextAndRunsToTheEndOfTheTape) {
  bag_.ReportType = 15;
  bag_.CheckNumber = 1;
  // The last byte is 0x80, so each record closes a receipt. Reading goes on past the first one
  // although kind 15 was started at receipt 1. That makes five requests: state, positioning, two
  // records and the end.
  const Bytes closing = Tape({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x80});
  ScriptAll({{0x55, 0x00, 0x00, 0x02, 0x00, 0x01}, {0x55, 0x00}, closing, closing, kEnd});
  host_.BeginReport();
  EXPECT_EQ(Payloads().size(), 5u);
  host_.GetRecord();
  // Each of the 13 bytes from byte 2 on is written as three decimal digits, 39 characters in all,
  // so the closing byte 0x80 ends the text as 128.
  EXPECT_EQ(bag_.Caption, "001002003004005006007008009010011012128");
  EXPECT_EQ(bag_.CheckNumber, 1);
  host_.GetRecord();
  // The number goes up by one after a closing record, even though raw records are not split into
  // items.
  EXPECT_EQ(bag_.CheckNumber, 2);
}

TEST_F(Ornik2RecordsTest, ARegisterThatNeverEndsItsDataGivesBadDataAndTheListIsFreed) {
  struct Case {
    const char* name;
    std::int32_t type;
    Bytes prepare;
    Bytes record;  // answered to every read
  };
  // Each preparing reply announces a limited amount, such as two tape records or a picture of one
  // byte by two lines, and the record reply is then repeated without an end. The driver has to
  // stop by the announced size.
  const Case cases[] = {
      {"tape",
       12,
       {0x55, 0x00, 0x00, 0x02, 0x00, 0x01},
       Tape({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00})},
      {"rom", 19, {0x55, 0x00, 0x00, 0x38}, {0x55, 0x00, 0x01, 0x02}},
      {"picture", 21, {0x55, 0x00, 0x01, 0x00, 0x02, 0x00}, {0x55, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.ReportType = c.type;
    Answer(c.prepare);
    // This counts the replies from the model, as the preparing reply comes from the script. The
    // bound of 20 is loose on purpose of the check: it separates a reading that stops soon from
    // one that runs on.
    std::size_t reads = 0;
    Server().SetModel([&](const TFakeCall&) {
      ++reads;
      return TFakeAnswer::Of(c.record);
    });
    EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).Code, kResultBadDeviceData) << c.name;
    EXPECT_LT(reads, 20u) << c.name;
    EXPECT_EQ(device_.DataList, nullptr);
    EXPECT_EQ(device_.SequenceState, ssIdle);
  }
}

TEST_F(Ornik2RecordsTest, EveryReplyOneByteShortGivesBadData) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::vector<Bytes> answers;
  };
  // Rows with two replies fail after the preparation succeeded, when the list may already exist,
  // so it must be freed on that path as well. The PLU row has nine name characters where ten are
  // due, and the ROM chunk lacks even its result byte.
  const Case cases[] = {
      {"tape state", 12, {{0x55, 0x00, 0x00, 0x02, 0x00}}},
      {"tape record",
       12,
       {{0x55, 0x00, 0x00, 0x02, 0x00, 0x01}, {0x55, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
      {"raw tape record",
       14,
       {{0x55, 0x00, 0x00, 0x02, 0x00, 0x01}, {0x55, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
      {"tariff", 18, {{0x55, 0x00, 0x00, 0x00, 0x00, 0x01}}},
      {"rom size", 19, {{0x55, 0x00, 0x01}}},
      {"unit rom size", 20, {{0x55, 0x00, 0x00, 0x01}}},
      {"picture state", 21, {{0x55, 0x00, 0x01, 0x00, 0x02}}},
      {"rom chunk", 19, {{0x55, 0x00, 0x00, 0x38}, {0x55}}},
      {"plu field", 16, {{0x55, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}}},
  };
  // The PLU row needs a valid range. With 1 to 2 BeginReport gets as far as the short reply and
  // does not stop at the range check.
  bag_.FirstRecord = 1;
  bag_.LastRecord = 2;
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.ReportType = c.type;
    for (const Bytes& a : c.answers) Answer(a);
    EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).Code, kResultBadDeviceData) << c.name;
    EXPECT_EQ(device_.DataList, nullptr) << c.name;
  }
}

TEST_F(Ornik2RecordsTest, ASingleRecordIsReadDirectlyOutsideASequence) {
  UseModel();
  model_.Handle({0x50, 0x0B, 0x00, 0x04, 0x01, 0x12, 0x34, 0x56, 0x78});
  model_.Handle({0x50, 0x0B, 0x00, 0x04, 0x04, 0x25, 0x06, 0x30});
  bag_.ReportType = 17;
  bag_.OrderNumber = 4;
  // Without BeginReport, GetRecord reads the six fields of the one order named by OrderNumber and
  // puts them straight into the bag, with no list. The order date arrives year first, so 25 06 30
  // is 30 June 2025.
  host_.GetRecord();
  EXPECT_EQ(bag_.OrderCode, "12345678");
  EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year}), (std::vector<int>{30, 6, 2025}));
  EXPECT_EQ(Payloads().size(), 6u);
  EXPECT_EQ(device_.DataList, nullptr);

  // The tape can be read as a sequence but not as a single record, so type 12 is refused outside
  // one.
  bag_.ReportType = 12;
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }),
            (Failure{kResultInvalidValue, kParamReportType, ""}));
}

// ---- Writing ---------------------------------------------------------------------------------

TEST_F(Ornik2RecordsTest, ADirectPluWriteSendsItsSixFields) {
  bag_.RecordType = 0;
  // PLU 300 goes out as the binary number 01 2C, unlike the decimal digits of the other fields:
  // 12.34 becomes 00 00 00 12 34, and the quantity 1.5 counts thousandths, 1500. The 13 digits of
  // the barcode get a leading zero to fill seven bytes.
  bag_.PLUNumber = 300;
  bag_.Name = "Milk";
  bag_.Price = 12.34;
  bag_.Department = 7;
  bag_.WorkShop = 12;
  bag_.Barcode = "4600000000017";
  bag_.Quantity = 1.5;
  host_.SetRecord();
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{
                {0x50, 0x01, 0x01, 0x2C, 0x01, 'M', 'i', 'l', 'k', ' ', ' ', ' ', ' ', ' ', ' '},
                {0x50, 0x01, 0x01, 0x2C, 0x02, 0x00, 0x00, 0x00, 0x12, 0x34},
                {0x50, 0x01, 0x01, 0x2C, 0x03, 0x07},
                {0x50, 0x01, 0x01, 0x2C, 0x04, 0x12},
                {0x50, 0x01, 0x01, 0x2C, 0x05, 0x04, 0x60, 0x00, 0x00, 0x00, 0x00, 0x17},
                {0x50, 0x01, 0x01, 0x2C, 0x06, 0x00, 0x00, 0x00, 0x15, 0x00},
            }));
  EXPECT_EQ(device_.SequenceState, ssIdle);

  Server().ClearCalls();
  // A tariff is one command and not six. Its zones are sent as single bytes and 7.50 as ten
  // decimal digits.
  bag_.RecordType = 2;
  bag_.RouteNumber = 2;
  bag_.RateType = 0;
  bag_.FirstZone = 5;
  bag_.LastZone = 9;
  bag_.Price = 7.5;
  host_.SetRecord();
  EXPECT_EQ(Payloads(),
            (std::vector<Bytes>{{0x79, 0x02, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x07, 0x50}}));

  // Type 3 is a picture line. It has a meaning inside a sequence, where EndAdd can close the
  // picture, and is refused as a direct write.
  bag_.RecordType = 3;
  EXPECT_EQ(DriverError([&] { host_.SetRecord(); }),
            (Failure{kResultInvalidValue, kParamRecordType, ""}));
}

TEST_F(Ornik2RecordsTest, ARecordIsCheckedWholeBeforeAnyFieldIsWritten) {
  struct Case {
    const char* name;
    std::int32_t recordType;
    std::function<void(TProperty&)> set;
    std::int32_t param;
  };
  // Many rows sit just past a limit. A price has ten digits including two decimals, so
  // 100000000.00 would need an eleventh; a quantity has three decimals and meets the same limit at
  // 10000000.
  const Case cases[] = {
      {"name", 0, [](TProperty& p) { p.Name = "ABCDEFGHIJK"; }, kParamName},
      {"price", 0, [](TProperty& p) { p.Price = 100000000.0; }, kParamPrice},
      {"negative price", 0, [](TProperty& p) { p.Price = -1; }, kParamPrice},
      {"barcode", 0, [](TProperty& p) { p.Barcode = "123456789012345"; }, kParamBarCode},
      {"barcode letters", 0, [](TProperty& p) { p.Barcode = "12A"; }, kParamBarCode},
      {"department", 0, [](TProperty& p) { p.Department = 100; }, kParamDepartment},
      {"workshop", 0, [](TProperty& p) { p.WorkShop = -1; }, kParamWorkShop},
      {"quantity", 0, [](TProperty& p) { p.Quantity = 10000000; }, kParamQuantity},
      {"plu", 0, [](TProperty& p) { p.PLUNumber = 1001; }, kParamPLUNumber},
      {"order code", 1, [](TProperty& p) { p.OrderCode = "123456789"; }, kParamOrderCode},
      {"order number", 1, [](TProperty& p) { p.OrderNumber = 101; }, kParamOrderNumber},
      {"receipt", 1, [](TProperty& p) { p.CheckNumber = 10000; }, kParamCheckNumber},
      {"day", 1, [](TProperty& p) { p.Day = 32; }, kParamDay},
      {"month", 1, [](TProperty& p) { p.Month = 0; }, kParamMonth},
      {"year", 1, [](TProperty& p) { p.Year = 1990; }, kParamYear},
      {"hour", 1, [](TProperty& p) { p.Hour = 24; }, kParamHour},
      {"minute", 1, [](TProperty& p) { p.Minute = 60; }, kParamMinute},
      {"payment", 1, [](TProperty& p) { p.TypeClose = 4; }, kParamTypeClose},
      {"route", 2, [](TProperty& p) { p.RouteNumber = 11; }, kParamRouteNumber},
      {"zone", 2, [](TProperty& p) { p.LastZone = 20; }, kParamLastZone},
      {"tariff", 2, [](TProperty& p) { p.Price = 1e9; }, kParamPrice},
  };
  for (const Case& c : cases) {
    TProperty fresh;
    // Year and order code are given valid values here so that an order row fails on the field it
    // changes and not on one of these two.
    fresh.Year = 2025;
    fresh.OrderCode = "1";
    bag_ = fresh;
    bag_.RecordType = c.recordType;
    c.set(bag_);
    EXPECT_EQ(DriverError([&] { host_.SetRecord(); }), (Failure{kResultInvalidValue, c.param, ""}))
        << c.name;
    // In a sequence the record is refused at once and is not kept.
    host_.BeginAdd();
    EXPECT_EQ(DriverError([&] { host_.SetRecord(); }).ParamCode, c.param) << c.name;
    EXPECT_EQ(device_.DataList->Count(), 0u) << c.name;
    // Dropping the sequence returns the object to idle. The next case starts with a direct
    // SetRecord and its own BeginAdd, and neither would work inside an open one.
    host_.ClearOutput();
  }
  EXPECT_TRUE(Payloads().empty());
}

TEST_F(Ornik2RecordsTest, PictureLinesAreSentAtEndAddAndClosedByTheKindTakenAtBeginAdd) {
  bag_.RecordType = 3;
  host_.BeginAdd();
  // In format 3 the text is read as pairs of hexadecimal digits, so "FF00" becomes the two bytes
  // FF 00. Lines may differ in length, and an empty one is refused without ending the sequence.
  bag_.StreamFormat = 3;
  for (const char* line : {"FF00", "0F"}) {
    bag_.OutboundStream = line;
    host_.SetRecord();
  }
  bag_.OutboundStream = "";
  EXPECT_EQ(DriverError([&] { host_.SetRecord(); }),
            (Failure{kResultInvalidValue, kParamOutboundStream, ""}));
  EXPECT_TRUE(Payloads().empty());
  bag_.RecordType = 0;  // changed meanwhile: the sequence stays a picture
  // Two replies for the lines and one for 0x9E, whose third byte is the number given to the
  // picture. It ends up in PictureNumber.
  ScriptAll({{0x55, 0x00}, {0x55, 0x00}, {0x55, 0x00, 0x07}});
  host_.EndAdd();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8B, 0xFF, 0x00}, {0x8B, 0x0F}, {0x9E}}));
  EXPECT_EQ(bag_.PictureNumber, 7);
  EXPECT_EQ(device_.SequenceState, ssIdle);

  // And a PLU sequence is not closed with 0x9E when RecordType says picture.
  Server().ClearCalls();
  bag_.RecordType = 0;
  host_.BeginAdd();
  bag_.PLUNumber = 1;
  host_.SetRecord();
  bag_.RecordType = 3;
  host_.EndAdd();
  const auto sent = Payloads();
  ASSERT_EQ(sent.size(), 6u);
  // The last payload is still a field write. Six payloads are the fields of the one PLU, with no
  // closing command after them.
  EXPECT_EQ(sent.back()[0], 0x50);
}

TEST_F(Ornik2RecordsTest, APictureLoadFailingAfterALineDeletesThePartialPictureAndCanBeRetried) {
  bag_.RecordType = 3;
  bag_.StreamFormat = 3;
  host_.BeginAdd();
  for (const char* line : {"01", "02", "03"}) {
    bag_.OutboundStream = line;
    host_.SetRecord();
  }
  // The second line fails; the register gave the partial picture number 4.
  ScriptAll({{0x55, 0x00}, {0x55, 0x67}, {0x55, 0x00, 0x04}, {0x55, 0x00}});
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).Code, -3807);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8B, 0x01}, {0x8B, 0x02}, {0x9E}, {0x8A, 0x04}}));
  EXPECT_EQ(device_.SequenceState, ssAdding);

  // A failure of the first line leaves nothing to delete.
  Server().ClearCalls();
  // With no line accepted there is no partial picture, so the single request is the failed line,
  // with no 0x9E or 0x8A after it.
  Answer({0x55, 0x67});
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).Code, -3807);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8B, 0x01}}));

  // The lines are kept: a retry sends the whole picture.
  Server().ClearCalls();
  ScriptAll({{0x55, 0x00}, {0x55, 0x00}, {0x55, 0x00}, {0x55, 0x00, 0x05}});
  host_.EndAdd();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x8B, 0x01}, {0x8B, 0x02}, {0x8B, 0x03}, {0x9E}}));
  EXPECT_EQ(bag_.PictureNumber, 5);
}

TEST_F(Ornik2RecordsTest, SequencesKeepTheirOrder) {
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).Code, kResultWrongSequence);
  EXPECT_EQ(DriverError([&] { host_.EndReport(); }).Code, kResultWrongSequence);
  bag_.RecordType = 4;
  // A refused BeginAdd leaves the state idle, which is why the BeginAdd with type 0 right after it
  // succeeds.
  EXPECT_EQ(DriverError([&] { host_.BeginAdd(); }),
            (Failure{kResultInvalidValue, kParamRecordType, ""}));
  bag_.RecordType = 0;
  host_.BeginAdd();
  EXPECT_EQ(device_.SequenceState, ssAdding);
  EXPECT_EQ(DriverError([&] { host_.BeginReport(); }).Code, kResultWrongSequence);
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, kResultWrongSequence);
  // Records set in a sequence are held in the list until EndAdd. ClearOutput drops both of them,
  // and nothing has reached the register.
  host_.SetRecord();
  host_.SetRecord();
  host_.ClearOutput();
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(device_.DataList, nullptr);
  EXPECT_TRUE(Payloads().empty());
}

// ---- The progress window ---------------------------------------------------------------------

TEST_F(Ornik2RecordsTest, ACancelWhileReadingFreesTheListAndWhileWritingKeepsTheSequence) {
  UseModel();
  bag_.ShowProgress = true;
  bag_.ReportType = 16;
  bag_.FirstRecord = 1;
  bag_.LastRecord = 5;
  // Two checks of the window pass for two records of six requests each, hence 12 payloads. A
  // half-read list is of no use to the caller, so a cancelled BeginReport drops it and goes back
  // to idle.
  ui_.CancelAfterChecks(2);
  EXPECT_EQ(DriverError([&] { host_.BeginReport(); }), (Failure{kResultUserAbort, 0, ""}));
  EXPECT_EQ(device_.DataList, nullptr);
  EXPECT_EQ(device_.SequenceState, ssIdle);
  EXPECT_EQ(Payloads().size(), 12u);  // two records
  auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::Progress);
  EXPECT_EQ(requests[0].progress.status, u"Чтение");
  EXPECT_EQ(requests[0].progress.buttonCaption, u"Прервать");
  EXPECT_EQ(requests[0].progress.maximum, 5);
  EXPECT_TRUE(requests[0].closed);

  Server().ClearCalls();
  // Clearing the recorded requests lets the second half expect exactly one window again.
  ui_.Clear();
  bag_.RecordType = 0;
  host_.BeginAdd();
  for (int plu = 1; plu <= 4; ++plu) {
    bag_.PLUNumber = plu;
    host_.SetRecord();
  }
  // Three of the four records are written before the cancel, 3 * 6 = 18 requests. The sequence
  // stays open so that the caller decides whether to try EndAdd again or drop it with ClearOutput.
  ui_.CancelAfterChecks(3);
  EXPECT_EQ(DriverError([&] { host_.EndAdd(); }).Code, kResultUserAbort);
  EXPECT_EQ(device_.SequenceState, ssAdding);
  EXPECT_EQ(Payloads().size(), 18u);  // three records written
  // Field 6 is the quantity, and 00 00 00 10 00 is the bag's default of 1 in thousandths. It shows
  // PLU 3 written through its last field, while PLU 4 is still all zeros.
  EXPECT_EQ(model_.Field(1, 3, 6), (Bytes{0x00, 0x00, 0x00, 0x10, 0x00}));
  EXPECT_EQ(model_.Field(1, 4, 6), (Bytes(5, 0)));
  requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].progress.status, u"Запись");
  EXPECT_EQ(requests[0].progress.maximum, 4);
  host_.ClearOutput();
}

TEST_F(Ornik2RecordsTest, ACallIntoTheObjectWhileTheProgressWindowServesEventsIsRefused) {
  UseModel();
  test::TReentrantUi ui;
  // This scope puts the local window service in place of the fixture's for the length of the test.
  // It is declared after ui, which it refers to, so it ends first.
  const fiscal::ScopedUiServices scope(ui);
  std::vector<std::int32_t> nested;
  // The window calls this while BeginReport is still running, which imitates a caller whose event
  // handler calls the object again. The error code is caught here, so it does not break off the
  // outer reading.
  ui.OnMessages = [&] { nested.push_back(DriverError([&] { host_.GetRecord(); }).Code); };
  bag_.ShowProgress = true;
  bag_.ReportType = 16;
  bag_.FirstRecord = 1;
  bag_.LastRecord = 3;
  host_.BeginReport();
  // The window served events three times, once for each record. Each nested call was refused, and
  // the outer reading still kept all three records with the read position at the start.
  EXPECT_EQ(nested, (std::vector<std::int32_t>(3, kResultWrongSequence)));
  EXPECT_EQ(device_.DataList->Count(), 3u);
  EXPECT_EQ(device_.DataList->ReadPosition, 0);
}

}  // namespace
}  // namespace quillon
