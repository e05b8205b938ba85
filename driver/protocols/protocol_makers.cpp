#include "driver/protocols/protocol_makers.h"

namespace quillon {

const TProtocolMakers& ProtocolMakers() {
  // Each protocol class puts its maker in its row.
  static constexpr TProtocolMakers kMakers = {
      nullptr,  // 0 ORNIK 1.x
      nullptr,  // 1 ORNIK 2.x
      nullptr,  // 2 Vorkel
      nullptr,  // 3 Shtrih
  };
  return kMakers;
}

}  // namespace quillon
