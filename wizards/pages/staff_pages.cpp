/*
 * Shows department names and cashiers' names and passwords in grids, and moves them between the
 * grid and the driver one caption at a time. A read collects the texts in arrays first, and a
 * scope guard puts them into the rows when the read ends or is broken off by an exception. The
 * number of grid rows decides what is in view: departments out of view are not written, while
 * cashiers out of view are written with the texts of the last read. Both pages call the step once
 * per item, to agree with StepCount.
 */
#include "wizards/pages/staff_pages.h"

#include "platform/sysutils/scope_guard.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/pages/page_grid.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kNameHeading[] = "Наименование";
const char kPasswordHeading[] = "Пароль";
const char kDepartmentTitle[] = "Секция ";
const char kCashierTitle[] = "Кассир ";
const char kAdminTitle[] = "Админ.";
const char kSystemAdminTitle[] = "Сис.админ.";
// clang-format on

constexpr int kDesignedDepartmentRows = 1;
constexpr int kPasswordDigits = 8;

// The number is joined directly to the prefix, which is why the two numbered titles end in a
// space.
QString Title(const char* prefix, int n) { return QString::fromUtf8(prefix) + QString::number(n); }

}  // namespace

TfrmWizard_DepartmentsProp::TfrmWizard_DepartmentsProp(QWidget* owner, const Variant& driver,
                                                       int nameLength, bool editKeys)
    : TWizardPage(owner), FDriver(driver), FNameLength(nameLength), FEditKeys(editKeys) {
  setObjectName(QStringLiteral("frmWizard_DepartmentsProp"));
  SGDepartments = PageGrid(this, "SGDepartments");
  SetupPageGrid(SGDepartments, 80, {QString::fromUtf8(kNameHeading)},
                {{251, FNameLength, -1, 0, false, FEditKeys}}, kDesignedDepartmentRows);
}

// Names start out as the cells' present texts, so departments that a broken-off read did not reach
// keep what they showed. The array must be declared before the guard, which refers to it and is
// destroyed first.
void TfrmWizard_DepartmentsProp::ReadSettings(const TProgressStep& step) {
  SGDepartments->ResetRowsRead();
  std::array<QString, kDepartments> names;
  for (int n = 1; n <= kDepartments; ++n) {
    names[n - 1] = CellText(SGDepartments, n - 1, 0);
  }
  // The rows in view take their titles and names, whether the read ends or stops.
  const fiscal::ScopeGuard show([this, &names] {
    for (int row = 0; row < SGDepartments->rowCount() && row < kDepartments; ++row) {
      SetRowTitle(SGDepartments, row, Title(kDepartmentTitle, row + 1));
      SetCellSilent(SGDepartments, row, 0, names[row]);
    }
  });
  for (int n = 1; n <= kDepartments; ++n) {
    // Purposes are in two runs: department 30 has 65 and department 31 has 122. ShowMarkers is
    // applied on the way in and HideMarkers on the way out, so the two must stay paired.
    names[n - 1] =
        ShowMarkers(fiscal::ToQString(FDriver.ReadCaption(NamePurpose(n), {SGDepartments})));
    step();
  }
}

void TfrmWizard_DepartmentsProp::WriteSettings(const TProgressStep& step) {
  for (int n = 1; n <= kDepartments; ++n) {
    // A department without a row has no text to send and is passed over, but its step is still
    // counted so that the progress comes to 99.
    if (n <= SGDepartments->rowCount()) {
      FDriver.WriteCaption(NamePurpose(n),
                           fiscal::FromQString(HideMarkers(CellText(SGDepartments, n - 1, 0))));
    }
    step();
  }
}

// Without names the password is the grid's only column and moves from index 1 to 0; PasswordColumn
// has to agree with the column lists set up here.
TCashiersPage::TCashiersPage(QWidget* owner, const Variant& driver, bool withNames, int nameLength,
                             bool editKeys)
    : TWizardPage(owner), FDriver(driver), FWithNames(withNames) {
  SGPasswords = PageGrid(this, "SGPasswords");
  const TGridColumn password{withNames ? 86 : 242, 0, kPasswordDigits, 0, true, false};
  if (withNames) {
    SetupPageGrid(SGPasswords, 90,
                  {QString::fromUtf8(kNameHeading), QString::fromUtf8(kPasswordHeading)},
                  {{147, nameLength, -1, 0, false, editKeys}, password}, kCashiers);
  } else {
    SetupPageGrid(SGPasswords, 90, {QString::fromUtf8(kPasswordHeading)}, {password}, kCashiers);
  }
}

