// The general settings page: its controls, the read and write order of its
// rows and where a pass stops.
#include "wizards/pages/common_prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/wizards/pages/page_test_util.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {
namespace {

using fiscal::AsciiToWide;
using fiscal::Utf8ToWide;
using test::TFakeWizardDriver;

// The purposes in the page's read and write order.
const int kOrder[] = {34, 35, 36, 40, 46, 51, 8, 0, 31, 32, 33, 44, 121, 55, 58};

class CommonPage : public ::testing::Test {
 protected:
  // The members are initialised in declaration order, fake, driver, page: Create fills in `fake`,
  // and the page takes the finished driver.
  CommonPage() : driver(TFakeWizardDriver::Create(&fake)), page(nullptr, driver) {
    // These fourteen values and caption 121 cover the fifteen purposes of kOrder; tests change
    // single entries before a read.
    fake->values = {{34, 8}, {35, 2}, {36, 3}, {40, 1},  {46, 0},  {51, 1.6}, {8, 3},
                    {0, 12}, {31, 0}, {32, 5}, {33, 16}, {44, 13}, {55, 1},   {58, 0}};
    fake->captions[121] = AsciiToWide("1234");
    // The text that a failure with code -1 is expected to carry.
    fake->descriptions[-1] = Utf8ToWide("Нет связи");
  }

  TPageResult Read() { return test::Read(page, steps); }
  TPageResult Write() { return test::Write(page, steps); }
  // Lists the purposes from the fake's log. Reads and writes both put them, so clear the log
  // between two passes to see the second alone.
  std::vector<std::string> PurposesPut() const { return test::PurposesPut(*fake); }
  // The first `rows` purposes of kOrder as the log shows them; 121 is a caption (C), the others
  // are values (V). Expected(9) ends with purpose 31.
  static std::vector<std::string> Expected(std::size_t rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows; ++i) {
      out.push_back(test::Purpose(kOrder[i] == 121 ? 'C' : 'V', kOrder[i]));
    }
    return out;
  }

  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  TfrmWizard_CommonProp page;
  int steps = 0;
};

// The next control the Tab key reaches.
QWidget* NextTabStop(QWidget* w) {
  // The focus chain is a ring, so coming back to `w` means that no other widget takes Tab. Hidden
  // and disabled widgets are not filtered out; the mask skips those with no Tab focus, such as
  // plain labels.
  for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
    if ((n->focusPolicy() & Qt::TabFocus) != 0) return n;
  }
  return nullptr;
}

TEST_F(CommonPage, ControlsListsAndTexts) {
  EXPECT_EQ(page.StepCount(), 15);
  EXPECT_EQ(page.findChild<QLabel*>("lblPrinter")->text(),
            QString::fromUtf8("Работа с принтером ПД :"));
  EXPECT_EQ(page.chkIncassation->text(), QString::fromUtf8("Производить инкассацию"));
  EXPECT_EQ(page.cbSpeed1->count(), 8);
  EXPECT_EQ(page.cbSpeed3->count(), 3);
  EXPECT_EQ(page.cbSpeed1->itemData(7).toInt(), 8);
  EXPECT_EQ(page.cbSpeed1->itemText(7), QString::fromUtf8("115200 бод"));
  for (QComboBox* devices : {page.cbDevice1, page.cbDevice2, page.cbDevice3, page.cbDevice4}) {
    ASSERT_EQ(devices->count(), 13);
    EXPECT_EQ(devices->itemText(0), QString::fromUtf8("Нет устройства"));
    // Index and stored value part ways in this list: entry 2 carries 4 and entry 12 carries 16.
    // Hence the checks go by itemData, not by position.
    EXPECT_EQ(devices->itemData(2).toInt(), 4);
    EXPECT_EQ(devices->itemData(12).toInt(), 16);
  }
  EXPECT_EQ(page.edtAccessPassword->echoMode(), QLineEdit::Password);
  // Keyboard order: the left panel down, then the right one, cash collection last.
  EXPECT_EQ(NextTabStop(page.edtAccessPassword), page.cbDevice1);
  EXPECT_EQ(NextTabStop(page.cbDevice4), page.cbCut);
  EXPECT_EQ(NextTabStop(page.cbSpeed3), page.chkIncassation);
}

