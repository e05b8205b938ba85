#pragma once
// Dialogs of the tax inspector's commands (fiscalisation, fiscal-memory
// reports) and of the EKLZ journal's reports. They are built from a few
// shared rows: the inspector's password (cleared on entry), the "full
// report" box, a shift range, a date range and a single number. Every other
// input keeps the value of its previous use.
//
// Dates are typed under an input mask as day and month of one or two digits
// and a two-digit year (20yy), "__.__.__" while empty, and handed out as
// day counts.
//
// Control names (objectName), for plays and scripts:
//   TOperFiscRewriteForm       PasswordEdit (5), RegNumberEdit (10), TaxPayerEdit (13),
//                              NewPasswordEdit (5), ConfirmPasswordEdit (5)
//   TOperFiscRepByNumForm      PasswordEdit (5), FullReportCheck,
//                              FirstShiftNEdit, LastShiftNEdit (0..9999)
//   TOperFiscRepByDateForm     PasswordEdit (5), FullReportCheck, FirstDateEdit, LastDateEdit
//   TOperFiscRepAllForm        PasswordEdit (5)
//   TOperEKLZDayRepForm        ShiftNEdit (1..9999)
//   TOperEKLZRepByNumForm      FullReportCheck, FirstShiftNEdit, LastShiftNEdit (1..9999)
//   TOperEKLZRepByDateForm     FullReportCheck, FirstDateEdit, LastDateEdit
//   TOperEKLZDocByNumForm      NumberNEdit (0..99999999)
//   TOperEKLZControlByNumForm  ShiftNEdit (1..9999)
// Every form has OKBtn, CancelBtn and HelpBtn.

#include "platform/text/text.h"
#include "platform/types/datetime.h"
#include "service/kalvimo/dialogs/report_rows.h"

namespace kalvimo {

class TOperFiscRewriteForm : public TReportRowsForm {
 public:
  explicit TOperFiscRewriteForm(QWidget* parent = nullptr);
  bool Execute(fiscal::WideString& inspPassword, fiscal::WideString& regNumber,
               fiscal::WideString& taxPayerNumber, fiscal::WideString& newInspPassword);

 protected:
  bool Validate() override;

 private:
  QLineEdit* password_ = nullptr;
  QLineEdit* regNumber_ = nullptr;
  QLineEdit* taxPayer_ = nullptr;
  QLineEdit* newPassword_ = nullptr;
  QLineEdit* confirm_ = nullptr;
};

class TOperFiscRepByNumForm : public TReportRowsForm {
 public:
  explicit TOperFiscRepByNumForm(QWidget* parent = nullptr);
  bool Execute(fiscal::WideString& password, bool& full, int& firstShift, int& lastShift);

 private:
  QLineEdit* password_ = nullptr;
};

class TOperFiscRepByDateForm : public TReportRowsForm {
 public:
  explicit TOperFiscRepByDateForm(QWidget* parent = nullptr);
  bool Execute(fiscal::WideString& password, bool& full, fiscal::TDateTime& firstDate,
               fiscal::TDateTime& lastDate);

 private:
  QLineEdit* password_ = nullptr;
};

class TOperFiscRepAllForm : public TReportRowsForm {
 public:
  explicit TOperFiscRepAllForm(QWidget* parent = nullptr);
  bool Execute(fiscal::WideString& password);

 private:
  QLineEdit* password_ = nullptr;
};

class TOperEKLZDayRepForm : public TReportRowsForm {
 public:
  explicit TOperEKLZDayRepForm(QWidget* parent = nullptr);
  bool Execute(int& shift);

 private:
  fiscal::service::TPOSNumberEdit* shift_ = nullptr;
};

class TOperEKLZRepByNumForm : public TReportRowsForm {
 public:
  explicit TOperEKLZRepByNumForm(QWidget* parent = nullptr);
  bool Execute(bool& full, int& firstShift, int& lastShift);
};

class TOperEKLZRepByDateForm : public TReportRowsForm {
 public:
  explicit TOperEKLZRepByDateForm(QWidget* parent = nullptr);
  bool Execute(bool& full, fiscal::TDateTime& firstDate, fiscal::TDateTime& lastDate);
};

class TOperEKLZDocByNumForm : public TReportRowsForm {
 public:
  explicit TOperEKLZDocByNumForm(QWidget* parent = nullptr);
  // number: the document's KPK number.
  bool Execute(int& number);

 private:
  fiscal::service::TPOSNumberEdit* number_ = nullptr;
};

class TOperEKLZControlByNumForm : public TReportRowsForm {
 public:
  explicit TOperEKLZControlByNumForm(QWidget* parent = nullptr);
  bool Execute(int& shift);

 private:
  fiscal::service::TPOSNumberEdit* shift_ = nullptr;
};

}  // namespace kalvimo
