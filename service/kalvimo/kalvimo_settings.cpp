/*
 * Converts the settings record to INI text and back. One constant table pairs each key with a
 * pointer to the member that holds its value, and both the parser and the serialiser walk it, so a
 * row added there is read and written alike. Loading passes the file's text, or an empty text when
 * reading fails, through the parser over the caller's defaults. Saving builds the whole text
 * first, then makes the folder and replaces the file.
 */
#include "service/kalvimo/kalvimo_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/ini/ini_file.h"
#include "platform/registry/store_files.h"

namespace kalvimo {

namespace {

constexpr std::string_view kMainWnd = "MainWnd";
constexpr std::string_view kConnection = "Connection";

// Every key in the order it is written, with its field.
struct Key {
  std::string_view Section;
  std::string_view Name;
  // Each row of kKeys sets exactly one of these three pointers. The one that is set tells both
  // loops which member to use and how to convert it.
  int TKalvimoSettings::*Value = nullptr;
  int TWindowPlacement::*Placement = nullptr;
  bool TKalvimoSettings::*Flag = nullptr;
};
// clang-format off
constexpr Key kKeys[] = {
    {kMainWnd, "flags", nullptr, &TWindowPlacement::Flags},
    {kMainWnd, "ShowCmd", nullptr, &TWindowPlacement::ShowCmd},
    {kMainWnd, "MinPosX", nullptr, &TWindowPlacement::MinPosX},
    {kMainWnd, "MinPosY", nullptr, &TWindowPlacement::MinPosY},
    {kMainWnd, "MaxPosX", nullptr, &TWindowPlacement::MaxPosX},
    {kMainWnd, "MaxPosY", nullptr, &TWindowPlacement::MaxPosY},
    {kMainWnd, "NormalPosLeft", nullptr, &TWindowPlacement::NormalPosLeft},
    {kMainWnd, "NormalPosTop", nullptr, &TWindowPlacement::NormalPosTop},
    {kMainWnd, "NormalPosRight", nullptr, &TWindowPlacement::NormalPosRight},
    {kMainWnd, "NormalPosBottom", nullptr, &TWindowPlacement::NormalPosBottom},
    {kMainWnd, "ActiveConsole", &TKalvimoSettings::ActiveConsole},
    {kMainWnd, "StatusWidth", &TKalvimoSettings::StatusWidth},
    {kMainWnd, "CatchSend", nullptr, nullptr, &TKalvimoSettings::CatchSend},
    {kMainWnd, "CatchReceive", nullptr, nullptr, &TKalvimoSettings::CatchReceive},
    {kConnection, "Port", &TKalvimoSettings::Port},
    {kConnection, "BaudRate", &TKalvimoSettings::BaudRate},
    {kConnection, "IntTimeout", &TKalvimoSettings::IntTimeout},
    {kConnection, "ExtTimeout", &TKalvimoSettings::ExtTimeout},
};
// clang-format on

// A decimal integer with an optional sign; anything else is no number.
std::optional<int> ParseInt(std::string_view text) {
  // from_chars takes a leading minus but no plus, so one plus is removed first: "+5" gives 5,
  // while "++5" is refused below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters and overflow both give no number: "96x0" stops at the x, so end is not the
  // end of the text.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string KalvimoSettingsPath() {
  std::string base;
  // A variable that is set but empty counts as unset. With neither variable the path is relative
  // to the current directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = ".config";
  return base + "/fiscal-drivers/kalvimo.ini";
}

TKalvimoSettings ParseKalvimoSettings(std::string_view text, const TKalvimoSettings& defaults,
                                      int pageCount) {
  const auto ini = fiscal::ini::IniDocument::Parse(text);
  TKalvimoSettings s = defaults;
  for (const Key& key : kKeys) {
    const auto raw = ini.Get(key.Section, key.Name);
    if (!raw) continue;
    const auto value = ParseInt(*raw);
    if (!value) continue;
    if (key.Value) s.*key.Value = *value;
    if (key.Placement) s.Placement.*key.Placement = *value;
    if (key.Flag) s.*key.Flag = *value != 0;
  }
  // The inner max keeps the upper bound at 0 or more when pageCount is 0, as clamp needs its
  // bounds in order.
  s.ActiveConsole = std::clamp(s.ActiveConsole, 0, std::max(pageCount - 1, 0));
  s.Port = std::clamp(s.Port, 1, kSettingsMaxPort);
  // A number outside the list, such as 38400, falls back to the caller's rate, which is not itself
  // checked against the list.
  if (std::find(kSettingsBaudRates.begin(), kSettingsBaudRates.end(), s.BaudRate) ==
      kSettingsBaudRates.end())
    s.BaudRate = defaults.BaudRate;
  s.IntTimeout = std::max(s.IntTimeout, 0);
  s.ExtTimeout = std::max(s.ExtTimeout, 0);
  return s;
}

std::string SerializeKalvimoSettings(const TKalvimoSettings& s) {
  fiscal::ini::IniDocument ini;
  for (const Key& key : kKeys) {
    // Flag is read without a test, so a row with none of the three pointers would dereference null
    // here.
    const int value = key.Value       ? s.*key.Value
                      : key.Placement ? s.Placement.*key.Placement
                                      : (s.*key.Flag ? 1 : 0);
    ini.Set(key.Section, key.Name, std::to_string(value));
  }
  return ini.Serialize("\n");
}

TKalvimoSettings LoadKalvimoSettings(const std::string& path, const TKalvimoSettings& defaults,
                                     int pageCount) {
  const fiscal::store_files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  // The defaults go through the parser here too, so they get the same limits as values from a
  // file.
  if (fd.get() < 0 || !fiscal::store_files::ReadAll(fd.get(), text))
    return ParseKalvimoSettings("", defaults, pageCount);
  return ParseKalvimoSettings(text, defaults, pageCount);
}

std::optional<std::string> SaveKalvimoSettings(const std::string& path,
                                               const TKalvimoSettings& settings) {
  namespace files = fiscal::store_files;
  const std::string text = SerializeKalvimoSettings(settings);
  if (!files::MakeDirs(files::DirOf(path), 0700) ||
      !files::WriteFileAtomically(path, text, 0600, true))
    return path + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace kalvimo
