#pragma once
// The pages of the wizard for ROM 2.2 and 2.6: the kind of advertising print,
// the additional settings, the print settings, the cashiers' passwords
// without names, and the currencies.

#include <QWidget>
#include <array>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"
#include "wizards/pages/page_rows.h"
#include "wizards/pages/staff_pages.h"

namespace quillon::wizards {

// Whether the advertising text is printed, and how.
class TfrmWizard_KindClishe2_2Prop : public TRowsPage {
 public:
  TfrmWizard_KindClishe2_2Prop(QWidget* owner, const Variant& driver);
};

// Amount digits, keyboard light, departments, mode change, goods codes,
// sleep, free price, print brightness, the goods table, key beep, the slip
// printer's margins and header lines, and the MP3 link.
class TfrmWizard_Addition2_2Prop : public TRowsPage {
 public:
  TfrmWizard_Addition2_2Prop(QWidget* owner, const Variant& driver);
};

// Which details a receipt prints, and the compact fonts of the two tapes.
class TfrmWizard_Print2_2Prop : public TRowsPage {
 public:
  TfrmWizard_Print2_2Prop(QWidget* owner, const Variant& driver);
};

// The 30 cashiers' passwords (up to 8 digits, shown as "*").
class TfrmWizard_PasswordsWithOutNamesProp : public TCashiersPage {
 public:
  TfrmWizard_PasswordsWithOutNamesProp(QWidget* owner, const Variant& driver);
};

// The names and exchange rates (multiplier and divisor) of ten currencies.
class TfrmWizard_CurrencyProp : public TWizardPage {
 public:
  static constexpr int kCurrencies = 10;

  TfrmWizard_CurrencyProp(QWidget* owner, const Variant& driver);
  int StepCount() const override { return kCurrencies; }
  static int NamePurpose(int n) { return n + 190; }
  static int MultiplierPurpose(int n) { return n + 174; }
  static int DivisorPurpose(int n) { return n + 184; }
  // Column 0 (name), 1 (multiplier) or 2 (divisor) of currency n: the grid's
  // cell while the row is in view, else the text of the last read.
  QString Text(int n, int column) const;

  TWizardStringGrid* SGCurrency;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  static constexpr int kColumns = 3;

  TWizardValues FDriver;
  std::array<std::array<QString, kColumns>, kCurrencies> read_;
};

TWizardPage* CreateKindClishe2_2Prop(QWidget* owner, const Variant& driver);
TWizardPage* CreateAddition2_2Prop(QWidget* owner, const Variant& driver);
TWizardPage* CreatePrint2_2Prop(QWidget* owner, const Variant& driver);
TWizardPage* CreatePasswordsWithOutNamesProp(QWidget* owner, const Variant& driver);
TWizardPage* CreateCurrencyProp(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
