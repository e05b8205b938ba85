#pragma once
// The registry store: the settings tree the drivers keep, with the operations
// of the class library's TRegistry that the system uses.
//
// Hives are text files:
//   user     $XDG_CONFIG_HOME/fiscal-drivers/registry/user.reg
//            ($HOME/.config when XDG_CONFIG_HOME is unset)
//   overlay  machine-overlay.reg beside the user hive: this user's writes to
//            HKEY_LOCAL_MACHINE that the machine hive refused
//   machine  /etc/fiscal-drivers/registry/machine.reg
// FISCAL_REGISTRY_DIR, when set, holds all three.
//
// What each root key shows, and where its writes go:
//   HKEY_CURRENT_USER   the user hive.
//   HKEY_LOCAL_MACHINE  the overlay read before the machine hive: keys of both
//                       are listed, and a value in the overlay hides the
//                       machine's value of that name. Writes go to the machine
//                       hive; when it refuses them (permission denied, read-only
//                       file system) they go to the overlay, as Windows' per-user
//                       virtual store does for a normal user.
//   HKEY_CLASSES_ROOT   the keys under "Software\Classes": those of the user
//                       hive first, then those HKEY_LOCAL_MACHINE shows. Writes
//                       (class registrations) go to the machine hive; when it
//                       refuses them, to the user hive's Software\Classes.
// Deleting a key or value removes it from every hive of the root that takes
// this user's writes; what the machine hive holds and refuses to give up stays
// visible (DeleteKey and DeleteValue answer true only when they removed
// something). In the same way a tree replaced in the overlay still shows the
// machine's keys below it.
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
// Every operation reads the hives from disk. Every change is
// read-modify-write under an exclusive flock of "<hive>.lock" and is saved
// atomically (temporary file in the same directory, fsync, rename), so other
// processes see either the old or the new store, never half of one; readers
// therefore need no lock.
//
// A registry made with kInMemory keeps a store of its own in memory and never
// touches the files: a tree is built or read there and moved to or from the
// files in one step with ReplaceTree.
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
#include <memory>
#include <string>
#include <vector>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace fiscal {

namespace registry_file {
struct Hive;
}

enum class RootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

enum class RegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class Registry {
 public:
  struct InMemoryTag {};
  static constexpr InMemoryTag kInMemory{};

  explicit Registry(RootKey root = RootKey::HKEY_CURRENT_USER);
  // A store in memory (see above): empty, or holding `contents` (paths below
  // the root), such as a hive parsed from text.
  Registry(RootKey root, InMemoryTag);
  Registry(RootKey root, InMemoryTag, registry_file::Hive&& contents);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;

  bool InMemory() const noexcept { return memory_ != nullptr; }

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

  // Makes the key `key` (absolute or relative to the open key, never the root)
  // with all its subkeys and values a copy of what `source` shows at the same
  // path below its root, in one step: on the files one atomic save of one hive, so readers
  // and a crash see the old tree or the new one, never a mix. A key that
  // `source` lacks is removed. Throws ERegistryException when the path is
  // invalid or the hive cannot be saved; the old tree then stays whole.
  void ReplaceTree(const AnsiString& key, const Registry& source);

  // Path of the hive file a root key's writes go to first (the machine hive
  // for HKEY_CLASSES_ROOT), and of the overlay (for tools and tests).
  static std::string HiveFile(RootKey root);
  static std::string OverlayHiveFile();

 private:
  RootKey root_;
  std::string currentPath_;  // UTF-8, original spelling, no leading '\'
  bool keyOpen_ = false;
  std::unique_ptr<registry_file::Hive> memory_;  // kInMemory: the store, paths below the root
};

}  // namespace fiscal
