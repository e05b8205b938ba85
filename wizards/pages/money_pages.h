#pragma once
// The pages of payment types, discounts and surcharges, and taxes.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <array>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

// How payment types 2, 3 and 4 may be used, and their names.
class TfrmWizard_PaymentsProp : public TRowsPage {
 public:
  TfrmWizard_PaymentsProp(QWidget* owner, const Variant& driver, bool editKeys);

  QGroupBox* GroupBox1;
  QWidget* Panel3;
  QWidget* Panel2;
  std::array<QComboBox*, 3> cbPayment;     // cbPayment2 .. cbPayment4
  std::array<QLineEdit*, 3> edtTypeClose;  // edtTypeClose2 .. edtTypeClose4

 private:
  bool FEditKeys;
};

// How discounts and surcharges may be used, and their default amounts.
class TfrmWizard_DiscountsProp : public TRowsPage {
 public:
  TfrmWizard_DiscountsProp(QWidget* owner, const Variant& driver);

  QGroupBox* GroupBox1;
  QWidget* Panel3;
  QWidget* Panel2;
  QComboBox* cbDiscount;
  QComboBox* cbCharge;
  QLineEdit* edtLeftValue;
  QLineEdit* edtRightValue;
};

// The rates of up to 99 taxes and how taxes are applied.
class TfrmWizard_TaxesProp : public TWizardPage {
 public:
  static constexpr int kRates = 99;

  TfrmWizard_TaxesProp(QWidget* owner, const Variant& driver);
  int StepCount() const override { return kRates + 1; }

  // The heading of the rate column and the entries of cbTaxType, by the
  // driver's model.
  void InitControls();
  // Value purpose of rate n (1..99).
  static int RatePurpose(int n) { return n <= 16 ? n + 14 : n + 67; }
  // Rate n's text: the grid's cell while its row is in view, else the text of
  // the last read.
  QString RateText(int n) const;

  TWizardStringGrid* SGTaxes;
  QWidget* Panel2;
  QLabel* Label3;
  QComboBox* cbTaxType;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  TWizardValues FDriver;
  std::array<QString, kRates> rates_;
};

TWizardPage* CreatePaymentsProp(QWidget* owner, const Variant& driver, bool editKeys);
TWizardPage* CreateDiscountsProp(QWidget* owner, const Variant& driver);
TWizardPage* CreateTaxesProp(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
