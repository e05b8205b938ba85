/*
 * Turns the arguments into a settings record and fills its gaps from the registry store. Two
 * tables drive the work: one maps switch words to start modes, the other ties each option to its
 * field and its stored value, so parsing and completing walk the same rows. ParseCommandLine has
 * to run first, because CompleteSettings takes an empty field to mean "not given". Both report
 * trouble by throwing EBadCommandLine through Bad.
 */
#include "server/quillsrv_settings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "driver/remote/quillsrv_link.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace quillsrv {
namespace {

struct TSwitch {
  const char* Name;
  TStartMode Mode;
};

// EMBEDDING is what the class's start on demand is also called.
constexpr TSwitch kSwitches[] = {
    {"REGSERVER", TStartMode::RegServer},
    {"UNREGSERVER", TStartMode::UnregServer},
    {"AUTOMATION", TStartMode::Automation},
    {"EMBEDDING", TStartMode::Automation},
};

struct TOption {
  const char* Name;
  // A pointer to member, so that one loop can fill whichever field the row names.
  std::string TQuillsrvSettings::*Field;
  const char* ValueName;  // in the registry store
};

// A row added here is picked up by ParseCommandLine and CompleteSettings alike; UsageText spells
// the options out separately.
constexpr TOption kOptions[] = {
    {"--socket", &TQuillsrvSettings::SocketPath, "Socket"},
    {"--listen", &TQuillsrvSettings::Listen, "Listen"},
    {"--cert", &TQuillsrvSettings::CertificateFile, "CertificateFile"},
    {"--key", &TQuillsrvSettings::KeyFile, "KeyFile"},
    {"--client-ca", &TQuillsrvSettings::ClientAuthorityFile, "ClientAuthorityFile"},
};

constexpr const char* kSettingsKey = "\\Software\\ORNIK\\Quillsrv";

[[noreturn]] void Bad(const std::string& text) { throw EBadCommandLine(fiscal::Utf8ToWide(text)); }

std::string Upper(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
  // of UTF-8 text can be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The switch an argument names, or nothing.
std::optional<TStartMode> SwitchOf(std::string_view arg) {
  // The two-dash form is tested first; otherwise "--automation" would lose one dash and match
  // nothing. "--socket" is stripped too, but SOCKET is no switch, so it falls through to the
  // options.
  if (arg.starts_with("--")) {
    arg.remove_prefix(2);
  } else if (arg.starts_with('/') || arg.starts_with('-')) {
    arg.remove_prefix(1);
  }
  const std::string name = Upper(arg);
  for (const TSwitch& s : kSwitches) {
    if (name == s.Name) return s.Mode;
  }
  return std::nullopt;
}

// A value of the settings key: the current user's when set, else the
// machine's; empty when neither has one. The store's text is code page 1251.
std::string StoredSetting(const char* valueName) {
  for (const fiscal::RootKey root :
       {fiscal::RootKey::HKEY_CURRENT_USER, fiscal::RootKey::HKEY_LOCAL_MACHINE}) {
    fiscal::Registry registry(root);
    // A missing key, a value of another type and an empty string all lead on to the next root, so
    // an empty user value does not hide the machine's.
    if (!registry.OpenKey(kSettingsKey, false)) continue;
    if (registry.GetDataType(valueName) != fiscal::RegDataType::rdString) continue;
    const fiscal::AnsiString value = registry.ReadString(valueName);
    if (!value.empty()) return fiscal::WideToUtf8(fiscal::AnsiToWide(value));
  }
  return {};
}

}  // namespace

TQuillsrvSettings ParseCommandLine(const std::vector<std::string>& args) {
  TQuillsrvSettings settings;
  std::optional<TStartMode> mode;
  auto setMode = [&](TStartMode m, const std::string& arg) {
    // Only a different mode conflicts: AUTOMATION with EMBEDDING passes, as both mean Automation,
    // while REGSERVER with --version is refused.
    if (mode && *mode != m) Bad("conflicting switch: " + arg);
    mode = m;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const auto m = SwitchOf(arg)) {
      setMode(*m, arg);
      continue;
    }
    if (arg == "--version") {
      setMode(TStartMode::Version, arg);
      continue;
    }
    const TOption* option = nullptr;
    for (const TOption& o : kOptions) {
      if (arg == o.Name) option = &o;
    }
    if (option == nullptr) Bad("unknown argument: " + arg);
    // An empty value is refused here, since CompleteSettings would later take it for an option
    // left out.
    if (i + 1 >= args.size() || args[i + 1].empty()) Bad(arg + " needs a value");
    // The increment steps over the value so that it is not parsed as an argument. A repeated
    // option overwrites the earlier value.
    settings.*(option->Field) = args[++i];
  }
  settings.Mode = mode.value_or(TStartMode::Serve);
  return settings;
}

void CompleteSettings(TQuillsrvSettings& settings) {
  for (const TOption& o : kOptions) {
    std::string& field = settings.*(o.Field);
    if (field.empty()) field = StoredSetting(o.ValueName);
  }
  if (settings.SocketPath.empty()) settings.SocketPath = quillon::DefaultQuillsrvSocketPath();
  // Checked only after the fill, so the address and the three files may come partly from the
  // command line and partly from the store.
  if (!settings.Listen.empty()) {
    if (settings.CertificateFile.empty() || settings.KeyFile.empty() ||
        settings.ClientAuthorityFile.empty()) {
      Bad("listening on " + settings.Listen +
          " needs the server's certificate, its key and the clients' authority"
          " (--cert, --key, --client-ca or CertificateFile, KeyFile, ClientAuthorityFile)");
    }
  }
}

const char* UsageText() {
  return "usage: quillsrv [REGSERVER | UNREGSERVER | AUTOMATION | EMBEDDING]\n"
         "                [--socket PATH] [--listen HOST:PORT --cert FILE --key FILE"
         " --client-ca FILE]\n"
         "       quillsrv --version\n";
}

}  // namespace quillsrv
