// Register records and clock: exact request bytes and reply layouts per
// generation and model, ranges, refusals that send nothing, the clock across
// midnight and the counter block cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::ParamData;
using test::SentFrame;
using ::testing::ElementsAre;

// Scripts replies with Answer, calls the component and compares the frames it wrote, so both
// directions of an exchange are fixed without a device. Replies are taken in queue order, one per
// request frame, and must be queued before the call that needs them. Identify chooses the model,
// generation and version, on which layouts and refusals depend. Outcomes are compared as text:
// Fails gives an empty string for success, otherwise a code and a detail number in the form built
// by the helpers here.
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}
// Joins the error code and the defect number, so a test fails if either one differs.
std::string Bad(int code) {
  return std::to_string(EVorkBadResponse(code).Code()) + "/" + std::to_string(code);
}
// The detail part is 0 here, and the message text takes no part in the comparison.
const std::string kUnsupported = std::to_string(EVorkUnsupported(u"").Code()) + "/0";

// A TDateTime holds whole days plus a fraction of a day, so the two parts are simply added. Both
// encodings are dereferenced unchecked and need valid numbers.
fiscal::TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  return *fiscal::EncodeDate(y, mo, d) + *fiscal::EncodeTime(h, mi, s, 0);
}

// `text` zero-padded to `size` bytes.
std::string Pad(const std::string& text, std::size_t size) {
  std::string s = text;
  // Also cuts a text longer than `size`, so a field's size must include room for its closing zero.
  s.resize(size, '\0');
  return s;
}

// Hides the base fixture of the same name and starts each test as a memTdK of generation 9 with a
// scripted clock. Tests for other registers call Identify again.
class RecordsTest : public test::RecordsTest {
 protected:
  void SetUp() override {
    // Must come first: it opens the port and sets `port`, which the tests read directly.
    test::RecordsTest::SetUp();
    fprt.Identify(memTdK, 9);
    fprt.SetClock([this] {
      // With nothing scripted the clock stands at noon on 21 December 2026, which is where the
      // 21122026 in the tax and re-registration requests comes from.
      const fiscal::TDateTime t = times.empty() ? At(2026, 12, 21, 12, 0) : times.front();
      // Each reading is used up, so an empty vector at the end proves that all of them were taken.
      if (!times.empty()) times.erase(times.begin());
      return t;
    });
  }
  std::vector<fiscal::TDateTime> times;  // what the computer clock tells, in turn
};

// ---- Clock -------------------------------------------------------------------

TEST_F(RecordsTest, SynchronizeSendsTheClockTwice) {
  // The readings are one second apart but straddle a minute. The frames carry no seconds, so 1405
  // followed by 1406 shows that the clock is read afresh for the second send.
  times = {At(2026, 12, 21, 14, 5, 59), At(2026, 12, 21, 14, 6, 0)};
  Answer('G');
  Answer('G');
  fprt.SynchronizeEcrDateTime();
  // clang-format off
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'G', "21122026\0" "1405\0"s},
                                  SentFrame{'G', "21122026\0" "1406\0"s}));
  // clang-format on
}

TEST_F(RecordsTest, SynchronizeAcrossMidnightSendsAThirdTime) {
  // The date changes between the first and second reading, and that triggers the third send.
  // Compare the previous test, where the date stays the same and two sends are enough.
  times = {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 0), At(2027, 1, 1, 0, 0, 1)};
  for (int i = 0; i < 3; ++i) Answer('G');
  fprt.SynchronizeEcrDateTime();
  // clang-format off
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'G', "31122026\0" "2359\0"s},
                                  SentFrame{'G', "01012027\0" "0000\0"s},
                                  SentFrame{'G', "01012027\0" "0000\0"s}));
  // clang-format on
  EXPECT_TRUE(times.empty());
}

