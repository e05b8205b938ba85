// The pages of the wizard for ROM 2.2 and 2.6.
#include "wizards/pages/pages2_2.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "tests/wizards/pages/page_test_util.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards {
namespace {

using test::PurposesPut;
using test::TFakeWizardDriver;

// Tests the additional settings, print, advertising, password and currency pages over a fake
// driver. Expected orders are lists of purpose numbers turned into the text form that PurposesPut
// builds from the fake's log, "V5" for value 5, so one comparison checks both which settings were
// touched and in what order. Tests set the fake up, read the page, change controls found by object
// name or grid cells, and write. The log is cleared before a write whose order is checked, because
// the read puts purposes too. The password and currency fixtures add their own register contents
// to the common one.
std::vector<std::string> Values(std::initializer_list<int> purposes) {
  std::vector<std::string> out;
  for (int p : purposes) out.push_back(test::Purpose('V', p));
  return out;
}

class Pages22 : public ::testing::Test {
 protected:
  Pages22() : driver(TFakeWizardDriver::Create(&fake)) {}
  // Looks a control up by its object name, so the strings passed in must match the names the page
  // sets. A wrong name or type is recorded as a failure naming the control, and null is returned.
  template <class T>
  T* Find(const QWidget& page, const char* name) {
    T* found = page.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  int steps = 0;
};

// One list serves both directions: the read and the write must go through the same fourteen
// purposes in this order. The numbers are not sorted, so a new setting has to be added at its
// place in the sequence.
const auto kAdditionOrder = Values({5, 49, 43, 6, 1, 50, 4, 47, 167, 168, 172, 173, 174, 195});

TEST_F(Pages22, AdditionalSettingsAreReadAndWrittenInTheirOrder) {
  TfrmWizard_Addition2_2Prop page(nullptr, driver);
  fake->values = {{5, 3},  {49, 1},  {43, 21}, {6, 10},   {1, 1},     {50, 2},  {4, 1},
                  {47, 2}, {167, 1}, {168, 0}, {172, 12}, {173, 7.5}, {174, 3}, {195, 2}};
  int changes = 0;
  // Connected before the read, so the count of 0 after it proves that filling the controls does
  // not report a change by the user. The later click must report exactly one.
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 14);
  EXPECT_EQ(page.StepCount(), 14);
  EXPECT_EQ(PurposesPut(*fake), kAdditionOrder);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Find<QComboBox>(page, "cbCodes")->currentText(), "Внешние коды по цене");
  EXPECT_EQ(Find<QComboBox>(page, "cbSleepTimeout")->currentText(), "21 час");
  EXPECT_EQ(Find<QComboBox>(page, "cbDigits")->currentText(), "10 разрядов");
  EXPECT_EQ(Find<QComboBox>(page, "cbCountWaresInTable")->currentText(), "1000");
  EXPECT_TRUE(Find<QCheckBox>(page, "chbFreePrice")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(page, "chbBeepKeyPress")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(page, "chbDontWorkWitOutMP3")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(page, "edtHorMarginPD")->text(), "12");
  EXPECT_EQ(Find<QLineEdit>(page, "edtVerMarginPD")->text(), "8");  // half to even
  EXPECT_EQ(Find<QLabel>(page, "lblSleepTimeout")->text(), "Засыпание");
  Find<QCheckBox>(page, "chbBeepKeyPress")->click();
  EXPECT_EQ(changes, 1);
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 14);
  EXPECT_EQ(PurposesPut(*fake), kAdditionOrder);
  // The list stands at position 7 for ten digits, and 7 + 3 gives the 10 written back.
  EXPECT_EQ(fake->values[6], 10);
  EXPECT_EQ(fake->values[168], 1);
  // The margin was read as 7.5 but shown as 8, and the shown text is what gets written.
  EXPECT_EQ(fake->values[173], 8);
  // A box is written as 1 when checked, so the 2 read from this purpose does not come back as 2.
  EXPECT_EQ(fake->values[195], 1);
}

