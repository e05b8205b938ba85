/*
 * Turns numeric settings into display text, by lookup in constant tables or, for ports, by
 * formatting the number.
 */
#include "driver/common/qel_names.h"

#include <array>
#include <string>

namespace quillon {

namespace {

// Indexed by the exchange threads' baud-rate index.
constexpr std::array<const char*, 24> kBaudRateNames = {
    "110",   "300",   "600",    "1200",   "2400",   "4800",   "7200",   "9600",
    "12800", "14400", "19200",  "28800",  "38400",  "56000",  "57600",  "62500",
    "76800", "92160", "115200", "128000", "230400", "256000", "460800", "921600",
};

// Indexed by the logical device's protocol setting.
constexpr std::array<const char16_t*, 4> kProtocolNames = {
    u"ОРНИК 1.X",
    u"ОРНИК 2.X",
    u"Велмора",
    u"Штрих-М",
};

}  // namespace

fiscal::AnsiString BaudRateToStr(int index) {
  // The array's operator[] does not check its index, so both ends are tested here; index 7 gives
  // "9600" and index 24 gives an empty string.
  if (index < 0 || index >= static_cast<int>(kBaudRateNames.size())) return {};
  return kBaudRateNames[static_cast<std::size_t>(index)];
}

fiscal::AnsiString PortToStr(int port) { return "COM " + std::to_string(port); }

fiscal::AnsiString ProtocolToStr(int index) {
  if (index < 0 || index >= static_cast<int>(kProtocolNames.size())) return {};
  // The table holds UTF-16 text, so the name is converted to the driver's 8-bit code page on each
  // call.
  return fiscal::WideToAnsi(kProtocolNames[static_cast<std::size_t>(index)]);
}

}  // namespace quillon
