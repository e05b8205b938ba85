// The plug-in's entry point: the ROM 2.1 settings dialog, shown modally over
// the host's active window.
#include <QApplication>
#include <QFont>
#include <exception>

#include "driver/common/version_stamp.h"
#include "platform/automation/variant.h"
#include "platform/sysutils/exceptions.h"
#include "platform/ui/ui_services.h"
#include "wizards/vizpar2_1/wizard_models_2_1.h"
#include "wizards/wizard_show.h"

#ifndef FISCAL_VERSION_TEXT
// The build may define the version text; this fallback lets the file compile when it does not.
#define FISCAL_VERSION_TEXT ""
#endif

namespace {

using quillon::wizards::vizpar21::kTextFormCaption;
using quillon::wizards::vizpar21::TfrmWizard21;

FISCAL_MODULE_VERSION_STAMP(FISCAL_VERSION_TEXT);

// Both callers are handlers inside a noexcept function, so a failing message box is swallowed here
// instead of ending the host process.
void ShowError(const fiscal::WideString& text) noexcept {
  try {
    fiscal::CurrentUiServices().MessageBox(text, kTextFormCaption,
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  } catch (...) {
  }
}

}  // namespace

// The dialog has no read-only mode: the flag is not used.
extern "C" [[gnu::visibility("default")]] void WizardShow(
    bool, const QFont* font, fiscal::automation::Variant* driver) noexcept {
  try {
    // Widgets need a running QApplication; a plain QCoreApplication, or none, gives null from the
    // cast and the call returns silently.
    if (driver == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
      return;
    TfrmWizard21 form(QApplication::activeWindow());
    if (font != nullptr) form.setFont(*font);
    // The form's timer starts the reading once events are processed, so the driver has to be set
    // before exec.
    form.SetDriver(*driver);
    form.exec();
  } catch (const fiscal::Exception& e) {
    ShowError(e.Message());
  } catch (const std::exception& e) {
    // The text of a standard exception is taken as UTF-8 and widened; other exception types end
    // the dialog without a message.
    ShowError(fiscal::Utf8ToWide(e.what()));
  } catch (...) {
  }
}
