#pragma once
// The wizards' registry helpers: an integer read that falls back to a default,
// and the last active tab of a wizard's tab control, kept per user.

#include <cstdint>

#include "platform/registry/registry.h"

class QTabWidget;

namespace quillon::wizards {

// The user key that keeps the wizards' last tabs.
inline constexpr char kWizardFormKey[] = "\\Software\\ORNIK\\5.0\\ECRs\\Zelto\\WizardForm";

class TQelRegistry : public fiscal::Registry {
 public:
  using fiscal::Registry::Registry;

  // The integer value `name`; `defaultValue` when it is missing, of another
  // type or cannot be read, and then ReadFailed() is true. Raises nothing.
  std::int32_t ReadIntegerDef(const fiscal::AnsiString& name, std::int32_t defaultValue) noexcept;
  bool ReadFailed() const noexcept { return readFailed_; }

 private:
  bool readFailed_ = false;
};

// The value's name for a tab control: its object name followed by
// "_ActivePage".
fiscal::AnsiString ActivePageValueName(const QTabWidget& pages);

// Makes the saved tab active; a missing value selects the first tab, an index
// no tab has leaves the active tab as it is.
void LoadActivePage(TQelRegistry& registry, QTabWidget& pages);
// Stores the index of the active tab (raises ERegistryException when the
// store cannot be saved).
void SaveActivePage(TQelRegistry& registry, const QTabWidget& pages);

// The same with the key opened here: without creating it for the load,
// creating it for the save. Neither raises: the last tab is a convenience, and
// a store that cannot be read or saved only loses it.
void LoadWizardActivePage(QTabWidget& pages) noexcept;
void SaveWizardActivePage(const QTabWidget& pages) noexcept;

}  // namespace quillon::wizards
