#pragma once
// Logical devices in general: a named, numbered device and the list that owns
// them, with their store under a registry key of HKEY_CURRENT_USER:
//   key              "CurrentDevice" (integer): Number of the current device,
//                    and the list's own values (see LoadListValues)
//   key\Device<N>    "DeviceName" (string) and the device's own values, one
//                    subkey per device, N its Number in decimal
// The driver's concrete classes (which values a device keeps, which object it
// makes) derive from these.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/qel_registry.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

// "Без названия": the name of a new device.
const AnsiString& DefaultDeviceName();

// Numbers are 1..kMaxDeviceNumber: a load reads the subkeys of these numbers.
inline constexpr std::int32_t kMaxDeviceNumber = 99;

// The subkey of device `number` below `key`.
AnsiString DeviceKey(const AnsiString& key, std::int32_t number);

class TCustomLogicalDevice {
 public:
  TCustomLogicalDevice();
  virtual ~TCustomLogicalDevice();
  TCustomLogicalDevice(const TCustomLogicalDevice&) = delete;
  TCustomLogicalDevice& operator=(const TCustomLogicalDevice&) = delete;

  // Whether the device's port is connected: run-time state, never stored.
  bool DeviceEnabled() const noexcept { return deviceEnabled_; }
  void SetDeviceEnabled(bool value) noexcept { deviceEnabled_ = value; }
  // 0 until a list gives it one.
  std::int32_t Number() const noexcept { return number_; }
  void SetNumber(std::int32_t value) noexcept { number_ = value; }
  const AnsiString& Name() const noexcept { return name_; }
  void SetName(AnsiString value) { name_ = std::move(value); }

  // `reg` is open at the device's key. Loading never raises for a value: a
  // missing or unreadable one gives its fallback ("DeviceName": empty).
  void LoadFromRegistry(TQelRegistry& reg);
  void SaveToRegistry(TQelRegistry& reg);

 protected:
  // The derived class's own values; here nothing.
  virtual void LoadValues(TQelRegistry& reg);
  virtual void SaveValues(TQelRegistry& reg);

 public:
  // Copies DeviceEnabled, Number and Name.
  virtual void Assign(const TCustomLogicalDevice& source);

 private:
  bool deviceEnabled_ = false;
  std::int32_t number_ = 0;
  AnsiString name_;
};

class TCustomLogicalDevices {
 public:
  TCustomLogicalDevices();
  virtual ~TCustomLogicalDevices();
  TCustomLogicalDevices(const TCustomLogicalDevices&) = delete;
  TCustomLogicalDevices& operator=(const TCustomLogicalDevices&) = delete;

  // Makes a device of the derived class and adds it (AddDevice): it becomes
  // current.
  virtual TCustomLogicalDevice& CreateDevice() = 0;

  // Frees every device; no device is current.
  void Clear();
  std::int32_t GetCount() const noexcept { return static_cast<std::int32_t>(devices_.size()); }
  // Null when the index is outside the list.
  TCustomLogicalDevice* GetDevice(std::int32_t index) const noexcept;
  // Null when no device is current.
  TCustomLogicalDevice* GetCurrent() const noexcept { return GetDevice(currentIndex_); }
  // 0 when no device is current.
  std::int32_t GetCurrentNumber() const noexcept;

  // -1 when no device is current.
  std::int32_t CurrentIndex() const noexcept { return currentIndex_; }
  // Raises the silent abort (EAbort) unless 0 <= index < count.
  void SetCurrentIndex(std::int32_t index);
  // The list is locked against editing: in memory only.
  bool LockDevices() const noexcept { return lockDevices_; }
  void SetLockDevices(bool value) noexcept { lockDevices_ = value; }

  // Appends the device, makes it current and gives it the smallest number of
  // at least 1 that no other device has. When that number would be above
  // kMaxDeviceNumber (it could not be read back) raises EErrorDrv -7 and
  // adds nothing (the device is freed).
  TCustomLogicalDevice& AddDevice(std::unique_ptr<TCustomLogicalDevice> device);
  // Frees the current device; the one after it becomes current, else the
  // last one. Nothing happens when none is current.
  void DeleteCurrent();
  // Makes the device with this number current; raises EAbort when there is none.
  void SelectByNumber(std::int32_t number);

  // Replaces the list by the devices stored under `key`, in increasing number
  // order, from one read of the hive. "CurrentDevice" names the current one;
  // when it is missing or names no loaded device the lowest-numbered device
  // is current. Raises ERegistryException, leaving the list empty, when the
  // key is missing or holds no device.
  void LoadFromRegistry(const AnsiString& key);
  // The same from a store already read (a registry in memory, say).
  void LoadFromStore(TQelRegistry& store, const AnsiString& key);
  // Replaces the tree of `key` with the list in one atomic save of the hive:
  // a device removed from the list loses its subkey. Raises when a value
  // cannot be written or the hive cannot be saved; the stored tree then stays
  // as it was.
  void SaveToRegistry(const AnsiString& key);

  // Makes this list a copy of `source`: its devices, in order, and its
  // current index.
  void Assign(const TCustomLogicalDevices& source);

 protected:
  // The list's own values in its key (`reg` open there): read when the
  // devices have loaded, written with them. Here nothing.
  virtual void LoadListValues(TQelRegistry& reg);
  virtual void SaveListValues(TQelRegistry& reg);

 private:
  std::vector<std::unique_ptr<TCustomLogicalDevice>> devices_;
  std::int32_t currentIndex_ = -1;
  bool lockDevices_ = false;
};

}  // namespace quillon
