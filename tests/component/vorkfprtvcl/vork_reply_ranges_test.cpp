// Numbers in replies that do not fit the type they are read into: money
// fields beyond Currency and parameter values beyond Integer are malformed
// replies (defect 1), never a wrapped value.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;

// Feeds a single scripted reply to a single call per case and compares the outcome as text, so
// every row states its register, reply bytes and expected result. The helpers place fields at
// fixed offsets in a zero-filled buffer, and the number under test is the only one out of range,
// so a bad-number result can come from nothing else. Accepted limits stand beside refused values
// to pin down the boundary.
const std::string kBadNumber = std::to_string(EVorkBadResponse(defect::kBadNumber).Code()) + "/" +
                               std::to_string(defect::kBadNumber);

// Fields placed at their offsets in a zero-filled buffer of `size`.
std::string Layout(int size, std::initializer_list<std::pair<int, std::string>> fields) {
  std::string s(static_cast<std::size_t>(size), '\0');
  // Overwrites in place, so the size holds as long as each field fits behind its offset.
  for (const auto& [at, v] : fields) s.replace(static_cast<std::size_t>(at), v.size(), v);
  return s;
}

// A last-document record of generation 8 (70 bytes).
std::string LastDoc(const std::string& sum, const std::string& buying) {
  // The sums at 26 and 54 have 16 bytes each; the second ends exactly at 70.
  return Layout(70, {{0, "01"},
                     {3, "00042"},
                     {9, "21122026"},
                     {18, "1405"},
                     {23, "00"},
                     {26, sum},
                     {42, "00003"},
                     {48, "00001"},
                     {54, buying}});
}

// A fiscal memory report of a generation 3 register (258 bytes), sales at 242.
std::string FiscalMemory(const std::string& sale) {
  // The sales field takes the last 16 bytes, from 242 to 258.
  return Layout(258, {{194, "21122026"},
                      {203, "1405"},
                      {208, "00042"},
                      {214, "01122026"},
                      {223, "20122026"},
                      {232, "0001"},
                      {237, "0030"},
                      {242, sale}});
}

struct Case {
  // Becomes part of the test name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  TVorkEcrModel model;
  int generation;
  char letter;
  std::string data;
  std::function<void(TVorkelFPrt&)> call;
  // Empty when the call must succeed.
  std::string result;
};

// Takes the shared fixture, which sets no model, so the test has to call Identify itself.
class ReplyRanges : public test::RecordsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplyRanges, Result) {
  const Case& c = GetParam();
  fprt.Identify(c.model, c.generation);
  Answer(c.letter, c.data);
  EXPECT_EQ(Fails([&] { c.call(fprt); }), c.result);
}

// In ten-thousandths this is nearly 10^19, above the signed 64-bit limit of about 9.22 * 10^18,
// yet its 15 digits still fit a 16-byte field.
const std::string kTooMuch = "999999999999999";  // whole roubles: 10^15 - 1
// Scaled, it is 9223372036854770000, which is 5807 below the limit.
const std::string kMost = "922337203685477";     // the most whole roubles a Currency holds

const auto kQueryLastDoc = [](TVorkelFPrt& f) { f.QueryLastDocInfo(); };
// Passes false so that the reply is read, not a cached block.
const auto kCounter0 = [](TVorkelFPrt& f) { f.QueryCounter(0, false); };
const auto kXReport = [](TVorkelFPrt& f) { f.XReport(0); };
const auto kPrinterTimeout = [](TVorkelFPrt& f) { f.QueryPrinterTimeout(); };

// The parameter values are chosen to look harmless if wrapped: 4294967306 is 2^32 + 10 and would
// become a timeout of 10, and 4294967296 would become a flag of 0. 2147483648 is one above the
// largest Integer. The rows are built during static initialization, so the constants they use must
// stay above them.
INSTANTIATE_TEST_SUITE_P(
    Vorkel, ReplyRanges,
    ::testing::Values(
        Case{"last_document_sum", memTaK, 8, 'J', LastDoc(kTooMuch, "0.00"), kQueryLastDoc,
             kBadNumber},
        Case{"last_document_buying_sum", memTaK, 8, 'J', LastDoc("0.00", kTooMuch), kQueryLastDoc,
             kBadNumber},
        Case{"last_document_most", memTaK, 8, 'J', LastDoc(kMost, kMost), kQueryLastDoc, ""},
        Case{"counter", memTbF, 6, 'U', Layout(26, {{0, "0"}, {4, "00001"}, {10, kTooMuch}}),
             kCounter0, kBadNumber},
        Case{"counter_block", memTaF, 2, 'L', Layout(332, {{32, "00001"}, {38, kTooMuch}}),
             kCounter0, kBadNumber},
        Case{"report_sales", memTaF, 6, '5', Layout(46, {{8, "00001"}, {14, kTooMuch}}), kXReport,
             kBadNumber},
        Case{"report_buying", memTaF, 6, '5',
             Layout(46, {{8, "00001"}, {14, "0.00"}, {30, kTooMuch}}), kXReport, kBadNumber},
        Case{"report_v03_sales", memTaFMD, 3, '_', Layout(30, {{8, "00001"}, {14, kTooMuch}}),
             kXReport, kBadNumber},
        Case{"fiscal_memory_sales", memTaF, 3, 'B', FiscalMemory(kTooMuch),
             [](TVorkelFPrt& f) { f.FiscalReportAll(u"1"); }, kBadNumber},
        Case{"parameter_beyond_32_bits", memTaF, 3, '\\', test::ParamData("310", "4294967306"),
             kPrinterTimeout, kBadNumber},
        Case{"parameter_above_integer", memTaF, 3, '\\', test::ParamData("310", "2147483648"),
             kPrinterTimeout, kBadNumber},
        Case{"parameter_largest_integer", memTaF, 3, '\\', test::ParamData("310", "2147483647"),
             kPrinterTimeout, ""},
        Case{"flag_beyond_32_bits", memTaF, 3, '\\', test::ParamData("316", "4294967296"),
             [](TVorkelFPrt& f) { f.QueryAutocut(); }, kBadNumber}),
    [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace vorkfprt
