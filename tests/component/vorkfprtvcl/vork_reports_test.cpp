// Shift and report commands on a fake port: the exact requests per
// generation, the report replies and the fiscal memory layouts per model, the
// recovery after an interrupted report, argument and feature checks, and the
// unframed text of the printer and the display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::Reply;
using test::SentFrame;

// Builds the "code/detail" text that Fails returns for a refused argument. The code is read from a
// throwaway exception object, so the tests depend on the detail number and not on the numbering of
// the exception classes.
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}
std::string Bad(int code) {
  return std::to_string(EVorkBadResponse(code).Code()) + "/" + std::to_string(code);
}
std::string Ecr(int code) {
  return std::to_string(EVorkEcrError(code).Code()) + "/" + std::to_string(code);
}
// These two exceptions carry no detail number, hence the fixed "/0".
const std::string kUnsupported = std::to_string(EVorkUnsupported(u"").Code()) + "/0";
const std::string kClosed = std::to_string(EVorkConnClosed().Code()) + "/0";

// Currency counts ten-thousandths, so cents are scaled by 100: 123450 cents give raw 12345000,
// which is 1234.50.
fiscal::Currency Money(std::int64_t cents) { return fiscal::Currency::FromRaw(cents * 100); }
fiscal::TDateTime Date(int y, int m, int d) { return *fiscal::EncodeDate(y, m, d); }

// Fields placed at their offsets in a zero-filled buffer of `size`.
std::string Layout(int size, std::initializer_list<std::pair<int, std::string>> fields) {
  std::string s(static_cast<std::size_t>(size), '\0');
  for (const auto& [at, v] : fields) s.replace(static_cast<std::size_t>(at), v.size(), v);
  return s;
}

// The reply of '5' and '_': serial number, report number, sales, buying.
std::string ReportData(int size, const std::string& number = "00017",
                       const std::string& sale = "1234.50", const std::string& buying = "99.99") {
  // With size 30 the buying field starts exactly at the end and is appended, then cut off again by
  // substr. That gives the short reply without a buying total from the same table as the 46-byte
  // one.
  return Layout(size, {{0, "2700845"}, {8, number}, {14, sale}, {30, buying}}).substr(0, size);
}

// The last-document record in the general layout; doc "" means none.
std::string DocRecord(int size, const std::string& doc, const std::string& rep = "00000",
                      const std::string& sum = "0.00", const std::string& buying = "0.00") {
  // The absence of a document is marked by "FF" in the type field at offset 23; the rest of the
  // record stays zero.
  if (doc.empty()) return Layout(size, {{23, "FF"}});
  // The full 70-byte record is built first and then cut to the generation's size. 54 bytes drop
  // the buying sum at 54, 48 also drop the report number at 48, and 42 drop the "00003" field at
  // 42 as well.
  return Layout(70, {{0, "01"},
                     {3, doc},
                     {9, "21122026"},
                     {18, "1405"},
                     {23, "05"},
                     {26, sum},
                     {42, "00003"},
                     {48, rep},
                     {54, buying}})
      .substr(0, static_cast<std::size_t>(size));
}

// Record length by generation: 70 for 8, 54 for 7 and 9, 42 for 1 and 2, and 48 for the others,
// such as 3 and 6. Just the 54- and 70-byte records hold a report number, which is what the
// recovery after an interrupted report needs.
int DocSize(int generation) {
  return generation == 8 ? 70 : generation == 7 || generation == 9 ? 54 : generation < 3 ? 42 : 48;
}

class ReportsTest : public test::RecordsTest {
 protected:
  // Puts the component into the given identity without traffic on the port, so one test can walk
  // through many models. The defaults stand for version 0x100 with sub-version 0.
  void Identify(TVorkEcrModel model, int generation, int version = 0x100, int subVersion = 0) {
    fprt.Identify(model, generation, version, subVersion);
  }
  void Ok(const std::string& what) { EXPECT_EQ(fprt.ErrCode(), 0) << what; }
};

// ---- Report requests -------------------------------------------------------------

