#pragma once
// The registers the component knows: model names and firmware tags as the
// identification reply carries them, and what each one tells about protocol
// generation, coding, versions and the EKLZ journal.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "component/vorkfprtvcl/vork_types.h"

namespace vorkfprt {

struct TVorkModelRow {
  std::u16string_view Name;      // written by the register in code page 866
  std::string_view FirmwareTag;  // the firmware version begins with it
  TVorkEcrModel Model;
  TVorkCodingType Coding;
  int EcrVersion;               // major * 256 + minor
  std::string_view ParseTag;    // the build version follows it; empty: none
  int Generation;
  bool EKLZSupported;
};

// In search order: the rows of one model name are tried as listed.
std::span<const TVorkModelRow> ModelTable() noexcept;

// The row for a model name and firmware version (raw bytes, up to their 0x00);
// nullptr when the name is unknown or none of its tags matches.
const TVorkModelRow* FindModelRow(std::span<const std::uint8_t> name,
                                  std::span<const std::uint8_t> firmware) noexcept;

// The version written after Tag at the start of Text, as major * 256 + minor
// ("3.2" gives 0x302, "5" gives 0x500); 0 when Text does not begin with Tag.
int ParseVersionSuffix(std::string_view text, std::string_view tag) noexcept;

// A model name in code page 866 (the bytes the register sends).
std::string ModelNameBytes(std::u16string_view name);

}  // namespace vorkfprt
