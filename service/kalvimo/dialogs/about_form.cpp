#include "service/kalvimo/dialogs/about_form.h"

namespace kalvimo {

TAboutForm::TAboutForm(const std::string&, QWidget* parent)
    : TKalvimoDialog("TAboutForm", QStringLiteral("О программе"), 0, parent),
      ComponentVersionLabel(nullptr) {}
void TAboutForm::Execute() { ShowModal(); }

}  // namespace kalvimo
