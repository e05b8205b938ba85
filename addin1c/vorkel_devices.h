#pragma once
// The add-in's logical devices: numbered connection settings kept under
// HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\VorkelFPrt1C\Devices, one subkey per
// device named by its number, and the number of the default device.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace fiscal::addin1c {

const AnsiString& GetDevicesKeyPath();

struct TSettingsSet {
  TSettingsSet(std::int32_t number, WideString name) : Number(number), Name(std::move(name)) {}

  std::int32_t Number;
  WideString Name;
  std::int32_t PortNum = 1;
  std::int32_t BaudRate = 9600;
  std::int32_t InternalTimeout = 1000;
  std::int32_t ExternalTimeout = 30000;
  bool ErrLogging = true;

  // "3. Name", or "3*. Name" for the default device.
  WideString GetCaption(bool isDefault) const;
};

struct TDeviceList {
  std::int32_t DefaultDevNumber = 0;  // 0: none
  std::vector<TSettingsSet> Devices;  // sorted by Number
};

// Position of `number` in the sorted list: found, or where it belongs.
struct TInsertIndex {
  std::size_t Index = 0;
  bool Found = false;
};
TInsertIndex FindInsertIndex(const std::vector<TSettingsSet>& devices, std::int32_t number);

// The stored devices; subkeys whose name is not a decimal number or whose
// values cannot be read are left out.
TDeviceList ReadDevices();

// Replaces the stored list with `list` in one atomic save: afterwards the key
// holds exactly these devices, or, when the save fails (ERegistryException),
// still the old ones.
void SaveDevices(const TDeviceList& list);

}  // namespace fiscal::addin1c
