#pragma once
// The print settings pages: on which tape each detail is printed, and the
// print quality, brightness, spacing, fonts and modes of the two tapes.

#include <QComboBox>
#include <QWidget>

#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

class TfrmWizard_Print2_3Prop : public TRowsPage {
 public:
  TfrmWizard_Print2_3Prop(QWidget* owner, const Variant& driver);
  QWidget* Panel2;
};

class TfrmWizard_PrintParams2_3Prop : public TRowsPage {
 public:
  TfrmWizard_PrintParams2_3Prop(QWidget* owner, const Variant& driver);
};

TWizardPage* CreatePrint2_3Prop(QWidget* owner, const Variant& driver);
TWizardPage* CreatePrintParams2_3Prop(QWidget* owner, const Variant& driver);

}  // namespace quillon::wizards
