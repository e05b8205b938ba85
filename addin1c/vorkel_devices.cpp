/*
 * Keeps the list of numbered devices in the registry and finds places in it by number. Reading
 * goes subkey by subkey into a vector that stays sorted at each insert, so the binary search can
 * be used while the list is still growing. Saving takes the other way: the whole tree is first
 * built in memory and then put in place of the stored one in a single call.
 */
#include "addin1c/vorkel_devices.h"

#include <algorithm>
#include <charconv>

namespace fiscal::addin1c {

namespace {

const char* const kDefaultDevNumber = "DefaultDevNumber";

// The end check refuses trailing text, and std::from_chars itself refuses leading blanks, a plus
// sign and values beyond 32 bits: "12" gives 12, while "12a", " 12" and "" are refused.
bool ParseNumber(const AnsiString& text, std::int32_t& number) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), number);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

const AnsiString& GetDevicesKeyPath() {
  static const AnsiString path = "SOFTWARE\\Velmora\\VorkelFPrt1C\\Devices";
  return path;
}

WideString TSettingsSet::GetCaption(bool isDefault) const {
  return AsciiToWide(std::to_string(Number)) + (isDefault ? u"*. " : u". ") + Name;
}

// Needs `devices` sorted by Number. With devices 1, 3 and 7, number 3 gives {1, true}, 4 gives {2,
// false} and 9 gives {3, false}, the end of the list.
TInsertIndex FindInsertIndex(const std::vector<TSettingsSet>& devices, std::int32_t number) {
  const auto it =
      std::lower_bound(devices.begin(), devices.end(), number,
                       [](const TSettingsSet& s, std::int32_t n) { return s.Number < n; });
  return {static_cast<std::size_t>(it - devices.begin()),
          it != devices.end() && it->Number == number};
}

TDeviceList ReadDevices() {
  TDeviceList list;
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey("\\" + GetDevicesKeyPath(), false)) return list;
  // A default that is absent or unreadable leaves 0, and the devices are still read.
  if (reg.ValueExists(kDefaultDevNumber)) {
    try {
      list.DefaultDevNumber = reg.ReadInteger(kDefaultDevNumber);
    } catch (const ERegistryException&) {
    }
  }
  for (const AnsiString& name : reg.GetKeyNames()) {
    std::int32_t number = 0;
    if (!ParseNumber(name, number)) continue;
    Registry sub(RootKey::HKEY_LOCAL_MACHINE);
    if (!sub.OpenKey("\\" + GetDevicesKeyPath() + "\\" + name, false)) continue;
    try {
      // The device is completed before it enters the list, so one failing value drops it whole
      // instead of leaving it half filled.
      TSettingsSet set(number, AnsiToWide(sub.ReadString("")));
      set.PortNum = sub.ReadInteger("PortNum");
      set.BaudRate = sub.ReadInteger("BaudRate");
      set.InternalTimeout = sub.ReadInteger("InternalTimeout");
      set.ExternalTimeout = sub.ReadInteger("ExternalTimeout");
      set.ErrLogging = sub.ReadBool("ErrLogging");
      // Different subkey names can give one number, such as "7" and "07"; the one listed first is
      // kept.
      const TInsertIndex at = FindInsertIndex(list.Devices, number);
      if (!at.Found)
        list.Devices.insert(list.Devices.begin() + static_cast<std::ptrdiff_t>(at.Index),
                            std::move(set));
    } catch (const ERegistryException&) {
    }
  }
  return list;
}

void SaveDevices(const TDeviceList& list) {
  Registry tree(RootKey::HKEY_LOCAL_MACHINE, Registry::kInMemory);
  const AnsiString root = "\\" + GetDevicesKeyPath();
  tree.OpenKey(root, true);
  // No default is stored as an absent value, which ReadDevices turns back into 0.
  if (list.DefaultDevNumber > 0) tree.WriteInteger(kDefaultDevNumber, list.DefaultDevNumber);
  for (const TSettingsSet& set : list.Devices) {
    tree.OpenKey(root + "\\" + std::to_string(set.Number), true);
    tree.WriteString("", WideToAnsi(set.Name));
    tree.WriteInteger("PortNum", set.PortNum);
    tree.WriteInteger("BaudRate", set.BaudRate);
    tree.WriteInteger("InternalTimeout", set.InternalTimeout);
    tree.WriteInteger("ExternalTimeout", set.ExternalTimeout);
    tree.WriteInteger("ErrLogging", set.ErrLogging ? 1 : 0);
  }
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  reg.ReplaceTree(root, tree);
}

}  // namespace fiscal::addin1c
