/*
 * Shows a text in an error box through the platform's UI services, under the driver's own caption.
 */
#include "driver/forms/forms_qt.h"

#include "platform/ui/ui_services.h"

namespace quillon::forms {
namespace {
#include "driver/forms/forms_texts.inc"
}  // namespace

void ShowFormMessage(const fiscal::WideString& text) {
  fiscal::CurrentUiServices().MessageBox(text, kDriverCaption, fiscal::mb::MB_ICONERROR);
}

}  // namespace quillon::forms
