/*
 * Collects the operator's inputs for fiscal-memory and EKLZ journal reports and for fiscalisation,
 * through modal forms that hold no device logic. A constructor stacks its rows with helpers
 * inherited from the base form and adds the buttons last. Execute then shows the form and copies
 * the inputs into the caller's references only after OK, so a cancelled dialog returns false and
 * leaves those variables as they were. The full-report box, the shift range and the date values
 * live in the base form, while the other inputs are kept in the form's own pointers.
 */
#include "service/kalvimo/dialogs/fiscal_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

namespace {

// The largest number of eight digits, so the edit takes 0 to 99999999, which still fits an int.
constexpr int kMaxKpk = 99999999;

// Shared by the by-number and by-date forms of the same kind. The letter after the ampersand is
// the Qt keyboard shortcut, here "п", so another row on these forms needs a different letter.
const QString kFiscalFullReport = QStringLiteral("Распечатать &полный фискальный отчет");
const QString kEklzFullReport = QStringLiteral("Распечатать &полный отчет ЭКЛЗ");

// text() yields the characters really typed, also for a password edit that displays stars. Nothing
// is trimmed here, so blanks are passed on with the rest.
fiscal::WideString TextOf(const QLineEdit& edit) { return fiscal::FromQString(edit.text()); }

}  // namespace

// ---- Tax inspector

TOperFiscRewriteForm::TOperFiscRewriteForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRewriteForm", QStringLiteral("Фискализация / перерегистрация ККМ"),
                      15, parent) {
  password_ = AddInspectorPassword();
  // The captions added here take "н", "в", "п" and "д" as shortcuts. A new row needs a letter of
  // its own, because Qt does not activate an ambiguous shortcut directly.
  regNumber_ = AddText("RegNumberEdit", QStringLiteral("Регистрационный &номер ККМ:"), 10);
  taxPayer_ = AddText("TaxPayerEdit", QStringLiteral("ИНН &владельца ККМ:"), 13);
  newPassword_ =
      AddPassword("NewPasswordEdit", QStringLiteral("Новый &пароль налогового инспектора:"),
                  kInspectorPasswordLength);
  // Has the same length limit as the new password. With a shorter one a password of full length
  // could never be confirmed.
  confirm_ = AddPassword("ConfirmPasswordEdit",
                         QStringLiteral("По&дтверждение пароля налогового инспектора:"),
                         kInspectorPasswordLength);
  AddButtons();
}

bool TOperFiscRewriteForm::Execute(fiscal::WideString& inspPassword, fiscal::WideString& regNumber,
                                   fiscal::WideString& taxPayerNumber,
                                   fiscal::WideString& newInspPassword) {
  // The form object is reused, so passwords from the previous use must go before the show and not
  // after it.
  ClearPasswords();
  if (!ShowModal()) return false;
  inspPassword = TextOf(*password_);
  regNumber = TextOf(*regNumber_);
  taxPayerNumber = TextOf(*taxPayer_);
  newInspPassword = TextOf(*newPassword_);
  return true;
}

// Runs on the OK click, before the form may close. The comparison is exact: "12345" against
// "12346" brings the warning, puts the focus on the confirmation and keeps the form open. Only
// equality is tested, so two empty entries match.
bool TOperFiscRewriteForm::Validate() {
  if (newPassword_->text() != confirm_->text())
    return Refuse(confirm_, u"Пароль и его подтверждения различаются!");
  return true;
}

TOperFiscRepByNumForm::TOperFiscRepByNumForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepByNumForm", QStringLiteral("Фискальный отчет по номеру смены"),
                      15, parent) {
  password_ = AddInspectorPassword();
  AddFullReport(kFiscalFullReport);
  // Shift 0 is a valid bound for the fiscal-memory report, unlike the journal report by shift
  // number, whose range starts at 1.
  AddShiftRange(0, kMaxShift, 0);
  AddButtons();
}

bool TOperFiscRepByNumForm::Execute(fiscal::WideString& password, bool& full, int& firstShift,
                                    int& lastShift) {
  ClearPasswords();
  if (!ShowModal()) return false;
  password = TextOf(*password_);
  // The range below is handed out whether or not the box is ticked, so the caller has to look at
  // full before using it.
  full = full_->isChecked();
  firstShift = firstShift_->Position();
  lastShift = lastShift_->Position();
  return true;
}

