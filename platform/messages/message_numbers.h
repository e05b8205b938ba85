#pragma once
// Message numbers the drivers' threads exchange, with their Windows values
// (logs and tools that show them keep the familiar numbers).

#include <cstdint>

namespace fiscal {

inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_TIMER = 0x0113;  // 275
inline constexpr std::uint32_t WM_USER = 0x0400;   // 1024

// Requests to an exchange thread and its answers.
inline constexpr std::uint32_t WM_TECH_OPENPORT = WM_USER + 52;   // 1076
inline constexpr std::uint32_t WM_TECH_CLOSEPORT = WM_USER + 53;  // 1077
inline constexpr std::uint32_t WM_TECH_RXCHAR = WM_USER + 54;     // 1078
inline constexpr std::uint32_t WM_TECH_QUIT = WM_USER + 55;       // 1079
inline constexpr std::uint32_t WM_TECH_DONE = WM_USER + 56;       // 1080
inline constexpr std::uint32_t WM_TECH_EXCHANGE = WM_USER + 58;   // 1082

}  // namespace fiscal