TEST_F(ReportsTest, ReportRequestsPerGeneration) {
  // The rows fix how the caller's report flags map to the request. Flag 1 (no zeroes) is sent as
  // 4, flag 2 (cashiers) as 1 and flag 4 (departments) as 2, so ZReport(3) sends 05. The '5'
  // command has no place for cashiers and departments: ZReport(7) on generation 8 sends 6, which
  // is 4 for no zeroes plus 2 for a Z report.
  struct Case {
    const char* name;
    TVorkEcrModel model;
    int generation, subVersion;
    std::function<int(TVorkelFPrt&)> call;
    std::vector<SentFrame> frames;
  };
  // An empty number field in the '_' request, two digits and a separator, meaning no single
  // department or cashier. Where one is chosen the flags gain 08, so with no zeroes they read 0C.
  // Department 0 is a real choice and sends the digit "0", while a negative number selects all.
  const std::string none = "\0\0\0"s;
  // clang-format off
  const Case cases[] = {
      {"X gen 1, no zeroes", memTaF, 1, 0, [](auto& f) { return f.XReport(1); }, {{'5', "0\0"s}}},
      {"X gen 2, no zeroes ignored", memTaF, 2, 0, [](auto& f) { return f.XReport(1); },
       {{'5', "0\0"s}}},
      {"Z gen 2", memTaF, 2, 0, [](auto& f) { return f.ZReport(1); }, {{'5', "2\0"s}}},
      {"X gen 6, no zeroes", memTaF, 6, 0, [](auto& f) { return f.XReport(1); }, {{'5', "4\0"s}}},
      {"Z gen 6", memTaF, 6, 0, [](auto& f) { return f.ZReport(0); }, {{'5', "2\0"s}}},
      {"Z gen 8 remembers the document", memTaK, 8, 0, [](auto& f) { return f.ZReport(7); },
       {{'J', ""}, {'5', "6\0"s}}},
      {"X gen 7, all flags", memTcK, 7, 0, [](auto& f) { return f.XReport(7); },
       {{'J', ""}, {'_', "1\0" "07\0"s + none}}},
      {"Z gen 7 with quick information", memTcK, 7, 0x300, [](auto& f) { return f.ZReport(0); },
       {{'J', ""}, {'_', "0\0" "10\0"s + none}}},
      {"Z gen 3, no zeroes by cashiers", memTaFMD, 3, 0, [](auto& f) { return f.ZReport(3); },
       {{'_', "0\0" "05\0"s + none}}},
      {"X gen 9 by departments", memTdK, 9, 0, [](auto& f) { return f.XReport(4); },
       {{'J', ""}, {'_', "1\0" "02\0"s + none}}},
      {"all departments", memTaFMD, 3, 0, [](auto& f) { return f.XReportByDep(-1, 0); },
       {{'_', "3\0" "00\0"s + none}}},
      {"department 0, no zeroes", memTaFMD, 3, 0, [](auto& f) { return f.XReportByDep(0, 1); },
       {{'_', "3\0" "0C\0" "0\0\0"s}}},
      {"cashier 99, only no zeroes counts", memTdK, 9, 0,
       [](auto& f) { return f.XReportByOper(99, 7); }, {{'J', ""}, {'_', "2\0" "0C\0" "99\0"s}}},
      {"all cashiers", memTdK, 9, 0, [](auto& f) { return f.XReportByOper(-5, 0); },
       {{'J', ""}, {'_', "2\0" "00\0"s + none}}},
      {"electronic tape", memTgFKZ, 3, 0, [](auto& f) { return f.PrintEKL(123); },
       {{'_', "4\0" "00\0"s + none}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    Identify(c.model, c.generation, 0x100, c.subVersion);
    port->ClearWrites();
    // From sub-version 0x300 generation 7 answers the report with a last-document record instead
    // of the plain report data, so the scripted reply has to change its layout too.
    const bool quick = c.generation == 7 && c.subVersion >= 0x300;
    // Replies are queued in the order of the expected frames, one for each. A request that is not
    // in the table would find no matching reply and fail the case.
    for (const auto& f : c.frames) {
      if (f.letter == 'J') Answer('J', DocRecord(DocSize(c.generation), "00041"));
      if (f.letter == '5') Answer('5', ReportData(c.generation <= 2 ? 30 : 46));
      if (f.letter == '_') Answer('_', quick ? DocRecord(54, "00042", "00017") : ReportData(30));
    }
    int result = -1;
    EXPECT_EQ(Fails([&] { result = c.call(fprt); }), "") << c.name;
    // 17 can come from the report's own reply alone: the 'J' record queued before it carries
    // report number 00000.
    EXPECT_EQ(result, 17) << c.name;
    EXPECT_EQ(Sent(), c.frames) << c.name;
    // A report changes the register's totals, so counters read earlier must no longer count as
    // current.
    EXPECT_FALSE(fprt.CountersValid()) << c.name;
  }
}

TEST_F(ReportsTest, ReportReplyFillsTheProperties) {
  Identify(memTaF, 6);
  // The 46-byte form holds both totals, at offsets 14 and 30. 100.05 is given as 10005 cents and
  // 7.10 as 710.
  Answer('5', ReportData(46, "00321", "100.05", "7.10"));
  EXPECT_EQ(fprt.ZReport(0), 321);
  EXPECT_EQ(fprt.SerialNumber(), u"2700845");
  EXPECT_EQ(fprt.SaleSum().Raw(), Money(10005).Raw());
  EXPECT_EQ(fprt.BuyingSum().Raw(), Money(710).Raw());

  // The short reply has no buying total: it becomes 0.
  Identify(memTaF, 2);
  Answer('5', ReportData(30, "00322", "0.01"));
  EXPECT_EQ(fprt.XReport(0), 322);
  EXPECT_EQ(fprt.SaleSum().Raw(), Money(1).Raw());
  EXPECT_EQ(fprt.BuyingSum().Raw(), 0);

  // The buying total is first set to 2.00 so that the next reply, which has no such field, has
  // something to clear. Without this step a stale total would go unnoticed.
  Identify(memTaF, 6);
  Answer('5', ReportData(46, "00323", "1.00", "2.00"));
  fprt.XReport(0);
  Identify(memTaFMD, 3);
  Answer('_', ReportData(30, "00009", "5.50"));
  EXPECT_EQ(fprt.XReport(0), 9);
  EXPECT_EQ(fprt.SaleSum().Raw(), Money(550).Raw());
  EXPECT_EQ(fprt.BuyingSum().Raw(), 0);
}

TEST_F(ReportsTest, QuickInformationComesWithTheReport) {
  Identify(memTcK, 7, 0x100, 0x300);
  // The record before the report has other numbers, 41 and 16, so the values checked below must
  // come from the report's reply.
  Answer('J', DocRecord(54, "00041", "00016"));
  // At 54 bytes the 9.99 is cut away. The record's sum at offset 26 supplies LastDocSum.
  Answer('_', DocRecord(54, "00042", "00017", "1234.50", "9.99"));
  EXPECT_EQ(fprt.ZReport(0), 17);
  EXPECT_EQ(fprt.LastDocNumber(), 42);
  EXPECT_EQ(fprt.LastRepNumber(), 17);
  EXPECT_EQ(fprt.LastDocType(), motZReport);
  EXPECT_EQ(fprt.LastDocSum().Raw(), Money(123450).Raw());
}

TEST_F(ReportsTest, MalformedReportReplyKeepsTheLaterProperties) {
  Identify(memTaF, 6);
  // A good reply first gives the properties known values, 3.00 and 4.00, against which the two
  // broken replies are measured.
  Answer('5', ReportData(46, "00001", "3.00", "4.00"));
  fprt.XReport(0);
  std::string wrongSeparator = ReportData(46);
  // Offset 13 lies between the report number at 8 to 12 and the sales at 14. A digit in place of
  // the zero byte is a format error, not a longer number, and the sales total keeps its value.
  wrongSeparator[13] = '1';
  Answer('5', wrongSeparator);
  EXPECT_EQ(Fails([&] { fprt.XReport(0); }), Bad(defect::kBadFormat));
  EXPECT_EQ(fprt.SaleSum().Raw(), Money(300).Raw());

  // A letter inside the number field is a different defect from a bad separator. Fields are stored
  // as they are parsed, so the new serial number at offset 0 is already set when the number at 8
  // fails, while both totals behind it keep their old values.
  std::string badSerial = ReportData(46, "0A017", "1234.50");
  badSerial.replace(0, 7, "9999999");
  Answer('5', badSerial);
  EXPECT_EQ(Fails([&] { fprt.XReport(0); }), Bad(defect::kBadNumber));
  EXPECT_EQ(fprt.SerialNumber(), u"9999999");         // before the bad field
  EXPECT_EQ(fprt.SaleSum().Raw(), Money(300).Raw());  // after it
  EXPECT_EQ(fprt.BuyingSum().Raw(), Money(400).Raw());
}

// ---- Interrupted reports -----------------------------------------------------------

TEST_F(ReportsTest, InterruptedReportCountsWhenTheDocumentMovedOn) {
  // The recovery asks two questions: was the error number 10, and does the last document differ
  // from the one remembered before the report. Both must hold for the report to count as done.
  // Going from no document to 00001 is a change as well.
  struct Case {
    const char* name;
    TVorkEcrModel model;
    int generation, subVersion;
    std::function<int(TVorkelFPrt&)> call;
    char letter;
    std::string before, after;  // document numbers; "" none
    // Register errors are four hex digits: 000A is error 10, the interrupted report, and 000B is
    // error 11, which is passed on at once.
    std::string error;          // of the report reply
    std::string outcome;        // "" recovered
    // Tells whether the second 'J' is expected. It follows error 10 whether or not the report
    // turns out to be printed, and it is left out after another error.
    bool readsAfter;
  };
  // clang-format off
  const Case cases[] = {
      {"gen 8 Z printed", memTaK, 8, 0, [](auto& f) { return f.ZReport(0); }, '5', "00041",
       "00042", "000A", "", true},
      {"gen 8, first document", memTaK, 8, 0, [](auto& f) { return f.ZReport(0); }, '5', "",
       "00001", "000A", "", true},
      {"gen 8 Z not printed", memTaK, 8, 0, [](auto& f) { return f.ZReport(0); }, '5', "00041",
       "00041", "000A", Ecr(10), true},
      {"gen 8 other error", memTaK, 8, 0, [](auto& f) { return f.ZReport(0); }, '5', "00041",
       "00042", "000B", Ecr(11), false},
      {"gen 9 X printed", memTdK, 9, 0, [](auto& f) { return f.XReport(0); }, '_', "00041",
       "00042", "000A", "", true},
      {"gen 7 quick Z printed", memTcK, 7, 0x300, [](auto& f) { return f.ZReport(0); }, '_',
       "00041", "00042", "000A", "", true},
      {"gen 9 by cashier not printed", memTdK, 9, 0,
       [](auto& f) { return f.XReportByOper(2, 0); }, '_', "00041", "00041", "000A", Ecr(10),
       true},
  };
  // clang-format on
  for (const auto& c : cases) {
    Identify(c.model, c.generation, 0x100, c.subVersion);
    port->ClearWrites();
    const int size = DocSize(c.generation);
    Answer('J', DocRecord(size, c.before, "00016"));
    Answer(c.letter, "", c.error);
    // Queued in all cases, even for error 11, where it is not read. Its report number is 00017
    // against 00016 before, so a result of 17 proves that the later record was used.
    Answer('J', DocRecord(size, c.after, "00017", "1234.50", "99.99"));
    int result = -1;
    EXPECT_EQ(Fails([&] { result = c.call(fprt); }), c.outcome) << c.name;
    // The same code is expected for error 11, because the register's own number goes into the
    // detail and not into ErrCode.
    EXPECT_EQ(fprt.ErrCode(), c.outcome.empty() ? 0 : EVorkEcrError(10).Code()) << c.name;
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), c.readsAfter ? 3u : 2u) << c.name;
    EXPECT_EQ(sent[0].letter, 'J') << c.name;
    EXPECT_EQ(sent[1].letter, c.letter) << c.name;
    if (c.outcome.empty()) {
      EXPECT_EQ(result, 17) << c.name;
      EXPECT_EQ(fprt.SaleSum().Raw(), Money(123450).Raw()) << c.name;
      // Only the 70-byte record of generation 8 has a buying sum. For the recovered reports of
      // generations 7 and 9 the total must be 0.
      EXPECT_EQ(fprt.BuyingSum().Raw(), c.generation == 8 ? Money(9999).Raw() : 0) << c.name;
    }
    // Drops a second record that was not fetched, so it cannot answer the first 'J' of the next
    // case.
    replies.clear();
  }
}

