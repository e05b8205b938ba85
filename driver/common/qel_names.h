#pragma once
// Display names of ports, baud rates and protocols for the settings page and
// the device search.

#include "platform/text/text.h"

namespace quillon {

// Baud-rate index (as in the exchange threads' baud-rate table) -> "9600";
// empty for an unknown index.
fiscal::AnsiString BaudRateToStr(int index);
// 12 -> "COM 12".
fiscal::AnsiString PortToStr(int port);
// Protocol index 0..3 -> its name; empty for an unknown index.
fiscal::AnsiString ProtocolToStr(int index);

}  // namespace quillon
