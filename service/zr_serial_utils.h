#pragma once
// The serial ports a user may choose from: "COMn" items carrying n.

#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace fiscal::service {

struct TPortItem {
  WideString Text;            // "COM3"
  std::optional<int> Number;  // 3; none for a name without a number
};

// Appends one item per serial port of this computer (the port map and the
// devices present); `strings` is not cleared first. Serial devices of the
// ttyS family whose kernel driver found no UART behind them are left out.
// `ttyClassDir` is where the kernel describes terminals (tests move it).
void GetSerialPortList(std::vector<TPortItem>& strings,
                       const std::string& ttyClassDir = "/sys/class/tty");

// n of "COMn" (any case, n a decimal integer), else none.
std::optional<int> ComNumberOf(std::u16string_view name);

}  // namespace fiscal::service
