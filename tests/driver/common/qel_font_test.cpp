// The settings page's font, read from the registry store.
#include "driver/common/qel_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

class FontFromRegistry : public ::testing::Test {
 protected:
  fiscal::test::TempDir dir_{"qel_font"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
};

TEST_F(FontFromRegistry, PresentValuesOverrideAndStylesAreReset) {
  {
    // The block ends the registry object before the font is loaded, so the loader opens the key by
    // itself.
    fiscal::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", true));
    reg.WriteString("FontName", "Courier New");
    reg.WriteInteger("FontSize", 10);
    reg.WriteInteger("FontColor", 0x0000FF);
    reg.WriteBool("FontfsBold", true);
    reg.WriteBool("FontfsItalic", false);
    reg.WriteBool("FontfsStrikeOut", true);
  }
  TQelFontAttributes font;
  font.Name = "Sans";
  font.Size = 8;
  font.Charset = 204;
  // Both styles start on for different reasons: Italic has a stored false that must win, while
  // Underline has no stored value and can be switched off only by the reset.
  font.Italic = true;
  font.Underline = true;
  LoadFontFromRegistry(font);
  EXPECT_EQ(font.Name, "Courier New");
  EXPECT_EQ(font.Size, 10);
  EXPECT_EQ(font.Color, 0x0000FF);
  EXPECT_EQ(font.Charset, 204) << "absent: left as it was";
  EXPECT_TRUE(font.Bold);
  EXPECT_FALSE(font.Italic);
  EXPECT_FALSE(font.Underline) << "the style is cleared before the flags are read";
  EXPECT_TRUE(font.StrikeOut);
}

TEST_F(FontFromRegistry, MissingKeyIsCreatedAndWrongTypesAreSkipped) {
  TQelFontAttributes font;
  font.Name = "Sans";
  font.Size = 9;
  // Starts on to show that the styles are cleared even when the key holds no values.
  font.Bold = true;
  LoadFontFromRegistry(font);
  EXPECT_EQ(font.Name, "Sans");
  EXPECT_EQ(font.Size, 9);
  EXPECT_FALSE(font.Bold);
  fiscal::Registry reg;
  // The load itself made the key, which is what lets the open below succeed without creating it.
  EXPECT_TRUE(reg.KeyExists("\\Software\\ORNIK"));

  ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", false));
  // Each value is stored under the wrong type. Name and Size keep what they had, and the text "1"
  // must not count as true for Bold.
  reg.WriteString("FontSize", "twelve");
  reg.WriteInteger("FontName", 5);
  reg.WriteString("FontfsBold", "1");
  LoadFontFromRegistry(font);
  EXPECT_EQ(font.Name, "Sans");
  EXPECT_EQ(font.Size, 9);
  EXPECT_FALSE(font.Bold);
}

}  // namespace
}  // namespace quillon
