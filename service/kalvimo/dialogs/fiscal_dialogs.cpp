#include "service/kalvimo/dialogs/fiscal_dialogs.h"

namespace kalvimo {

TOperFiscRewriteForm::TOperFiscRewriteForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRewriteForm", QString(), 0, parent) {}
bool TOperFiscRewriteForm::Execute(fiscal::WideString& /*inspPassword*/,
                                   fiscal::WideString& /*regNumber*/,
                                   fiscal::WideString& /*taxPayerNumber*/,
                                   fiscal::WideString& /*newInspPassword*/) {
  return false;
}
bool TOperFiscRewriteForm::Validate() { return true; }
TOperFiscRepByNumForm::TOperFiscRepByNumForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepByNumForm", QString(), 0, parent) {}
bool TOperFiscRepByNumForm::Execute(fiscal::WideString& /*password*/, bool& /*full*/,
                                    int& /*firstShift*/, int& /*lastShift*/) {
  return false;
}
TOperFiscRepByDateForm::TOperFiscRepByDateForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepByDateForm", QString(), 0, parent) {}
bool TOperFiscRepByDateForm::Execute(fiscal::WideString& /*password*/, bool& /*full*/,
                                     fiscal::TDateTime& /*firstDate*/,
                                     fiscal::TDateTime& /*lastDate*/) {
  return false;
}
TOperFiscRepAllForm::TOperFiscRepAllForm(QWidget* parent)
    : TReportRowsForm("TOperFiscRepAllForm", QString(), 0, parent) {}
bool TOperFiscRepAllForm::Execute(fiscal::WideString& /*password*/) { return false; }
TOperEKLZDayRepForm::TOperEKLZDayRepForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZDayRepForm", QString(), 0, parent) {}
bool TOperEKLZDayRepForm::Execute(int& /*shift*/) { return false; }
TOperEKLZRepByNumForm::TOperEKLZRepByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZRepByNumForm", QString(), 0, parent) {}
bool TOperEKLZRepByNumForm::Execute(bool& /*full*/, int& /*firstShift*/, int& /*lastShift*/) {
  return false;
}
TOperEKLZRepByDateForm::TOperEKLZRepByDateForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZRepByDateForm", QString(), 0, parent) {}
bool TOperEKLZRepByDateForm::Execute(bool& /*full*/, fiscal::TDateTime& /*firstDate*/,
                                     fiscal::TDateTime& /*lastDate*/) {
  return false;
}
TOperEKLZDocByNumForm::TOperEKLZDocByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZDocByNumForm", QString(), 0, parent) {}
bool TOperEKLZDocByNumForm::Execute(int& /*number*/) { return false; }
TOperEKLZControlByNumForm::TOperEKLZControlByNumForm(QWidget* parent)
    : TReportRowsForm("TOperEKLZControlByNumForm", QString(), 0, parent) {}
bool TOperEKLZControlByNumForm::Execute(int& /*shift*/) { return false; }

}  // namespace kalvimo
