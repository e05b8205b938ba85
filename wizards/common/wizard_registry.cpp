/*
 * Reads and stores the index of a tab control's active tab under the current user's key, with a
 * noexcept pair that opens the key and swallows errors around LoadActivePage and SaveActivePage.
 */
#include "wizards/common/wizard_registry.h"

#include <QTabWidget>

namespace quillon::wizards {

std::int32_t TQelRegistry::ReadIntegerDef(const fiscal::AnsiString& name,
                                          std::int32_t defaultValue) noexcept {
  try {
    if (ValueExists(name)) return ReadInteger(name);
  } catch (...) {
  }
  // Reached when the value is missing and when reading throws; a later good read does not reset
  // the flag.
  readFailed_ = true;
  return defaultValue;
}

fiscal::AnsiString ActivePageValueName(const QTabWidget& pages) {
  return fiscal::AnsiString((pages.objectName() + QStringLiteral("_ActivePage")).toLatin1());
}

void LoadActivePage(TQelRegistry& registry, QTabWidget& pages) {
  const int index = registry.ReadIntegerDef(ActivePageValueName(pages), 0);
  // A control without tabs saves -1, which this range test rejects on loading.
  if (index >= 0 && index < pages.count()) pages.setCurrentIndex(index);
}

void SaveActivePage(TQelRegistry& registry, const QTabWidget& pages) {
  registry.WriteInteger(ActivePageValueName(pages), pages.currentIndex());
}

void LoadWizardActivePage(QTabWidget& pages) noexcept {
  try {
    TQelRegistry registry(fiscal::RootKey::HKEY_CURRENT_USER);
    if (registry.OpenKey(kWizardFormKey, false)) {
      LoadActivePage(registry, pages);
    } else if (pages.count() > 0) {
      pages.setCurrentIndex(0);
    }
  } catch (...) {
    if (pages.count() > 0) pages.setCurrentIndex(0);
  }
}

void SaveWizardActivePage(const QTabWidget& pages) noexcept {
  try {
    TQelRegistry registry(fiscal::RootKey::HKEY_CURRENT_USER);
    if (registry.OpenKey(kWizardFormKey, true)) SaveActivePage(registry, pages);
  } catch (...) {
  }
}

}  // namespace quillon::wizards
