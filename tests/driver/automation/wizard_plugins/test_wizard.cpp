// Stand-ins for the parameter wizards: each tells the driver what it was
// given by a late-bound put of Caption, as a wizard's own calls would.
#include <string>

#include "platform/automation/variant.h"
#include "wizards/wizard_show.h"

using fiscal::automation::DISPATCH_PROPERTYPUT;
using fiscal::automation::DISPID;
using fiscal::automation::Variant;

namespace {

// The file version the driver's about box reads.
[[gnu::used]] const char kVersionStamp[] = "$FiscalFileVersion: " TEST_WIZARD_VERSION " $";

void PutCaption(Variant* driver, const std::u16string& text) noexcept {
  try {
    Variant copy = *driver;
    DISPID id = -1;
    if (copy.RawDispatch()->GetIDsOfNames(u"Caption", &id) != fiscal::automation::S_OK) return;
    Variant value = Variant::String(text);
    copy.RawDispatch()->Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, nullptr, nullptr);
  } catch (...) {
  }
}

}  // namespace

#if defined(TEST_WIZARD_GOOD)
extern "C" void WizardShow(bool readOnly, const QFont* font, Variant* driver) noexcept {
  PutCaption(driver, std::u16string(u"shown readOnly=") + (readOnly ? u"1" : u"0") + u" font=" +
                         (font != nullptr ? u"1" : u"0"));
}
#elif defined(TEST_WIZARD_ERROR)
// Shows its own error and returns, as a wizard whose register refused a read.
extern "C" void WizardShow(bool, const QFont*, Variant* driver) noexcept {
  PutCaption(driver, u"error");
}
#else
// A library with no WizardShow.
extern "C" void WizardShown(Variant* driver) noexcept { PutCaption(driver, u"wrong"); }
#endif
