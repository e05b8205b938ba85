#pragma once
// What the ORNIK 1.x and 2.x classes share beyond the error map: the address
// of a settings-table cell in a 0x46 / 0x50 command and the device-type
// answer of 0xA5.

#include <cstddef>
#include <cstdint>

#include "driver/common/data_codec.h"
#include "driver/common/property_bag.h"

namespace quillon {

// Command code, table, row (high byte first) and field: the first
// kOrnikCellHeader bytes of `command`.
inline constexpr std::size_t kOrnikCellHeader = 5;
void PutOrnikCellAddress(Field command, std::uint8_t code, std::int32_t table, std::int32_t row,
                         std::int32_t field);

// The device-type answer into the U... properties: at least 11 bytes, byte 0
// zero, else -12 and nothing changes.
void StoreOrnikDeviceMetrics(ConstField answer, TProperty& properties);

}  // namespace quillon