// The last-document records of generations 3 and 6 are 48 bytes long and end before the report
// number, so error 10 goes straight to the caller there.
TEST_F(ReportsTest, OlderGenerationsDoNotRecover) {
  for (auto [model, generation, letter] :
       {std::tuple{memTaF, 6, '5'}, std::tuple{memTaFMD, 3, '_'}}) {
    Identify(model, generation);
    port->ClearWrites();
    Answer(letter, "", "000A");
    EXPECT_EQ(Fails([&] { fprt.ZReport(0); }), Ecr(10)) << generation;
    ASSERT_EQ(Sent().size(), 1u) << generation;  // no document information read
  }
}

// ---- Fiscal memory reports -------------------------------------------------------

TEST_F(ReportsTest, FiscalMemoryReplyLayoutPerModel) {
  // Offsets of the fields in the 'B' reply. Each table entry places a value where the parser must
  // look for it, and a buying offset of 0 means that the layout has no such field.
  struct Fields {
    int size, reg, regSize, taxPayer;
    int headers[4];
    int date, time, last, start, end, startNumber, endNumber, sale, buying;
  };
  // The taxpayer number has 13 digits here and 12 in the general layout, so the headers and all
  // that follows lie one byte further on: 17 + 13 + 1 puts the first header at 31.
  constexpr Fields kMDOld = {259, 8,   8,   17, {31, 72, 113, 154}, 195, 204, 209, 215, 224,
                             233, 238, 243, 0};
  // The registration number grows from 8 to 10 digits, which moves the taxpayer number from 17 to
  // 19 and the later fields by the same two bytes.
  constexpr Fields kMD = {261, 8,   10,  19, {33, 74, 115, 156}, 197, 206, 211, 217, 226,
                          235, 240, 245, 0};
  constexpr Fields kOther = {258, 8,   8,   17, {30, 71, 112, 153}, 194, 203, 208, 214, 223,
                             232, 237, 242, 0};
  // The general layout with a 16-byte buying total appended: 258 + 16 gives 274.
  constexpr Fields kBuying = {274, 8,   8,   17, {30, 71, 112, 153}, 194, 203, 208, 214, 223,
                              232, 237, 242, 258};
  struct Case {
    const char* name;
    TVorkEcrModel model;
    // For memTaFMD the layout depends on version and sub-version together. 0x100 with 0x2FF is
    // still the old one, 0x100 with 0x300 is the new one, and 0x101 is new even with sub-version
    // 0.
    int generation, version, subVersion;
    const Fields& f;
    std::string taxPayer;
  };
  const Case cases[] = {
      {"gen 6 with buying", memTaF, 6, 0x600, 0, kBuying, "123456789012"},
      {"MD before build 3", memTaFMD, 3, 0x100, 0x2FF, kMDOld, "1234567890123"},
      {"gen 8 with buying", memTaK, 8, 0x100, 0, kBuying, "123456789012"},
      {"MD build 3", memTaFMD, 3, 0x100, 0x300, kMD, "1234567890123"},
      {"MD newer version", memTaFMD, 3, 0x101, 0, kMD, "1234567890123"},
      {"gen 7", memTcK, 7, 0x100, 0x303, kOther, "123456789012"},
      {"gen 2 has no buying", memTaF, 2, 0x200, 0, kOther, "123456789012"},
  };
  // Forty characters fill the header field to its last byte, so the parser must stop at the field
  // width and leave the separator out.
  const std::string header4(40, 'W');
  for (const auto& c : cases) {
    Identify(c.model, c.generation, c.version, c.subVersion);
    const Fields& f = c.f;
    // The first 8 or 10 digits, whichever the layout holds. Reading the short width from the long
    // layout would lose the last two.
    const std::string reg = std::string("9876543210").substr(0, f.regSize);
    std::string data = Layout(f.size, {{0, "0300412"},
                                       {f.reg, reg},
                                       {f.taxPayer, c.taxPayer},
                                       {f.headers[0], "Header one"},
                                       {f.headers[1], "Header two"},
                                       {f.headers[2], "Header three"},
                                       {f.headers[3], header4},
                                       {f.date, "21122026"},
                                       {f.time, "1405"},
                                       {f.last, "00042"},
                                       {f.start, "01122026"},
                                       {f.end, "20122026"},
                                       {f.startNumber, "0001"},
                                       {f.endNumber, "0030"},
                                       {f.sale, "123456.78"}});
    if (f.buying) data.replace(f.buying, 5, "50.25");
    port->ClearWrites();
    // The request puts the password in 6 bytes, then the report type, then two bounds of 8 bytes
    // with a separator after each. Type 2 is the full report by shift number, so shifts 1 to 30
    // are sent as "1" and "30" padded with zero bytes.
    Answer('B', data);
    int result = -1;
    EXPECT_EQ(Fails([&] { result = fprt.FiscalReportByNum(u"12345", true, 1, 30); }), "") << c.name;
    // clang-format off
    EXPECT_EQ(Sent(), std::vector<SentFrame>({{'B', "12345\0" "2\0" "1\0\0\0\0\0\0\0" "\0"
                                                     "30\0\0\0\0\0\0" "\0"s}}))
        << c.name;
    // clang-format on
    EXPECT_EQ(result, 42) << c.name;
    EXPECT_EQ(fprt.LastFiscalReport(), 42) << c.name;
    EXPECT_EQ(fprt.SerialNumber(), u"0300412") << c.name;
    EXPECT_EQ(fiscal::WideToUtf8(fprt.RegNumber()), reg) << c.name;
    EXPECT_EQ(fiscal::WideToUtf8(fprt.TaxPayerNumber()), c.taxPayer) << c.name;
    EXPECT_EQ(fprt.HeaderLine1(), u"Header one") << c.name;
    EXPECT_EQ(fprt.HeaderLine3(), u"Header three") << c.name;
    EXPECT_EQ(fiscal::WideToUtf8(fprt.HeaderLine4()), header4) << c.name;
    // Two separate reply fields, DDMMYYYY and HHMM, are joined into one date with a time of day:
    // 21122026 and 1405 give 14:05 on 21 December 2026.
    EXPECT_EQ(fprt.ReportDate(), Date(2026, 12, 21) + *fiscal::EncodeTime(14, 5, 0, 0)) << c.name;
    EXPECT_EQ(fprt.StartDate(), Date(2026, 12, 1)) << c.name;
    EXPECT_EQ(fprt.EndDate(), Date(2026, 12, 20)) << c.name;
    EXPECT_EQ(fprt.StartNumber(), 1) << c.name;
    EXPECT_EQ(fprt.EndNumber(), 30) << c.name;
    EXPECT_EQ(fprt.SaleSum().Raw(), Money(12345678).Raw()) << c.name;
    EXPECT_EQ(fprt.BuyingSum().Raw(), f.buying ? Money(5025).Raw() : 0) << c.name;

    // The separator after the last shift number.
    std::string spoilt = data;
    // The number field is four digits wide, so offset + 4 is its separator. "0030" followed by
    // another "0" must be refused as a format error and not read as 300.
    spoilt[static_cast<std::size_t>(f.endNumber + 4)] = '0';
    Answer('B', spoilt);
    EXPECT_EQ(Fails([&] { fprt.FiscalReportByNum(u"1", false, 1, 1); }), Bad(defect::kBadFormat))
        << c.name;
  }
}

