#pragma once
// The registry store: the settings tree the drivers keep, with the operations
// of the class library's TRegistry that the system uses.
//
// Two hives are text files:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/fiscal-drivers/registry/user.reg
//                       ($HOME/.config when XDG_CONFIG_HOME is unset)
//   HKEY_LOCAL_MACHINE  /etc/fiscal-drivers/registry/machine.reg
//   HKEY_CLASSES_ROOT   the key "Software\Classes" of the machine hive
// FISCAL_REGISTRY_DIR, when set, holds both user.reg and machine.reg.
//
// File format (UTF-8, one section per key, the key's path as written first):
//   [Software\ORNIK\Drivers\5.0]
//   "Name"="text"             escapes: \" \\ \n \r
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff
//   @="..."                   the key's default (unnamed) value
// Lines starting with ';' and blank lines are ignored. The file is outside
// input: a line that does not parse is skipped and the rest is still read.
//
// Every operation reads the hive from disk under a shared flock of
// "<hive>.lock"; every change is read-modify-write under the exclusive lock and
// is saved atomically (temporary file in the same directory, fsync, rename), so
// other processes see either the old or the new store, never half of one.
//
// Names and values are AnsiString (code page 1251) like the rest of the driver
// family. Key paths and value names are case-insensitive (Latin and Cyrillic)
// and keep the spelling they were created with. A path starting with '\' is
// absolute (from the root key); any other path is relative to the open key.
//
// Missing values, as TRegistry: ReadString gives ""; ReadInteger, ReadBool and
// ReadBinaryData throw ERegistryException. A value of another type throws in
// every Read. Writes without an open key go to the root key's own values.
// Writes throw ERegistryException when the hive cannot be saved.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace fiscal {

enum class RootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

enum class RegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class Registry {
 public:
  explicit Registry(RootKey root = RootKey::HKEY_CURRENT_USER);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  RootKey GetRootKey() const noexcept { return root_; }
  // Also closes the open key.
  void SetRootKey(RootKey root);

  // Opens `key` (absolute or relative, see above). With canCreate a missing key
  // is created (with its parents) and saved; false when the key is missing and
  // not created, or when the path is invalid (empty component or control
  // character) or the hive cannot be saved.
  bool OpenKey(const AnsiString& key, bool canCreate);
  void CloseKey() noexcept;
  // Path of the open key as created, without a leading '\'; "" for the root.
  AnsiString CurrentPath() const;

  bool KeyExists(const AnsiString& key) const;
  bool ValueExists(const AnsiString& name) const;
  RegDataType GetDataType(const AnsiString& name) const;  // rdUnknown when missing

  AnsiString ReadString(const AnsiString& name) const;
  void WriteString(const AnsiString& name, const AnsiString& value);
  std::int32_t ReadInteger(const AnsiString& name) const;
  void WriteInteger(const AnsiString& name, std::int32_t value);
  // Stored as an integer 0/1; any non-zero integer reads as true.
  bool ReadBool(const AnsiString& name) const;
  void WriteBool(const AnsiString& name, bool value);
  std::vector<std::uint8_t> ReadBinaryData(const AnsiString& name) const;
  void WriteBinaryData(const AnsiString& name, const std::vector<std::uint8_t>& data);

  // Names of the open key's subkeys and values, in the spelling they were created with.
  std::vector<AnsiString> GetKeyNames() const;
  std::vector<AnsiString> GetValueNames() const;

  // Deletes the key with all its subkeys; false when it does not exist. Deleting
  // the open key (or one of its parents) closes it.
  bool DeleteKey(const AnsiString& key);
  bool DeleteValue(const AnsiString& name);

  // Path of the hive file the root key lives in (for tools and tests).
  static std::string HiveFile(RootKey root);

 private:
  RootKey root_;
  std::string currentPath_;  // UTF-8, original spelling, no leading '\'
  bool keyOpen_ = false;
};

}  // namespace fiscal