TEST_F(RecordsTest, ClockOutsideTheRegistersYearsIsRefused) {
  // One day before 2000. The date is checked before the frame is built, so no reply is queued.
  times = {At(1999, 12, 31, 10, 0)};
  EXPECT_EQ(Fails([&] { fprt.SynchronizeEcrDateTime(); }), Arg(arg::kDate));
  EXPECT_EQ(port->Written(), "");
}

TEST_F(RecordsTest, QueryEcrDateTime) {
  // clang-format off
  Answer('H', "05012027\0" "0907\0"s);
  // clang-format on
  EXPECT_DOUBLE_EQ(fprt.QueryEcrDateTime(), At(2027, 1, 5, 9, 7));
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'H', ""}));
  // The getters keep the parts of the last reply. The two replies below fail for different
  // reasons: 0x01 stands where the date's closing zero belongs, which is a format defect, while
  // 2460 is well formed but no time of day.
  EXPECT_EQ(fprt.EcrHour(), 9);
  EXPECT_EQ(fprt.EcrMin(), 7);
  // clang-format off
  Answer('H', "05012027\x01" "0907\0"s);
  // clang-format on
  EXPECT_EQ(Fails([&] { fprt.QueryEcrDateTime(); }), Bad(defect::kBadFormat));
  // clang-format off
  Answer('H', "05012027\0" "2460\0"s);
  // clang-format on
  EXPECT_EQ(Fails([&] { fprt.QueryEcrDateTime(); }), Bad(defect::kBadTime));
}

// ---- Re-registration -----------------------------------------------------------

TEST_F(RecordsTest, FiscalRewriteLayoutPerModel) {
  struct Case {
    TVorkEcrModel model;
    int version, subVersion;
    std::string data;
  };
  // Five characters and a closing zero make the six bytes of each password. The date comes from
  // the unscripted clock.
  const std::string pwd = Pad("11111", 6), newPwd = Pad("22222", 6), date = "21122026\0"s;
  // memTaFMD has a third text one byte wider than memTdK, 14 against 13. From subversion 0x300 its
  // second text also grows, from 9 to 11 bytes; 0x2FF is the last value below that limit.
  const Case cases[] = {
      {memTdK, 0x100, 0, pwd + Pad("1234", 9) + Pad("770123456789", 13) + date + newPwd},
      {memTaFMD, 0x100, 0x2FF, pwd + Pad("1234", 9) + Pad("770123456789", 14) + date + newPwd},
      {memTaFMD, 0x100, 0x300, pwd + Pad("1234", 11) + Pad("770123456789", 14) + date + newPwd},
  };
  for (const auto& c : cases) {
    // Sent parses everything written since the last clear, so without this each row would also see
    // the frames of earlier rows.
    port->ClearWrites();
    // Generation 3 is used for all rows, so the differences in layout come from model and
    // subversion alone.
    fprt.Identify(c.model, 3, c.version, c.subVersion);
    Answer('A', "3\0"s);
    // The number in the reply, here 3, becomes the return value.
    EXPECT_EQ(fprt.FiscalRewrite(u"11111", u"1234", u"770123456789", u"22222"), 3);
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'A', c.data})) << c.model << " " << c.subVersion;
  }
}

TEST_F(RecordsTest, FiscalRewriteRefusesTextsThatWouldBeCut) {
  using Call = std::function<void(TVorkelFPrt&)>;
  // Each call has one text a single character too long for memTdK: 6 where 5 fit, 9 where 8 fit,
  // 13 where 12 fit. Such texts are refused whole, not shortened.
  const Call calls[] = {
      [](TVorkelFPrt& f) { f.FiscalRewrite(u"123456", u"1", u"2", u"3"); },
      [](TVorkelFPrt& f) { f.FiscalRewrite(u"1", u"1", u"2", u"123456"); },
      [](TVorkelFPrt& f) { f.FiscalRewrite(u"1", u"123456789", u"2", u"3"); },
      [](TVorkelFPrt& f) { f.FiscalRewrite(u"1", u"1", u"1234567890123", u"3"); },
  };
  for (const auto& call : calls) EXPECT_EQ(Fails([&] { call(fprt); }), Arg(arg::kNone));
  EXPECT_EQ(port->Written(), "");
  // The longest that fit on this model.
  Answer('A', "0\0"s);
  EXPECT_EQ(fprt.FiscalRewrite(u"12345", u"12345678", u"123456789012", u"54321"), 0);
}