TEST_F(ReportsTest, FiscalMemoryRequests) {
  Identify(memTdK, 9);
  // The smallest reply that still parses: the dates, times, numbers and the sum are filled in, and
  // the text fields stay empty. The offsets are those of the general layout, which generation 9
  // uses.
  const std::string reply = Layout(258, {{194, "01012026"},
                                         {203, "0000"},
                                         {208, "00001"},
                                         {214, "01012026"},
                                         {223, "01012026"},
                                         {232, "0000"},
                                         {237, "0000"},
                                         {242, "0.00"}});
  // The rows show the report types: 0 full by date, 1 short by date, 2 full by number (covered
  // above), 3 short by number and 4 for the whole memory. Shifts 9999 to 1 are sent as given, so
  // the order of the bounds is left to the register.
  struct Case {
    const char* name;
    std::function<int(TVorkelFPrt&)> call;
    std::string data;
  };
  // clang-format off
  const Case cases[] = {
      {"short by number", [](auto& f) { return f.FiscalReportByNum(u"", false, 9999, 1); },
       "\0\0\0\0\0\0" "3\0" "9999\0\0\0\0" "\0" "1\0\0\0\0\0\0\0" "\0"s},
      {"full by date",
       [](auto& f) {
         // The half day added to the second date is noon. The time is dropped, and the bound goes
         // out as 01122026.
         return f.FiscalReportByDate(u"00000", true, Date(2026, 1, 31), Date(2026, 12, 1) + 0.5);
       },
       "00000\0" "0\0" "31012026" "\0" "01122026" "\0"s},
      {"short by date",
       [](auto& f) {
         // 1 January 2000 is the earliest date tried that is accepted; 31 December 1999 is refused
         // with argument error 33.
         return f.FiscalReportByDate(u"7", false, Date(2000, 1, 1), Date(2000, 1, 2));
       },
       "7\0\0\0\0\0" "1\0" "01012000" "\0" "02012000" "\0"s},
      {"whole memory", [](auto& f) { return f.FiscalReportAll(u"12"); },
       "12\0\0\0\0" "4\0"s + std::string(18, '\0')},
  };
  // clang-format on
  for (const auto& c : cases) {
    port->ClearWrites();
    Answer('B', reply);
    EXPECT_EQ(Fails([&] { c.call(fprt); }), "") << c.name;
    EXPECT_EQ(Sent(), std::vector<SentFrame>({{'B', c.data}})) << c.name;
    // The length is fixed for all report types: 6 for the password, 2 for the type and 9 for each
    // bound. For the whole memory the 18 bytes of the bounds are zero.
    EXPECT_EQ(c.data.size(), 26u) << c.name;
  }
}

