// The payments, discounts and taxes pages.
#include "wizards/pages/money_pages.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "tests/wizards/pages/page_test_util.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards {
namespace {

using fiscal::AsciiToWide;
using fiscal::Utf8ToWide;
using test::PurposesPut;
using test::TFakeWizardDriver;

// Drives the payments, discounts and taxes pages over a fake driver that keeps values and captions
// by purpose number. A typical test fills the fake, reads the page, checks or changes its
// controls, writes it and looks at what the fake then holds. The fake's log gives the order of the
// purposes, and the step count shows how far a pass went. An entry in valueCodes makes the driver
// refuse that purpose. The character below is what a payment name shows where its caption holds a
// tab.
const QString kMarker(QChar(0xBB));

// The regional decimal separator is a comma for the scope.
class CommaLocale {
 public:
  // The member below is initialized before this body runs, so it holds the earlier default locale
  // by the time the default is replaced.
  CommaLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  ~CommaLocale() { QLocale::setDefault(previous_); }

 private:
  QLocale previous_;
};

class Pages : public ::testing::Test {
 protected:
  // The fake is reached through the pointer that Create fills in. Members are initialized in
  // declaration order, so fake must stay above driver: placed below, its nullptr initializer would
  // wipe the pointer again.
  Pages() : driver(TFakeWizardDriver::Create(&fake)) {}
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  int steps = 0;
};

TEST_F(Pages, PaymentNamesShowTheDoubleWidthMarkerAndWriteItBack) {
  TfrmWizard_PaymentsProp page(nullptr, driver, true);
  fake->captions = {{66, u"Ка\tрта"}, {67, u""}, {68, u"Чек"}};
  fake->values = {{2, 1}, {3, 2}, {41, 0}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  // Three names and three lists give six steps, with the names handled before the lists.
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(PurposesPut(*fake), (std::vector<std::string>{"C66", "C67", "C68", "V2", "V3", "V41"}));
  EXPECT_EQ(page.edtTypeClose[0]->text(), QString::fromUtf8("Ка") + kMarker + "рта");
  EXPECT_EQ(page.cbPayment[1]->currentText(), QString::fromUtf8("Контроль отключать можно"));
  // This name was read as empty from caption 67, so the tab found there after the write can come
  // only from the marker typed here.
  page.edtTypeClose[1]->setText("A" + kMarker);
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[66], u"Ка\tрта");
  EXPECT_EQ(fake->captions[67], u"A\t");
}

TEST_F(Pages, AltDTypesTheMarkerOnlyWithKeyCommandsOnAndWithinTenCharacters) {
  for (const bool editKeys : {true, false}) {
    TfrmWizard_PaymentsProp page(nullptr, driver, editKeys);
    QLineEdit* edit = page.edtTypeClose[0];
    edit->setText("abc");
    // With the cursor after the first letter, the marker must go in at the cursor and not at the
    // end: "abc" becomes "a", marker, "bc".
    edit->setCursorPosition(1);
    test::PressAltD(edit);
    EXPECT_EQ(edit->text(), editKeys ? "a" + kMarker + "bc" : "abc") << editKeys;
  }
  TfrmWizard_PaymentsProp page(nullptr, driver, true);
  QLineEdit* edit = page.edtTypeClose[2];
  // Ten characters already fill the edit, so the key adds nothing; with nine there is room for one
  // more.
  edit->setText("0123456789");
  test::PressAltD(edit);
  EXPECT_EQ(edit->text(), "0123456789");
  edit->setText("012345678");
  test::PressAltD(edit);
  EXPECT_EQ(edit->text(), "012345678" + kMarker);  // the marker counts as one character
}

// A list the register's value left without a selection gives that value back.
TEST_F(Pages, AnUnselectedPaymentListWritesTheValueItWasReadWith) {
  TfrmWizard_PaymentsProp page(nullptr, driver, true);
  fake->values = {{2, 3}, {3, 2}, {41, 0}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(page.cbPayment[0]->currentIndex(), -1);
  // The stored value is changed behind the page, so the 3 found after the write must come from
  // what the page remembered.
  fake->values[2] = 0;
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(fake->values[2], 3);
}

TEST_F(Pages, DiscountAmountsUnderACommaLocale) {
  // Declared before the page, so the page is built, read, written and destroyed while the comma is
  // in force.
  const CommaLocale comma;
  TfrmWizard_DiscountsProp page(nullptr, driver);
  fake->values = {{11, 3}, {12, 1}, {13, 12.5}, {14, 0}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(PurposesPut(*fake), (std::vector<std::string>{"V11", "V12", "V13", "V14"}));
  EXPECT_EQ(page.edtLeftValue->text(), "12,5");
  EXPECT_EQ(page.cbDiscount->currentText(), QString::fromUtf8("Разрешены все"));
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Keys arrive one at a time and a refused one is dropped. For "100,01" the text grows to
  // "100,0", and the final 1 is refused because 100,01 would pass 100. In "-5" the sign is dropped
  // and the 5 stays.
  const Case cases[] = {{"100", "100"},  {"99,99", "99,99"}, {"100,01", "100,0"},
                        {"1000", "100"}, {"0,123", "0,12"},  {"-5", "5"}};
  for (const Case& c : cases) {
    page.edtRightValue->clear();
    test::Type(page.edtRightValue, QString::fromUtf8(c.typed));
    EXPECT_EQ(page.edtRightValue->text(), QString::fromUtf8(c.shown)) << c.typed;
  }
  page.edtRightValue->setText("99,99");
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_DOUBLE_EQ(fake->values[14], 99.99);
  EXPECT_DOUBLE_EQ(fake->values[13], 12.5);
}

// Rates 1 to 16 available: sixteen titled rows, and all 99 written.
TEST_F(Pages, TaxRatesFillTheRowsInViewAndAreAllWritten) {
  // The model has to be set before the page is created, since the number of tax kinds is settled
  // then.
  fake->model = 15;
  std::unique_ptr<TWizardPage> created(CreateTaxesProp(nullptr, driver));
  auto& page = static_cast<TfrmWizard_TaxesProp&>(*created);
  EXPECT_EQ(page.cbTaxType->count(), 5);
  EXPECT_EQ(page.SGTaxes->horizontalHeaderItem(0)->text(), QString::fromUtf8("Ставка"));
  for (int n = 1; n <= 99; ++n) {
    if (n <= 16) {
      fake->values[TfrmWizard_TaxesProp::RatePurpose(n)] = n + 0.5;
    } else {
      fake->valueCodes[TfrmWizard_TaxesProp::RatePurpose(n)] = -3841;
    }
  }
  fake->values[9] = 4;
  ASSERT_TRUE(test::Read(page, steps).ok);
  // 99 rates and the tax kind make 100 steps, although 83 of the rates are refused.
  EXPECT_EQ(steps, 100);
  ASSERT_EQ(page.SGTaxes->rowCount(), 16);
  EXPECT_EQ(RowTitle(page.SGTaxes, 15), QString::fromUtf8("Налог 16"));
  EXPECT_EQ(CellText(page.SGTaxes, 1, 0), "2.5");
  EXPECT_EQ(page.cbTaxType->currentIndex(), 4);
  EXPECT_TRUE(page.SGTaxes->isEnabled());
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 100);
  const std::vector<std::string> put = PurposesPut(*fake);
  ASSERT_EQ(put.size(), 100u);
  // Position 16 is rate 17 at purpose 84 and position 98 is rate 99 at purpose 166, which is 84 +
  // 82. The tax kind, purpose 9, comes last.
  EXPECT_EQ(put[16], "V84");
  EXPECT_EQ(put[98], "V166");
  EXPECT_EQ(put[99], "V9");
}

TEST_F(Pages, TaxKindsFollowTheModelAtCreation) {
  // Models 14 and 16 are the ends of the range with five kinds; 13 and 17 lie just outside it and
  // get three. Value 3 means the fourth entry, so a list of three shows no selection.
  for (const int model : {13, 14, 16, 17}) {
    fake->model = model;
    std::unique_ptr<TWizardPage> created(CreateTaxesProp(nullptr, driver));
    auto& page = static_cast<TfrmWizard_TaxesProp&>(*created);
    const bool five = model >= 14 && model <= 16;
    EXPECT_EQ(page.cbTaxType->count(), five ? 5 : 3) << model;
    fake->values[9] = 3;
    ASSERT_TRUE(test::Read(page, steps).ok);
    EXPECT_EQ(page.cbTaxType->currentIndex(), five ? 3 : -1) << model;
  }
}

// Rate 1 unavailable, rate 2 available: one row in view (rate 1's), the grid
// disabled, and rate 2 written back as it was read.
TEST_F(Pages, AGapAtRateOneShowsOneDisabledRowAndKeepsRateTwo) {
  std::unique_ptr<TWizardPage> created(CreateTaxesProp(nullptr, driver));
  auto& page = static_cast<TfrmWizard_TaxesProp&>(*created);
  for (int n = 1; n <= 99; ++n) {
    if (n != 2) fake->valueCodes[TfrmWizard_TaxesProp::RatePurpose(n)] = -3841;
  }
  // Purpose 16 is rate 2. It has no row in view, so its text is checked through RateText, and the
  // stored 18 is zeroed before the write to prove that the page puts it back.
  fake->values[16] = 18;
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_FALSE(page.SGTaxes->isEnabled());
  ASSERT_EQ(page.SGTaxes->rowCount(), 1);
  EXPECT_EQ(CellText(page.SGTaxes, 0, 0), "0");
  EXPECT_EQ(page.RateText(2), "18");
  fake->values[16] = 0;
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->values[16], 18);
}

TEST_F(Pages, TheRateEditorTakesTwoAndTwoDigitsWithoutSign) {
  std::unique_ptr<TWizardPage> created(CreateTaxesProp(nullptr, driver));
  auto& page = static_cast<TfrmWizard_TaxesProp&>(*created);
  QLineEdit* editor = test::OpenEditor(page.SGTaxes, 0, 0);
  ASSERT_NE(editor, nullptr);
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The separator is taken from the default locale, so the last case holds whether that is a dot
  // or a comma.
  const QString dot = QLocale().decimalPoint();
  const Case cases[] = {{"12", "12"}, {"123", "12"}, {"-1", "1"}};
  for (const Case& c : cases) {
    editor->clear();
    test::Type(editor, QString::fromUtf8(c.typed));
    EXPECT_EQ(editor->text(), QString::fromUtf8(c.shown)) << c.typed;
  }
  editor->clear();
  test::Type(editor, "1" + dot + "234");
  EXPECT_EQ(editor->text(), "1" + dot + "23");
}

}  // namespace
}  // namespace quillon::wizards