TEST_F(RecordsTest, FiscalRewriteMarksTheCountersStale) {
  fprt.Identify(memTaF, 2, 0x200);
  // A block of 332 zero bytes is well formed and reads as empty counters.
  Answer('L', std::string(332, '\0'));
  fprt.QueryCounter(0, false);
  // If the cache were not valid here, the last check would pass even when FiscalRewrite did
  // nothing to it.
  ASSERT_TRUE(fprt.CountersValid());
  Answer('A', "1\0"s);
  fprt.FiscalRewrite(u"1", u"2", u"3", u"4");
  EXPECT_FALSE(fprt.CountersValid());
}

// ---- Tax groups ------------------------------------------------------------------

TEST_F(RecordsTest, SetTaxRequest) {
  Answer('F');
  // The rate is in hundredths of a percent: 1800 goes out as 18.00. The name is sent in the
  // register's one-byte coding, and the clock's date closes the request.
  fprt.SetTax(1, u"НДС", 1800);
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{// clang-format off
                          'F', "1\0" "18.00\0"s + Pad("\x8D\x84\x91", 21) + "21122026\0"s}));
                                            // clang-format on
  port->ClearWrites();
  Answer('F');
  // 5 becomes 0.05, one character shorter than 18.00, so the rate is filled with a second zero to
  // keep its six bytes. An empty name still takes all 21.
  fprt.SetTax(4, u"", 5);
  // clang-format off
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'F', "4\0" "0.05\0\0"s + Pad("", 21) + "21122026\0"s}));
  // clang-format on
}

TEST_F(RecordsTest, TaxRefusals) {
  using Call = std::function<void(TVorkelFPrt&)>;
  // Indexes run from 0 to 4, so 5 and -1 lie just outside, and rates of 10000 and -1 are refused.
  // Index 0 with a bad rate is reported as a rate error, so 0 itself is accepted.
  const std::pair<Call, std::string> cases[] = {
      {[](TVorkelFPrt& f) { f.SetTax(5, u"", 0); }, Arg(arg::kTaxIndex)},
      {[](TVorkelFPrt& f) { f.SetTax(-1, u"", 0); }, Arg(arg::kTaxIndex)},
      {[](TVorkelFPrt& f) { f.SetTax(0, u"", 10000); }, Arg(arg::kTaxRate)},
      {[](TVorkelFPrt& f) { f.SetTax(0, u"", -1); }, Arg(arg::kTaxRate)},
      {[](TVorkelFPrt& f) { f.QueryTax(5); }, Arg(arg::kTaxIndex)},
  };
  for (const auto& [call, code] : cases) EXPECT_EQ(Fails([&] { call(fprt); }), code);
  fprt.Identify(memTaF, 2, 0x200);
  EXPECT_EQ(Fails([&] { fprt.SetTax(0, u"", 0); }), kUnsupported);
  // Index 9 is out of range as well, but the answer is "unsupported": the generation is checked
  // before the arguments.
  EXPECT_EQ(Fails([&] { fprt.QueryTax(9); }), kUnsupported);
  EXPECT_EQ(port->Written(), "");
}

TEST_F(RecordsTest, QueryTaxReply) {
  // clang-format off
  Answer('M', "2\0" "10.00\0"s + Pad("\x8D\x84\x91", 21) + "01012026\0" "0000\0"s);
  // clang-format on
  EXPECT_EQ(fprt.QueryTax(2), 1000);
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'M', "2\0"s}));
  EXPECT_EQ(fprt.TaxName(), u"НДС");
  EXPECT_DOUBLE_EQ(fprt.TaxDate(), At(2026, 1, 1, 0, 0));
}

