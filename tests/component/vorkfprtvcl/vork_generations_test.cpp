// The generation table against what the protocol says of each generation:
// for every feature the generations that have it, written down apart from
// the table.

#include <gtest/gtest.h>

#include <string>

#include "component/vorkfprtvcl/vork_models.h"

namespace vorkfprt {
namespace {

// Holds the rows returned by GenerationRow against expectations written down separately, so a
// changed flag or limit fails until both places agree. With turns one flag column into a string of
// generation digits, which lets a single loop compare the features, while the numeric limits are
// compared row by row. kGenerations drives both the strings and the row count, so a new generation
// has to be added here too.
constexpr int kGenerations[] = {1, 2, 3, 6, 7, 8, 9};

// The generations (as digits) whose row has the flag set.
std::string With(bool TVorkGenerationRow::*flag) {
  // The digits come out in the ascending order of kGenerations, so expected strings must be
  // written the same way. Adding g to '0' gives a digit only for generations 0 to 9.
  std::string out;
  for (int g : kGenerations)
    if (GenerationRow(g).*flag) out += static_cast<char>('0' + g);
  return out;
}

TEST(VorkGenerations, EveryGenerationHasItsRowAndUnknownOnesNone) {
  for (int g : kGenerations) {
    EXPECT_EQ(GenerationRow(g).Generation, g);
    EXPECT_TRUE(GenerationRow(g).Identified);
  }
  // 4 and 5 are holes inside the used range, the others lie outside it. Each must still get a
  // readable row, with Generation 0 and the tested flags off.
  for (int g : {0, 4, 5, 10, -1}) {
    SCOPED_TRACE(g);
    EXPECT_EQ(GenerationRow(g).Generation, 0);
    EXPECT_FALSE(GenerationRow(g).Identified);
    EXPECT_FALSE(GenerationRow(g).V03);
  }
  // Seven generations and one further row make 8, so a row added to the table without extending
  // kGenerations shows up here.
  EXPECT_EQ(GenerationTable().size(), std::size(kGenerations) + 1);
}

TEST(VorkGenerations, FeaturesBelongToTheirGenerations) {
  using R = TVorkGenerationRow;
  struct Case {
    const char* name;
    bool R::*flag;
    const char* generations;
  };
  const Case cases[] = {
      {"V03 documents", &R::V03, "379"},
      {"57600 and 115200 bit/s", &R::HighSpeedLink, "379"},
      {"busy ACK takes the external time-out", &R::AckSwitchesToExternal, "1"},
      {"XON/XOFF", &R::XOnXOff, "236789"},
      {"refund cashless", &R::RefundCashless, "379"},
      {"void", &R::Void, "126"},
      {"buying and buying refund", &R::Buying, "68"},
      {"buying void", &R::BuyingVoid, "6"},
      {"value position", &R::ValuePosition, "68"},
      {"everything above the fiscal sign", &R::FiscalSignBelowAll, "1"},
      {"fiscal imprint index", &R::FiscalImprintIndex, "236789"},
      {"payment on forms", &R::PaymentOnForms, "236789"},
      {"account number", &R::AccountNumber, "1"},
      {"tax group of a line", &R::LineTaxIndex, "36789"},
      {"operator format", &R::OperInfoFormat, "36789"},
      {"operator format in the receipt", &R::OperInfoInReceipt, "68"},
      {"combined payments", &R::CombinedPayments, "36789"},
      {"taxes", &R::Taxes, "36789"},
      {"barcode", &R::Barcode, "268"},
      {"graphic header", &R::GraphicHeader, "37"},
      {"parameters", &R::Parameters, "3789"},
      {"old parameter block", &R::OldParameterBlock, "126"},
      {"title read with its own query", &R::TitleOwnQuery, "2"},
      {"set title", &R::SetTitle, "23678"},
      {"set serial number", &R::SetSerialNumber, "236789"},
      {"shift opening flags", &R::OpenDayFlags, "126"},
      {"report without zeroes", &R::ReportNoZeroes, "36789"},
      {"report with buying total", &R::ReportBuyingTotal, "36789"},
      {"interrupted report recovery", &R::ReportRecovery, "789"},
      {"fiscal memory report with buying", &R::FiscalReportBuying, "68"},
      {"fiscal memory report of all", &R::FiscalReportAll, "3789"},
      {"feed and cut", &R::FeedAndCut, "236789"},
      {"resource query prints", &R::ResourcePrint, "126"},
      {"resource query is a protocol command", &R::ResourceProtocol, "789"},
  };
  // For "void" the walk over 1, 2, 3, 6, 7, 8, 9 keeps 1, 2 and 6 and gives "126". A flag set or
  // cleared in the wrong row changes the string.
  for (const auto& c : cases) EXPECT_EQ(With(c.flag), c.generations) << c.name;
}

TEST(VorkGenerations, SizesAndLimits) {
  struct Case {
    int generation;
    int receiptItems, docProperties, docPropertySize, docInfoSize, counterDigits;
  };
  // The rows are filled by position and must follow the order of declaration above: generation 1
  // expects 40 receipt items, then 60 document properties.
  const Case cases[] = {
      {1, 40, 60, 53, 42, 0},   {2, 193, 300, 53, 42, 0}, {3, 196, 300, 61, 48, 4},
      {6, 193, 300, 53, 48, 3}, {7, 196, 300, 61, 54, 4}, {8, 196, 300, 54, 70, 3},
      {9, 196, 300, 61, 54, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generation);
    const TVorkGenerationRow& r = GenerationRow(c.generation);
    EXPECT_EQ(r.ReceiptItems, c.receiptItems);
    EXPECT_EQ(r.DocProperties, c.docProperties);
    EXPECT_EQ(r.DocPropertySize, c.docPropertySize);
    EXPECT_EQ(r.DocInfoSize, c.docInfoSize);
    EXPECT_EQ(r.CounterDigits, c.counterDigits);
  }
  EXPECT_EQ(GenerationRow(7).ExStatusFromBuild, 0x300);
  // 0 and -1 are different answers: generation 9 holds 0, while the generations in the loop below
  // hold -1, so neither may stand in for the other.
  EXPECT_EQ(GenerationRow(9).ExStatusFromBuild, 0);
  EXPECT_EQ(GenerationRow(7).QuickInfoFromBuild, 0x300);
  for (int g : {1, 2, 3, 6, 8}) {
    EXPECT_EQ(GenerationRow(g).ExStatusFromBuild, -1) << g;
    EXPECT_EQ(GenerationRow(g).QuickInfoFromBuild, -1) << g;
  }
}

}  // namespace
}  // namespace vorkfprt
