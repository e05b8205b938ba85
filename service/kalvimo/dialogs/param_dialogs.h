#pragma once
// The register parameters dialog and the main window's three steps around
// it: filling it from what was read, offering the inputs that apply to the
// register, and building the writing task from what the user chose.
//
// TProgParametersForm (objectName "TProgParametersForm"), three pages
// "Параметры &1".."&3" in PagesControl. Controls, by objectName; each number
// edit and list has a label <stem>Label beside it (the label of
// PrnTimeoutNEdit is PrnTimeoutLabel, of RoundupModeCombo RoundupModeLabel):
//   ProtocolRGroup           group "Тип п&ротокола:" with the radio buttons
//                            ProtocolBSRadio "BS" and ProtocolXonXoffRadio
//                            "XON / XOFF" (item 0 and 1)
//   PrnContrastNEdit         0..7
//   PrnTimeoutNEdit          0..900 (10 in the form)
//   DspTimeoutNEdit          0..900
//   LeadingNEdit             0..255
//   RoundupModeCombo         "0 (50 коп. -> 1 руб.)", "1 (50 коп. -> 0 руб.)"
//   RoundupUnitCombo         "1 руб.", "5 руб.", "10 руб.", "100 руб."
//   FiscalIntervalNEdit      0..255
//   PaperAutoloadCheck, EKLEnabledCheck, CutterDisabledCheck,
//   NarrowPaperCheck, HeaderAlignmentCheck, AutocutCheck, EconomicModeCheck,
//   PaperJournalCheck, AutoCashOutCheck, DecimalPointCheck,
//   NonFiscalHeaderCheck, EKLZAutotestingCheck     check boxes
//   HeaderPrePrintGroup      group with HeaderPrePrintLine1Check ..
//                            HeaderPrePrintLine4Check
//   I2CFrequencyCombo        "5" .. "100" in steps of 5
//   ReportTotalModeCombo     "не печатать", "все записи ФП", "посл. регистрация"
//   CutterCountNEdit         0..200
//   OKBtn, CancelBtn, HelpBtn
// First input: the protocol group's chosen button.

#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "component/vorkfprtvcl/vork_types.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/param_tasks.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

class TProgParametersForm : public TKalvimoDialog {
 public:
  explicit TProgParametersForm(QWidget* parent = nullptr);

  // Shows the dialog; true on OK. The caller fills and enables the inputs
  // before and reads them after.
  bool Execute();

  // The protocol group's chosen item: 0 BS, 1 XON / XOFF, -1 none.
  int ProtocolIndex() const;
  void SetProtocolIndex(int index);

  // The inputs of a parameter (for the header pre-print: the group and its
  // four boxes) with their labels, enabled or disabled together.
  void EnableParameter(TParamControl control, bool enabled);
  bool ParameterEnabled(TParamControl control) const;

  // The caption of the line-spacing label, with the locale's decimal
  // separator.
  QString LeadingCaption() const;

  QGroupBox* ProtocolRGroup;
  QRadioButton* ProtocolBSRadio;
  QRadioButton* ProtocolXonXoffRadio;
  fiscal::service::TPOSNumberEdit* PrnContrastNEdit;
  fiscal::service::TPOSNumberEdit* PrnTimeoutNEdit;
  fiscal::service::TPOSNumberEdit* DspTimeoutNEdit;
  fiscal::service::TPOSNumberEdit* LeadingNEdit;
  QComboBox* RoundupModeCombo;
  QComboBox* RoundupUnitCombo;
  fiscal::service::TPOSNumberEdit* FiscalIntervalNEdit;
  QCheckBox* PaperAutoloadCheck;
  QCheckBox* EKLEnabledCheck;
  QCheckBox* CutterDisabledCheck;
  QCheckBox* NarrowPaperCheck;
  QCheckBox* HeaderAlignmentCheck;
  QCheckBox* AutocutCheck;
  QCheckBox* EconomicModeCheck;
  QCheckBox* PaperJournalCheck;
  QCheckBox* AutoCashOutCheck;
  QCheckBox* DecimalPointCheck;
  QGroupBox* HeaderPrePrintGroup;
  QCheckBox* HeaderPrePrintLine1Check;
  QCheckBox* HeaderPrePrintLine2Check;
  QCheckBox* HeaderPrePrintLine3Check;
  QCheckBox* HeaderPrePrintLine4Check;
  QCheckBox* NonFiscalHeaderCheck;
  QCheckBox* EKLZAutotestingCheck;
  QComboBox* I2CFrequencyCombo;
  QComboBox* ReportTotalModeCombo;
  fiscal::service::TPOSNumberEdit* CutterCountNEdit;

 private:
  QTabWidget* pages_;
  QLabel* leadingLabel_ = nullptr;
  // The inputs and labels of each parameter; the first is its input.
  std::array<std::vector<QWidget*>, kParamControlCount> widgets_;
};

// What the window reads of the component for the parameter steps.
struct TParametersFormState : TParamState {
  int NarrowPaperStatus = 0;  // CheckEcrStatus (6)
  int CutterOffStatus = 0;    // CheckDevStatus (21)
  vorkfprt::TVorkProtocol Protocol = vorkfprt::mprUnknown;
};

// The protocol group from the component's protocol (XON / XOFF for
// mprXOnXoff, else BS).
void SetParametersProtocol(TProgParametersForm& form, vorkfprt::TVorkProtocol protocol);
// Fills the dialog from what the query task read and from the state: the
// protocol, the cutter and paper boxes from the status, the rest from the
// task.
void ParametersQueried(TProgParametersForm& form, const TProgParametersQueryTask& task,
                       const TParametersFormState& state);
// Enables the inputs (and labels) of the parameters that apply to the
// register, disables the others.
void OfferParameters(TProgParametersForm& form, const TParametersFormState& state);
// The writing task from the dialog's inputs (call after Execute returned
// true). The caller captions and queues it.
std::unique_ptr<TProgParametersTask> BuildParametersTask(const TProgParametersForm& form);

}  // namespace kalvimo
