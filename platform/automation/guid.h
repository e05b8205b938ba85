/*
 * Defines the 128-bit identifier value, its parser from braced text and the well-known interface
 * ids. Literals go through the same parser at compile time as run-time text does, so both follow
 * one set of format rules.
 */
#pragma once
// Class and interface identifiers.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fiscal::automation {

struct GUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // Compares the fields in declaration order and also supplies equality.
  constexpr auto operator<=>(const GUID&) const noexcept = default;
};

namespace guid_detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Empty text gives 0, and digits beyond sixteen would push the high ones out; the calls below pass
// at most eight.
constexpr std::optional<std::uint64_t> Hex(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}
}  // namespace guid_detail

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required); nullopt otherwise.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
  // The length test comes first, since the indexing after it relies on it: 32 digits, 4 hyphens
  // and 2 braces make 38.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    return std::nullopt;
  GUID g;
  const auto d1 = guid_detail::Hex(text.substr(1, 8));
  const auto d2 = guid_detail::Hex(text.substr(10, 4));
  const auto d3 = guid_detail::Hex(text.substr(15, 4));
  if (!d1 || !d2 || !d3) return std::nullopt;
  g.data1 = static_cast<std::uint32_t>(*d1);
  g.data2 = static_cast<std::uint16_t>(*d2);
  g.data3 = static_cast<std::uint16_t>(*d3);
  // Start of each byte's two digits, stepping over the hyphen at 24. For IID_IUnknown, offset 20
  // reads "C0" into data4[0] and offset 22 reads "00" into data4[1].
  constexpr std::size_t kOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = guid_detail::Hex(text.substr(kOffsets[i], 2));
    if (!byte) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(*byte);
  }
  return g;
}

// A literal identifier; a malformed literal does not compile.
consteval GUID Guid(const char* text) {
  const auto g = ParseGuid(std::string_view(text));
  // A throw cannot be part of a constant expression, so reaching it stops compilation.
  if (!g) throw "malformed GUID literal";
  return *g;
}

// Upper-case text form with braces.
std::string GuidToString(const GUID& guid);

constexpr GUID IID_NULL{};
inline constexpr GUID IID_IUnknown = Guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr GUID IID_IDispatch = Guid("{00020400-0000-0000-C000-000000000046}");
inline constexpr GUID IID_IClassFactory = Guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr GUID IID_ISpecifyPropertyPages = Guid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");

}  // namespace fiscal::automation
