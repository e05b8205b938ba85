#include "service/kalvimo/dialogs/report_dialogs.h"

namespace kalvimo {

TOperOpenDayForm::TOperOpenDayForm(QWidget* parent)
    : TReportRowsForm("TOperOpenDayForm", QString(), 0, parent) {}
bool TOperOpenDayForm::Execute(int /*generation*/, int& /*oper*/, fiscal::WideString& /*name*/,
                               bool& /*fullJournal*/, vorkfprt::TVorkProtocol& /*protocol*/) {
  return false;
}
TOperXReportForm::TOperXReportForm(QWidget* parent)
    : TReportRowsForm("TOperXReportForm", QString(), 0, parent) {}
bool TOperXReportForm::Execute(int /*generation*/, std::int32_t& /*flags*/, int& /*kind*/,
                               int& /*number*/) {
  return false;
}
bool TOperXReportForm::Validate() { return true; }
TOperZReportForm::TOperZReportForm(QWidget* parent)
    : TReportRowsForm("TOperZReportForm", QString(), 0, parent) {}
bool TOperZReportForm::Execute(int /*generation*/, std::int32_t& /*flags*/) { return false; }
TOperNonFiscalForm::TOperNonFiscalForm(QWidget* parent)
    : TReportRowsForm("TOperNonFiscalForm", QString(), 0, parent) {}
bool TOperNonFiscalForm::Execute(fiscal::WideString& /*text*/, bool& /*feed*/) { return false; }
TOperDisplayForm::TOperDisplayForm(QWidget* parent)
    : TReportRowsForm("TOperDisplayForm", QString(), 0, parent) {}
bool TOperDisplayForm::Execute(fiscal::WideString& /*text*/) { return false; }
TOperExtDeviceForm::TOperExtDeviceForm(QWidget* parent)
    : TReportRowsForm("TOperExtDeviceForm", QString(), 0, parent) {}
bool TOperExtDeviceForm::Execute(int& /*channel*/, int& /*onTime*/, int& /*offTime*/,
                                 int& /*count*/) {
  return false;
}
std::int32_t TReportFlagsBlock::Flags() const { return 0; }
void TOperXReportForm::ShowKindInputs() {}
void TOperNonFiscalForm::OpenClick() {}
void TOperNonFiscalForm::SaveClick() {}
fiscal::WideString ReadDocumentFile(const fiscal::WideString& /*path*/) { return {}; }
void WriteDocumentFile(const fiscal::WideString& /*path*/, const fiscal::WideString& /*text*/) {}

}  // namespace kalvimo
