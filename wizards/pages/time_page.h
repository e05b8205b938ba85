#pragma once
// The page of the switch between summer and winter time.

#include <QComboBox>
#include <QGroupBox>

#include "wizards/pages/date_picker.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

class TfrmWizard_WinterSummerTime2_3Prop : public TRowsPage {
 public:
  TfrmWizard_WinterSummerTime2_3Prop(QWidget* owner, const Variant& driver);

  QGroupBox* gbWinSumTime;
  QComboBox* cbModeWinSumTime;
  TCheckedDatePicker* dtpDateSumTime;
  TCheckedDatePicker* dtpDateWinTime;
};

TWizardPage* CreateWinterSummerTime2_3Prop(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
