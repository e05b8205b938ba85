#pragma once
// Fields of the shared blocks: packed little-endian integers, 8-bit texts of
// a fixed field size, and the owning-process records both blocks carry.
// Internal to the client registry and the port table.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/common/ipc_clients.h"

namespace quillon::ipc_block {

// Little-endian on the host's own order, without a loop per byte: the scans
// of the tables read these fields many times per operation.
template <class T>
T ReadLE(const std::byte* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof v == 4)
      v = static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
    if constexpr (sizeof v == 8)
      v = static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(v)));
  }
  return v;
}
template <class T>
void WriteLE(std::byte* at, T v) {
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof v == 4)
      v = static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
    if constexpr (sizeof v == 8)
      v = static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(v)));
  }
  std::memcpy(at, &v, sizeof v);
}
inline std::int32_t ReadI32(const std::byte* at) { return ReadLE<std::int32_t>(at); }
inline void WriteI32(std::byte* at, std::int32_t value) { WriteLE(at, value); }
inline std::uint64_t ReadU64(const std::byte* at) { return ReadLE<std::uint64_t>(at); }
inline void WriteU64(std::byte* at, std::uint64_t value) { WriteLE(at, value); }

// A text field of `field` bytes: up to its NUL, at most field - 1 characters.
inline std::string_view ReadText(const std::byte* at, std::size_t field) {
  const char* text = reinterpret_cast<const char*>(at);
  return {text, ::strnlen(text, field - 1)};
}
inline void WriteText(std::byte* at, std::size_t field, std::string_view text) {
  std::memset(at, 0, field);
  std::memcpy(at, text.data(), std::min(text.size(), field - 1));
}

// An owning-process record (kIpcOwnerRecordSize bytes).
inline TIpcOwner ReadOwner(const std::byte* at) { return {ReadI32(at), ReadU64(at + 4)}; }
inline void WriteOwner(std::byte* at, const TIpcOwner& owner) {
  WriteI32(at, owner.pid);
  WriteU64(at + 4, owner.startTime);
}

}  // namespace quillon::ipc_block
