/*
 * Finds the configured default password and keeps one reference-counted property bag for the
 * process. Each create must be paired with a free, because the last free destroys the bag along
 * with whatever earlier references point to. The mutex covers the pointer and the count, not the
 * bag's contents.
 */
#include "driver/common/property_bag.h"

#include <memory>
#include <mutex>

#include "platform/registry/registry.h"

namespace quillon {
namespace {

bool PlausiblePassword(const AnsiString& text) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::mutex bagMutex;
std::unique_ptr<TProperty> bag;
int bagUsers = 0;

}  // namespace

AnsiString DefaultPassword() {
  for (auto root : {fiscal::RootKey::HKEY_CURRENT_USER, fiscal::RootKey::HKEY_LOCAL_MACHINE}) {
    try {
      fiscal::Registry reg(root);
      if (!reg.OpenKey(kSettingsKey, false)) continue;
      if (reg.GetDataType(kDefaultPasswordValue) != fiscal::RegDataType::rdString) continue;
      AnsiString value = reg.ReadString(kDefaultPasswordValue);
      if (PlausiblePassword(value)) return value;
    } catch (const std::exception&) {
      // An unreadable store counts as no setting.
    }
  }
  return kFactoryPassword;
}

TProperty& CreateProperty() {
  std::lock_guard lock(bagMutex);
  // Built before the count rises, so a throwing constructor adds no user.
  if (!bag) bag = std::make_unique<TProperty>();
  ++bagUsers;
  return *bag;
}

void FreeProperty() noexcept {
  std::lock_guard lock(bagMutex);
  // A surplus call at zero is ignored.
  if (bagUsers > 0 && --bagUsers == 0) bag.reset();
}

TProperty* Property() noexcept {
  std::lock_guard lock(bagMutex);
  return bag.get();
}

}  // namespace quillon
