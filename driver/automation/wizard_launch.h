#pragma once
// The parameter wizard launch of the settings page: which plug-in fits the
// connected register, the register's preparation (keyboard locked,
// programming mode, read-only while a shift is open), the plug-in's call and
// the register's restoration afterwards. Everything goes late-bound through
// the driver's dispatch interface; no Qt is needed here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/text/text.h"

class QFont;

namespace quillon {

struct WizardModuleRow {
  std::u16string_view romVersion;  // empty: any version
  std::uint32_t models;            // bit n: model n; 0: any model
  std::string_view fileName;       // as the table names it, "<base>.dll"
};

inline constexpr std::uint32_t WizardModel(int model) { return std::uint32_t{1} << model; }

// Searched in order; the first row that fits is chosen.
// clang-format off
inline constexpr std::array<WizardModuleRow, 12> WizardModuleTable = {{
    {u"",    WizardModel(17), "Vizpar1_0_M.dll"},
    {u"1.5", 0,               "Vizpar1_X.dll"},
    {u"1.6", 0,               "Vizpar1_X.dll"},
    {u"1.8", 0,               "Vizpar1_X.dll"},
    {u"2.1", 0,               "Vizpar2_1.dll"},
    {u"2.2", 0,               "Vizpar2_2.dll"},
    {u"2.6", 0,               "Vizpar2_2.dll"},
    {u"2.3", 0,               "Vizpar2_3.dll"},
    {u"2.4", WizardModel(19), "Vizpar2_4_A.dll"},
    {u"2.4", 0,               "Vizpar2_3.dll"},
    {u"A.0", 0,               "VizparA_0.dll"},
    {u"A.1", 0,               "VizparA_0.dll"},
}};
// clang-format on

// Whether `model` is in the row's set; a model outside 0..31 is in no set
// (an empty set still takes any model).
bool WizardRowTakesModel(const WizardModuleRow& row, std::int32_t model);
// The index of the first row for this ROM version (whole text, same case) and
// model; nothing when no row fits.
std::optional<std::size_t> SelectWizardRow(std::u16string_view romVersion, std::int32_t model);
// The plug-in's file on this system: the row's base name followed by ".so".
std::string WizardPluginFile(const WizardModuleRow& row);
// Whether the file of row `row` (0-based) is named by an earlier row.
bool WizardModuleListedBefore(std::size_t row);

struct WizardLaunchOptions {
  // The folder the plug-ins are loaded from, with a trailing '/'; empty: the
  // folder of the driver module.
  std::string folder;
  // Asks for the administrator's password (prompt, caption); nothing when
  // cancelled. Unset: a question for up to 8 digits through the current UI
  // services; the settings page passes its masked password form here.
  std::function<std::optional<fiscal::WideString>(const fiscal::WideString&,
                                                  const fiscal::WideString&)>
      askPassword;
};

struct WizardLaunchResult {
  bool shown = false;          // the wizard ran and returned
  fiscal::WideString message;  // for the page's result line; empty: show nothing
};

// Runs the launch on `driver` (the page's driver variant): selection, load,
// preparation, the wizard, and the clean-up (plug-in freed, then ResetMode and
// UnLockKeyboard) whenever the plug-in had been loaded. The page disables
// and re-enables its own controls and refreshes itself after a shown wizard.
WizardLaunchResult LaunchWizard(const fiscal::automation::Variant& driver, const QFont* font,
                                const WizardLaunchOptions& options = {});

}  // namespace quillon