TEST_F(ReportsTest, InspectorPasswordIsMaskedOnTheConsole) {
  Identify(memTdK, 9);
  std::string shown;
  // Acts as a console that honours DataSendSecret. The range refers to the chunk being sent, and
  // it is asked for inside the event, while that chunk is current.
  fprt.OnDataSend = [&](TVorkelFPrt& f, const void* data, int size) {
    std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
    const auto s = f.DataSendSecret();
    // The upper limit is checked against the chunk as well, so a range that reaches past its end
    // cannot write outside the copy.
    for (int i = s.Offset; i < s.Offset + s.Count && i < size; ++i) chunk[i] = '*';
    shown += chunk;
  };
  // Error 0012 is hex for 18. A refusal is enough here, as the request with the password has
  // already gone through the event by then.
  Answer('B', "", "0012");
  EXPECT_EQ(Fails([&] { fprt.FiscalReportAll(u"31415"); }), Ecr(18));
  EXPECT_EQ(shown.find("31415"), std::string::npos);
  // Six stars stand directly before the report type 4: the five digits and the separator byte are
  // covered together, so the console does not show how long the password is.
  EXPECT_NE(shown.find("******4"), std::string::npos);
}

// ---- Argument and feature checks -------------------------------------------------------

TEST_F(ReportsTest, RefusedCallsSendNothing) {
  // Each row has one reason for refusal, many of them one step past a limit. The accepted side of
  // several limits is in the request tests: feed 127 passes and 128 fails, shift 9999 passes and
  // 10000 fails, cashier 99 passes and 100 fails.
  struct Case {
    const char* name;
    TVorkEcrModel model;
    int generation, subVersion;
    std::function<void(TVorkelFPrt&)> call;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"password too long", memTdK, 9, 0,
       [](auto& f) { f.FiscalReportByNum(u"123456", true, 1, 2); }, Arg(arg::kNone)},
      {"password too long, all", memTdK, 9, 0, [](auto& f) { f.FiscalReportAll(u"1234567"); },
       Arg(arg::kNone)},
      {"password too long, by date", memTdK, 9, 0,
       [](auto& f) { f.FiscalReportByDate(u"999999", false, Date(2026, 1, 1), Date(2026, 1, 2)); },
       Arg(arg::kNone)},
      {"shift 10000", memTdK, 9, 0, [](auto& f) { f.FiscalReportByNum(u"1", true, 1, 10000); },
       Arg(44)},
      {"shift 0", memTdK, 9, 0, [](auto& f) { f.FiscalReportByNum(u"1", false, 0, 5); }, Arg(44)},
      {"date 1999", memTdK, 9, 0,
       [](auto& f) { f.FiscalReportByDate(u"1", false, Date(1999, 12, 31), Date(2026, 1, 2)); },
       Arg(33)},
      {"whole memory gen 6", memTaF, 6, 0, [](auto& f) { f.FiscalReportAll(u"1"); }, kUnsupported},
      {"whole memory gen 1", memTaF, 1, 0, [](auto& f) { f.FiscalReportAll(u"1"); }, kUnsupported},
      {"whole memory gen 2", memTaF, 2, 0, [](auto& f) { f.FiscalReportAll(u"1"); }, kUnsupported},
      {"by department gen 8", memTaK, 8, 0, [](auto& f) { f.XReportByDep(1, 0); }, kUnsupported},
      {"by cashier gen 6", memTaF, 6, 0, [](auto& f) { f.XReportByOper(1, 0); }, kUnsupported},
      {"department 100", memTdK, 9, 0, [](auto& f) { f.XReportByDep(100, 0); }, Arg(22)},
      {"cashier 100", memTdK, 9, 0, [](auto& f) { f.XReportByOper(100, 0); }, Arg(6)},
      {"electronic tape", memTcFAZ, 3, 0, [](auto& f) { f.PrintEKL(0); }, kUnsupported},
      {"reprint before build 3.3", memTcK, 7, 0x302, [](auto& f) { f.ReprintDocument(); },
       kUnsupported},
      {"header before build 3.0", memTcK, 7, 0x2FF, [](auto& f) { f.PrintHeader(); },
       kUnsupported},
      {"header gen 9", memTdK, 9, 0x300, [](auto& f) { f.PrintHeader(); }, kUnsupported},
      {"feed gen 1", memTaF, 1, 0, [](auto& f) { f.FeedAndCut(1, false); }, kUnsupported},
      {"feed 128", memTaF, 2, 0, [](auto& f) { f.FeedAndCut(128, false); }, Arg(37)},
      {"feed -128", memTaF, 2, 0, [](auto& f) { f.FeedAndCut(-128, false); }, Arg(37)},
      {"feed back gen 7", memTcK, 7, 0, [](auto& f) { f.FeedAndCut(-1, false); }, Arg(38)},
      {"pulse channel 0", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(0, 1, 1, 1); }, Arg(34)},
      {"pulse channel 3", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(3, 1, 1, 1); }, Arg(34)},
      {"pulse on 128", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(1, 128, 1, 1); }, Arg(35)},
      {"pulse off -1", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(1, 1, -1, 1); }, Arg(35)},
      {"pulse count 256", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(1, 1, 1, 256); }, Arg(36)},
      {"display rate 38400", memTdK, 9, 0, [](auto& f) { f.SetDisplayBaudRate(38400); }, Arg(2)},
      {"display rate gen 8", memTaK, 8, 0, [](auto& f) { f.SetDisplayBaudRate(9600); },
       kUnsupported},
      {"display gen 8", memTaK, 8, 0, [](auto& f) { f.ShowDisplay(u"x", true, true); },
       kUnsupported},
      {"open day cashier 100", memTdK, 9, 0, [](auto& f) { f.OpenDay(100, u"", false, mprBS); },
       Arg(6)},
      {"open day cashier -1", memTaF, 6, 0, [](auto& f) { f.OpenDay(-1, u"", false, mprBS); },
       Arg(6)},
      {"open day protocol", memTaF, 6, 0,
       [](auto& f) { f.OpenDay(1, u"", false, mprUnknown); }, Arg(5)},
  };
  // clang-format on
  for (const auto& c : cases) {
    Identify(c.model, c.generation, 0x100, c.subVersion);
    EXPECT_EQ(Fails([&] { c.call(fprt); }), c.expected) << c.name;
    // The port is not cleared between the cases, so a byte written by an earlier one would show
    // here too. The checks must therefore come before the first write, including the 'J' request
    // that precedes a report on newer generations.
    EXPECT_EQ(port->Written(), "") << c.name;
  }
}

