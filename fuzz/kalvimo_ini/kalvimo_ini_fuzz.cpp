// The service program's settings file on arbitrary bytes: reading never
// crashes, every value it hands the window is within the window's limits,
// and what it writes reads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/kalvimo/kalvimo_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvimo;
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr int kPages = 3;
  const TKalvimoSettings defaults;
  const TKalvimoSettings s = ParseKalvimoSettings(text, defaults, kPages);
  if (s.ActiveConsole < 0 || s.ActiveConsole >= kPages) std::abort();
  if (s.Port < 1 || s.Port > kSettingsMaxPort) std::abort();
  if (std::find(kSettingsBaudRates.begin(), kSettingsBaudRates.end(), s.BaudRate) ==
      kSettingsBaudRates.end())
    std::abort();
  if (s.IntTimeout < 0 || s.ExtTimeout < 0) std::abort();
  if (ParseKalvimoSettings(SerializeKalvimoSettings(s), defaults, kPages) != s) std::abort();
  return 0;
}
