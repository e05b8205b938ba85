#pragma once
// The service program's settings file, kalvimo.ini in
// $XDG_CONFIG_HOME/fiscal-drivers/ (UTF-8): the main window's placement and
// console choices and the register connection, read when the window is
// created and written when it closes.
//
// A key that is absent, or whose value is not a number, keeps the value the
// window or the control has at that moment; values out of range are limited
// so that the control accepts them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kalvimo {

// The fields of the platform's window-placement record.
struct TWindowPlacement {
  int Flags = 0;
  int ShowCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int MinPosX = -1;
  int MinPosY = -1;
  int MaxPosX = -1;
  int MaxPosY = -1;
  int NormalPosLeft = 0;
  int NormalPosTop = 0;
  int NormalPosRight = 0;
  int NormalPosBottom = 0;
  bool operator==(const TWindowPlacement&) const = default;
};

inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;

struct TKalvimoSettings {
  TWindowPlacement Placement;
  int ActiveConsole = 0;  // 0 information, 1 sent bytes, 2 received bytes
  int StatusWidth = 161;
  bool CatchSend = true;
  bool CatchReceive = true;
  int Port = 1;
  int BaudRate = 9600;
  int IntTimeout = 1000;
  int ExtTimeout = 30000;
  bool operator==(const TKalvimoSettings&) const = default;
};

// Baud rates the file may set.
inline constexpr std::array<int, 4> kSettingsBaudRates = {9600, 19200, 57600, 115200};
inline constexpr int kSettingsMaxPort = 24;

// $XDG_CONFIG_HOME/fiscal-drivers/kalvimo.ini ($HOME/.config when unset).
std::string KalvimoSettingsPath();

// The settings in `text` over `defaults`, limited as the window needs:
// ActiveConsole to 0..pageCount-1, Port to 1..24, BaudRate only when one of
// the four, negative time-outs raised to 0.
TKalvimoSettings ParseKalvimoSettings(std::string_view text, const TKalvimoSettings& defaults,
                                      int pageCount);
// The file's text: every key in its order, integers in decimal, Booleans as
// 1 and 0.
std::string SerializeKalvimoSettings(const TKalvimoSettings& settings);

// Reads the file; a file that is missing or cannot be read leaves `defaults`.
TKalvimoSettings LoadKalvimoSettings(const std::string& path, const TKalvimoSettings& defaults,
                                     int pageCount);
// Writes the file atomically (a temporary file moved into place, 0600),
// creating its folder. On failure the old file stays and the reason is
// returned.
std::optional<std::string> SaveKalvimoSettings(const std::string& path,
                                               const TKalvimoSettings& settings);

}  // namespace kalvimo
