#pragma once
// Wire bytes written readably: printable characters stand for themselves,
// <STX>, <ETX>, <ENQ>, <ACK>, <XON>, <XOFF>, <ESC> for the control bytes, <0>
// for 0x00 and <hh> for any byte in hexadecimal.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorkel_emu::test {

inline std::vector<std::uint8_t> Wire(std::string_view s) {
  struct Name {
    std::string_view name;
    std::uint8_t value;
  };
  static constexpr Name kNames[] = {{"STX", 0x02}, {"ETX", 0x03},  {"ENQ", 0x05}, {"ACK", 0x06},
                                    {"XON", 0x11}, {"XOFF", 0x13}, {"ESC", 0x1B}, {"0", 0x00}};
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '<') {
      out.push_back(static_cast<std::uint8_t>(s[i]));
      continue;
    }
    const std::size_t end = s.find('>', i);
    if (end == std::string_view::npos) throw std::invalid_argument("unclosed <");
    const std::string_view token = s.substr(i + 1, end - i - 1);
    bool named = false;
    for (const auto& n : kNames)
      if (n.name == token) {
        out.push_back(n.value);
        named = true;
      }
    if (!named) {
      if (token.size() != 2) throw std::invalid_argument(std::string(token));
      out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(token), nullptr, 16)));
    }
    i = end;
  }
  return out;
}

// Bytes shown the same way, for failure messages.
inline std::string Show(const std::vector<std::uint8_t>& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '<') {
      out += static_cast<char>(b);
    } else {
      out += '<';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      out += '>';
    }
  }
  return out;
}

}  // namespace vorkel_emu::test
