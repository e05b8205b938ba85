// The departments and cashiers grid pages.
#include "wizards/pages/staff_pages.h"

#include <gtest/gtest.h>

#include "tests/wizards/pages/page_test_util.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards {
namespace {

using test::PurposesPut;
using test::TFakeWizardDriver;

// Shown in a grid cell where the caption holds a tab: the caption "Мо\tлоко" appears as "Мо", this
// character, "локо". Alt+D in the name editor inserts the same character.
const QString kMarker(QChar(0xBB));

class StaffPages : public ::testing::Test {
 protected:
  StaffPages() : driver(TFakeWizardDriver::Create(&fake)) {}
  // Departments 1..count available, the rest not.
  void Departments(int count) {
    // Goes through the whole range of 99, because a read of the page asks for each department: the
    // tests expect 99 steps however few are available.
    for (int n = 1; n <= 99; ++n) {
      const int purpose = TfrmWizard_DepartmentsProp::NamePurpose(n);
      if (n <= count) {
        fake->captions[purpose] =
            fiscal::AsciiToWide(std::string("Dept ").append(std::to_string(n)));
      } else {
        fake->captionCodes[purpose] = -3841;
      }
    }
  }
  // Cashier passwords 1..count available; every name available.
  void Cashiers(int count) {
    // The name of cashier n is the text for 'C' and n, while the password is the plain number n,
    // so a cell's text tells which cashier it came from.
    for (int n = 1; n <= 30; ++n) {
      fake->captions[TfrmWizard_PasswordsWithNamesProp::NamePurpose(n)] =
          fiscal::AsciiToWide(test::Purpose('C', n));
      const int password = TfrmWizard_PasswordsWithNamesProp::PasswordPurpose(n);
      if (n <= count) {
        fake->captions[password] = fiscal::AsciiToWide(std::to_string(n));
      } else {
        // Codes are only added here, never removed, so a fake used for a second count has to have
        // captionCodes cleared first.
        fake->captionCodes[password] = -3841;
      }
    }
  }
  // Must stay declared before driver. Members are initialized in declaration order, and Create
  // fills this pointer while driver is initialized; declared later, its nullptr initializer would
  // wipe the pointer again.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  int steps = 0;
};

TEST_F(StaffPages, ThirtyDepartmentsAreShownAndOnlyThoseWritten) {
  TfrmWizard_DepartmentsProp page(nullptr, driver, 20, true);
  Departments(30);
  // Purpose 36 is the name of department 1. The line has to follow Departments(30), which would
  // otherwise overwrite it.
  fake->captions[36] = u"Мо\tлоко";
  int changes = 0;
  // Connected before the read, so the zero below proves that filling the grid does not count as a
  // change by the user.
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 99);
  EXPECT_EQ(changes, 0);
  ASSERT_EQ(page.SGDepartments->rowCount(), 30);
  EXPECT_EQ(RowTitle(page.SGDepartments, 29), QString::fromUtf8("Секция 30"));
  EXPECT_EQ(CellText(page.SGDepartments, 0, 0), QString::fromUtf8("Мо") + kMarker + "локо");
  EXPECT_EQ(page.SGDepartments->horizontalHeaderItem(0)->text(), QString::fromUtf8("Наименование"));
  // The read selects purposes too, so without an empty log they would be counted among those of
  // the write.
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  // Progress still counts 99 departments although only the 30 in view are written, as purposes 36
  // to 36 + 29 = 65.
  EXPECT_EQ(steps, 99);
  const std::vector<std::string> put = PurposesPut(*fake);
  ASSERT_EQ(put.size(), 30u);
  EXPECT_EQ(put.front(), "C36");
  EXPECT_EQ(put.back(), "C65");
  EXPECT_EQ(fake->captions[36], u"Мо\tлоко");
  page.SGDepartments->item(1, 0)->setText("Edited");  // as the editor hands its text back
  EXPECT_EQ(changes, 1);
}

TEST_F(StaffPages, DepartmentsBeyondThirtyUseTheirOwnPurposes) {
  TfrmWizard_DepartmentsProp page(nullptr, driver, 20, false);
  Departments(40);
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(page.SGDepartments->rowCount(), 40);
  EXPECT_EQ(CellText(page.SGDepartments, 30, 0), "Dept 31");
  // Purposes are not contiguous: department 30 has 65, but 31 starts again at 122, and 99 gives
  // 122 + 68 = 190.
  EXPECT_EQ(TfrmWizard_DepartmentsProp::NamePurpose(31), 122);
  EXPECT_EQ(TfrmWizard_DepartmentsProp::NamePurpose(99), 190);
}

