// Where the equipment server is: its socket and the client's settings for a
// named machine.

#include "driver/remote/quillsrv_link.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "driver/common/qel_utils.h"
#include "driver/remote/quillsrv_support.h"
#include "platform/registry/registry.h"

namespace quillon {
namespace {

constexpr const char* kServerSettingsKey = "\\Software\\ORNIK\\Drivers\\5.0\\Server";

// Value names of the client's settings.
constexpr const char* kSettingSocket = "Socket";
constexpr const char* kSettingPort = "Port";
constexpr const char* kSettingCertificateFile = "CertificateFile";
constexpr const char* kSettingKeyFile = "KeyFile";
constexpr const char* kSettingAuthorityFile = "AuthorityFile";

constexpr fiscal::RootKey kSettingsRoots[] = {fiscal::RootKey::HKEY_CURRENT_USER,
                                              fiscal::RootKey::HKEY_LOCAL_MACHINE};

// A text setting: the user's value, else the computer's; nothing when neither
// has it (or it cannot be read as text).
std::optional<AnsiString> ReadTextSetting(const char* setting) {
  for (auto root : kSettingsRoots) {
    try {
      fiscal::Registry reg(root);
      if (!reg.OpenKey(kServerSettingsKey, false) || !reg.ValueExists(setting)) continue;
      if (reg.GetDataType(setting) != fiscal::RegDataType::rdString) continue;
      return reg.ReadString(setting);
    } catch (const std::exception&) {
      // An unreadable store counts as one without the value.
    }
  }
  return std::nullopt;
}

// A port number 1..65535 from decimal digits; nothing otherwise.
std::optional<std::uint16_t> ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> ReadPortSetting() {
  for (auto root : kSettingsRoots) {
    try {
      fiscal::Registry reg(root);
      if (!reg.OpenKey(kServerSettingsKey, false) || !reg.ValueExists(kSettingPort)) continue;
      switch (reg.GetDataType(kSettingPort)) {
        case fiscal::RegDataType::rdInteger: {
          const std::int32_t value = reg.ReadInteger(kSettingPort);
          if (value > 0 && value <= 65535) return static_cast<std::uint16_t>(value);
          break;
        }
        case fiscal::RegDataType::rdString:
          if (auto port = ParsePort(reg.ReadString(kSettingPort))) return port;
          break;
        default:
          break;
      }
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// Settings hold code page 1251 text; the file system takes UTF-8.
std::string SettingPath(const char* setting) {
  const auto value = ReadTextSetting(setting);
  return value ? fiscal::WideToUtf8(fiscal::AnsiToWide(*value)) : std::string();
}

bool IsThisComputer(const AnsiString& name) {
  if (name.empty() || name == ".") return true;
  const WideString wide = fiscal::AnsiToWide(name);
  if (SameNameNoCase(wide, u"localhost")) return true;
  const AnsiString self = GetComputerNameStr();
  return !self.empty() && SameNameNoCase(wide, fiscal::AnsiToWide(self));
}

}  // namespace

std::string DefaultQuillsrvSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != 0)
    return std::string(runtime) + "/fiscal-drivers/quillsrv.sock";
  return "/tmp/fiscal-drivers-" + std::to_string(::getuid()) + "/quillsrv.sock";
}

TQuillsrvEndpoint ResolveQuillsrvMachine(const AnsiString& machineName) {
  TQuillsrvEndpoint endpoint;
  AnsiString host = machineName;
  std::optional<std::uint16_t> port;
  bool portGiven = false;
  // "name:port", "[v6 address]:port" or "[v6 address]"; a bare v6 address
  // (more than one ':') has no port.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close != AnsiString::npos) {
      const AnsiString rest = host.substr(close + 1);
      host = host.substr(1, close - 1);
      if (!rest.empty()) {
        portGiven = true;
        port = rest.front() == ':' ? ParsePort(rest.substr(1)) : std::nullopt;
      }
    }
  } else if (const auto colon = host.rfind(':');
             colon != AnsiString::npos && host.find(':') == colon) {
    portGiven = true;
    port = ParsePort(host.substr(colon + 1));
    host.resize(colon);
  }

  if (!portGiven && IsThisComputer(host)) {
    endpoint.Kind = TQuillsrvEndpoint::TKind::Unix;
    endpoint.SocketPath = SettingPath(kSettingSocket);
    if (endpoint.SocketPath.empty()) endpoint.SocketPath = DefaultQuillsrvSocketPath();
    return endpoint;
  }

  endpoint.Kind = TQuillsrvEndpoint::TKind::Tls;
  endpoint.Host = fiscal::WideToUtf8(fiscal::AnsiToWide(host));
  if (portGiven) {
    // A port that is no port number cannot be reached: 0 makes the connect fail.
    endpoint.Port = port.value_or(0);
  } else {
    endpoint.Port = ReadPortSetting().value_or(kQuillsrvDefaultPort);
  }
  endpoint.CertificateFile = SettingPath(kSettingCertificateFile);
  endpoint.KeyFile = SettingPath(kSettingKeyFile);
  endpoint.AuthorityFile = SettingPath(kSettingAuthorityFile);
  return endpoint;
}

}  // namespace quillon