// The amount digits run from 3: the list's first entry is value 3.
TEST_F(Pages22, AmountDigitsAreTheListPositionPlusThree) {
  // One round trip: the value in the register, what the list shows for it, an optional choice by
  // the user, and the value expected after the write.
  struct Case {
    double read;
    const char* shown;  // null: no selection
    int picked;         // the entry then chosen, -1 none
    double written;
  };
  // Without a choice the value read goes back, even 2 or 11, which lie outside the list and leave
  // it unselected. With a choice the position counts: entry 0 gives 3, entry 7 gives 10, and entry
  // 1 after an unlisted 0 gives 4.
  const Case cases[] = {
      {10, "10 разрядов", -1, 10}, {3, "3 разряда", -1, 3}, {5, "5 разрядов", 0, 3},
      {8, "8 разрядов", 7, 10},    {2, nullptr, -1, 2},     {11, nullptr, -1, 11},
      {0, nullptr, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // A new page for each case keeps the value remembered from one case out of the next.
    TfrmWizard_Addition2_2Prop page(nullptr, driver);
    fake->values = {{6, c.read}};
    ASSERT_TRUE(test::Read(page, steps).ok);
    auto* digits = Find<QComboBox>(page, "cbDigits");
    ASSERT_EQ(digits->count(), 8);
    if (c.shown != nullptr)
      EXPECT_EQ(digits->currentText(), QString::fromUtf8(c.shown));
    else
      EXPECT_EQ(digits->currentIndex(), -1);
    if (c.picked >= 0) digits->setCurrentIndex(c.picked);
    ASSERT_TRUE(test::Write(page, steps).ok);
    EXPECT_EQ(fake->values[6], c.written);
  }
}

TEST_F(Pages22, SleepHoursAreCountedInRussian) {
  TfrmWizard_Addition2_2Prop page(nullptr, driver);
  auto* sleep = Find<QComboBox>(page, "cbSleepTimeout");
  ASSERT_EQ(sleep->count(), 24);
  // The position is the number of hours, with 0 for no sleep. The word follows the Russian plural:
  // 1 and 21 take one form, 2 to 4 and 22 to 23 the second, 5 to 20 the third. 11 and 12 are
  // listed because they end in 1 and 2 yet take the third form.
  const std::pair<int, const char*> items[] = {
      {0, "Не засыпать"}, {1, "1 час"},     {2, "2 часа"},    {4, "4 часа"},
      {5, "5 часов"},     {11, "11 часов"}, {12, "12 часов"}, {20, "20 часов"},
      {21, "21 час"},     {22, "22 часа"},  {23, "23 часа"}};
  for (const auto& [index, text] : items)
    EXPECT_EQ(sleep->itemText(index), QString::fromUtf8(text));
}

TEST_F(Pages22, MarginEditsTakeOnlyTheirDigits) {
  TfrmWizard_Addition2_2Prop page(nullptr, driver);
  ASSERT_TRUE(test::Read(page, steps).ok);
  // All three edits get the same keys, "1a2-3". The letter and the minus are dropped, leaving the
  // digits 1, 2, 3; the margins keep two of them and the count keeps one.
  const std::pair<const char*, const char*> cases[] = {
      {"edtHorMarginPD", "12"}, {"edtVerMarginPD", "12"}, {"edtCountClisheOnPD", "1"}};
  for (const auto& [name, kept] : cases) {
    auto* edit = Find<QLineEdit>(page, name);
    edit->clear();
    test::Type(edit, "1a2-3");
    EXPECT_EQ(edit->text(), kept) << name;
  }
}

TEST_F(Pages22, AnUnavailableSettingDisablesItsLabelAndControl) {
  TfrmWizard_Addition2_2Prop page(nullptr, driver);
  // Three different codes, which must all be treated as a setting the register lacks rather than
  // as an error that ends the pass.
  fake->valueCodes = {{167, -3841}, {172, -12}, {195, -6}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 14);
  EXPECT_FALSE(Find<QComboBox>(page, "cbCountWaresInTable")->isEnabled());
  EXPECT_FALSE(Find<QLabel>(page, "lblCountWaresInTable")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(page, "edtHorMarginPD")->isEnabled());
  EXPECT_FALSE(Find<QLabel>(page, "lblHorMarginPD")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(page, "chbDontWorkWitOutMP3")->isEnabled());
  EXPECT_TRUE(Find<QLabel>(page, "lblVerMarginPD")->isEnabled());
  // Tried and passed over: the register has none of them.
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 14);
  // Looked up with count because indexing the map would create the missing entry.
  EXPECT_EQ(fake->values.count(167), 0u);
  EXPECT_EQ(fake->values.count(195), 0u);
  // Purpose 173 follows the refused 172 in the order, so its presence shows that the write went on
  // after a refusal.
  EXPECT_EQ(fake->values.count(173), 1u);
}

