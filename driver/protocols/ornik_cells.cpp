/*
 * Packs the address of a settings-table cell into a command buffer and unpacks a device-type
 * answer into the property bag.
 */
#include "driver/protocols/ornik_cells.h"

#include "driver/common/driver_errors.h"

namespace quillon {

namespace {
constexpr std::size_t kDeviceMetricsLength = 11;
}  // namespace

// The row takes two bytes, high byte first: row 300 (0x012C) gives 0x01, 0x2C.
void PutOrnikCellAddress(Field command, std::uint8_t code, std::int32_t table, std::int32_t row,
                         std::int32_t field) {
  command[0] = code;
  command[1] = static_cast<std::uint8_t>(table);
  command[2] = static_cast<std::uint8_t>(row >> 8);
  command[3] = static_cast<std::uint8_t>(row);
  command[4] = static_cast<std::uint8_t>(field);
}

void StoreOrnikDeviceMetrics(ConstField r, TProperty& p) {
  if (r.size() < kDeviceMetricsLength || r[0] != 0) throw EErrorDrv(kResultUnsupported);
  // Decoded before the first store, so a raise here leaves p as it was.
  const std::int64_t build = BcdToInt(r.subspan(9, 2));
  p.UProtocolVersion = r[1];
  p.UType = r[2];
  p.UModel = r[3];
  p.UMode = r[4] << 8 | r[5];
  p.UMajorVersion = r[6];
  p.UMinorVersion = r[7];
  p.UCodePage = r[8];
  p.UBuild = static_cast<std::int32_t>(build);
  p.UDescription = DeviceToText(r.subspan(kDeviceMetricsLength));
}

}  // namespace quillon
