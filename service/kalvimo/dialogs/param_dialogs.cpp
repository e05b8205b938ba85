#include "service/kalvimo/dialogs/param_dialogs.h"

namespace kalvimo {

TProgParametersForm::TProgParametersForm(QWidget* parent)
    : TKalvimoDialog("TProgParametersForm", QStringLiteral("Программирование параметров"), 19,
                     parent) {}
bool TProgParametersForm::Execute() { return ShowModal(); }
int TProgParametersForm::ProtocolIndex() const { return -1; }
void TProgParametersForm::SetProtocolIndex(int) {}
void TProgParametersForm::EnableParameter(TParamControl, bool) {}
bool TProgParametersForm::ParameterEnabled(TParamControl) const { return false; }
QString TProgParametersForm::LeadingCaption() const { return {}; }

void SetParametersProtocol(TProgParametersForm&, vorkfprt::TVorkProtocol) {}
void ParametersQueried(TProgParametersForm&, const TProgParametersQueryTask&,
                       const TParametersFormState&) {}
void OfferParameters(TProgParametersForm&, const TParametersFormState&) {}
std::unique_ptr<TProgParametersTask> BuildParametersTask(const TProgParametersForm&) {
  return std::make_unique<TProgParametersTask>();
}

}  // namespace kalvimo
