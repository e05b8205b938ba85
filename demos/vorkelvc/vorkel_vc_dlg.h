#pragma once
// VorkelVC: a dialog that hosts VorkelFPrtX and drives it late-bound by
// dispatch id only. A failing call ends its handler and label 1020 shows the
// failure's text.

#include <QDialog>
#include <functional>
#include <initializer_list>

#include "platform/automation/variant.h"
#include "platform/sysutils/exceptions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vorkvc {

using fiscal::WideString;
using fiscal::automation::ComPtr;
using fiscal::automation::DISPID;
using fiscal::automation::IDispatch;
using fiscal::automation::Variant;

// A failed member call: the dispatch exception's text, or the failure code.
class EDispatchFailure : public fiscal::Exception {
 public:
  EDispatchFailure(WideString text, fiscal::automation::HRESULT code)
      : fiscal::Exception(std::move(text)), code_(code) {}
  fiscal::automation::HRESULT Code() const noexcept { return code_; }

 private:
  fiscal::automation::HRESULT code_;
};

// The hosted control, reached through its dispatch ids.
class CVorkel {
 public:
  explicit CVorkel(ComPtr<IDispatch> object) : object_(std::move(object)) {}
  // Creates VorkelFPrtX by its class identifier.
  static CVorkel CreateByClassId();

  IDispatch* Object() const noexcept { return object_.Get(); }
  // EDispatchFailure when the call fails.
  Variant Method(DISPID id, std::initializer_list<Variant> args = {});
  Variant Get(DISPID id);
  void Put(DISPID id, Variant value);

 private:
  Variant Invoke(DISPID id, std::uint16_t kind, std::initializer_list<Variant> args);
  ComPtr<IDispatch> object_;
};

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CVorkelVCDlg : public QDialog {
 public:
  explicit CVorkelVCDlg(CVorkel vorkel, QWidget* parent = nullptr);
  ~CVorkelVCDlg() override;

  CVorkel& Vorkel() noexcept { return vorkel_; }

  void OnOpen();
  void OnClose();
  void OnOpenDay();
  void OnXReport();
  void OnZReport();
  void OnPrintReceipt();
  void OnPrintDocument();
  void OnPrintFiscalDoc();
  void OnQueryCounter();
  void OnQueryFirmware();
  void OnSetHeader();
  void OnGetDateTime();
  void OnNonFiscal();
  void OnNarrowPaper();
  void OnStatusUpdate();  // event 204
  void OnAbout();

 private:
  class EventSink;
  // Runs a handler's calls; a failure goes to label 1020.
  void Guarded(const std::function<void()>& body);
  void ShowLastError(const WideString& text);
  void AddDocumentHeader(int& line);

  CVorkel vorkel_;
  ComPtr<IDispatch> sink_;
  std::uint32_t sinkCookie_ = 0;
  QComboBox* port_;
  QComboBox* baudRate_;
  QLineEdit* password_;
  QLineEdit* counterNumber_;
  QLabel* counterResult_;
  QLabel* firmware_;
  QLabel* dateTime_;
  QLabel* dayState_;
  QLabel* lastError_;
  QCheckBox* narrowPaper_;
};

}  // namespace vorkvc
