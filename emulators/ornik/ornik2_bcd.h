#pragma once
// Packed BCD fields of the emulated ORNIK 2.x register (two digits a byte,
// most significant first).

#include <cstddef>
#include <cstdint>

#include "emulators/ornik/ornik_emulator.h"

namespace ornik_emu {

inline std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

inline void PutBcd(std::uint64_t value, Bytes& out, std::size_t at, std::size_t count) {
  for (std::size_t i = count; i-- > 0;) {
    out[at + i] = Bcd(static_cast<int>(value % 100));
    value /= 100;
  }
}

inline std::uint64_t GetBcd(const Bytes& in, std::size_t at, std::size_t count) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < count; ++i) v = v * 100 + (in[at + i] >> 4) * 10 + (in[at + i] & 15);
  return v;
}

// Every nibble of the field is a digit.
inline bool ValidBcd(const Bytes& in, std::size_t at, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if ((in[at + i] >> 4) > 9 || (in[at + i] & 15) > 9) return false;
  return true;
}

}  // namespace ornik_emu