// ---- Counters --------------------------------------------------------------------

std::string CounterReply(const std::string& number, int digits, const std::string& count,
                         const std::string& sum) {
  // The number takes its digits and one zero, then come five count digits with a zero and 16 bytes
  // of sum. With three digits that is 4 + 6 + 16 = 26 bytes.
  return Pad(number, static_cast<std::size_t>(digits) + 1) + count + '\0' + Pad(sum, 16);
}

TEST_F(RecordsTest, CounterPerRequestOnNewerGenerations) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    int counter;
    std::string request;
    // Width of the counter number: three in the rows for generations 6 and 8, four in those for 3,
    // 7 and 9. Request and reply both use this width plus one zero byte.
    int digits;
  };
  // clang-format off
  const Case cases[] = {
      {memTbF, 6, 7, "7\0\0\0"s, 3},         {memTaK, 8, 999, "999\0"s, 3},
      {memTcK, 7, 1000, "1000\0"s, 4},       {memTdK, 9, 0, "0\0\0\0\0"s, 4},
      {memTaF, 3, 9999, "9999\0"s, 4},
  };
  // clang-format on
  for (const auto& c : cases) {
    port->ClearWrites();
    fprt.Identify(c.model, c.generation);
    Answer('U', CounterReply(std::to_string(c.counter), c.digits, "00012", "345.67"));
    // The cache is asked for, yet each row sends a 'U': here a counter is fetched by its own
    // request. 345.67 is 3456700 ten-thousandths.
    EXPECT_EQ(fprt.QueryCounter(c.counter, true), fiscal::Currency::FromRaw(3456700));
    EXPECT_EQ(fprt.CounterCount(), 12);
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'U', c.request})) << c.generation;
  }
  fprt.Identify(memTbF, 6);
  // The limit follows the width of the number: 999 with three digits and, below, 9999 with four.
  EXPECT_EQ(Fails([&] { fprt.QueryCounter(1000, false); }), Arg(arg::kCounterNum));
  fprt.Identify(memTcK, 7);
  EXPECT_EQ(Fails([&] { fprt.QueryCounter(10000, false); }), Arg(arg::kCounterNum));
  EXPECT_EQ(Fails([&] { fprt.QueryCounter(-1, false); }), Arg(arg::kCounterNum));
  // The reply repeats the counter number. An 8 in answer to a request for 7 must be rejected, or
  // the sum would be credited to the wrong counter.
  Answer('U', CounterReply("8", 4, "00012", "1.00"));
  EXPECT_EQ(Fails([&] { fprt.QueryCounter(7, false); }), Bad(defect::kUnexpectedData));
}

// The 'L' block with counter n's count n + 1 and sum n + 0.5 at each field.
std::string CounterBlock() {
  std::string b(332, '\0');
  // Each row is counter, offset of its count, offset of its sum, with -1 for no count. A sum
  // starts six bytes after its count, past five digits and a zero. Counter 3 lies out of sequence
  // at 230, and 7 has no row.
  const int fields[][3] = {{0, 32, 38},   {1, 54, 60},    {2, 76, 82},   {3, 230, 236},
                           {4, 98, 104},  {5, 120, 126},  {6, 142, 148}, {8, 164, 170},
                           {9, 186, 192}, {10, 208, 214}, {11, -1, 16},  {12, -1, 0}};
  for (const auto& f : fields) {
    if (f[1] >= 0) {
      char count[12];
      // Counter 3 gives 00004, written at 230. Only the five digits are copied; the closing zero
      // is already there from the fill.
      std::snprintf(count, sizeof count, "%05d", f[0] + 1);
      b.replace(static_cast<std::size_t>(f[1]), 5, count);
    }
    const std::string sum = std::to_string(f[0]) + ".50";
    b.replace(static_cast<std::size_t>(f[2]), sum.size(), sum);
  }
  return b;
}