TOperFiscRepByDateForm::TOperFiscRepByDateForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepByDateForm", QStringLiteral("Фискальный отчет по дате"), 15,
                      parent) {
  password_ = AddInspectorPassword();
  AddFullReport(kFiscalFullReport);
  AddDateRange();
  AddButtons();
}

bool TOperFiscRepByDateForm::Execute(fiscal::WideString& password, bool& full,
                                     fiscal::TDateTime& firstDate, fiscal::TDateTime& lastDate) {
  ClearPasswords();
  if (!ShowModal()) return false;
  password = TextOf(*password_);
  full = full_->isChecked();
  // Taken from the base form's ready date values, not from the text of the date edits.
  firstDate = firstDateValue_;
  lastDate = lastDateValue_;
  return true;
}

TOperFiscRepAllForm::TOperFiscRepAllForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepAllForm", QStringLiteral("Фискальный отчет по содержимому ФП"),
                      15, parent) {
  password_ = AddInspectorPassword();
  AddButtons();
}

bool TOperFiscRepAllForm::Execute(fiscal::WideString& password) {
  ClearPasswords();
  if (!ShowModal()) return false;
  password = TextOf(*password_);
  return true;
}

// ---- EKLZ journal

TOperEKLZDayRepForm::TOperEKLZDayRepForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZDayRepForm", QStringLiteral("ЭКЛЗ: отчет по итогам смены"), 15,
                      parent) {
  shift_ = AddShiftNumber();
  AddButtons();
}

// The journal forms have no password row, so their Execute methods clear nothing and the last
// input is offered again.
bool TOperEKLZDayRepForm::Execute(int& shift) {
  if (!ShowModal()) return false;
  shift = shift_->Position();
  return true;
}

TOperEKLZRepByNumForm::TOperEKLZRepByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZRepByNumForm", QStringLiteral("ЭКЛЗ: отчет по номеру смены"), 15,
                      parent) {
  AddFullReport(kEklzFullReport);
  AddShiftRange(1, kMaxShift, 1);
  AddButtons();
}

bool TOperEKLZRepByNumForm::Execute(bool& full, int& firstShift, int& lastShift) {
  if (!ShowModal()) return false;
  full = full_->isChecked();
  firstShift = firstShift_->Position();
  lastShift = lastShift_->Position();
  return true;
}

TOperEKLZRepByDateForm::TOperEKLZRepByDateForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZRepByDateForm", QStringLiteral("ЭКЛЗ: отчет по дате"), 15, parent) {
  AddFullReport(kEklzFullReport);
  AddDateRange();
  AddButtons();
}

bool TOperEKLZRepByDateForm::Execute(bool& full, fiscal::TDateTime& firstDate,
                                     fiscal::TDateTime& lastDate) {
  if (!ShowModal()) return false;
  full = full_->isChecked();
  firstDate = firstDateValue_;
  lastDate = lastDateValue_;
  return true;
}

TOperEKLZDocByNumForm::TOperEKLZDocByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZDocByNumForm", QStringLiteral("ЭКЛЗ: документ по номеру КПК"), 15,
                      parent) {
  number_ = AddNumber("NumberNEdit", QStringLiteral("Но&мер КПК:"), 0, kMaxKpk, 0);
  AddButtons();
}

bool TOperEKLZDocByNumForm::Execute(int& number) {
  if (!ShowModal()) return false;
  // Read only after OK. On Cancel the edit keeps what was typed, but the caller's number does not
  // change.
  number = number_->Position();
  return true;
}

TOperEKLZControlByNumForm::TOperEKLZControlByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZControlByNumForm",
                      QStringLiteral("ЭКЛЗ: контрольная лента за смену"), 15, parent) {
  shift_ = AddShiftNumber();
  AddButtons();
}

bool TOperEKLZControlByNumForm::Execute(int& shift) {
  if (!ShowModal()) return false;
  shift = shift_->Position();
  return true;
}

}  // namespace kalvimo
