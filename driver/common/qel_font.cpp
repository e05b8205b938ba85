/*
 * Fills a caller's font attributes from one registry key, taking a name or number only when its
 * stored type matches, so that the caller's own defaults stand in for whatever is missing.
 */
#include "driver/common/qel_font.h"

#include "platform/registry/registry.h"

namespace quillon {

namespace {

constexpr char kFontKey[] = "\\Software\\ORNIK";

std::optional<std::int32_t> ReadIntegerValue(const fiscal::Registry& reg, const char* name) {
  if (reg.GetDataType(name) != fiscal::RegDataType::rdInteger) return std::nullopt;
  return reg.ReadInteger(name);
}

// The type is tested first, so ReadBool runs only on an integer value; an absent or differently
// typed one gives false, which is why a style, unlike a number, does not keep its former state.
bool ReadFlag(const fiscal::Registry& reg, const char* name) {
  return reg.GetDataType(name) == fiscal::RegDataType::rdInteger && reg.ReadBool(name);
}

}  // namespace

void LoadFontFromRegistry(TQelFontAttributes& font) {
  try {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(kFontKey, true)) return;
    if (reg.GetDataType("FontName") == fiscal::RegDataType::rdString)
      font.Name = reg.ReadString("FontName");
    if (auto v = ReadIntegerValue(reg, "FontSize")) font.Size = *v;
    if (auto v = ReadIntegerValue(reg, "FontColor")) font.Color = *v;
    if (auto v = ReadIntegerValue(reg, "FontCharset")) font.Charset = *v;
    font.Bold = ReadFlag(reg, "FontfsBold");
    font.Italic = ReadFlag(reg, "FontfsItalic");
    font.Underline = ReadFlag(reg, "FontfsUnderline");
    font.StrikeOut = ReadFlag(reg, "FontfsStrikeOut");
    reg.CloseKey();
  } catch (const fiscal::ERegistryException&) {
    // A store that cannot be read leaves the font as it was.
  }
}

}  // namespace quillon