TEST_F(ReportsTest, UnsupportedDetails) {
  // The numeric result is the same for all unsupported calls, so the message is what tells them
  // apart: a common title followed by the text of the operation.
  const std::pair<std::function<void(TVorkelFPrt&)>, std::u16string_view> cases[] = {
      {[](auto& f) { f.FiscalReportAll(u""); }, unsupported::kFiscalReportAll},
      {[](auto& f) { f.XReportByDep(1, 0); }, unsupported::kXReportByDep},
      {[](auto& f) { f.XReportByOper(1, 0); }, unsupported::kXReportByOper},
      {[](auto& f) { f.ShowDisplay(u"", true, false); }, unsupported::kDisplay},
      {[](auto& f) { f.PrintHeader(); }, unsupported::kPrintHeader},
      {[](auto& f) { f.ReprintDocument(); }, unsupported::kReprintDocument},
      {[](auto& f) { f.PrintEKL(); }, unsupported::kEKL},
  };
  // Generation 6 lacks all seven operations above, so one identity serves the whole list. Feeding
  // works there and needs generation 1 for its refusal.
  Identify(memTaF, 6);
  for (const auto& [call, detail] : cases) {
    EXPECT_EQ(Fails([&] { call(fprt); }), kUnsupported);
    EXPECT_EQ(fprt.ErrMessage(), WideString(title::kUnsupported) + WideString(detail));
  }
  Identify(memTaF, 1);
  EXPECT_EQ(Fails([&] { fprt.FeedAndCut(0, false); }), kUnsupported);
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kUnsupported) + WideString(unsupported::kFeedAndCut));
  EXPECT_EQ(port->Written(), "");
}

TEST_F(ReportsTest, OpenDayRequests) {
  struct Case {
    const char* name;
    TVorkEcrModel model;
    int generation;
    bool full;
    TVorkProtocol protocol;
    std::string data;
  };
  const std::string name = "Ivanova";
  // The cashier's name takes 41 bytes, 40 characters and a separator. "Ivanova" is followed by 34
  // zero bytes.
  const std::string field = name + std::string(41 - name.size(), '\0');
  // The last digit is a sum of flags: 2 for the full journal and 4 for XON/XOFF, so both together
  // give 6. Generation 1 knows the journal flag alone, generation 8 sends the field empty, and
  // generations 3 and 9 have no such field. Where the protocol is not sent, mprUnknown is accepted
  // too.
  const Case cases[] = {
      {"gen 3", memTaFMD, 3, true, mprXOnXoff, "5\0\0"s + field},
      {"gen 9 ignores journal and protocol", memTdK, 9, true, mprUnknown, "5\0\0"s + field},
      {"gen 2 full journal, XON/XOFF", memTaF, 2, true, mprXOnXoff, "5\0\0"s + field + "6\0"s},
      {"gen 2 short journal, BS", memTaF, 2, false, mprBS, "5\0\0"s + field + "0\0"s},
      {"gen 1 has no protocol bit", memTaF, 1, true, mprXOnXoff, "5\0\0"s + field + "2\0"s},
      {"gen 6 XON/XOFF", memTaF, 6, false, mprXOnXoff, "5\0\0"s + field + "4\0"s},
      {"gen 8 without the digit", memTaK, 8, true, mprUnknown, "5\0\0"s + field + "\0\0"s},
  };
  for (const auto& c : cases) {
    Identify(c.model, c.generation);
    port->ClearWrites();
    Answer('1');
    EXPECT_EQ(Fails([&] { fprt.OpenDay(5, u"Ivanova", c.full, c.protocol); }), "") << c.name;
    EXPECT_EQ(Sent(), std::vector<SentFrame>({{'1', c.data}})) << c.name;
    // Opening a shift makes previously read counters stale, just as a report does.
    EXPECT_FALSE(fprt.CountersValid()) << c.name;
  }
  // The name is cut to its field; cashier 99 has two digits.
  Identify(memTdK, 9);
  port->ClearWrites();
  Answer('1');
  fprt.OpenDay(99, std::u16string(50, u'n'), false, mprBS);
  // Of the 50 characters 40 are sent, and the separator still follows. A two-digit cashier fills
  // its field, so one zero byte comes after 99 instead of two after 5.
  EXPECT_EQ(Sent(), std::vector<SentFrame>({{'1', "99\0"s + std::string(40, 'n') + "\0"s}}));
}

TEST_F(ReportsTest, OpenDayOnBelarusianFirmware) {
  // The refusal begins at sub-version 0x800 for this model. 0x7FF, the value just below it, is
  // tried at the end and lets the request through.
  Identify(memTfSF, 3, 0x100, 0x800);
  fprt.SetCodingType(mctBelarussian);
  EXPECT_EQ(Fails([&] { fprt.OpenDay(1, u"", false, mprBS); }), kUnsupported);
  EXPECT_EQ(fprt.ErrMessage(), WideString(title::kUnsupported) + WideString(unsupported::kOpenDay));
  EXPECT_EQ(port->Written(), "");
  Identify(memTfSF, 3, 0x100, 0x7FF);
  Answer('1');
  EXPECT_EQ(Fails([&] { fprt.OpenDay(1, u"", false, mprBS); }), "");
}

