#pragma once
// The driver object for a logical device's protocol setting: one row per
// protocol number, each naming the class and its maker. A row without a maker
// makes the base TInternal, on which every operation raises -12.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "driver/protocols/internal.h"

namespace quillon {

using TInternalMaker = std::unique_ptr<TInternal> (*)(TProperty& properties, TLocalServer* link);

struct TProtocolMaker {
  std::int32_t Protocol;       // the logical device's protocol setting
  std::string_view ClassName;  // the class the row makes
  TInternalMaker Make;         // null: the base object
};

inline constexpr std::size_t kProtocolCount = 4;
using TProtocolMakers = std::span<const TProtocolMaker>;

// Rows 0..3 in protocol order.
TProtocolMakers ProtocolMakers() noexcept;

// A new driver object for `protocol` on `properties`, exchanging through
// `link` (null: the process-wide link); -6/-67 for a protocol outside 0..3.
// The caller then copies the device's AccessPassword and UseAccessPassword
// into it.
std::unique_ptr<TInternal> CreateInternal(std::int32_t protocol, TProperty& properties,
                                          TLocalServer* link = nullptr);
// The same from another table of kProtocolCount rows (tests).
std::unique_ptr<TInternal> CreateInternal(TProtocolMakers makers, std::int32_t protocol,
                                          TProperty& properties, TLocalServer* link = nullptr);

}  // namespace quillon
