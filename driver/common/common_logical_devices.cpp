/*
 * Keeps an ordered list of logical devices with one current index, and moves it to and from a
 * registry key that holds the list's values, with one "Device<N>" subkey per device. Loading and
 * saving both go through an in-memory tree, so the hive is read or replaced in one step. Derived
 * classes add their own values by overriding the empty Load and Save hooks. A device is identified
 * by its number, while the index is only its place in the list; a failed load leaves the list
 * empty.
 */
#include "driver/common/common_logical_devices.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "driver/common/driver_errors.h"

namespace quillon {
namespace {

constexpr char kCurrentDeviceValue[] = "CurrentDevice";
constexpr char kDeviceNameValue[] = "DeviceName";

[[noreturn]] void Fail(const char* what, const AnsiString& key) {
  throw fiscal::ERegistryException(fiscal::AnsiToWide(AnsiString(what) + " '" + key + "'"));
}

// N of a subkey named "Device" + N (any letter case, N in 1..kMaxDeviceNumber
// written without leading zeros); 0 for any other name.
std::int32_t DeviceNumberOf(const AnsiString& name) {
  static constexpr std::string_view kPrefix = "device";
  // At most two digits may follow the prefix, so "Device123" is refused before parsing and n
  // cannot overflow.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 2) return 0;
  // Setting bit 0x20 lowers an ASCII letter, so "DEVICE12" matches and gives 12.
  for (std::size_t i = 0; i < kPrefix.size(); ++i)
    if ((name[i] | 0x20) != kPrefix[i]) return 0;
  std::int32_t n = 0;
  for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  // Refuses "Device0" and "Device07", so that one number has one spelling, the one DeviceKey
  // writes.
  return name[kPrefix.size()] == '0' ? 0 : n;
}

}  // namespace

const AnsiString& DefaultDeviceName() {
  static const AnsiString name = fiscal::WideToAnsi(u"Без названия");
  return name;
}

AnsiString DeviceKey(const AnsiString& key, std::int32_t number) {
  return key + "\\Device" + std::to_string(number);
}

// ---- TCustomLogicalDevice ---------------------------------------------------

TCustomLogicalDevice::TCustomLogicalDevice() : name_(DefaultDeviceName()) {}
TCustomLogicalDevice::~TCustomLogicalDevice() = default;

void TCustomLogicalDevice::LoadFromRegistry(TQelRegistry& reg) {
  try {
    name_ = reg.ReadString(kDeviceNameValue);
  } catch (const fiscal::ERegistryException&) {
    // A missing name becomes empty, not the default name, and the other values are still loaded.
    name_.clear();
  }
  LoadValues(reg);
}

void TCustomLogicalDevice::SaveToRegistry(TQelRegistry& reg) {
  reg.WriteString(kDeviceNameValue, name_);
  SaveValues(reg);
}

void TCustomLogicalDevice::LoadValues(TQelRegistry&) {}
void TCustomLogicalDevice::SaveValues(TQelRegistry&) {}

// Copies the number too, so the target takes on the source's identity; list assignment relies on
// this.
void TCustomLogicalDevice::Assign(const TCustomLogicalDevice& source) {
  deviceEnabled_ = source.deviceEnabled_;
  number_ = source.number_;
  name_ = source.name_;
}

// ---- TCustomLogicalDevices --------------------------------------------------

TCustomLogicalDevices::TCustomLogicalDevices() = default;
TCustomLogicalDevices::~TCustomLogicalDevices() = default;

void TCustomLogicalDevices::Clear() {
  devices_.clear();
  currentIndex_ = -1;
}

TCustomLogicalDevice* TCustomLogicalDevices::GetDevice(std::int32_t index) const noexcept {
  if (index < 0 || index >= GetCount()) return nullptr;
  return devices_[static_cast<std::size_t>(index)].get();
}

// 0 stands for no current device and cannot clash with a real one, as numbers start at 1.
std::int32_t TCustomLogicalDevices::GetCurrentNumber() const noexcept {
  const TCustomLogicalDevice* current = GetCurrent();
  return current ? current->Number() : 0;
}

void TCustomLogicalDevices::SetCurrentIndex(std::int32_t index) {
  if (index < 0 || index >= GetCount()) Abort();
  currentIndex_ = index;
}

TCustomLogicalDevice& TCustomLogicalDevices::AddDevice(
    std::unique_ptr<TCustomLogicalDevice> device) {
  std::int32_t number = 1;
  // Finds the lowest free number. The list need not be in number order, so passes repeat until one
  // meets no clash: with 3, 1, 2 the first pass ends at 3, the second at 4 and the third confirms
  // 4. With 1 and 3 the gap 2 is reused.
  for (bool taken = true; taken;) {
    taken = false;
    for (const auto& other : devices_) {
      if (other->Number() == number) {
        ++number;
        taken = true;
      }
    }
  }
  // Thrown before the list or the selection changes; the refused device is freed with the
  // parameter.
  if (number > kMaxDeviceNumber) throw EErrorDrv(kResultCannotAddDevice);
  device->SetNumber(number);
  devices_.push_back(std::move(device));
  currentIndex_ = GetCount() - 1;
  return *devices_.back();
}

void TCustomLogicalDevices::DeleteCurrent() {
  if (GetCurrent() == nullptr) return;
  devices_.erase(devices_.begin() + currentIndex_);
  // The index stays put, so the following device becomes current. Deleting the last of three moves
  // it from 2 to 1, and deleting the only device gives -1.
  if (currentIndex_ >= GetCount()) currentIndex_ = GetCount() - 1;
}

void TCustomLogicalDevices::SelectByNumber(std::int32_t number) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    if (devices_[static_cast<std::size_t>(i)]->Number() == number) {
      currentIndex_ = i;
      return;
    }
  }
  Abort();
}

