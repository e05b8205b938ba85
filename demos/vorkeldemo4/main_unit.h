#pragma once
// The main form of the Vorkel demo: one register control and a button per
// basic operation. Every handler shows a failure in a message box (UI
// services) and leaves InfoLabel as it was.

#include <QWidget>
#include <functional>

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vorkdemo {

class TMainForm : public QWidget {
 public:
  explicit TMainForm(QWidget* parent = nullptr);

  vorkfprt::TVorkelFPrtCtrl& VorkelFPrt() noexcept { return *vorkelFPrt_; }

  void FormCreate();
  void VorkelFPrtStatusUpdate();
  void VorkelFPrtDeviceError();
  void ConnOpenButtonClick();
  void ConnCloseButtonClick();
  void DayOpenButtonClick();
  void XReportButtonClick();
  void ZReportButtonClick();
  void RecSaleButtonClick();
  void RecRefundButtonClick();
  void RecCashButtonClick();
  void CustomSaleButtonClick();
  void CustomRefundButtonClick();
  void CustomCashButtonClick();
  void NoFiscalButtonClick();
  void DateTimeButtonClick();
  void FirmwareInfoButtonClick();
  void QueryCounterButtonClick();
  void ChangeBaudButtonClick();
  void ChangePasswordButtonClick();
  void FiscalSaleButtonClick();
  void FiscalRefundButtonClick();
  void FiscalCashButtonClick();
  void OpenDrawerButtonClick();

  // The header of the composed document; Line moves on by the header lines
  // added.
  void AddDocumentHeader(int& line);

 private:
  // Runs a handler: a failure goes to a message box.
  void Guarded(const std::function<void()>& body);
  void Done(const char16_t* text);
  int SelectedBaudRate() const;
  void StandardReceipt(vorkfprt::TVorkOperType type, const std::function<void()>& items,
                       fiscal::Currency sum);
  void CustomDocument(bool form, vorkfprt::TVorkOperType type, const std::function<void()>& body,
                      const std::function<void()>& close);
  void FiscalDocument(vorkfprt::TVorkOperType type,
                      const std::function<void(const std::function<int()>& next)>& body);

  vorkfprt::TVorkelFPrtCtrl* vorkelFPrt_;
  QComboBox* portCombo_;
  QComboBox* baudRateCombo_;
  QLineEdit* passwordEdit_;
  QLineEdit* counterEdit_;
  QSpinBox* counterUpDown_;
  QLabel* dayStateLabel_;
  QLabel* infoLabel_;
};

}  // namespace vorkdemo
