#pragma once
// Internal to the serial port: a line speed outside the standard table.

#include <cstdint>

namespace fiscal::serial_detail {

// Sets both directions of fd to baudRate; returns 0 or the errno of the refusal.
int SetArbitrarySpeed(int fd, std::uint32_t baudRate) noexcept;
// The output speed fd is set to, in baud; 0 when it cannot be read.
std::uint32_t OutputSpeed(int fd) noexcept;

}  // namespace fiscal::serial_detail
