#pragma once
// Orders byte strings as map keys. The same order as the vector's own <=>,
// written with std::lexicographical_compare because g++ 12 reports a false
// -Wstringop-overread inside the inlined <=> of optimised builds.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fiscal_emu {

struct BytesLess {
  bool operator()(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
};

}  // namespace fiscal_emu
