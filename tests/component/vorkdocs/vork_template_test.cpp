// Templates on the recording register: the calls of each template, what a
// failure at each step leaves, the fiscal finish, and the choice of template.
#include "component/vorkdocs/vork_template.h"

#include <gtest/gtest.h>

#include "tests/component/vorkdocs/recording_register.h"

namespace vorkdocs {
namespace {

using testing::ERecordedFailure;
using testing::RecordingRegister;
using Calls = std::vector<std::string>;

// RecordingRegister writes each call as text with money as raw integers, so Raw(50000) in a
// document shows up as 50000 in the expected strings.
Currency Raw(std::int64_t raw) { return Currency::FromRaw(raw); }

// A sale of one line with a -10 % discount, paid by card.
struct Sale {
  TVorkSaleReceipt receipt;
  Sale() {
    receipt.Account = u"A1";
    receipt.PayType = vorkfprt::mptCashCard;
    receipt.CashSum = Raw(50000);
    receipt.CashlessSum = Raw(40000);
    receipt.PayInfo = u"карта";
    TVorkReceiptItem& item = receipt.Items().Add();
    item.Name = u"Чай";
    item.Price = Raw(100000);
    item.Quantity = 1;
    item.Department = 2;
    item.Code = 77;
    item.TaxIndex = 3;
    item.UnitName = u"шт";
    // Percent is in hundredths, so -1000 is the 10 %. It appears unchanged as the sixth argument
    // of AddReceiptItem.
    item.Adjustments().AddPercentage().Percent = -1000;
  }
};

// Runs Print and returns the message of what it raised ("" when nothing).
std::string PrintCatching(TVorkTemplate& tmpl, RecordingRegister& reg, const TVorkDocument& doc) {
  // Only the register's simulated failures are caught; any other exception passes through and
  // fails the test.
  try {
    tmpl.Print(reg, doc);
  } catch (const ERecordedFailure& e) {
    return e.what();
  }
  return "";
}

TEST(VorkReceiptTemplateTest, PrintsTheReceiptLineByLine) {
  Sale sale;
  TVorkReceiptTemplate tmpl;
  // The defaults are checked before Copies is changed. They explain the closing arguments 0,2 in
  // the tests that set neither field.
  EXPECT_EQ(tmpl.Copies, 0);
  EXPECT_EQ(tmpl.OperInfoMode, vorkfprt::moiNumberName);
  tmpl.Copies = 2;
  RecordingRegister reg;
  tmpl.Print(reg, sale.receipt);
  // The item's department 2, code 77, percent -1000, quantity 1 and tax index 3 can be traced in
  // the second call. In the last one 4 is the pay type mptCashCard, followed by the cash and
  // cashless sums, the payment text, Copies and OperInfoMode.
  EXPECT_EQ(reg.calls, (Calls{"OpenReceipt(1)",
                              "AddReceiptItem(\"Чай\",100000,false,2,77,-1000,1,0,3,\"шт\",0)",
                              "CloseReceipt(\"A1\",4,50000,40000,\"карта\",2,2)"}));
}

TEST(VorkReceiptTemplateTest, CashDocumentIsOneNamelessLine) {
  TVorkCashOutDocument cash;
  cash.Sum = Raw(1234500);
  TVorkReceiptTemplate tmpl;
  RecordingRegister reg;
  tmpl.Print(reg, cash);
  // The sum takes the place of the price, the name stays empty and the quantity argument is -1, so
  // the cash document needs no item list of its own.
  EXPECT_EQ(reg.calls,
            (Calls{"OpenReceipt(6)", "AddReceiptItem(\"\",1234500,false,0,0,0,-1,0,0,\"\",0)",
                   "CloseReceipt(\"\",0,0,0,\"\",0,2)"}));
  // A refund carries its pay type but no sums.
  TVorkSaleRefundReceipt refund;
  refund.PayType = vorkfprt::mptCard;
  RecordingRegister other;
  tmpl.Print(other, refund);
  // With no items the receipt goes from open straight to close, and mptCard appears as pay type 2.
  EXPECT_EQ(other.calls, (Calls{"OpenReceipt(2)", "CloseReceipt(\"\",2,0,0,\"\",0,2)"}));
}

TEST(VorkTemplateTest, AFailureAtEachStep) {
  // failing lists the calls that are to throw by bare name, while calls and raised hold the full
  // text with arguments.
  struct Case {
    const char* name;
    std::vector<std::string> failing;
    Calls calls;
    std::string raised;
  };
  // A failed open leaves nothing to cancel. After a successful open, any failure leads to exactly
  // one CancelReceipt, and the caller gets the first error even when the cancel fails as well.
  const Case cases[] = {
      {"open: nothing more", {"OpenReceipt"}, {"OpenReceipt(1)"}, "failed: OpenReceipt(1)"},
      {"items: one cancel, the same error",
       {"AddReceiptItem"},
       {"OpenReceipt(1)", "AddReceiptItem(\"Чай\",100000,false,2,77,-1000,1,0,3,\"шт\",0)",
        "CancelReceipt"},
       "failed: AddReceiptItem(\"Чай\",100000,false,2,77,-1000,1,0,3,\"шт\",0)"},
      {"close: one cancel, the same error",
       {"CloseReceipt"},
       {"OpenReceipt(1)", "AddReceiptItem(\"Чай\",100000,false,2,77,-1000,1,0,3,\"шт\",0)",
        "CloseReceipt(\"A1\",4,50000,40000,\"карта\",0,2)", "CancelReceipt"},
       "failed: CloseReceipt(\"A1\",4,50000,40000,\"карта\",0,2)"},
      {"a failing cancel keeps the close's error",
       {"CloseReceipt", "CancelReceipt"},
       {"OpenReceipt(1)", "AddReceiptItem(\"Чай\",100000,false,2,77,-1000,1,0,3,\"шт\",0)",
        "CloseReceipt(\"A1\",4,50000,40000,\"карта\",0,2)", "CancelReceipt"},
       "failed: CloseReceipt(\"A1\",4,50000,40000,\"карта\",0,2)"},
  };
  for (const auto& c : cases) {
    Sale sale;
    TVorkReceiptTemplate tmpl;
    RecordingRegister reg;
    reg.failing = c.failing;
    EXPECT_EQ(PrintCatching(tmpl, reg, sale.receipt), c.raised) << c.name;
    EXPECT_EQ(reg.calls, c.calls) << c.name;
  }
}

// A document that is neither a receipt nor a cash document.
class TOtherDocument final : public TVorkDocument {
 public:
  // Reporting a sale lets the template open the document normally, as OpenCustomDoc(false,1), so
  // the error arises only when the layout asks for receipt lines.
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motSale; }
};

TEST(VorkTemplateTest, LayoutErrorsCancelLikeRegisterErrors) {
  TVorkCustomTemplate tmpl;
  tmpl.Layout().Add<TVorkRecItemGroup>().Add<TVorkPropRecItemData>();
  TOtherDocument doc;
  RecordingRegister reg;
  // The error comes from the layout and not from the register, yet the document is already open by
  // then and has to be cancelled all the same.
  EXPECT_THROW(tmpl.Print(reg, doc), EVorkTmplInvalidDocument);
  EXPECT_EQ(reg.calls, (Calls{"OpenCustomDoc(false,1)", "CancelCustomDoc"}));
}

TEST(VorkCustomTemplateTest, OpensAndClosesWithItsSettings) {
  struct Case {
    int flags;
    bool form;
  };
  for (const Case c :
       {Case{0, false}, Case{1, false}, Case{2, true}, Case{4, false}, Case{1 | 2 | 4, true}}) {
    Sale sale;
    TVorkCustomTemplate tmpl;
    tmpl.Flags = c.flags;
    tmpl.FormDocument = c.form;
    tmpl.HCopies = 1;
    tmpl.VCopies = 2;
    tmpl.FiscalCopy = 5;
    tmpl.Layout().Offset1 = 3;
    tmpl.Layout().Offset2 = 60;
    tmpl.Layout().Offset3 = 9;
    tmpl.Layout().Column = 4;
    tmpl.Layout().Row = 2;
    tmpl.Layout().Add<TVorkPropDateTime>(1, 1);
    RecordingRegister reg;
    tmpl.Print(reg, sale.receipt);
    const std::string form = c.form ? "true" : "false";
    // The layout's own position is added to the item's: column 4 + 1 = 5 and row 2 + 1 = 3.
    // Offset1 is not added to the row here but handed to the register on closing. The closing
    // arguments are pay type, flags, HCopies, VCopies, the three offsets and FiscalCopy.
    EXPECT_EQ(reg.calls, (Calls{"OpenCustomDoc(" + form + ",1)", "AddDateTime(0,5,3)",
                                "CloseCustomDoc(4," + std::to_string(c.flags) + ",1,2,3,60,9,5)"}))
        << c.flags;
  }
  // A cash document pays with 0; a failure cancels the custom document.
  TVorkCashInDocument cash;
  TVorkCustomTemplate tmpl;
  RecordingRegister reg;
  reg.failing = {"CloseCustomDoc"};
  // The layout is empty, so the failing close directly follows the open, and the untouched
  // settings are all passed as 0.
  EXPECT_EQ(PrintCatching(tmpl, reg, cash), "failed: CloseCustomDoc(0,0,0,0,0,0,0,0)");
  EXPECT_EQ(reg.calls, (Calls{"OpenCustomDoc(false,5)", "CloseCustomDoc(0,0,0,0,0,0,0,0)",
                              "CancelCustomDoc"}));
}

TEST(VorkFiscalTemplateTest, FinishFeedsOnlyWhenTheRegisterWillNotCut) {
  // The expected flow depends on two answers of the register: the status for 21 and, in some
  // cases, the autocut setting.
  struct Case {
    int cutterOff;  // CheckDevStatus(21)
    bool autocut;
    bool asksAutocut;
    bool feeds;
  };
  // A status of 1 settles the matter: the template feeds without asking for autocut. For 0 and -1
  // it asks, and feeds only when autocut is off. For example {0, true} asks and does not feed,
  // while {1, true} feeds without asking.
  const Case cases[] = {
      {-1, true, true, false}, {-1, false, true, true}, {0, true, true, false},
      {0, false, true, true},  {1, true, false, true},  {1, false, false, true},
  };
  for (const auto& c : cases) {
    TVorkFiscalTemplate tmpl;
    TVorkSaleReceipt receipt;
    RecordingRegister reg;
    reg.generation = 7;
    reg.devStatus[21] = c.cutterOff;
    reg.autocut = c.autocut;
    tmpl.Print(reg, receipt);
    // Queries are recorded apart from calls, so this checks which questions were asked and the
    // next comparison checks what was done.
    Calls queries = {"CheckDevStatus(21)"};
    if (c.asksAutocut) queries.push_back("QueryAutocut");
    EXPECT_EQ(reg.queries, queries) << c.cutterOff << c.autocut;
    Calls calls = {"OpenFiscalDoc(1)", "CloseFiscalDoc"};
    if (c.feeds) calls.push_back("FeedAndCut(5,false)");
    EXPECT_EQ(reg.calls, calls) << c.cutterOff << c.autocut;
  }
}

TEST(VorkFiscalTemplateTest, RowsMoveByOffset1AndFailuresCancelOnTheRegister) {
  TVorkFiscalTemplate tmpl;
  tmpl.Layout().Offset1 = 4;
  tmpl.Layout().Column = 1;
  tmpl.Layout().Add<TVorkPropSerialNumber>(2, 3);
  TVorkSaleRefundReceipt refund;
  refund.PayType = vorkfprt::mptCredit;
  RecordingRegister reg;
  reg.generation = 9;
  reg.devStatus[21] = -1;
  tmpl.Print(reg, refund);
  // Column 1 + 2 = 3 and row 4 + 3 = 7: unlike the custom template, this one adds Offset1 to the
  // rows itself. A refund paid with mptCredit opens as type 3.
  EXPECT_EQ(reg.calls, (Calls{"OpenFiscalDoc(3)", "AddSerialNumber(0,3,7)", "CloseFiscalDoc"}));

  struct Case {
    std::vector<std::string> failing;
    Calls calls;
    bool raises;
  };
  // Closing is the dividing line. A failure after opening and up to the close cancels the document
  // and reaches the caller. Once the document is closed, a failing autocut query or feed is
  // swallowed, because the document has already been printed and there is nothing left to cancel.
  const Case cases[] = {
      {{"OpenFiscalDoc"}, {"OpenFiscalDoc(3)"}, true},
      {{"AddSerialNumber"},
       {"OpenFiscalDoc(3)", "AddSerialNumber(0,3,7)", "CancelFiscalDoc(false)"},
       true},
      {{"CloseFiscalDoc"},
       {"OpenFiscalDoc(3)", "AddSerialNumber(0,3,7)", "CloseFiscalDoc", "CancelFiscalDoc(false)"},
       true},
      {{"QueryAutocut"}, {"OpenFiscalDoc(3)", "AddSerialNumber(0,3,7)", "CloseFiscalDoc"}, false},
      {{"FeedAndCut"},
       {"OpenFiscalDoc(3)", "AddSerialNumber(0,3,7)", "CloseFiscalDoc", "FeedAndCut(5,false)"},
       false},
  };
  // One template serves all cases, so a failed Print must leave nothing behind in it that changes
  // the next one. Autocut is off here so that the finish gets as far as the feed.
  for (const auto& c : cases) {
    RecordingRegister failing;
    failing.generation = 9;
    failing.autocut = false;
    failing.failing = c.failing;
    EXPECT_EQ(!PrintCatching(tmpl, failing, refund).empty(), c.raises) << c.failing[0];
    EXPECT_EQ(failing.calls, c.calls) << c.failing[0];
  }
}

TEST(VorkFiscalTemplateTest, DefaultLayoutSaleFromOpenToFeed) {
  TVorkFiscalTemplate tmpl;
  tmpl.Layout().SetDefaultLayout();
  TVorkSaleReceipt receipt;
  receipt.Account = u"7";
  TVorkReceiptItem& item = receipt.Items().Add();
  item.Name = u"Сок";
  item.Price = Raw(55000);
  item.Quantity = -1;
  RecordingRegister reg;
  reg.generation = 7;
  reg.devStatus[21] = -1;
  reg.autocut = false;
  tmpl.Print(reg, receipt);
  // Guards the fixed positions used below, calls[1] and the last but one.
  ASSERT_GE(reg.calls.size(), 4u);
  EXPECT_EQ(reg.calls.front(), "OpenFiscalDoc(1)");
  EXPECT_EQ(reg.calls[1], "AddHeaderLine(1,0,0,0)");
  // Account and item are searched for anywhere in the list, so other rows of the layout may move
  // around them. Only the first two and last two calls have a fixed place.
  EXPECT_NE(std::find(reg.calls.begin(), reg.calls.end(), "AddAccount(\"7\",0,0,11)"),
            reg.calls.end());
  EXPECT_NE(std::find(reg.calls.begin(), reg.calls.end(),
                      "AddItem(0,55000,false,0,0,0,-1,0,0,\"\",0,0,13,39)"),
            reg.calls.end());
  EXPECT_EQ(*(reg.calls.end() - 2), "CloseFiscalDoc");
  EXPECT_EQ(reg.calls.back(), "FeedAndCut(5,false)");
}

TEST(VorkTemplateChoiceTest, ByGenerationAndFormat) {
  ASSERT_EQ(std::size(kVorkDocFormats), 3u);
  // The captions are compared by index, so the order of the table's rows is part of what is
  // tested.
  EXPECT_EQ(kVorkDocFormats[0].Caption, u"стандартный чек");
  EXPECT_EQ(kVorkDocFormats[1].Caption, u"подкладной документ");
  EXPECT_EQ(kVorkDocFormats[2].Caption, u"произвольный чек");
  for (int gen = 1; gen <= 9; ++gen) {
    for (const auto& row : kVorkDocFormats) {
      const auto tmpl = CreateDocumentTemplate(gen, row.Format);
      // A composing generation gets the fiscal template whatever format was asked for, so this
      // check has to precede those on the format.
      if (IsComposingGeneration(gen)) {
        EXPECT_NE(dynamic_cast<TVorkFiscalTemplate*>(tmpl.get()), nullptr) << gen;
      } else if (row.Format == TVorkDocFormat::Standard) {
        EXPECT_NE(dynamic_cast<TVorkReceiptTemplate*>(tmpl.get()), nullptr) << gen;
      } else {
        // The pointer form of dynamic_cast yields null on a mismatch, and the ASSERT stops the
        // test before custom is used.
        auto* custom = dynamic_cast<TVorkCustomTemplate*>(tmpl.get());
        ASSERT_NE(custom, nullptr) << gen;
        EXPECT_EQ(custom->Flags, row.Format == TVorkDocFormat::FreeForm ? 1 : 0);
        EXPECT_FALSE(custom->FormDocument);
        EXPECT_EQ(custom->Layout().Count(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace vorkdocs
