/*
 * Wraps registry access so that Boolean reads and writes swallow standard exceptions, while tree
 * deletion lets them through to the caller.
 */
#include "driver/common/qel_registry.h"

namespace quillon {

bool TQelRegistry::ReadBoolDef(const AnsiString& name, bool defaultValue) {
  try {
    return ReadBool(name);
  } catch (const std::exception&) {
  }
  // Reached when ReadBool threw. A successful read leaves the flag alone, so one check after
  // several reads shows whether any of them fell back.
  defaultUsed_ = true;
  return defaultValue;
}

bool RegReadBool(const AnsiString& key, const AnsiString& name, bool defaultValue) {
  try {
    TQelRegistry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    // Passing false keeps a mere read from creating the key.
    if (reg.OpenKey(key, false)) return reg.ReadBoolDef(name, defaultValue);
  } catch (const std::exception&) {
  }
  return defaultValue;
}

void RegWriteBool(const AnsiString& key, const AnsiString& name, bool value) {
  try {
    TQelRegistry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    if (reg.OpenKey(key, true)) reg.WriteBool(name, value);
  } catch (const std::exception&) {
  }
}

void DeleteKeyTree(const AnsiString& key) {
  TQelRegistry(fiscal::RootKey::HKEY_CURRENT_USER).DeleteKey(key);
}

}  // namespace quillon
