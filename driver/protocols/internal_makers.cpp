/*
 * Turns a protocol number into a driver object by using the number as an index into a constant
 * table of function pointers. The call without a table passes the built-in one to the overload
 * that checks the range, picks the row and runs its maker. Static assertions tie the table's order
 * and size to the protocol numbers at compile time.
 */
#include "driver/protocols/internal_makers.h"

#include "driver/protocols/ornik1.h"
#include "driver/protocols/ornik2.h"
#include "driver/protocols/shtrih.h"
#include "driver/protocols/velmora.h"

namespace quillon {
namespace {

// Gives every class a maker of the same pointer type, since a constructor's address cannot be
// taken.
template <class T>
std::unique_ptr<TInternal> MakeOf(TProperty& properties, TLocalServer* link) {
  return std::make_unique<T>(properties, link);
}

// Each protocol class fills its row with its maker.
constexpr TProtocolMaker kProtocolMakers[] = {
    {0, "TInternalOrnik_1_x", &MakeOf<TInternalOrnik_1_x>},
    {1, "TInternalOrnik_2_x", &MakeOf<TInternalOrnik_2_x>},
    {2, "TInternalVelmora", &MakeOf<TInternalVelmora>},
    {3, "TInternalShtrih", &MakeOf<TInternalShtrih>},
};

constexpr bool RowsInProtocolOrder() {
  for (std::size_t i = 0; i < std::size(kProtocolMakers); ++i)
    if (kProtocolMakers[i].Protocol != static_cast<std::int32_t>(i)) return false;
  return true;
}
static_assert(RowsInProtocolOrder());

}  // namespace

TProtocolMakers ProtocolMakers() noexcept { return kProtocolMakers; }
static_assert(std::size(kProtocolMakers) == kProtocolCount);

std::unique_ptr<TInternal> CreateInternal(std::int32_t protocol, TProperty& properties,
                                          TLocalServer* link) {
  return CreateInternal(kProtocolMakers, protocol, properties, link);
}

std::unique_ptr<TInternal> CreateInternal(TProtocolMakers makers, std::int32_t protocol,
                                          TProperty& properties, TLocalServer* link) {
  // The check comes before the cast: -1 would otherwise become a huge index, and the span's
  // operator[] need not check it.
  if (protocol < 0 || protocol >= static_cast<std::int32_t>(makers.size()))
    throw EErrorDrv(kResultInvalidValue, kParamProtocol);
  const TProtocolMaker& row = makers[static_cast<std::size_t>(protocol)];
  if (row.Make != nullptr) return row.Make(properties, link);
  return std::make_unique<TInternal>(properties, link);
}

}  // namespace quillon
