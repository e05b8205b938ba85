// The general page of ROM A.0 and A.1 over the fake driver: its lists, the
// read and write order of its values and table fields, and their conversions.
#include "wizards/vizpara_0/common_a0_prop.h"

#include <gtest/gtest.h>

#include "tests/wizards/pages/page_test_util.h"

namespace quillon::wizards {
namespace {

using fiscal::AsciiToWide;
using fiscal::Utf8ToWide;
using test::TFakeWizardDriver;
using Page = TfrmWizard_CommonA_0Prop;

// The settings in the page's order: "V" and a value purpose, "F" and a field
// of table 1 row 1.
const std::vector<std::string> kOrder = {"V34", "V46", "V51", "V0",  "V55", "V54", "V45", "V80",
                                         "V47", "V48", "V83", "V10", "F20", "F22", "F23"};

// The settings named on the fake, in order; a field only with the table,
// row and type this page uses.
std::vector<std::string> SettingsNamed(const TFakeWizardDriver& fake) {
  // A value counts wherever its purpose is put. A field counts only as four successive entries,
  // table, row, field and type, so a call slipped in between, or another table, row or type, drops
  // it from the result and the comparison with kOrder fails.
  std::vector<std::string> out;
  const std::vector<std::string>& log = fake.log;
  for (std::size_t i = 0; i < log.size(); ++i) {
    // The prefix is 17 characters long, the space included, so "put ValuePurpose 34" leaves "34"
    // and is noted as V34.
    if (log[i].rfind("put ValuePurpose ", 0) == 0)
      out.push_back(test::Purpose('V', std::string_view(log[i]).substr(17)));
    // The bound on i + 3 comes first, so a log that ends in the middle of a field's four entries
    // is not read past its end.
    if (log[i] == "put Table 1" && i + 3 < log.size() && log[i + 1] == "put Row 1" &&
        log[i + 3] == "put FieldType 0" && log[i + 2].rfind("put Field ", 0) == 0) {
      // "put Field 20" without its 10 leading characters is "20", noted as F20.
      out.push_back(test::Purpose('F', std::string_view(log[i + 2]).substr(10)));
    }
  }
  return out;
}

// The first n settings of kOrder, what a run that stops early has named. n may be at most 15, as
// the end iterator is not checked.
std::vector<std::string> First(std::size_t n) {
  return std::vector<std::string>(kOrder.begin(), kOrder.begin() + static_cast<std::ptrdiff_t>(n));
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The page over a fake driver whose values, fields and error codes each test sets before it reads
// or writes. The fake's log gives the order of the calls, and steps tells how far the last run
// came.
class CommonA0Page : public ::testing::Test {
 protected:
  CommonA0Page() : driver(TFakeWizardDriver::Create(&fake)), page(nullptr, driver) {
    // Value purpose to stored number. Most differ from zero, so that a control left untouched by
    // the read would show.
    fake->values = {{34, 9}, {46, 1}, {51, 2}, {0, 7},  {55, 1}, {54, 0},
                    {45, 1}, {80, 2}, {47, 3}, {48, 3}, {83, 0}, {10, 1}};
    // Keyed by table, row and field; the contents are text even where they stand for a number.
    fake->fields = {{{1, 1, 20}, AsciiToWide("1")},
                    {{1, 1, 22}, AsciiToWide("1")},
                    {{1, 1, 23}, AsciiToWide("0")}};
    fake->descriptions[-1] = Utf8ToWide("Нет связи");
    fake->descriptions[-3841] = Utf8ToWide("Неверный номер поля");
  }

  // steps becomes 15 after a full run. After a failure it is the zero-based index of the setting
  // that failed: 13 for F22, the fourteenth.
  TPageResult Read() { return test::Read(page, steps); }
  TPageResult Write() { return test::Write(page, steps); }
  // A reference into the fake's store, so the tests both set a field through it and check what a
  // write left there.
  fiscal::WideString& Field(int field) { return fake->fields[{1, 1, field}]; }
  QLabel* Label(const char* name) { return page.findChild<QLabel*>(QString::fromLatin1(name)); }

  // Declared before driver and page because members are initialized in this order: the null comes
  // first, then Create fills the pointer, then the page gets the driver. Declared after driver,
  // the initializer would wipe the pointer again.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  Page page;
  int steps = 0;
};

TEST_F(CommonA0Page, ListsCarryTheRegistersNumbers) {
  EXPECT_EQ(page.StepCount(), 15);
  EXPECT_EQ(page.size(), QSize(362, 365));
  struct Case {
    QComboBox* Page::*combo;
    std::vector<std::pair<const char*, int>> items;
  };
  // Each entry's text with the number the register stores for it, in list order. Number and
  // position are separate: 19200 is the fourth speed but has number 9, and the last way to print
  // the sum is the third entry with number 3.
  const Case cases[] = {
      {&Page::cbSpeed1,
       {{"2400 бод", 2},
        {"4800 бод", 3},
        {"9600 бод", 4},
        {"19200 бод", 9},
        {"38400 бод", 6},
        {"57600 бод", 7},
        {"115200 бод", 8}}},
      {&Page::cbPrintDontZeroSumm,
       {{"Не печатать", 0}, {"Печатать всю сумму", 1}, {"Печатать последнюю сумму", 3}}},
      {&Page::cbCut, {{"Нет", 0}, {"Полностью", 1}, {"Не полностью", 2}}},
      {&Page::cbBrihtness, {{"Минимальная", 0}, {"Средняя", 1}, {"Нормальная", 2}, {"Высокая", 3}}},
      {&Page::cbPrintHeader, {{"В начале", 0}, {"В конце", 1}}},
      {&Page::cbTypePrint, {{"Каждая регистрация", 0}, {"После закрытия", 1}}},
  };
  for (const Case& c : cases) {
    QComboBox* combo = page.*c.combo;
    // Fatal, because the loop below indexes the expected items by the combo's own count.
    ASSERT_EQ(combo->count(), static_cast<int>(c.items.size()))
        << combo->objectName().toStdString();
    // Nothing is selected before a read, so an unread list can't pass for one that holds the first
    // entry.
    EXPECT_EQ(combo->currentIndex(), -1);
    for (int i = 0; i < combo->count(); ++i) {
      EXPECT_EQ(combo->itemText(i), Utf8(c.items[static_cast<std::size_t>(i)].first));
      EXPECT_EQ(combo->itemData(i).toInt(), c.items[static_cast<std::size_t>(i)].second);
    }
  }
  EXPECT_EQ(page.chkPrintString->text(), Utf8("\"Печать строки\" на КЛ"));
  EXPECT_EQ(Label("lblPrintHeader")->text(), Utf8("Печать заговка чека:"));
  EXPECT_EQ(Label("lblSpeed1")->buddy(), page.cbSpeed1);
}

TEST_F(CommonA0Page, ReadsValuesThenTableFieldsWithoutCountingAsAChange) {
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  const TPageResult result = Read();
  ASSERT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(SettingsNamed(*fake), kOrder);
  // Filling the controls from the register must not emit modified, or a page just read would count
  // as edited.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(page.cbSpeed1->currentText(), Utf8("19200 бод"));  // 9, between 9600 and 38400
  EXPECT_EQ(page.cbMoneyHandler->currentIndex(), 1);
  EXPECT_EQ(page.cbCut->currentText(), Utf8("Не полностью"));
  EXPECT_EQ(page.edtECRNumber->text(), "7");
  EXPECT_TRUE(page.chkIncassation->isChecked());
  EXPECT_FALSE(page.chkWeightSensors->isChecked());
  EXPECT_TRUE(page.chkPrintSingleQuantity->isChecked());  // 2
  EXPECT_EQ(page.cbBrihtness->currentText(), Utf8("Высокая"));
  // Purpose 48 holds 3, which is found by the entry's number and selects index 2.
  EXPECT_EQ(page.cbPrintDontZeroSumm->currentText(), Utf8("Печатать последнюю сумму"));
  EXPECT_TRUE(page.chkPrintmemoryRest->isChecked());
  EXPECT_EQ(page.cbPrintHeader->currentText(), Utf8("В конце"));
  EXPECT_TRUE(page.chkPrintStringToBuf->isChecked());
  EXPECT_EQ(page.cbTypePrint->currentText(), Utf8("Каждая регистрация"));

  // Emits the signal a user's pick gives. The read sets its selections without counting, so this
  // shows that the page does listen for picks.
  page.cbTypePrint->activated(1);
  EXPECT_EQ(changes, 1);
  page.chkPrintStringToBuf->click();
  EXPECT_EQ(changes, 2);
}

TEST_F(CommonA0Page, WritesInTheSameOrderSingleQuantityAsTwoOrOneFieldsAsText) {
  ASSERT_TRUE(Read().ok);
  page.cbSpeed1->setCurrentIndex(6);
  page.edtECRNumber->setText("12");
  page.cbPrintDontZeroSumm->setCurrentIndex(1);
  page.cbPrintHeader->setCurrentIndex(0);
  page.chkPrintStringToBuf->setChecked(false);
  page.cbTypePrint->setCurrentIndex(1);
  // Drops the calls of the read, so the order checked below is that of the write alone.
  fake->log.clear();
  const TPageResult result = Write();
  ASSERT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(SettingsNamed(*fake), kOrder);
  // Index 6 is 115200 baud, whose number is 8.
  EXPECT_EQ(fake->values[34], 8);
  EXPECT_EQ(fake->values[0], 12);
  EXPECT_EQ(fake->values[48], 1);
  // Read as 2, hence checked, and left alone: it is written back as 2, not as the 1 of a plain
  // tick.
  EXPECT_EQ(fake->values[80], 2);
  EXPECT_EQ(Field(20), AsciiToWide("0"));
  EXPECT_EQ(Field(22), AsciiToWide("0"));
  EXPECT_EQ(Field(23), AsciiToWide("1"));
  for (const auto& [field, type] : fake->fieldTypes) EXPECT_EQ(type, 0);

  // Single quantities: a stored 1 reads unchecked; unchecked writes 1, checked 2.
  fake->values[80] = 1;
  ASSERT_TRUE(Read().ok);
  EXPECT_FALSE(page.chkPrintSingleQuantity->isChecked());
  // Neither 1 nor 2, so the 1 found afterwards must come from the write.
  fake->values[80] = 0;
  ASSERT_TRUE(Write().ok);
  EXPECT_EQ(fake->values[80], 1);
  page.chkPrintSingleQuantity->setChecked(true);
  ASSERT_TRUE(Write().ok);
  EXPECT_EQ(fake->values[80], 2);
}

// A setting no entry stands for leaves its list without a selection, and the
// write gives the register back what it had unless the user picks an entry.
TEST_F(CommonA0Page, ValuesAndFieldsWithoutAnEntryGoBackAsRead) {
  struct Case {
    int purpose;  // -1: field 20 of table 1
    double value;
    QComboBox* Page::*combo;
    double picked;  // what the list's second entry writes
  };
  const Case cases[] = {
      {34, 5, &Page::cbSpeed1, 3},  // 14400 baud, which the list lacks
      {48, 2, &Page::cbPrintDontZeroSumm, 1},
      {47, 4, &Page::cbBrihtness, 1},
      {-1, 7, &Page::cbPrintHeader, 1},
  };
  // All cases share one page. With 14400 baud: 5 is read and selects nothing, the store is set to
  // 0, the write puts 5 back, and picking index 1, 4800 baud, then writes 3.
  for (const Case& c : cases) {
    const auto store = [&](double v) {
      if (c.purpose < 0)
        Field(20) = AsciiToWide(std::to_string(static_cast<int>(v)));
      else
        fake->values[c.purpose] = v;
    };
    const auto stored = [&] {
      return c.purpose < 0 ? std::stod(fiscal::WideToUtf8(Field(20))) : fake->values[c.purpose];
    };
    store(c.value);
    ASSERT_TRUE(Read().ok);
    EXPECT_EQ((page.*c.combo)->currentIndex(), -1) << c.purpose;
    // Overwrites the store, so finding the old value again proves that the write sent it rather
    // than skipped it.
    store(0);
    const TPageResult result = Write();
    ASSERT_TRUE(result.ok) << c.purpose << result.text.toStdString();
    EXPECT_EQ(stored(), c.value) << c.purpose;
    (page.*c.combo)->setCurrentIndex(1);
    ASSERT_TRUE(Write().ok);
    EXPECT_EQ(stored(), c.picked) << c.purpose;
    // Leaves a number the list does have before the next case: 9 for the speed, which has no entry
    // 0, and 0 for the others.
    store(c.purpose == 34 ? 9 : 0);
  }
}

TEST_F(CommonA0Page, AnUnavailableFieldDisablesItsListAndLabelShowsTheFirstItemAndIsNotWritten) {
  // This code on a field and -12 on a value mean that the register lacks the setting: the read
  // goes on and succeeds. Compare -1 below, which ends it.
  fake->fieldCodes[{1, 1, 20}] = -3841;
  fake->valueCodes[80] = -12;
  ASSERT_TRUE(Read().ok);
  EXPECT_FALSE(page.cbPrintHeader->isEnabled());
  EXPECT_FALSE(Label("lblPrintHeader")->isEnabled());
  EXPECT_EQ(page.cbPrintHeader->currentText(), Utf8("В начале"));  // read as "0"
  EXPECT_FALSE(page.chkPrintSingleQuantity->isEnabled());
  EXPECT_TRUE(page.cbTypePrint->isEnabled());
  const TPageResult result = Write();
  ASSERT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(steps, 15);
  // The list shows the entry for "0" while the store holds "1", so a write of the disabled control
  // would be seen here.
  EXPECT_EQ(Field(20), AsciiToWide("1"));  // as it was

  // A field that was there when read and then refused is an error.
  fake->setFieldCodes[{1, 1, 23}] = -3841;
  const TPageResult refused = Write();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.code, -3841);
  EXPECT_EQ(refused.text, Utf8("Неверный номер поля"));
  // Field 23 is the last of the fifteen settings, index 14.
  EXPECT_EQ(steps, 14);
}

TEST_F(CommonA0Page, AFailedFieldReadStopsThereWithTheDriversText) {
  fake->fieldCodes[{1, 1, 22}] = -1;
  const TPageResult result = Read();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, -1);
  EXPECT_EQ(result.text, Utf8("Нет связи"));
  EXPECT_EQ(steps, 13);
  // The failing field is named before the driver refuses it, so the log holds fourteen settings,
  // F22 included, though steps is 13.
  EXPECT_EQ(SettingsNamed(*fake), First(14));
  EXPECT_FALSE(page.chkPrintStringToBuf->isChecked());
  EXPECT_EQ(page.cbTypePrint->currentIndex(), -1);
}

TEST_F(CommonA0Page, AFieldThatIsNoNumberStopsTheReadWithItsText) {
  // The driver hands the text over without an error; it is the conversion to a number that fails.
  Field(23) = AsciiToWide("x1");
  const TPageResult result = Read();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(steps, 14);
  EXPECT_TRUE(result.text.contains("x1")) << result.text.toStdString();
}

// A control value that does not convert stops the write there with its own
// text, though the driver reports nothing.
TEST_F(CommonA0Page, AnEmptyNumberStopsTheWriteWithItsOwnText) {
  ASSERT_TRUE(Read().ok);
  page.edtECRNumber->clear();
  fake->log.clear();
  const TPageResult result = Write();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(result.text.isEmpty());
  // The number's text is converted before its purpose is put, so V0 is missing and the log ends
  // with V51.
  EXPECT_EQ(SettingsNamed(*fake), First(3));
}

TEST_F(CommonA0Page, TheNumberTakesTwoDigitsOnly) {
  // Typed rather than set, since setText passes by a validator. The letter and the minus are
  // refused, 1 and 2 are taken, and 3 is one digit too many.
  test::Type(page.edtECRNumber, QStringLiteral("1a-23"));
  EXPECT_EQ(page.edtECRNumber->text(), "12");
}

}  // namespace
}  // namespace quillon::wizards