TEST_F(StaffPages, NoDepartmentAvailableDisablesTheGridAndKeepsItsRows) {
  TfrmWizard_DepartmentsProp page(nullptr, driver, 20, false);
  Departments(0);
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_FALSE(page.SGDepartments->isEnabled());
  // The read itself succeeds, and the row count stays at 1 instead of dropping to 0.
  EXPECT_EQ(page.SGDepartments->rowCount(), 1);
}

// The editor keeps a name within the length without cutting a longer one.
TEST_F(StaffPages, TheNameEditorNeverGrowsATextBeyondTheLength) {
  TfrmWizard_DepartmentsProp page(nullptr, driver, 5, true);
  Departments(2);
  // Eleven characters against a length of 5. The limit applies to typing, so a longer name from
  // the register is shown and edited uncut.
  fake->captions[36] = fiscal::AsciiToWide("Longer name");
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(CellText(page.SGDepartments, 0, 0), "Longer name");
  QLineEdit* editor = test::OpenEditor(page.SGDepartments, 0, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Longer name");
  editor->setCursorPosition(editor->text().size());
  test::Type(editor, "x");
  EXPECT_EQ(editor->text(), "Longer name");
  editor->clear();
  test::Type(editor, "abcdefg");
  EXPECT_EQ(editor->text(), "abcde");
  // The marker counts as a character: at the full five Alt+D does nothing, while in "ab" it goes
  // in at the cursor and gives three characters.
  test::PressAltD(editor);
  EXPECT_EQ(editor->text(), "abcde");
  editor->setText("ab");
  editor->setCursorPosition(1);
  test::PressAltD(editor);
  EXPECT_EQ(editor->text(), "a" + kMarker + "b");
}

TEST_F(StaffPages, TheLastTwoCashiersInViewAreTheAdministrators) {
  for (const int count : {30, 10}) {
    TfrmWizard_PasswordsWithNamesProp page(nullptr, driver, 18, true);
    fake->captionCodes.clear();
    Cashiers(count);
    ASSERT_TRUE(test::Read(page, steps).ok);
    EXPECT_EQ(steps, 30);
    ASSERT_EQ(page.SGPasswords->rowCount(), count);
    // Titles depend on the rows in view. With 10 cashiers, row 7 is "Кассир 8", and rows 8 and 9
    // are the two administrators.
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 3), "Кассир " + QString::number(count - 2));
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 2), QString::fromUtf8("Админ."));
    EXPECT_EQ(RowTitle(page.SGPasswords, count - 1), QString::fromUtf8("Сис.админ."));
    fake->log.clear();
    ASSERT_TRUE(test::Write(page, steps).ok);
    EXPECT_EQ(steps, 30);
    const std::vector<std::string> put = PurposesPut(*fake);
    // Name and password alternate, 30 of each: cashier 1 gives C89 then C6, and cashier 30 ends
    // with password C35.
    ASSERT_EQ(put.size(), 60u) << count;  // every name and password, in view or not
    EXPECT_EQ(put[0], "C89");
    EXPECT_EQ(put[1], "C6");
    EXPECT_EQ(put[59], "C35");
  }
}

TEST_F(StaffPages, AnUnavailableNameKeepsItsRowInView) {
  TfrmWizard_PasswordsWithNamesProp page(nullptr, driver, 18, false);
  Cashiers(30);
  // Only the password's availability decides whether a row is in view, so cashier 3 keeps row 2
  // with an empty name beside the password.
  fake->captionCodes[TfrmWizard_PasswordsWithNamesProp::NamePurpose(3)] = -3841;
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_TRUE(page.SGPasswords->isEnabled());
  EXPECT_EQ(page.SGPasswords->rowCount(), 30);
  EXPECT_EQ(CellText(page.SGPasswords, 2, 0), "");
  EXPECT_EQ(CellText(page.SGPasswords, 2, 1), "3");
}

TEST_F(StaffPages, PasswordsAreStarsAndTakeEightDigitsWithoutTheKeyCommand) {
  TfrmWizard_PasswordsWithNamesProp page(nullptr, driver, 18, true);
  Cashiers(30);
  ASSERT_TRUE(test::Read(page, steps).ok);
  QLineEdit* editor = test::OpenEditor(page.SGPasswords, 11, 1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
  editor->clear();
  test::Type(editor, "1234567890");
  EXPECT_EQ(editor->text(), "12345678");
  editor->clear();
  test::Type(editor, "0a5");
  EXPECT_EQ(editor->text(), "0");  // no letter, no zero in front of a digit
  // In the name editor this key inserts the marker; a password field has to ignore it.
  test::PressAltD(editor);
  EXPECT_EQ(editor->text(), "0");
}

}  // namespace
}  // namespace quillon::wizards
