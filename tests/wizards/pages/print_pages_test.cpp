// The print settings pages.
#include "wizards/pages/print_pages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "tests/wizards/pages/page_test_util.h"

namespace quillon::wizards {
namespace {

using test::PurposesPut;
using test::TFakeWizardDriver;

// Turns purpose numbers into the form the fake's log uses, so a list can be compared with
// PurposesPut entry by entry, order included.
std::vector<std::string> Values(std::initializer_list<int> purposes) {
  std::vector<std::string> out;
  for (int p : purposes) out.push_back(test::Purpose('V', p));
  return out;
}

class PrintPages : public ::testing::Test {
 protected:
  PrintPages() : driver(TFakeWizardDriver::Create(&fake)) {}
  template <class T>
  T* Find(const QWidget& page, const char* name) {
    // Name and type must both match, or findChild returns null; the tests use the result
    // unchecked.
    return page.findChild<T*>(QString::fromUtf8(name));
  }
  // Declared before driver, whose construction stores the fake's address here; in the other order
  // the null initializer would overwrite it.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  int steps = 0;
};

TEST_F(PrintPages, TapeChoicesAreReadAndWrittenInTheirOrder) {
  TfrmWizard_Print2_3Prop page(nullptr, driver);
  fake->values = {{56, 3}, {57, 1}, {73, 0}, {72, 2}, {39, 1}, {59, 0}, {71, 3}, {69, 1},
                  {70, 0}, {78, 2}, {48, 3}, {80, 1}, {81, 2}, {10, 1}, {83, 1}};
  int changes = 0;
  // Connected before the reading, so the zero below shows that filling the controls from the
  // driver does not count as an edit.
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  ASSERT_TRUE(test::Read(page, steps).ok);
  // Fifteen purposes, one step each, put in the same order on reading and on writing.
  EXPECT_EQ(steps, 15);
  const auto order = Values({56, 57, 73, 72, 39, 59, 71, 69, 70, 78, 48, 80, 81, 10, 83});
  EXPECT_EQ(PurposesPut(*fake), order);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintCashierName")->currentText(),
            QString::fromUtf8("Печатать на ЧЛ и КЛ"));
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintDontZeroSumm")->currentText(),
            QString::fromUtf8("Печатать последнюю сумму"));
  EXPECT_EQ(Find<QComboBox>(page, "cbQuntityOnJourn")->currentText(),
            QString::fromUtf8("Печатать любое"));
  EXPECT_TRUE(Find<QCheckBox>(page, "chkPrintNumberECROnJourn")->isChecked());
  EXPECT_EQ(Find<QLabel>(page, "lblPrintString")->text(),
            QString::fromUtf8("Команда \"Печать строки\":"));
  Find<QCheckBox>(page, "chkPrintINNOnJourn")->click();
  EXPECT_EQ(changes, 1);
  // Reading logs the same purposes in the same order, so the log is emptied to let the next check
  // see the writing alone.
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(PurposesPut(*fake), order);
  EXPECT_EQ(fake->values[70], 1);
  EXPECT_EQ(fake->values[48], 3);
}

TEST_F(PrintPages, ValuesWithoutAnEntryShowNoSelectionAndGoBackAsRead) {
  TfrmWizard_Print2_3Prop page(nullptr, driver);
  fake->values = {{48, 2}, {56, 4}};
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintDontZeroSumm")->currentIndex(), -1);
  EXPECT_EQ(Find<QComboBox>(page, "cbPrintCashierName")->currentIndex(), -1);
  // Written back as they were read.
  fake->values[48] = 0;
  // With the driver's side zeroed, the 2 and 4 found after the write can come from the page alone.
  // Skipping a setting that has no selection would leave the zeros.
  fake->values[56] = 0;
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(fake->values[48], 2);
  EXPECT_EQ(fake->values[56], 4);
}

TEST_F(PrintPages, AJournalSettingMissingDarkensTheRowLabelButNotTheReceiptList) {
  TfrmWizard_PrintParams2_3Prop page(nullptr, driver);
  fake->values = {{60, 3},  {62, 2}, {63, 4}, {64, 3}, {65, 1},
                  {47, 15}, {68, 0}, {79, 7}, {74, 1}, {75, 0}};
  // Purpose 61 fails while the ten others answer. The reading still succeeds and still counts 11
  // steps, so a register without this setting does not stop the page.
  fake->valueCodes[61] = -3841;
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(PurposesPut(*fake), Values({60, 61, 62, 63, 64, 65, 47, 68, 79, 74, 75}));
  EXPECT_FALSE(Find<QLabel>(page, "lblLineSpacingReceipt")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>(page, "cbLineSpacingJourn")->isEnabled());
  EXPECT_TRUE(Find<QComboBox>(page, "cbLineSpacingReceipt")->isEnabled());
  EXPECT_EQ(Find<QComboBox>(page, "cbLineSpacingReceipt")->currentText(), "3");
  EXPECT_EQ(Find<QComboBox>(page, "cbBrightJourn")->currentIndex(), -1);  // no entry for 0
  EXPECT_EQ(Find<QComboBox>(page, "cbMulerFontVertReceipt")->currentText(),
            QString::fromUtf8("Единичная"));
  EXPECT_EQ(Find<QComboBox>(page, "cbFontJourn")->currentText(), "4 (5 x 6)");
  EXPECT_EQ(Find<QComboBox>(page, "cbBrightJourn")->count(), 15);
}

}  // namespace
}  // namespace quillon::wizards
