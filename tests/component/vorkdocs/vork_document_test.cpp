// Money of the document model: exact kopecks, ties to even, independent and
// compounding adjustments, voids, the refund's document type, list indexes.
#include "component/vorkdocs/vork_document.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/component/vorkdocs/recording_register.h"

namespace vorkdocs {
namespace {

// Raw values count ten-thousandths: 10000 is 1.00 and one kopeck is 100.
Currency Raw(std::int64_t raw) { return Currency::FromRaw(raw); }

// The sum is price times quantity, divided by ten for each quantity digit and rounded to a
// multiple of 100 raw. With 10000, 15 and 3 digits that is 150, or one and a half kopecks, and the
// tie goes to the even 2, giving 200. A negative tie does the same: -150 becomes -200. Quantity -1
// stands for "no quantity" and returns the price as it is, so 123456 keeps its odd 56.
TEST(VorkReceiptItemTest, SumIsPriceByQuantityInWholeKopecks) {
  struct Case {
    const char* name;
    std::int64_t price;
    int quantity;
    int digits;
    std::int64_t sum;
  };
  const Case cases[] = {
      {"no quantity keeps the price unrounded", 123456, -1, 0, 123456},
      {"one digit", 100000, 15, 1, 150000},
      {"three digits below half a kopeck", 100, 333, 3, 0},
      {"no digits", 12345, 3, 0, 37000},  // 3.7035 -> 3.70
      {"two digits", 100000, 250, 2, 250000},
      {"half a kopeck to even 0", 50, 1, 0, 0},
      {"one and a half kopecks to even 2", 150, 1, 0, 200},
      {"two and a half kopecks to even 2", 250, 1, 0, 200},
      {"just over half a kopeck", 5001, 1, 3, 0},  // 0.0005001 -> 0
      {"half a kopeck from a quantity", 100, 5, 1, 0},
      {"negative tie to even", -150, 1, 0, -200},
      {"three digits tie", 10000, 5, 3, 0},         // 0.005 -> 0.00 (tie, even)
      {"three digits odd tie", 10000, 15, 3, 200},  // 0.015 -> 0.02
  };
  for (const auto& c : cases) {
    TVorkReceiptItem item;
    item.Price = Raw(c.price);
    item.Quantity = c.quantity;
    item.QuantityDigits = c.digits;
    EXPECT_EQ(item.GetSum().Raw(), c.sum) << c.name;
  }
}

TEST(VorkReceiptItemTest, SumLeavingSixtyFourBitsRaises) {
  TVorkReceiptItem item;
  // The largest raw value fits by itself, but twice that leaves 64 bits and must raise instead of
  // wrapping round.
  item.Price = Raw(std::numeric_limits<std::int64_t>::max());
  item.Quantity = 2;
  EXPECT_THROW(item.GetSum(), EVorkDocOverflow);
  item.Quantity = 1;
  // The division simply goes on with a fourth digit: 1000000 / 10000 = 100, which is one kopeck.
  item.QuantityDigits = 4;  // one more digit than the dialogs allow
  item.Price = Raw(1000000);
  EXPECT_EQ(item.GetSum().Raw(), 100);
}

// Two -10 % adjustments on 100.00: on an item both apply to 100.00, on the
// receipt the second applies to 90.00.
TEST(VorkAdjustmentsTest, IndependentAgainstCompounding) {
  TVorkSaleReceipt receipt;
  TVorkReceiptItem& item = receipt.Items().Add();
  item.Price = Raw(1000000);
  // A new item has quantity 0, so -1 has to be set for the price to count as the sum.
  item.Quantity = -1;
  for (int i = 0; i < 2; ++i) {
    // Percentages are in hundredths of a percent: -1000 is -10 %.
    item.Adjustments().AddPercentage().Percent = -1000;
  }
  EXPECT_TRUE(item.Adjustments().Independent);
  // Twice 10.00 off the same 100.00 makes -20.00, and the percentages add up to -20 %. The item
  // total is then 80.00.
  EXPECT_EQ(item.Adjustments().GetAmount().Raw(), -200000);
  EXPECT_EQ(item.Adjustments().GetTotalPercent(), -2000);
  EXPECT_EQ(item.GetTotal().Raw(), 800000);

  TVorkSaleReceipt plain;
  TVorkReceiptItem& line = plain.Items().Add();
  line.Price = Raw(1000000);
  line.Quantity = -1;
  for (int i = 0; i < 2; ++i) plain.Adjustments().AddPercentage().Percent = -1000;
  EXPECT_FALSE(plain.Adjustments().Independent);
  EXPECT_EQ(plain.Adjustments().GetBaseSum().Raw(), 1000000);
  // 100.00 becomes 90.00 and then 81.00, so the receipt's adjustments come to -19.00 or -19 %.
  EXPECT_EQ(plain.Adjustments().GetAmount().Raw(), -190000);
  EXPECT_EQ(plain.Adjustments().GetTotalPercent(), -1900);
}

TEST(VorkAdjustmentsTest, AmountsPercentagesAndVoids) {
  struct Adj {
    bool percent;
    std::int64_t value;  // Percent or Amount raw
    bool isVoid;
  };
  // The base is the price of a single item without adjustments, which makes it the receipt total
  // the adjustments work on.
  struct Case {
    const char* name;
    bool independent;
    std::int64_t base;
    std::vector<Adj> adjs;
    std::int64_t amount;
    std::int32_t percent;
  };
  // An amount counts towards the percentage in relation to the base: -5.00 on 100.00 is -500, or
  // -5 %. A voided entry is skipped in both results, so in the last row the -50 % in the middle
  // does not lower what the next percentage applies to.
  const Case cases[] = {
      {"void changes nothing", false, 1000000, {{true, -1000, true}, {false, -50000, true}}, 0, 0},
      {"amount as a percentage", true, 1000000, {{false, -50000, false}}, -50000, -500},
      {"amount then percentage compounding",
       false,
       1000000,
       {{false, -100000, false}, {true, 1000, false}},
       -10000,  // -10.00 then +10 % of 90.00 = +9.00
       -100},   // (9000 * 11000 - 1e8) / 1e4 = -100
      {"percentage to half a kopeck, tie to even", true, 50000, {{true, 1, false}}, 0, 1},
      {"three kopecks of 0.5 % on 6.00", true, 60000, {{true, 50, false}}, 300, 50},
      {"amount percentage rounds half to even", true, 80000, {{false, 1, false}}, 1, 0},
      // 1 / 8.0000 * 10000 = 1.25 -> 1
      {"voided item-like percentage between",
       false,
       1000000,
       {{true, -1000, false}, {true, -5000, true}, {true, -1000, false}},
       -190000,
       -1900},
  };
  for (const auto& c : cases) {
    TVorkSaleReceipt receipt;
    TVorkReceiptItem& item = receipt.Items().Add();
    item.Price = Raw(c.base);
    item.Quantity = -1;
    TVorkAdjustments& list = receipt.Adjustments();
    // The list of a receipt starts out compounding. Setting the flag here lets one kind of list
    // cover both ways of reckoning.
    list.Independent = c.independent;
    for (const auto& a : c.adjs) {
      if (a.percent) {
        auto& p = list.AddPercentage();
        p.Percent = static_cast<int>(a.value);
        p.Void = a.isVoid;
      } else {
        auto& m = list.AddAmount();
        m.Amount = Raw(a.value);
        m.Void = a.isVoid;
      }
    }
    EXPECT_EQ(list.GetAmount().Raw(), c.amount) << c.name;
    EXPECT_EQ(list.GetTotalPercent(), c.percent) << c.name;
  }
}

TEST(VorkAdjustmentsTest, ZeroBaseAndOverflowRaiseDefinedErrors) {
  TVorkSaleReceipt receipt;  // no items: total 0
  receipt.Adjustments().AddAmount().Amount = Raw(-10000);
  // A fixed amount needs no base, so it is still known on an empty receipt. Expressing it as a
  // percentage would divide by the total of 0, which has its own error.
  EXPECT_EQ(receipt.Adjustments().GetAmount().Raw(), -10000);
  EXPECT_THROW(receipt.Adjustments().GetTotalPercent(), EVorkDocZeroBase);
  // With its single adjustment voided there is nothing left to divide, so the percentage is 0 even
  // though the base is still 0.
  receipt.Adjustments().Items(0).Void = true;
  EXPECT_EQ(receipt.Adjustments().GetTotalPercent(), 0);

  // Compounding large surcharges leaves 32 bits.
  TVorkSaleReceipt big;
  TVorkReceiptItem& item = big.Items().Add();
  item.Price = Raw(10000);
  item.Quantity = -1;
  // The percentage must fit 32 signed bits, at most 2147483647. One of these fits; two already add
  // up to 4000000000, and compounding grows much faster still.
  for (int i = 0; i < 3; ++i) big.Adjustments().AddPercentage().Percent = 2000000000;
  EXPECT_THROW(big.Adjustments().GetTotalPercent(), EVorkDocOverflow);
  // So does the same sum on independent adjustments.
  big.Adjustments().Independent = true;
  EXPECT_THROW(big.Adjustments().GetTotalPercent(), EVorkDocOverflow);

  TVorkSaleReceipt sums;
  // Each line fits in 64 bits, but the two together do not, so it is the adding of lines in
  // GetTotal that has to notice.
  for (int i = 0; i < 2; ++i) {
    TVorkReceiptItem& line = sums.Items().Add();
    line.Price = Raw(std::numeric_limits<std::int64_t>::max() - 1);
    line.Quantity = -1;
  }
  EXPECT_THROW(sums.GetTotal(), EVorkDocOverflow);
}

TEST(VorkReceiptTest, TotalLeavesOutVoidLinesAndReceiptAdjustments) {
  TVorkSaleReceipt receipt;
  TVorkReceiptItem& a = receipt.Items().Add();
  a.Price = Raw(100000);
  a.Quantity = 2;
  a.Adjustments().AddAmount().Amount = Raw(-10000);
  TVorkReceiptItem& b = receipt.Items().Add();
  b.Price = Raw(50000);
  b.Quantity = -1;
  b.Void = true;
  receipt.Adjustments().AddAmount().Amount = Raw(-5000);
  EXPECT_EQ(receipt.GetTotal().Raw(), 190000);
}

TEST(VorkListsTest, DeleteRenumbersAndIndexesAreChecked) {
  TVorkSaleReceipt receipt;
  for (int i = 0; i < 4; ++i) receipt.Items().Add().Name = fiscal::AsciiToWide(std::to_string(i));
  // Removes "1" from 0, 1, 2, 3. The later items move up and get new indexes, so position 1 now
  // holds the name "2", and the next one added gets index 3.
  receipt.Items().Delete(1);
  ASSERT_EQ(receipt.Items().Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(receipt.Items().Items(i).Index, i);
  EXPECT_EQ(receipt.Items().Items(1).Name, u"2");
  EXPECT_EQ(receipt.Items().Add().Index, 3);
  // The list holds four items again at this point, which makes 4 the first index past the end.
  for (int bad : {-1, 4}) {
    EXPECT_THROW(receipt.Items().Items(bad), EVorkListIndexError);
    EXPECT_THROW(receipt.Items().Delete(bad), EVorkListIndexError);
  }
  try {
    receipt.Items().Delete(7);
  } catch (const EVorkListIndexError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (7)");
  }

  TVorkAdjustments& adjs = receipt.Items().Items(0).Adjustments();
  adjs.AddPercentage();
  adjs.AddAmount();
  // Deleting an earlier entry must not move this object in memory: it is found at index 1
  // afterwards under the same address, so a reference to a remaining adjustment stays valid.
  auto& third = adjs.AddPercentage();
  EXPECT_EQ(&third.Owner(), &adjs);
  adjs.Delete(0);
  EXPECT_EQ(adjs.Items(0).Index, 0);
  EXPECT_EQ(adjs.Items(1).Index, 1);
  EXPECT_EQ(&adjs.Items(1), &third);
  EXPECT_THROW(adjs.Delete(2), EVorkListIndexError);
  adjs.Clear();
  EXPECT_EQ(adjs.Count(), 0);
  EXPECT_THROW(adjs.Items(0), EVorkListIndexError);
}

// Adjustments take their base from the owner, so a list without one is refused in the constructor.
// Each class names itself in the message.
TEST(VorkListsTest, AdjustmentListsNeedTheirOwner) {
  try {
    TVorkItemAdjustments list(nullptr);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "TVorkItemAdjustments.Create(nil) called!");
  }
  try {
    TVorkRecAdjustments list(nullptr);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "TVorkRecAdjustments.Create(nil) called!");
  }
}

TEST(VorkDocumentTest, DocTypes) {
  testing::RecordingRegister reg;
  struct Case {
    std::unique_ptr<TVorkDocument> doc;
    TVorkOperType type;
  };
  // Filled one by one because a unique_ptr cannot be copied out of an initializer list.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<TVorkSaleReceipt>(), vorkfprt::motSale});
  cases.push_back({std::make_unique<TVorkBuyingReceipt>(), vorkfprt::motBuying});
  cases.push_back({std::make_unique<TVorkSaleVoidReceipt>(), vorkfprt::motVoid});
  cases.push_back({std::make_unique<TVorkBuyingRefundReceipt>(), vorkfprt::motBuyingRefund});
  cases.push_back({std::make_unique<TVorkBuyingVoidReceipt>(), vorkfprt::motBuyingVoid});
  cases.push_back({std::make_unique<TVorkCashInDocument>(), vorkfprt::motCashIn});
  cases.push_back({std::make_unique<TVorkCashOutDocument>(), vorkfprt::motCashOut});
  for (const auto& c : cases) EXPECT_EQ(c.doc->GetDocType(reg), c.type);

  // The refund is the one type here that depends on the register and the payment: pay types 1 and
  // 2 give the cashless refund on a composing generation, and other combinations give the plain
  // one. The expectation uses IsComposingGeneration itself, so this test does not pin down which
  // generations those are.
  TVorkSaleRefundReceipt refund;
  for (int gen = 1; gen <= 9; ++gen) {
    for (int pay = 0; pay <= 4; ++pay) {
      reg.generation = gen;
      refund.PayType = static_cast<TVorkPayType>(pay);
      const bool cashless = IsComposingGeneration(gen) && (pay == 1 || pay == 2);
      EXPECT_EQ(refund.GetDocType(reg),
                cashless ? vorkfprt::motRefundCashless : vorkfprt::motRefund)
          << "generation " << gen << " pay type " << pay;
    }
  }
}

// Pins the starting values that other tests build on, above all Quantity, which is 0 and not the
// -1 that means "no quantity", and the item's adjustment list, which starts out independent.
TEST(VorkDocumentTest, FreshDocumentsAreZeroAndEmpty) {
  TVorkSaleReceipt receipt;
  EXPECT_EQ(receipt.CashSum.Raw(), 0);
  EXPECT_EQ(receipt.PayType, vorkfprt::mptCash);
  EXPECT_TRUE(receipt.Account.empty());
  EXPECT_EQ(receipt.Barcode, TVorkBarcode{});
  EXPECT_EQ(receipt.GetTotal().Raw(), 0);
  TVorkReceiptItem& item = receipt.Items().Add();
  EXPECT_EQ(item.Index, 0);
  EXPECT_EQ(item.Quantity, 0);
  EXPECT_TRUE(item.Adjustments().Independent);
}

}  // namespace
}  // namespace vorkdocs