TEST_F(RecordsTest, CounterBlockOfOldGenerations) {
  fprt.Identify(memTaF, 2, 0x200);
  Answer('L', CounterBlock());
  EXPECT_EQ(fprt.QueryCounter(0, false), fiscal::Currency::FromRaw(5000));
  EXPECT_EQ(fprt.CounterCount(), 1);
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'L', ""}));
  // Every counter from the cached block, no traffic.
  for (int n : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}) {
    // For n = 3 this is 35000, or 3.50, read from offset 236.
    EXPECT_EQ(fprt.QueryCounter(n, true), fiscal::Currency::FromRaw(n * 10000 + 5000)) << n;
    // Counters 11 and 12 have no count, so it must be reset to 0. Otherwise counter 11 would show
    // the 11 left by counter 10.
    EXPECT_EQ(fprt.CounterCount(), n >= 11 ? 0 : n + 1) << n;
  }
  EXPECT_EQ(Sent().size(), 1u);
  // Counters the block does not hold: refused before anything is sent.
  fprt.MarkCountersStale();
  // The cache is stale at this point, so a query that looked for the counter only after reading
  // the block would send an 'L' and raise the frame count.
  for (int n : {7, 13, -1})
    EXPECT_EQ(Fails([&] { fprt.QueryCounter(n, false); }), Arg(arg::kCounterUnsupported));
  EXPECT_EQ(Sent().size(), 1u);
  // Stale, or not asked for from the cache: read again.
  Answer('L', CounterBlock());
  fprt.QueryCounter(3, true);
  Answer('L', CounterBlock());
  // The cache is valid again, but false demands a fresh read. That makes the third 'L'.
  fprt.QueryCounter(3, false);
  EXPECT_EQ(Sent().size(), 3u);
  // A malformed block is not kept.
  std::string bad = CounterBlock();
  // The last byte of the block must be zero like the other terminators.
  bad[331] = 'x';
  Answer('L', bad);
  EXPECT_EQ(Fails([&] { fprt.QueryCounter(3, false); }), Bad(defect::kBadFormat));
  // The block read before was good, so a failed read also gives up the older copy.
  EXPECT_FALSE(fprt.CountersValid());
}

// ---- Resources -----------------------------------------------------------------

std::string ResourceReply(const std::string& time, std::size_t size = 41) {
  // clang-format off
  std::string s = "0004\0" "1987\0" "00012\0" "00345\0" "20122026\0"s + Pad(time, 5) + "0555\0"s;
  // clang-format on
  s.resize(size, '\0');
  return s;
}

TEST_F(RecordsTest, ResourceInfoRequestsPerGeneration) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    bool print;
    // Where printing can be chosen, in the rows for generations 1, 2 and 6, the choice is the
    // character 1 or 0. The others send a zero byte in its place.
    std::string request;
    // Generation 3 does not settle the length: memTaF and memTcFAZ answer with 36 bytes, memTfSF
    // with 41.
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
      {memTaF, 2, true, "1\0"s, 41},   {memTaF, 1, false, "0\0"s, 41},
      {memTbF, 6, false, "0\0"s, 41},  {memTaF, 3, false, "\0\0"s, 36},
      {memTcFAZ, 3, false, "\0\0"s, 36}, {memTfSF, 3, false, "\0\0"s, 41},
      {memTcK, 7, false, "\0\0"s, 41}, {memTaK, 8, false, "\0\0"s, 41},
  };
  // clang-format on
  for (const auto& c : cases) {
    port->ClearWrites();
    fprt.Identify(c.model, c.generation);
    Answer('D', ResourceReply("1830", c.size));
    // Turns an exception into a message with the model, so a failing row can be identified.
    ASSERT_EQ(Fails([&] { fprt.QueryResourceInfo(c.print); }), "") << c.model;
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'D', c.request})) << c.model;
    EXPECT_EQ(fprt.RewritesRemain(), 4);
    EXPECT_EQ(fprt.DaysRemain(), 1987);
    EXPECT_EQ(fprt.LastFiscalReport(), 12);
    EXPECT_EQ(fprt.LastDayClosing(), 345);
    EXPECT_DOUBLE_EQ(fprt.DayDate(), At(2026, 12, 20, 18, 30));
  }
  // These generations accept only print = false; true is refused, not ignored.
  for (int generation : {3, 7, 8, 9}) {
    fprt.Identify(memTdK, generation);
    EXPECT_EQ(Fails([&] { fprt.QueryResourceInfo(true); }), kUnsupported) << generation;
  }
}