TEST_F(CommonPage, ReadsEveryRowInOrderWithoutCountingAsAChange) {
  // Connected before the read, so a control that reports its own filling as a user's change would
  // be counted.
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  const TPageResult result = Read();
  ASSERT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(PurposesPut(), Expected(15));
  EXPECT_EQ(changes, 0);
  // Value 8 selects the entry at index 7, whose data is 8.
  EXPECT_EQ(page.cbSpeed1->currentText(), QString::fromUtf8("115200 бод"));
  EXPECT_EQ(page.cbSpeed3->currentText(), QString::fromUtf8("4800 бод"));
  EXPECT_EQ(page.cbPrinter->currentIndex(), 1);
  EXPECT_EQ(page.cbCut->currentText(), QString::fromUtf8("Не полностью"));  // 1.6
  EXPECT_EQ(page.cbMode->currentIndex(), 3);
  EXPECT_EQ(page.edtECRNumber->text(), "12");
  EXPECT_EQ(page.cbDevice1->currentText(), QString::fromUtf8("Нет устройства"));
  EXPECT_EQ(page.cbDevice2->currentText(), QString::fromUtf8("Принтер Штрих-400"));
  EXPECT_EQ(page.cbDevice4->currentData().toInt(), 13);
  EXPECT_EQ(page.edtAccessPassword->text(), "1234");
  EXPECT_TRUE(page.chkIncassation->isChecked());
  EXPECT_FALSE(page.chkReceiptCounterToZero->isChecked());

  // setText from code counts as a change here, so the zero above shows that the read itself keeps
  // quiet.
  page.edtECRNumber->setText("7");
  EXPECT_EQ(changes, 1);
  page.chkIncassation->click();
  EXPECT_EQ(changes, 2);
}

TEST_F(CommonPage, WritesEveryRowBackInTheSameOrder) {
  ASSERT_TRUE(Read().ok);
  // Index 7 carries the value 8, which purpose 35 must hold after the write.
  page.cbSpeed2->setCurrentIndex(7);
  page.edtECRNumber->setText("5");
  page.edtAccessPassword->setText("30");
  page.chkReceiptCounterToZero->setChecked(true);
  fake->log.clear();
  const TPageResult result = Write();
  ASSERT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(PurposesPut(), Expected(15));
  EXPECT_EQ(fake->values[35], 8);
  EXPECT_EQ(fake->values[0], 5);
  // Read as 1.6, which selected the entry for 2; the write stores that entry's value, not the
  // original fraction.
  EXPECT_EQ(fake->values[51], 2);
  EXPECT_EQ(fake->values[32], 5);
  EXPECT_EQ(fake->values[58], 1);
  EXPECT_EQ(fake->captions[121], AsciiToWide("30"));
}

// Values no entry carries leave the list without a selection, and a write
// gives the register back what it had, unless the user picks an entry.
TEST_F(CommonPage, ValuesWithoutAnEntryLeaveNoSelectionAndGoBackAsRead) {
  struct Case {
    int purpose;
    double value;
    // A pointer to member, so the table can name a list and apply it to the fixture's page.
    QComboBox* TfrmWizard_CommonProp::*combo;
    double picked;  // what the list's second entry writes
  };
  const Case cases[] = {
      {34, 9, &TfrmWizard_CommonProp::cbSpeed1, 2},  // 19200 baud, which the list lacks
      {36, 4, &TfrmWizard_CommonProp::cbSpeed3, 2},  // port 3 goes up to 4800 baud
      {46, 2, &TfrmWizard_CommonProp::cbMoneyHandler, 1},
      {33, 9, &TfrmWizard_CommonProp::cbDevice3, 1},  // no device 9
  };
  for (const Case& c : cases) {
    // Kept and put back at the end of the pass, so each case differs from the fixture's values in
    // one purpose.
    const double before = fake->values[c.purpose];
    fake->values[c.purpose] = c.value;
    ASSERT_TRUE(Read().ok);
    EXPECT_EQ((page.*c.combo)->currentIndex(), -1) << c.purpose;
    // Overwrites what the register holds, so the check after the write passes only if the page
    // really puts the value back: for purpose 34, 9 has to replace -100.
    fake->values[c.purpose] = -100;
    const TPageResult result = Write();
    ASSERT_TRUE(result.ok) << c.purpose << result.text.toStdString();
    EXPECT_EQ(steps, 15);
    EXPECT_EQ(fake->values[c.purpose], c.value) << c.purpose;
    (page.*c.combo)->setCurrentIndex(1);
    ASSERT_TRUE(Write().ok);
    // Picking an entry ends the keeping of the value read: for purpose 34 the second entry writes
    // 2 in place of 9.
    EXPECT_EQ(fake->values[c.purpose], c.picked) << c.purpose;
    fake->values[c.purpose] = before;
  }
}