TEST_F(Pages22, AnEmptyMarginStopsTheWriteThere) {
  TfrmWizard_Addition2_2Prop page(nullptr, driver);
  ASSERT_TRUE(test::Read(page, steps).ok);
  Find<QLineEdit>(page, "edtVerMarginPD")->clear();
  fake->log.clear();
  const TPageResult result = test::Write(page, steps);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.text.isEmpty());
  // The vertical margin, purpose 173, is twelfth in the order. The eleven settings before it are
  // written and counted; the empty text fails before anything is put, so the last purpose in the
  // log is 172.
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(PurposesPut(*fake).back(), "V172");
}

TEST_F(Pages22, PrintSettingsAreReadAndWrittenInTheirOrder) {
  TfrmWizard_Print2_2Prop page(nullptr, driver);
  fake->values = {{38, 3},  {39, 1},  {37, 0},  {48, 3}, {10, 1},
                  {169, 2}, {170, 1}, {171, 3}, {52, 1}, {53, 0}};
  const auto order = Values({38, 39, 37, 48, 10, 169, 170, 171, 52, 53});
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(PurposesPut(*fake), order);
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintCode")->currentText(), "Печатать код и штрих-код");
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintDontZeroSumm")->currentText(),
            "Печатать последнюю сумму");
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintCehNumber")->currentText(), "Печатать на КЛ");
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintPlaceNumber")->currentText(), "Печатать на ЧЛ и КЛ");
  EXPECT_TRUE(Find<QCheckBox>(page, "chkPrintReceiptCompactFont")->isChecked());
  // Entry 1 of this list stands for value 1, as the write to purpose 48 confirms below. Checking
  // the name box turns purpose 37 from 0 into 1, while 171 is left alone and must keep its 3.
  Find<QComboBox>(page, "cbPrintDontZeroSumm")->setCurrentIndex(1);
  Find<QCheckBox>(page, "chkPrintName")->setChecked(true);
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(PurposesPut(*fake), order);
  EXPECT_EQ(fake->values[48], 1);
  EXPECT_EQ(fake->values[37], 1);
  EXPECT_EQ(fake->values[171], 3);
}

TEST_F(Pages22, ANonResettableSumWithoutItsEntryShowsNoneAndGoesBackAsRead) {
  TfrmWizard_Print2_2Prop page(nullptr, driver);
  // The list has an entry for 3 but none for 2, so its entries do not cover every number up to the
  // highest.
  fake->values = {{48, 2}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintDontZeroSumm")->currentIndex(), -1);
  // Changed behind the page, so the 2 found at the end must have been written by it.
  fake->values[48] = 0;
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->values[48], 2);
}

TEST_F(Pages22, TheAdvertisingPrintIsOneList) {
  TfrmWizard_KindClishe2_2Prop page(nullptr, driver);
  fake->values = {{45, 2}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 1);
  auto* kind = Find<QComboBox>(page, "cbKindClishe");
  EXPECT_EQ(kind->currentText(), "Как часть клише");
  EXPECT_EQ(Find<QLabel>(page, "lblKindClishe")->text(), "Печать рекламного текста:");
  kind->setCurrentIndex(0);
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(PurposesPut(*fake), Values({45}));
  EXPECT_EQ(fake->values[45], 0);
}

class Passwords22 : public Pages22 {
 protected:
  // Passwords 1..count available.
  void Cashiers(int count) {
    // Password n is 1000 + n, so a cell's text tells which password it came from. The numbers
    // above count are refused with a code, and a caption already stored for them stays in the
    // fake.
    for (int n = 1; n <= 30; ++n) {
      const int purpose = TfrmWizard_PasswordsWithOutNamesProp::PasswordPurpose(n);
      if (n <= count)
        fake->captions[purpose] = fiscal::AsciiToWide(std::to_string(1000 + n));
      else
        fake->captionCodes[purpose] = -3841;
    }
  }
};