TEST_F(RecordsTest, ResourceInfoWithoutShiftTime) {
  fprt.Identify(memTcK, 7);
  // The reply still holds the date 20122026 and the final 0555. Without a time the date is not
  // used, and the 555 is not reported for this model.
  Answer('D', ResourceReply(""));
  fprt.QueryResourceInfo(false);
  EXPECT_EQ(fprt.DayDate(), 0);
  EXPECT_EQ(fprt.EKLZRest(), 0);  // no journal on this one
}

// ---- Strings -----------------------------------------------------------------------

TEST_F(RecordsTest, StringQueriesReadTheirParameters) {
  struct Case {
    std::function<WideString(TVorkelFPrt&)> call;
    std::string number;
  };
  // Header line n is parameter 299 + n, so 1 to 4 give 300 to 303. Department n is 200 + n, so 99
  // gives 299, just below the header lines. A title uses its own number.
  const Case cases[] = {
      {[](TVorkelFPrt& f) { return f.QuerySerialNumber(); }, "307"},
      {[](TVorkelFPrt& f) { return f.QueryTaxPayerNumber(); }, "304"},
      {[](TVorkelFPrt& f) { return f.QueryRegNumber(); }, "305"},
      {[](TVorkelFPrt& f) { return f.QueryHeaderLine(1); }, "300"},
      {[](TVorkelFPrt& f) { return f.QueryHeaderLine(4); }, "303"},
      {[](TVorkelFPrt& f) { return f.QueryDepartName(0); }, "200"},
      {[](TVorkelFPrt& f) { return f.QueryDepartName(99); }, "299"},
      {[](TVorkelFPrt& f) { return f.QueryTitle(9); }, "9"},
  };
  for (const auto& c : cases) {
    port->ClearWrites();
    Answer('\\', ParamData(c.number, "ABC 12"));
    EXPECT_EQ(c.call(fprt), u"ABC 12") << c.number;
    // The number is filled with zeros to four bytes, so 9 is followed by three of them.
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'\\', Pad(c.number, 4)})) << c.number;
  }
  EXPECT_EQ(fprt.SerialNumber(), u"ABC 12");
  EXPECT_EQ(fprt.TaxPayerNumber(), u"ABC 12");
  EXPECT_EQ(fprt.RegNumber(), u"ABC 12");
  EXPECT_EQ(fprt.HeaderLine1(), u"ABC 12");
  EXPECT_EQ(fprt.HeaderLine4(), u"ABC 12");
  EXPECT_EQ(fprt.HeaderLine2(), u"");
}

TEST_F(RecordsTest, TitleOnGenerationTwo) {
  fprt.Identify(memTaF, 2, 0x200);
  // Generation 2 answers with 25 bytes, four for the number and 21 for the text, where ParamData
  // makes 45.
  Answer('\\', Pad("15", 4) + Pad("\x88\xE2\xAE\xA3\xAE", 21));  // Итого
  EXPECT_EQ(fprt.QueryTitle(15), u"Итого");
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'\\', "15\0\0"s}));
  // The reply names title 16 while 15 was asked for, so its text must not be taken.
  Answer('\\', Pad("16", 4) + Pad("x", 21));
  EXPECT_EQ(Fails([&] { fprt.QueryTitle(15); }), Bad(defect::kUnexpectedData));
}