// Numbers go out as two hex digits. For 'R' the direction moves into the flags, 1 for cut and 2
// for back, so feeding by -3 with a cut sends 03 and 03. For '8' the channel counts from 0 on the
// line, so channel 2 with 20, 10 and 1 becomes 1, 14, 0A and 01. The display rates are sent as the
// digits 4 to 7.
TEST_F(ReportsTest, DeviceRequests) {
  struct Case {
    const char* name;
    TVorkEcrModel model;
    int generation, subVersion;
    std::function<void(TVorkelFPrt&)> call;
    SentFrame frame;
  };
  // clang-format off
  const Case cases[] = {
      {"feed back and cut gen 2", memTaF, 2, 0, [](auto& f) { f.FeedAndCut(-3, true); },
       {'R', "03\0" "03\0"s}},
      {"feed 127 gen 3", memTaFMD, 3, 0, [](auto& f) { f.FeedAndCut(127, false); },
       {'R', "7F\0" "00\0"s}},
      {"feed back 127 gen 8", memTaK, 8, 0, [](auto& f) { f.FeedAndCut(-127, false); },
       {'R', "7F\0" "02\0"s}},
      {"cut only", memTdK, 9, 0, [](auto& f) { f.FeedAndCut(0, true); }, {'R', "00\0" "01\0"s}},
      {"pulse 2", memTdK, 9, 0, [](auto& f) { f.ExternalPulse(2, 20, 10, 1); },
       {'8', "1\0" "14\0" "0A\0" "01\0"s}},
      {"pulse limits", memTaF, 1, 0, [](auto& f) { f.ExternalPulse(1, 0, 127, 255); },
       {'8', "0\0" "00\0" "7F\0" "FF\0"s}},
      {"display 9600", memTdK, 9, 0, [](auto& f) { f.SetDisplayBaudRate(9600); }, {'C', "4\0"s}},
      {"display 19200", memTcK, 7, 0, [](auto& f) { f.SetDisplayBaudRate(19200); },
       {'C', "5\0"s}},
      {"display 57600", memTaFMD, 3, 0, [](auto& f) { f.SetDisplayBaudRate(57600); },
       {'C', "6\0"s}},
      {"display 115200", memTdK, 9, 0, [](auto& f) { f.SetDisplayBaudRate(115200); },
       {'C', "7\0"s}},
      {"reprint", memTcK, 7, 0x303, [](auto& f) { f.ReprintDocument(); }, {'b', ""}},
      {"header ahead", memTcK, 7, 0x300, [](auto& f) { f.PrintHeader(); }, {'a', ""}},
      {"repeat", memTdK, 9, 0, [](auto& f) { f.RepeatOperation(); }, {'O', ""}},
  };
  // clang-format on
  for (const auto& c : cases) {
    Identify(c.model, c.generation, 0x100, c.subVersion);
    port->ClearWrites();
    // The reply is empty apart from its status and error fields, which is all these commands need.
    Answer(c.frame.letter);
    EXPECT_EQ(Fails([&] { c.call(fprt); }), "") << c.name;
    EXPECT_EQ(Sent(), std::vector<SentFrame>({c.frame})) << c.name;
  }
}

TEST_F(ReportsTest, RepeatWithQuickInformation) {
  Identify(memTcK, 7, 0x100, 0x300);
  // With quick information the repeated operation returns its document record in the same reply,
  // so the last document changes without a separate 'J' request.
  Answer('O', DocRecord(54, "00077", "00000", "10.00"));
  fprt.RepeatOperation();
  EXPECT_EQ(fprt.LastDocNumber(), 77);
  EXPECT_FALSE(fprt.CountersValid());
  // Nothing to repeat: the reply carries no record, which is no failure.
  Answer('O');
  EXPECT_EQ(Fails([&] { fprt.RepeatOperation(); }), "");
  // The empty reply must leave the earlier record alone, so the number is still 77 and not 0.
  EXPECT_EQ(fprt.LastDocNumber(), 77);
  // 0010 is hex for 16. An error from the register still has to surface, even though a reply
  // without a record is accepted.
  Answer('O', "", "0010");
  EXPECT_EQ(Fails([&] { fprt.RepeatOperation(); }), Ecr(16));
}

TEST(ReportsClosed, EveryOperationNeedsAConnection) {
  // No port is attached. The identity is set by hand, so the generation checks can pass while the
  // connection check has to fail.
  test::RecordsFPrt f;
  f.Identify(memTcK, 7, 0x100, 0x303);
  // The date 0 in one of these calls lies far before 2000 and would be refused as an argument on
  // an open line. The closed error is expected for it, so the connection is checked before the
  // arguments.
  const std::function<void(TVorkelFPrt&)> calls[] = {
      [](auto& x) { x.OpenDay(1, u"", false, mprBS); },
      [](auto& x) { x.XReport(0); },
      [](auto& x) { x.ZReport(0); },
      [](auto& x) { x.XReportByDep(1, 0); },
      [](auto& x) { x.XReportByOper(1, 0); },
      [](auto& x) { x.PrintEKL(); },
      [](auto& x) { x.RepeatOperation(); },
      [](auto& x) { x.ReprintDocument(); },
      [](auto& x) { x.FiscalReportByNum(u"1", true, 1, 2); },
      [](auto& x) { x.FiscalReportByDate(u"1", true, 0, 0); },
      [](auto& x) { x.FiscalReportAll(u"1"); },
      [](auto& x) { x.FeedAndCut(1, false); },
      [](auto& x) { x.PrintNonFiscal(u"x", true, true); },
      [](auto& x) { x.ShowDisplay(u"x", true, true); },
      [](auto& x) { x.SetDisplayBaudRate(9600); },
      [](auto& x) { x.ExternalPulse(1, 1, 1, 1); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(Fails([&] { calls[i](f); }), kClosed) << i;
  // The header print asks the generation only; after Close it is 0.
  f.Close(true);
  EXPECT_EQ(Fails([&] { f.PrintHeader(); }), kUnsupported);
}

// ---- Text streams ----------------------------------------------------------------------

// A register behind the fake port that takes the text of '6' and '^': under
// BS it acknowledges every byte (and answers the end mark, or byte number
// earlyAt, with its reply); under XON/XOFF it answers the end mark only.
class TextStreamTest : public ReportsTest {
 protected:
  // With inStream the register is already taking text, so a test can send a middle part without an
  // opening frame. The byte count and the early position are not reset here; a test that starts
  // twice has to set them itself.
  void Start(bool xonxoff, bool inStream = false, std::string error = "0000") {
    xonxoff_ = xonxoff;
    inStream_ = inStream;
    error_ = std::move(error);
    Identify(memTdK, 9);
    fprt.SetProtocolField(xonxoff ? mprXOnXoff : mprBS);
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // The status field has to agree with the protocol set on the component: 0080 under XON/XOFF
      // and 0000 under BS.
      const std::string status = xonxoff_ ? "0080" : "0000";
      if (!inStream_) {
        // Relies on the component writing the closing 0x03 of a frame as a write of its own. The
        // command letter is the byte after the last 0x02, and it is kept because the final reply
        // must carry the same letter.
        if (chunk == "\x03") {
          const std::string w = p.Written();
          letter_ = w[w.rfind('\x02') + 1];
          p.PushInput(Reply(letter_, status));
          inStream_ = true;
        }
        return;
      }
      for (char c : chunk) {
        ++count_;
        // The end mark is two 0x1B bytes in a row. The state is held across chunks because BS
        // sends them in separate writes. A single 0x1B followed by another character stays
        // ordinary text.
        const bool end = c == '\x1b' && lastEsc_;
        lastEsc_ = c == '\x1b' && !end;
        if (end || count_ == earlyAt_) {
          // The reply takes the place of the acknowledgement for this byte, and the rest of the
          // chunk is dropped, as the register has left the stream.
          p.PushInput(Reply(letter_, status, error_));
          inStream_ = false;
          return;
        }
        // 0x06 acknowledges one byte. The component waits for it before the next byte under BS, so
        // without it the stream would stall.
        if (!xonxoff_) p.PushInput("\x06");
      }
    });
  }
  // Writes after the opening frame.
  std::vector<std::string> StreamWrites() const {
    auto w = port->Writes();
    // Everything up to the 0x03 write belongs to the opening frame. If there was no frame, all
    // writes are returned as they are.
    const auto etx = std::find(w.begin(), w.end(), "\x03");
    if (etx != w.end()) w.erase(w.begin(), etx + 1);
    return w;
  }

  bool xonxoff_ = false, inStream_ = false, lastEsc_ = false;
  std::string error_;
  char letter_ = '6';
  int count_ = 0, earlyAt_ = -1;
};

