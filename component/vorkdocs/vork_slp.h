#pragma once
// Bytes of .slp layout files: little-endian 32-bit integers, one-byte
// Booleans (written 255 or 0), one-byte lengths and UTF-16 code units.

#include <cstdint>
#include <iosfwd>

#include "platform/text/text.h"

namespace vorkdocs {

class TVorkSlpReader {
 public:
  explicit TVorkSlpReader(std::istream& in) noexcept : in_(in) {}

  // EVorkStreamReadError when the stream ends early.
  std::int32_t Int32();
  std::uint32_t UInt32() { return static_cast<std::uint32_t>(Int32()); }
  std::uint8_t Byte();
  bool Boolean() { return Byte() != 0; }
  char16_t CodeUnit();

  // Bounds on the tree being read: EVorkTmplInvalidFormat past them.
  void EnterGroup();
  void LeaveGroup() noexcept { --depth_; }
  void CountItem();

 private:
  void Read(unsigned char* bytes, std::size_t size);
  std::istream& in_;
  int depth_ = 0;
  int items_ = 0;
};

class TVorkSlpWriter {
 public:
  explicit TVorkSlpWriter(std::ostream& out) noexcept : out_(out) {}
  void Int32(std::int32_t value);
  void UInt32(std::uint32_t value) { Int32(static_cast<std::int32_t>(value)); }
  void Byte(std::uint8_t value);
  void Boolean(bool value) { Byte(value ? 255 : 0); }
  void CodeUnit(char16_t value);

 private:
  std::ostream& out_;
};

}  // namespace vorkdocs