TEST_F(CommonPage, AnUnavailablePurposeDisablesItsControlsAndShowsTheEntryForZero) {
  // Neither of these codes stops the pass, unlike the -1 of the failed read test; they disable the
  // row's controls and the read goes on.
  fake->valueCodes[40] = -3841;
  fake->valueCodes[34] = -12;
  ASSERT_TRUE(Read().ok);
  EXPECT_FALSE(page.cbPrinter->isEnabled());
  EXPECT_FALSE(page.findChild<QLabel*>("lblPrinter")->isEnabled());
  // An unavailable row is shown as if it had read 0. This list has an entry for 0, while the speed
  // list below has none and stays without a selection.
  EXPECT_EQ(page.cbPrinter->currentText(), QString::fromUtf8("Запрещена"));
  EXPECT_FALSE(page.cbSpeed1->isEnabled());
  EXPECT_EQ(page.cbSpeed1->currentIndex(), -1);  // list S has no entry for 0
  EXPECT_TRUE(page.cbSpeed2->isEnabled());
}

TEST_F(CommonPage, AFailedReadStopsAtItsRowAndLeavesTheRestAsTheyWere) {
  ASSERT_TRUE(Read().ok);
  // Both purposes come after 31 in the order. Their new zeros would show in the controls if the
  // pass went on beyond the failing row.
  fake->values[32] = 0;
  fake->values[55] = 0;
  fake->valueCodes[31] = -1;
  fake->log.clear();
  const TPageResult result = Read();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, -1);
  EXPECT_EQ(result.text, QString::fromUtf8("Нет связи"));
  // Eight rows were completed, but nine purposes were put: the failing row puts its purpose before
  // the error comes back.
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(PurposesPut(), Expected(9));
  EXPECT_EQ(page.cbDevice2->currentText(), QString::fromUtf8("Принтер Штрих-400"));
  EXPECT_TRUE(page.chkIncassation->isChecked());
}

TEST_F(CommonPage, AnEcrNumberThatDoesNotConvertStopsTheWriteWithItsOwnText) {
  ASSERT_TRUE(Read().ok);
  {
    // While signals are blocked the page does not learn of the new text and cannot correct it. The
    // scope ends before the write, so the page works normally again by then.
    const QSignalBlocker blocker(page.edtECRNumber);  // past the filter
    page.edtECRNumber->setText("1a");
  }
  const TPageResult result = Write();
  EXPECT_FALSE(result.ok);
  // The number belongs to purpose 0, the eighth in kOrder, so seven rows are written before its
  // text fails to convert.
  EXPECT_EQ(steps, 7);
  EXPECT_TRUE(result.text.contains("1a")) << result.text.toStdString();
}

TEST(PageRows, RoundValueRoundsHalfToEvenAndFallsBackOutsideInt) {
  struct Case {
    double value;
    int rounded;
  };
  // Ties go to the even neighbour, so 1.5 and 2.5 both give 2 and -0.5 gives 0. Values outside
  // int, NaN and infinity give the fallback; -7 is used because no other case rounds to it.
  const Case cases[] = {
      {1.6, 2},   {1.5, 2},           {2.5, 2},
      {-0.5, 0},  {-1.5, -2},         {0.49999, 0},
      {1e20, -7}, {std::nan(""), -7}, {std::numeric_limits<double>::infinity(), -7}};
  for (const Case& c : cases) EXPECT_EQ(RoundValue(c.value, -7), c.rounded) << c.value;
}

TEST(PageRows, TextToIntegerTakesDigitsAndAMinusSignOnly) {
  EXPECT_EQ(TextToInteger(" 42 "), 42);
  EXPECT_EQ(TextToInteger("-3"), -3);
  // Surrounding spaces are accepted above, but an empty text, a plus sign, a fraction, an exponent
  // or a trailing letter throws, and so does 99999999999, which exceeds a 32-bit integer.
  for (const char* bad : {"", "4.5", "+4", "1e3", "12a", "99999999999"}) {
    EXPECT_THROW(TextToInteger(bad), fiscal::Exception) << bad;
  }
}

}  // namespace
}  // namespace quillon::wizards
