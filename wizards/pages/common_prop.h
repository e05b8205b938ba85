#pragma once
// The page of the register's general settings: operating mode and number,
// access password, cutter, slip printer, cash drawer, cash collection, the
// receipt counter, and the devices and speeds of the register's own ports.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

class TfrmWizard_CommonProp : public TRowsPage {
 public:
  TfrmWizard_CommonProp(QWidget* owner, const Variant& driver);

  QWidget* Panel1;
  QWidget* Panel2;
  QComboBox* cbMoneyHandler;
  QLineEdit* edtECRNumber;
  QLineEdit* edtAccessPassword;
  QComboBox* cbDevice1;
  QComboBox* cbDevice2;
  QComboBox* cbDevice3;
  QComboBox* cbDevice4;
  QComboBox* cbCut;
  QComboBox* cbPrinter;
  QComboBox* cbMode;
  QCheckBox* chkReceiptCounterToZero;
  QCheckBox* chkIncassation;
  QComboBox* cbSpeed1;
  QComboBox* cbSpeed2;
  QComboBox* cbSpeed3;

 private:
  void FormCreate();
  QLabel* Label(const char* name) const;
};

// The page, owned by `owner` and not shown yet.
TWizardPage* CreateCommonProp(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
