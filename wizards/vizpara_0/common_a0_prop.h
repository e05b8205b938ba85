#pragma once
// The general settings page of the registers with ROM A.0 and A.1: the link
// speed, the cash drawer, the cutter, the register's number, the printing
// switches and, from row 1 of settings table 1, where the receipt's header is
// printed, whether lines are kept in the buffer and when a receipt is printed.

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

class TfrmWizard_CommonA_0Prop : public TWizardPage {
 public:
  TfrmWizard_CommonA_0Prop(QWidget* owner, const Variant& driver);

  int StepCount() const override { return static_cast<int>(settings_.size()); }

  QWidget* Panel1;  // right
  QWidget* Panel2;  // left
  QComboBox* cbSpeed1;
  QComboBox* cbMoneyHandler;
  QComboBox* cbCut;
  QLineEdit* edtECRNumber;
  QCheckBox* chkIncassation;
  QCheckBox* chkWeightSensors;
  QCheckBox* chkPrintAdvertising;
  QCheckBox* chkPrintSingleQuantity;
  QComboBox* cbBrihtness;
  QComboBox* cbPrintDontZeroSumm;
  QCheckBox* chkPrintString;
  QCheckBox* chkPrintmemoryRest;
  QComboBox* cbPrintHeader;
  QCheckBox* chkPrintStringToBuf;
  QComboBox* cbTypePrint;

  // Where the page's table settings are: table 1, row 1, type 0 (a number).
  static constexpr int kTable = 1;
  static constexpr int kRow = 1;
  static constexpr int kFieldType = 0;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  // Where a setting lives and how it travels.
  enum class TSource {
    kValue,        // a numbered value, as a row of the shared kinds
    kTwoOrOne,     // a numbered value, a check box checked at 2, written 2 or 1
    kTable1Field,  // a field of table 1 row 1: a list's position or a check box
  };
  struct TSetting {
    TSource source;
    int number;  // the value's purpose or the field
    TRowKind kind;
    QWidget* control;
    TControlList dims;  // disabled when the setting is unavailable
  };

  void FormCreate();
  QLabel* Label(const char* name) const;
  void ReadSetting(const TSetting& s);
  void WriteSetting(const TSetting& s);

  TWizardValues FDriver;
  std::vector<TSetting> settings_;
};

// The page, owned by `owner` and not shown yet.
TWizardPage* CreateCommonA_0Prop(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
