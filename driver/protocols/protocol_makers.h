#pragma once
// The protocol object a logical device makes for each protocol number
// (0 ORNIK 1.x, 1 ORNIK 2.x, 2 Vorkel, 3 Shtrih: kKvProtocol...).

#include <array>
#include <cstdint>
#include <memory>

namespace quillon {

class TProperty;

// What a logical device needs of its protocol object: the device hands it
// the access password and its switch when it makes the object and on every
// change of either.
class IDeviceProtocol {
 public:
  virtual ~IDeviceProtocol() = default;
  virtual void SetAccessPassword(std::int32_t value) = 0;
  virtual void SetUseAccessPassword(bool value) = 0;
};

// Makes the protocol object with the driver's property bag (null for a list
// made without one).
using TProtocolMaker = std::unique_ptr<IDeviceProtocol> (*)(TProperty* properties);

inline constexpr std::size_t kProtocolCount = 4;
using TProtocolMakers = std::array<TProtocolMaker, kProtocolCount>;

// The driver's table, one row per protocol number. A row without a maker
// makes no object: the device then has none.
const TProtocolMakers& ProtocolMakers();

}  // namespace quillon
