#pragma once
// The one entry point of a parameter wizard plug-in, shared by the driver that
// loads the plug-ins and by every plug-in that implements it.
//
// WizardShow shows the plug-in's modal wizard on the caller's thread and
// returns when the user closes it. `readOnly`: the wizard may show the
// register's settings but must not write them. `font`: the settings page's
// font (never null), whose attributes the wizard copies to its own forms.
// `driver`: the caller's variant holding the driver object; the wizard keeps
// its own copy and reaches the register only through late-bound calls on it.
// There is no result: the plug-in shows its own errors, and no exception
// leaves it.

class QFont;

namespace fiscal::automation {
class Variant;
}

extern "C" void WizardShow(bool readOnly, const QFont* font,
                           fiscal::automation::Variant* driver) noexcept;

namespace wizards {

// The export's name and type, for the host's symbol lookup.
inline constexpr char kWizardShowName[] = "WizardShow";
using WizardShowFunction = decltype(&WizardShow);

}  // namespace wizards
