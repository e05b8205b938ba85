#pragma once
// Small registry routines of the driver: a registry that remembers when a
// Boolean read fell back to its default, and one-call Boolean reads, writes
// and tree deletion under HKEY_CURRENT_USER.

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

class TQelRegistry : public fiscal::Registry {
 public:
  using Registry::Registry;

  // Set by ReadBoolDef when it gave its default; only the caller clears it.
  bool DefaultUsed() const noexcept { return defaultUsed_; }
  void SetDefaultUsed(bool value) noexcept { defaultUsed_ = value; }

  // The stored Boolean (an integer, non-zero = true) of the open key; the
  // default when the value is missing or is not an integer. Never raises.
  bool ReadBoolDef(const AnsiString& name, bool defaultValue);

 private:
  bool defaultUsed_ = false;
};

// Opens `key` under HKEY_CURRENT_USER without creating it and reads through
// ReadBoolDef; any failure gives the default.
bool RegReadBool(const AnsiString& key, const AnsiString& name, bool defaultValue);
// Opens or creates `key` and writes the value as integer 0 or 1; failures are ignored.
void RegWriteBool(const AnsiString& key, const AnsiString& name, bool value);
// Deletes `key` under HKEY_CURRENT_USER with all its subkeys and values, in
// one save of the hive. Raises ERegistryException when the hive cannot be saved.
void DeleteKeyTree(const AnsiString& key);

}  // namespace quillon