TEST_F(RecordsTest, StringRefusalsSendNothing) {
  using Call = std::function<void(TVorkelFPrt&)>;
  struct Case {
    int generation;
    Call call;
    std::string outcome;
  };
  const Case cases[] = {
      {9, [](TVorkelFPrt& f) { f.QueryHeaderLine(0); }, Arg(arg::kHeaderLineNum)},
      {9, [](TVorkelFPrt& f) { f.QueryHeaderLine(5); }, Arg(arg::kHeaderLineNum)},
      {9, [](TVorkelFPrt& f) { f.QueryDepartName(100); }, Arg(arg::kDepartNum)},
      {9, [](TVorkelFPrt& f) { f.QueryTitle(1000); }, Arg(arg::kTitleNum)},
      {8, [](TVorkelFPrt& f) { f.QueryDepartName(1); }, kUnsupported},
      {2, [](TVorkelFPrt& f) { f.QuerySerialNumber(); }, kUnsupported},
      {1, [](TVorkelFPrt& f) { f.QueryTitle(1); }, kUnsupported},
      // Generation 6 has no parameter query.
      {6, [](TVorkelFPrt& f) { f.QuerySerialNumber(); }, kUnsupported},
      {6, [](TVorkelFPrt& f) { f.QueryTaxPayerNumber(); }, kUnsupported},
      {6, [](TVorkelFPrt& f) { f.QueryRegNumber(); }, kUnsupported},
      {6, [](TVorkelFPrt& f) { f.QueryHeaderLine(1); }, kUnsupported},
      {6, [](TVorkelFPrt& f) { f.QueryTitle(1); }, kUnsupported},
      {6, [](TVorkelFPrt& f) { f.QueryDepartName(1); }, kUnsupported},
  };
  for (const auto& c : cases) {
    // The model stays the same in all rows, so generation and argument alone decide the outcome.
    fprt.Identify(memTaF, c.generation);
    EXPECT_EQ(Fails([&] { c.call(fprt); }), c.outcome) << c.generation;
  }
  EXPECT_EQ(port->Written(), "");
}

// ---- Programming ---------------------------------------------------------------------

TEST_F(RecordsTest, ProgrammingRequests) {
  fprt.Identify(memTcK, 7);
  // Needed for the SetOperPassword row, which is refused as unsupported when this is off.
  fprt.SetMultiPassword(true);
  struct Case {
    std::function<void(TVorkelFPrt&)> call;
    // Texts are zero-filled to fixed widths, so an empty serial number is 4 + 21 = 25 zero bytes.
    // Numbers differ in width: a department or operator takes three bytes, a title four. The
    // operator's password comes before the number and name.
    SentFrame frame;
  };
  // clang-format off
  const Case cases[] = {
      {[](TVorkelFPrt& f) { f.SetSerialNumber(u"1234567"); }, {']', Pad("", 4) + Pad("1234567", 21)}},
      {[](TVorkelFPrt& f) { f.SetSerialNumber(u""); }, {']', Pad("", 25)}},
      {[](TVorkelFPrt& f) { f.SetHeader(u"A", u"", u"B", u"CD"); },
       {'9', Pad("A", 41) + Pad("", 41) + Pad("B", 41) + Pad("CD", 41)}},
      {[](TVorkelFPrt& f) { f.SetDepartName(7, u"Bread"); }, {'V', "7\0\0"s + Pad("Bread", 41)}},
      {[](TVorkelFPrt& f) { f.SetTitle(123, u"Total"); }, {'[', "123\0"s + Pad("Total", 21)}},
      {[](TVorkelFPrt& f) { f.SetOperPassword(12, u"Anna", u"4321"); },
       {'7', Pad("4321", 5) + "12\0"s + Pad("Anna", 41)}},
  };
  // clang-format on
  for (const auto& c : cases) {
    port->ClearWrites();
    Answer(c.frame.letter);
    ASSERT_EQ(Fails([&] { c.call(fprt); }), "") << c.frame;
    EXPECT_THAT(Sent(), ElementsAre(c.frame));
  }
  // The header getters show the new lines after programming, with no query in between.
  EXPECT_EQ(fprt.HeaderLine1(), u"A");
  EXPECT_EQ(fprt.HeaderLine4(), u"CD");
}

