/*
 * Checks the driver's registry helpers against a store kept in a temporary folder: reading
 * booleans with a default, boolean calls that swallow failures, and the removal of a key tree. The
 * fixture points FISCAL_REGISTRY_DIR at that folder, so a test sees only the keys it wrote. Values
 * are written through one object and read through another, which shows that they outlive the
 * object that wrote them.
 */
#include "driver/common/qel_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class QelRegistryTest : public ::testing::Test {
 protected:
  // The order matters: dir_ is taken from temp_ and env_ from dir_. Destruction runs backwards, so
  // the folder outlives the variable that names it.
  fiscal::test::TempDir temp_{"qelreg"};
  std::string dir_ = temp_.String();
  fiscal::test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", dir_};
};

TEST_F(QelRegistryTest, ReadBoolDefFallsBackOnlyWithoutAnInteger) {
  {
    TQelRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", true));
    reg.WriteInteger("Zero", 0);
    reg.WriteInteger("One", 1);
    reg.WriteInteger("Five", 5);
    reg.WriteInteger("Negative", -1);
    reg.WriteString("Text", "1");
    reg.WriteBinaryData("Bytes", {1});
  }
  // For the stored integers the default is the opposite of the expected result, so a wrong
  // fallback shows. Zero with default true must give false, and any other integer, -1 included,
  // gives true.
  struct Case {
    const char* name;
    bool defaultValue;
    bool expected;
    bool defaultUsed;
  };
  // clang-format off
  const Case cases[] = {
      {"Zero", true, false, false},     {"One", false, true, false},
      {"Five", false, true, false},     {"Negative", false, true, false},
      {"Missing", true, true, true},    {"Missing", false, false, true},
      {"Text", false, false, true},     {"Bytes", true, true, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new object for each row, because a default used in one row would leave the flag set for
    // the next.
    TQelRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", false));
    EXPECT_EQ(reg.ReadBoolDef(c.name, c.defaultValue), c.expected) << c.name;
    EXPECT_EQ(reg.DefaultUsed(), c.defaultUsed) << c.name;
  }
  // The flag stays set until the caller clears it.
  TQelRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", false));
  reg.ReadBoolDef("Missing", false);
  reg.ReadBoolDef("One", false);
  EXPECT_TRUE(reg.DefaultUsed());
  reg.SetDefaultUsed(false);
  EXPECT_FALSE(reg.DefaultUsed());
}

TEST_F(QelRegistryTest, BooleanCallsNeverRaise) {
  EXPECT_TRUE(RegReadBool("\\Software\\Missing", "Flag", true));
  EXPECT_FALSE(fs::exists(dir_ + "/user.reg"));  // a read creates nothing

  RegWriteBool("\\Software\\ORNIK\\Drivers", "Flag", true);
  EXPECT_TRUE(RegReadBool("\\Software\\ORNIK\\Drivers", "Flag", false));
  RegWriteBool("\\Software\\ORNIK\\Drivers", "Flag", false);
  EXPECT_FALSE(RegReadBool("\\Software\\ORNIK\\Drivers", "Flag", true));
  {
    fiscal::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\Drivers", false));
    EXPECT_EQ(reg.ReadInteger("Flag"), 0);
  }
  RegWriteBool("\\Software\\Bad\\\\Key", "Flag", true);  // an invalid key is ignored

  // A store that cannot be saved: the write is ignored, the value stays.
  fs::remove(dir_ + "/user.reg.lock");
  // A folder under the lock file's name cannot be opened as a file, which makes the save fail. The
  // file left by the earlier writes had to be removed first.
  fs::create_directory(dir_ + "/user.reg.lock");
  EXPECT_NO_THROW(RegWriteBool("\\Software\\ORNIK\\Drivers", "Flag", true));
  EXPECT_FALSE(RegReadBool("\\Software\\ORNIK\\Drivers", "Flag", true));
}

TEST_F(QelRegistryTest, DeleteKeyTreeTakesTheWholeTree) {
  {
    fiscal::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\ECRs\\Device1\\Deep", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\ECRs\\Device2", true));
    // Shares its first letters with the deleted key but is a sibling, so comparing names by prefix
    // alone would take it too.
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\ECRsMore", true));
  }
  DeleteKeyTree("\\Software\\ORNIK\\ECRs");
  fiscal::Registry reg;
  EXPECT_FALSE(reg.KeyExists("\\Software\\ORNIK\\ECRs"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\ORNIK\\ECRs\\Device1\\Deep"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\ORNIK\\ECRsMore"));
  EXPECT_NO_THROW(DeleteKeyTree("\\Software\\ORNIK\\ECRs"));
}

}  // namespace
}  // namespace quillon