void TCustomLogicalDevices::LoadFromRegistry(const AnsiString& key) {
  // Needed although LoadFromStore clears too: a failure while reading the hive would otherwise
  // leave the old list in place.
  Clear();
  // One read of the hive; the load reads the copy.
  TQelRegistry store(fiscal::RootKey::HKEY_CURRENT_USER, fiscal::Registry::kInMemory);
  store.ReplaceTree(key, TQelRegistry(fiscal::RootKey::HKEY_CURRENT_USER));
  LoadFromStore(store, key);
}

void TCustomLogicalDevices::LoadFromStore(TQelRegistry& store, const AnsiString& key) {
  Clear();
  try {
    store.CloseKey();
    if (!store.OpenKey(key, false)) Fail("No logical devices stored under", key);
    std::vector<std::int32_t> numbers;
    for (const AnsiString& name : store.GetKeyNames())
      if (const std::int32_t n = DeviceNumberOf(name)) numbers.push_back(n);
    // Numeric order puts Device2 before Device10, which text order would not.
    std::sort(numbers.begin(), numbers.end());
    for (const std::int32_t n : numbers) {
      // DeviceKey gives the full path, so the key still open from the previous step is closed
      // first.
      store.CloseKey();
      store.OpenKey(DeviceKey(key, n), false);
      TCustomLogicalDevice& device = CreateDevice();
      // The stored number replaces whatever the new device held, so gaps between numbers survive a
      // reload.
      device.SetNumber(n);
      device.LoadFromRegistry(store);
    }
    if (GetCount() == 0) Fail("No logical devices stored under", key);
    store.CloseKey();
    store.OpenKey(key, false);
    currentIndex_ = 0;  // the lowest number, unless the store names another
    try {
      // The store names a number, not an index: with devices 2, 5, 9 a stored 5 selects index 1. A
      // missing value or an unknown number such as 7 keeps index 0.
      const std::int32_t current = store.ReadInteger(kCurrentDeviceValue);
      for (std::int32_t i = 0; i < GetCount(); ++i)
        if (devices_[static_cast<std::size_t>(i)]->Number() == current) currentIndex_ = i;
    } catch (const fiscal::ERegistryException&) {
    }
    LoadListValues(store);
  } catch (...) {
    // Drops the devices read so far, so callers never see half a list.
    Clear();
    throw;
  }
}

// The hive is touched only by the last statement; a failure while the tree is being built leaves
// the stored list as it was.
void TCustomLogicalDevices::SaveToRegistry(const AnsiString& key) {
  TQelRegistry tree(fiscal::RootKey::HKEY_CURRENT_USER, fiscal::Registry::kInMemory);
  if (!tree.OpenKey(key, true)) Fail("Invalid key", key);
  tree.WriteInteger(kCurrentDeviceValue, GetCurrentNumber());
  SaveListValues(tree);
  for (const auto& device : devices_) {
    tree.CloseKey();
    if (!tree.OpenKey(DeviceKey(key, device->Number()), true)) Fail("Invalid key", key);
    device->SaveToRegistry(tree);
  }
  TQelRegistry(fiscal::RootKey::HKEY_CURRENT_USER).ReplaceTree(key, tree);
}

void TCustomLogicalDevices::Assign(const TCustomLogicalDevices& source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (const auto& device : source.devices_) CreateDevice().Assign(*device);
  // A source without a selection is skipped, because SetCurrentIndex refuses -1.
  if (source.currentIndex_ >= 0) SetCurrentIndex(source.currentIndex_);
}

void TCustomLogicalDevices::LoadListValues(TQelRegistry&) {}
void TCustomLogicalDevices::SaveListValues(TQelRegistry&) {}

}  // namespace quillon