TEST_F(RecordsTest, ProgrammingRefusalsSendNothing) {
  using Call = std::function<void(TVorkelFPrt&)>;
  struct Case {
    int generation;
    bool multiPassword;
    Call call;
    std::string outcome;
  };
  // Covers each kind of limit: eight digits or a letter in a serial number, numbers one past the
  // last, generations without the command, and a five-character operator password where four fit.
  // SetTitle is unsupported on generation 9 although QueryTitle works there.
  const Case cases[] = {
      {7, false, [](TVorkelFPrt& f) { f.SetSerialNumber(u"12345678"); }, Arg(arg::kSerialNumber)},
      {7, false, [](TVorkelFPrt& f) { f.SetSerialNumber(u"12a4"); }, Arg(arg::kSerialNumber)},
      {1, false, [](TVorkelFPrt& f) { f.SetSerialNumber(u"1"); }, kUnsupported},
      {8, false, [](TVorkelFPrt& f) { f.SetDepartName(1, u""); }, kUnsupported},
      {7, false, [](TVorkelFPrt& f) { f.SetDepartName(100, u""); }, Arg(arg::kDepartNum)},
      {9, false, [](TVorkelFPrt& f) { f.SetTitle(1, u""); }, kUnsupported},
      {1, false, [](TVorkelFPrt& f) { f.SetTitle(1, u""); }, kUnsupported},
      {7, false, [](TVorkelFPrt& f) { f.SetTitle(1000, u""); }, Arg(arg::kTitleNum)},
      {7, false, [](TVorkelFPrt& f) { f.SetOperPassword(1, u"", u"1"); }, kUnsupported},
      {7, true, [](TVorkelFPrt& f) { f.SetOperPassword(100, u"", u"1"); }, Arg(arg::kOperNum)},
      {7, true, [](TVorkelFPrt& f) { f.SetOperPassword(1, u"", u"12345"); }, Arg(arg::kNone)},
  };
  for (const auto& c : cases) {
    fprt.Identify(memTcK, c.generation);
    // Set for each row, because Identify leaves it as the previous row had it.
    fprt.SetMultiPassword(c.multiPassword);
    EXPECT_EQ(Fails([&] { c.call(fprt); }), c.outcome) << c.generation;
  }
  EXPECT_EQ(port->Written(), "");
}

TEST_F(RecordsTest, OperatorPasswordIsMaskedForConsoles) {
  fprt.SetMultiPassword(true);
  std::vector<std::pair<std::string, TVorkelFPrt::SecretRange>> chunks;
  // The secret range is read inside the handler, so each chunk is kept with the range in force
  // while it is sent.
  fprt.OnDataSend = [&](TVorkelFPrt& f, const void* data, int size) {
    chunks.emplace_back(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)),
                        f.DataSendSecret());
  };
  Answer('7');
  fprt.SetOperPassword(3, u"Anna", u"9876");
  bool masked = false;
  // The offset counts from the start of the chunk. The test for a count above 0 comes first, so
  // the offset of an empty range is never used.
  for (const auto& [bytes, secret] : chunks)
    if (secret.Count > 0 && bytes.substr(static_cast<std::size_t>(secret.Offset), 4) == "9876")
      masked = true;
  EXPECT_TRUE(masked);
}

}  // namespace
}  // namespace vorkfprt