TEST_F(Passwords22, ThirtyPasswordsWithoutNamesTheLastTwoInViewAdministrators) {
  for (const int count : {30, 12}) {
    SCOPED_TRACE(count);
    TfrmWizard_PasswordsWithOutNamesProp page(nullptr, driver);
    // Both counts share one fake. In the second round captions 13 to 30 are still stored from the
    // first, so the twelve rows expected there depend on the refusal codes and not on missing
    // text.
    fake->captionCodes.clear();
    fake->log.clear();
    Cashiers(count);
    ASSERT_TRUE(test::Read(page, steps).ok);
    EXPECT_EQ(steps, 30);
    ASSERT_EQ(page.SGPasswords->columnCount(), 1);
    EXPECT_EQ(page.SGPasswords->horizontalHeaderItem(0)->text(), "Пароль");
    ASSERT_EQ(page.SGPasswords->rowCount(), count);
    EXPECT_EQ(RowTitle(page.SGPasswords, 0), "Кассир 1");
    EXPECT_EQ(CellText(page.SGPasswords, 0, 0), "1001");
    // The two administrators are the last rows in view, wherever the view ends. With 12 passwords,
    // row 9 is cashier 10, row 10 the administrator and row 11 the system administrator.
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 3), "Кассир " + QString::number(count - 2));
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 2), "Админ.");
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 1), "Сис.админ.");
    // Only the passwords are read and written: captions 6 to 35.
    std::vector<std::string> order;
    // The range is fixed at thirty: passwords outside the view are still tried in both directions.
    for (int n = 6; n <= 35; ++n) order.push_back(test::Purpose('C', n));
    EXPECT_EQ(PurposesPut(*fake), order);
    // Row 1 is password 2, and as password 1 is caption 6, the new text must arrive in caption 7.
    page.SGPasswords->item(1, 0)->setText("77");  // as the editor hands its text back
    fake->log.clear();
    ASSERT_TRUE(test::Write(page, steps).ok);
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(PurposesPut(*fake), order);
    EXPECT_EQ(fake->captions[7], u"77");
  }
}

TEST_F(Passwords22, APasswordIsStarsAndAtMostEightDigits) {
  TfrmWizard_PasswordsWithOutNamesProp page(nullptr, driver);
  Cashiers(30);
  ASSERT_TRUE(test::Read(page, steps).ok);
  QLineEdit* editor = test::OpenEditor(page.SGPasswords, 4, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
  editor->clear();
  test::Type(editor, "123456789");
  EXPECT_EQ(editor->text(), "12345678");
  editor->clear();
  // The letter and the minus are refused key by key, and typing goes on after them.
  test::Type(editor, "4x-2");
  EXPECT_EQ(editor->text(), "42");
}

class Currency22 : public Pages22 {
 protected:
  // Names, multipliers and divisors get separate ranges of content, such as "C3", 3 and 103, so a
  // mix-up of columns or rows shows in the text.
  void Currencies() {
    for (int n = 1; n <= 10; ++n) {
      fake->captions[TfrmWizard_CurrencyProp::NamePurpose(n)] =
          fiscal::AsciiToWide(std::string("C").append(std::to_string(n)));
      fake->values[TfrmWizard_CurrencyProp::MultiplierPurpose(n)] = n;
      fake->values[TfrmWizard_CurrencyProp::DivisorPurpose(n)] = 100 + n;
    }
  }
  // Taken while the fixture is built, before a test body can change the default locale.
  QLocale::Language language_ = QLocale().language();
};

TEST_F(Currency22, TenCurrenciesReadAndWrittenNameMultiplierDivisor) {
  // Fixes the decimal separator as a dot, which the expected cell text "1.25" depends on.
  QLocale::setDefault(QLocale::c());
  TfrmWizard_CurrencyProp page(nullptr, driver);
  Currencies();
  // Must follow Currencies, which would otherwise set this multiplier back to 1.
  fake->values[175] = 1.25;
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  ASSERT_TRUE(test::Read(page, steps).ok);
  // A step is one currency with its three settings, so thirty purposes make ten steps.
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(changes, 0);
  std::vector<std::string> order;
  // The three settings of a currency are handled together although their purposes lie apart:
  // currency 1 is caption 191, value 175 and value 185.
  for (int n = 1; n <= 10; ++n) {
    order.push_back(test::Purpose('C', 190 + n));
    order.push_back(test::Purpose('V', 174 + n));
    order.push_back(test::Purpose('V', 184 + n));
  }
  EXPECT_EQ(PurposesPut(*fake), order);
  ASSERT_EQ(page.SGCurrency->rowCount(), 10);
  ASSERT_EQ(page.SGCurrency->columnCount(), 3);
  EXPECT_EQ(page.SGCurrency->horizontalHeaderItem(0)->text(), "Название");
  EXPECT_EQ(page.SGCurrency->horizontalHeaderItem(1)->text(), "Множитель");
  EXPECT_EQ(page.SGCurrency->horizontalHeaderItem(2)->text(), "Делитель");
  EXPECT_EQ(RowTitle(page.SGCurrency, 9), "Валюта 10");
  EXPECT_EQ(CellText(page.SGCurrency, 0, 0), "C1");
  EXPECT_EQ(CellText(page.SGCurrency, 0, 1), "1.25");
  EXPECT_EQ(CellText(page.SGCurrency, 9, 2), "110");
  // A comma is accepted here although the locale uses a dot. Row 2 is currency 3, so the 2.5 goes
  // to value 174 + 3 = 177 and its name to caption 193.
  page.SGCurrency->item(2, 1)->setText("2,5");
  EXPECT_EQ(changes, 1);
  page.SGCurrency->item(2, 0)->setText("EUR");
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(PurposesPut(*fake), order);
  EXPECT_EQ(fake->values[177], 2.5);
  EXPECT_EQ(fake->values[175], 1.25);
  EXPECT_EQ(fake->captions[193], u"EUR");
  QLocale::setDefault(QLocale(language_));
}

TEST_F(Currency22, NothingAvailableLeavesEmptyNamesZeroRatesAndADisabledGrid) {
  TfrmWizard_CurrencyProp page(nullptr, driver);
  for (int n = 1; n <= 10; ++n) {
    fake->captionCodes[TfrmWizard_CurrencyProp::NamePurpose(n)] = -3841;
    fake->valueCodes[TfrmWizard_CurrencyProp::MultiplierPurpose(n)] = -3840;
    fake->valueCodes[TfrmWizard_CurrencyProp::DivisorPurpose(n)] = -12;
  }
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 10);
  EXPECT_FALSE(page.SGCurrency->isEnabled());
  // Text takes the currency number, counted from 1, and the column. A refused name reads as empty
  // and a refused rate as 0, which is still a number the write can take.
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(page.Text(n, 0), "") << n;
    EXPECT_EQ(page.Text(n, 1), "0") << n;
    EXPECT_EQ(page.Text(n, 2), "0") << n;
  }
  ASSERT_TRUE(test::Write(page, steps).ok);  // every write passed over
  EXPECT_EQ(steps, 10);
  EXPECT_TRUE(fake->values.empty());
  EXPECT_TRUE(fake->captions.empty());
}

