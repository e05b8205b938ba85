#pragma once
// Number, version, host and message-box helpers of the driver.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/common/driver_errors.h"  // EAbort
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

// Rounds `value` to a multiple of `step`: cut toward zero, then, unless the
// value lies within 1e-6 of the cut, moved one step away from zero by mode
// 0 (when the fraction of value/step is above 0.444444) or mode 1 (always);
// any other mode keeps the cut. A step that is not a positive finite number
// gives the value back unchanged.
double RoundToStep(double value, double step, std::uint8_t mode);

// True when value lies in [minimum - 0.00095, maximum + 0.00095] and
// value x 10^decimals lies within 0.00095 of a whole number.
bool CheckFloatValue(double value, double minimum, double maximum, std::int32_t decimals);

// Bit i set for each true element i; elements past bit 31 are ignored.
std::int32_t BoolsToMask(const std::vector<bool>& bools);

// The computer's name: the host name up to its first '.', at most 15
// characters; empty when it cannot be read.
AnsiString GetComputerNameStr();

// The version "a.b.c.d" this module was built with. False (and `text`
// untouched) when the module carries no valid version.
bool GetSelfVersion(AnsiString& text);

// The version "a.b.c.d" carried by a module file of this system (its
// embedded version stamp). Raises EAbort when the file cannot be read or
// carries no version.
AnsiString GetFileVersionText(const std::string& fileName);

// The folder of the module that holds this code (the driver library, not the
// host program), with a trailing '/'. A path in the file system's encoding.
std::string GetModulePath();

// Shows a message box through the current UI services: the application's
// title as caption, `flags` as for the system's message box (fiscal::mb);
// returns the button (fiscal::mb::ID...).
int AppMessageBox(const AnsiString& text, std::uint32_t flags);

}  // namespace quillon
