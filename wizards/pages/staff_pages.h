#pragma once
// The grid pages of department names and of cashiers' names and passwords.

#include <QWidget>
#include <array>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {

// The names of up to 99 departments.
class TfrmWizard_DepartmentsProp : public TWizardPage {
 public:
  static constexpr int kDepartments = 99;

  TfrmWizard_DepartmentsProp(QWidget* owner, const Variant& driver, int nameLength, bool editKeys);
  int StepCount() const override { return kDepartments; }
  // Caption purpose of department n (1..99).
  static int NamePurpose(int n) { return n <= 30 ? n + 35 : n + 91; }

  TWizardStringGrid* SGDepartments;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  TWizardValues FDriver;
  int FNameLength;
  bool FEditKeys;
};

// The passwords of the 30 cashiers, with or without their names; the last
// two in view are the administrator and the system administrator.
class TCashiersPage : public TWizardPage {
 public:
  static constexpr int kCashiers = 30;

  int StepCount() const override { return kCashiers; }
  static int NamePurpose(int n) { return n + 88; }
  static int PasswordPurpose(int n) { return n + 5; }
  // Cashier n's name (empty without names) and password: the grid's cells
  // while the row is in view, else the texts of the last read.
  QString Name(int n) const;
  QString Password(int n) const;

  TWizardStringGrid* SGPasswords;

 protected:
  // `nameLength` and `editKeys` are of the name column, when there is one.
  TCashiersPage(QWidget* owner, const Variant& driver, bool withNames, int nameLength,
                bool editKeys);
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  QString Cell(int n, int column, const std::array<QString, kCashiers>& read) const;
  int PasswordColumn() const { return FWithNames ? 1 : 0; }

  TWizardValues FDriver;
  bool FWithNames;
  std::array<QString, kCashiers> names_;
  std::array<QString, kCashiers> passwords_;
};

class TfrmWizard_PasswordsWithNamesProp : public TCashiersPage {
 public:
  TfrmWizard_PasswordsWithNamesProp(QWidget* owner, const Variant& driver, int nameLength,
                                    bool editKeys);
};

TWizardPage* CreateDepartmentsProp(QWidget* owner, const Variant& driver, int nameLength,
                                   bool editKeys);
TWizardPage* CreatePasswordsWithNamesProp(QWidget* owner, const Variant& driver, int nameLength,
                                          bool editKeys);

}  // namespace quillon::wizards