TEST_F(Currency22, TheEditorLimitsNamesToThreeAndRatesToEightAndTwoDigits) {
  TfrmWizard_CurrencyProp page(nullptr, driver);
  Currencies();
  ASSERT_TRUE(test::Read(page, steps).ok);
  const QString dot = QLocale().decimalPoint();
  QLineEdit* name = test::OpenEditor(page.SGCurrency, 0, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_NE(name->echoMode(), QLineEdit::Password);
  name->clear();
  test::Type(name, "USDX");
  EXPECT_EQ(name->text(), "USD");
  // The name editor is closed before the editor of another cell is opened.
  page.SGCurrency->closePersistentEditor(page.SGCurrency->item(0, 0));
  QLineEdit* rate = test::OpenEditor(page.SGCurrency, 1, 2);
  ASSERT_NE(rate, nullptr);
  rate->clear();
  // The minus and the letter are dropped, as are the ninth digit before the separator and the
  // third after it. The refused 9 does not block the separator that follows.
  test::Type(rate, "-123456789" + dot + "456a");
  EXPECT_EQ(rate->text(), "12345678" + dot + "45");
}

TEST_F(Currency22, AnEmptyRateStopsTheWriteAtIt) {
  TfrmWizard_CurrencyProp page(nullptr, driver);
  Currencies();
  ASSERT_TRUE(test::Read(page, steps).ok);
  // Row 3, column 2 is the divisor of currency 4. Currencies 1 to 3 are complete and counted by
  // then; the fourth gets its multiplier, 174 + 4 = 178, but no step, because a step is counted
  // after the whole currency.
  page.SGCurrency->item(3, 2)->setText("");
  fake->log.clear();
  const TPageResult result = test::Write(page, steps);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(PurposesPut(*fake).back(), "V178");  // currency 4's multiplier, its divisor not
}

}  // namespace
}  // namespace quillon::wizards