TEST_F(TextStreamTest, XonXoffSendsOneBlockWithEscapesAndEndMark) {
  Start(true);
  // Traced through the escapes: \0A is a line feed, the doubled backslash one backslash, \1b the
  // byte 0x1B, and \q, which is not hex, just q. The 0x1B inside the text is followed by q, so it
  // does not end the stream.
  fprt.PrintNonFiscal(u"A\\0Ab\\\\c\\1b\\q", true, true);
  EXPECT_EQ(Sent(), std::vector<SentFrame>({{'6', ""}}));
  EXPECT_EQ(StreamWrites(), std::vector<std::string>({"A\nb\\c\x1bq\x1b\x1b"}));
  // Both replies, the one to the opening frame and the one to the end mark, must have been read; a
  // leftover would be taken for the reply to the next command.
  EXPECT_EQ(port->PendingInput(), 0u);
  // The text goes under the external time-out.
  EXPECT_EQ(port->TimeoutCalls().back(), (fiscal::CommTimeouts{30000, 50, 30000, 50, 30000}));
  EXPECT_EQ(fprt.ErrCode(), 0);
}

TEST_F(TextStreamTest, EscapeForms) {
  // clang-format off
  const std::pair<std::u16string, std::string> cases[] = {
      {u"x\\", "x"},             // a trailing backslash ends the text
      {u"\\\\0A", "\\0A"},       // a doubled backslash is one backslash
      {u"\\7", "\x07"},          // one digit
      {u"\\FFz", "\xFFz"},       // two digits at most
      {u"\\0a1", "\n1"},
      {u"\t", "\t"},             // control characters go raw
  };
  // clang-format on
  for (const auto& [text, bytes] : cases) {
    // Starting inside the stream and calling with neither open nor close leaves the converted text
    // as the one write, so the bytes can be compared exactly.
    Start(true, true);
    port->ClearWrites();
    fprt.PrintNonFiscal(text, false, false);
    EXPECT_EQ(port->Writes(), std::vector<std::string>({bytes})) << bytes;
  }
}

TEST_F(TextStreamTest, DocumentSpreadOverCalls) {
  Start(true);
  fprt.PrintNonFiscal(u"line 1\\0A", true, false);
  // The reply to the opening frame has been consumed by now. Nothing more is due until the end
  // mark, so a call that leaves the text open must not wait for a final reply.
  EXPECT_EQ(port->PendingInput(), 0u);
  fprt.PrintNonFiscal(u"", false, false);  // nothing to send
  fprt.PrintNonFiscal(u"line 2", false, true);
  // The empty call in the middle adds no write, and the end mark goes out in the same block as the
  // last text.
  EXPECT_EQ(StreamWrites(), std::vector<std::string>({"line 1\n", "line 2\x1b\x1b"}));
  EXPECT_EQ(fprt.ErrCode(), 0);
}

TEST_F(TextStreamTest, BSSendsByteByByte) {
  Start(false);
  // \21 is the exclamation mark, so the text is three bytes.
  fprt.ShowDisplay(u"Hi\\21", true, true);
  EXPECT_EQ(Sent(), std::vector<SentFrame>({{'^', ""}}));
  // The two bytes of the end mark are sent singly as well. The first is acknowledged, and the
  // second brings the reply.
  EXPECT_EQ(StreamWrites(), std::vector<std::string>({"H", "i", "!", "\x1b", "\x1b"}));
  EXPECT_EQ(port->PendingInput(), 0u);
}

TEST_F(TextStreamTest, BSReplyBeforeTheEndEndsTheStream) {
  Start(false);
  // The third byte is answered with the reply instead of 0x06. The component must stop there and
  // send neither "def" nor the end mark, which the register would no longer take as text.
  earlyAt_ = 3;
  fprt.PrintNonFiscal(u"abcdef", true, true);
  EXPECT_EQ(StreamWrites(), std::vector<std::string>({"a", "b", "c"}));
  EXPECT_EQ(fprt.ErrCode(), 0);

  // Early without Close; with a device error in the reply.
  Start(false, true, "0011");
  // The count still stands at 3 from the first part. Without the reset it would go on from there
  // and the reply planned for byte 2 would not come.
  count_ = 0;
  earlyAt_ = 2;
  port->ClearWrites();
  // 0011 is hex for 17. The error in an early reply is raised even though this call did not ask to
  // close the text.
  EXPECT_EQ(Fails([&] { fprt.PrintNonFiscal(u"xyz", false, false); }), Ecr(17));
  EXPECT_EQ(port->Writes(), std::vector<std::string>({"x", "y"}));
}

TEST_F(TextStreamTest, SilentRegisterAfterTheEndMark) {
  Start(true);
  // Replaces the responder set by Start with one that answers the opening frame and then stays
  // silent. The text goes out, but the reply to the end mark does not come, and the call must end
  // with the no-response error instead of reporting success.
  port->SetResponder([](fiscal::FakeSerialPort& p, const std::string& chunk) {
    if (chunk == "\x03") p.PushInput(Reply('6', "0080"));
  });
  EXPECT_EQ(Fails([&] { fprt.PrintNonFiscal(u"x", true, true); }),
            std::to_string(EVorkNoResponse().Code()) + "/0");
}

}  // namespace
}  // namespace vorkfprt