// Takes the cell, with any edit, while row n - 1 exists, else the stored text. With 10 rows,
// cashier 10 comes from the grid and cashier 11 from the array. The arrays are empty until the
// first read.
QString TCashiersPage::Cell(int n, int column, const std::array<QString, kCashiers>& read) const {
  return n <= SGPasswords->rowCount() ? CellText(SGPasswords, n - 1, column) : read[n - 1];
}

// Without a name column, column 0 holds the password, so the cell must not be asked for a name.
QString TCashiersPage::Name(int n) const { return FWithNames ? Cell(n, 0, names_) : QString(); }

QString TCashiersPage::Password(int n) const { return Cell(n, PasswordColumn(), passwords_); }

void TCashiersPage::ReadSettings(const TProgressStep& step) {
  SGPasswords->ResetRowsRead();
  const fiscal::ScopeGuard show([this] {
    const int rows = std::min(SGPasswords->rowCount(), kCashiers);
    for (int row = 0; row < rows; ++row) {
      SetRowTitle(SGPasswords, row, Title(kCashierTitle, row + 1));
      if (FWithNames) SetCellSilent(SGPasswords, row, 0, names_[row]);
      SetCellSilent(SGPasswords, row, PasswordColumn(), passwords_[row]);
    }
    // These titles replace the cashier titles just set on the last two rows in view, so they must
    // come after the loop. With 30 rows they go to cashiers 29 and 30, with 10 rows to cashiers 9
    // and 10.
    SetRowTitle(SGPasswords, rows - 2, QString::fromUtf8(kAdminTitle));
    SetRowTitle(SGPasswords, rows - 1, QString::fromUtf8(kSystemAdminTitle));
  });
  // Name purposes run from 89 to 118 and password purposes from 6 to 35. Cashiers not reached by a
  // broken-off read keep the stored texts of the read before.
  for (int n = 1; n <= kCashiers; ++n) {
    if (FWithNames)
      names_[n - 1] = ShowMarkers(fiscal::ToQString(FDriver.ReadCaption(NamePurpose(n))));
    passwords_[n - 1] = fiscal::ToQString(FDriver.ReadCaption(PasswordPurpose(n), {SGPasswords}));
    step();
  }
}

// All 30 cashiers are written whatever the grid shows, so a read should come first to fill the
// stored texts of the rows out of view. Passwords are sent as they are, without the marker
// conversion used for names.
void TCashiersPage::WriteSettings(const TProgressStep& step) {
  for (int n = 1; n <= kCashiers; ++n) {
    if (FWithNames) FDriver.WriteCaption(NamePurpose(n), fiscal::FromQString(HideMarkers(Name(n))));
    FDriver.WriteCaption(PasswordPurpose(n), fiscal::FromQString(Password(n)));
    step();
  }
}

TfrmWizard_PasswordsWithNamesProp::TfrmWizard_PasswordsWithNamesProp(QWidget* owner,
                                                                     const Variant& driver,
                                                                     int nameLength, bool editKeys)
    : TCashiersPage(owner, driver, true, nameLength, editKeys) {
  setObjectName(QStringLiteral("frmWizard_PasswordsWithNamesProp"));
}

TWizardPage* CreateDepartmentsProp(QWidget* owner, const Variant& driver, int nameLength,
                                   bool editKeys) {
  return new TfrmWizard_DepartmentsProp(owner, driver, nameLength, editKeys);
}

TWizardPage* CreatePasswordsWithNamesProp(QWidget* owner, const Variant& driver, int nameLength,
                                          bool editKeys) {
  return new TfrmWizard_PasswordsWithNamesProp(owner, driver, nameLength, editKeys);
}

}  // namespace quillon::wizards
