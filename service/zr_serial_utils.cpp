/*
 * Builds the list of selectable serial ports from the system's port entries, dropping ttyS devices
 * that have no UART. Each remaining port gets a "COMn" text, and its number is read back from that
 * text by the same parser that callers can use for names of their own.
 */
#include "service/zr_serial_utils.h"

#include <charconv>
#include <fstream>

#include "platform/serial/serial_port.h"

namespace fiscal::service {

namespace {

// A ttyS device whose UART type the kernel reports as 0 (unknown) has no
// hardware behind it; every other device counts as present.
bool HasNoUart(const std::string& path, const std::string& ttyClassDir) {
  constexpr std::string_view kPrefix = "/dev/ttyS";
  if (!path.starts_with(kPrefix)) return false;
  // "/dev/ttyS0" leads to "<dir>/ttyS0/type". If that file is missing or unreadable the extraction
  // fails, and the port counts as present.
  std::ifstream type(ttyClassDir + "/" + path.substr(5) + "/type");
  int value = -1;
  return type >> value && value == 0;
}

}  // namespace

std::optional<int> ComNumberOf(std::u16string_view name) {
  if (name.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    const char16_t c =
        name[i] >= u'a' && name[i] <= u'z' ? static_cast<char16_t>(name[i] - 32) : name[i];
    if (c != u"COM"[i]) return std::nullopt;
  }
  std::string digits;
  for (char16_t c : name.substr(3)) {
    if (c > 0x7F) return std::nullopt;
    digits += static_cast<char>(c);
  }
  int n = 0;
  const char* begin = digits.data();
  // from_chars takes a minus but no plus, so a leading plus is stepped over.
  if (!digits.empty() && digits[0] == '+') ++begin;
  const auto r = std::from_chars(begin, digits.data() + digits.size(), n);
  // Rejects a number beyond int as well as trailing characters, as in "COM3x".
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
  return n;
}

void GetSerialPortList(std::vector<TPortItem>& strings, const std::string& ttyClassDir) {
  for (const SerialPortEntry& port : ListSerialPorts()) {
    if (HasNoUart(port.Path, ttyClassDir)) continue;
    TPortItem item;
    item.Text = AsciiToWide("COM" + std::to_string(port.ComNumber));
    item.Number = ComNumberOf(item.Text);
    strings.push_back(std::move(item));
  }
}

}  // namespace fiscal::service
