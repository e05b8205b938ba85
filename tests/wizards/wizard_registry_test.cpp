// The wizards' integer read with a default and the last tab kept per user.
#include "wizards/common/wizard_registry.h"

#include <gtest/gtest.h>

#include <QTabWidget>

#include "tests/support/temp_dir.h"

namespace quillon::wizards {
namespace {

class WizardRegistryTest : public ::testing::Test {
 protected:
  WizardRegistryTest() {
    // The object name matters: it is the first part of the stored value's name,
    // "pagesInfo_ActivePage". The tab widget becomes the owner of the pages added below.
    tabs_.setObjectName(QStringLiteral("pagesInfo"));
    for (const char* name : {"A", "B", "C"}) tabs_.addTab(new QWidget, QString::fromLatin1(name));
  }
  void Store(const char* name, std::int32_t value) {
    fiscal::Registry r;
    // A failed ASSERT leaves Store but not the calling test, which would go on without the value.
    ASSERT_TRUE(r.OpenKey(kWizardFormKey, true));
    r.WriteInteger(name, value);
  }

  fiscal::test::TempDir dir_{"wizard_registry"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  QTabWidget tabs_;
};

TEST_F(WizardRegistryTest, ReadIntegerDefFallsBackAndSaysSo) {
  {
    fiscal::Registry r;
    ASSERT_TRUE(r.OpenKey(kWizardFormKey, true));
    r.WriteInteger("n", 7);
    r.WriteString("s", "7");
  }
  struct Case {
    const char* name;
    std::int32_t expected;
    bool failed;
  };
  // "s" exists but holds text, so even a "7" gives the default and counts as failed.
  for (const Case& c : {Case{"n", 7, false}, Case{"missing", -1, true}, Case{"s", -1, true}}) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, so ReadFailed cannot reflect an earlier read.
    TQelRegistry r;
    ASSERT_TRUE(r.OpenKey(kWizardFormKey, false));
    EXPECT_EQ(r.ReadIntegerDef(c.name, -1), c.expected);
    EXPECT_EQ(r.ReadFailed(), c.failed);
  }
}

TEST_F(WizardRegistryTest, SavedTabIsRestoredAndAnUnknownIndexLeavesTheTab) {
  struct Case {
    std::int32_t saved;  // -100: nothing saved
    int activeBefore;
    int activeAfter;
  };
  // With nothing saved the first tab opens, even from tab 2. The three tabs have indices 0 to 2,
  // so 3 and -1 are ignored and tab 1 stays.
  const Case cases[] = {{-100, 2, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {-1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    {
      fiscal::Registry r;
      // Removes what the preceding case stored.
      r.DeleteKey(kWizardFormKey);
    }
    if (c.saved != -100) Store("pagesInfo_ActivePage", c.saved);
    tabs_.setCurrentIndex(c.activeBefore);
    LoadWizardActivePage(tabs_);
    EXPECT_EQ(tabs_.currentIndex(), c.activeAfter);
  }
}

TEST_F(WizardRegistryTest, SaveCreatesTheKeyAndNamesTheValueAfterTheTabControl) {
  tabs_.setCurrentIndex(2);
  SaveWizardActivePage(tabs_);
  fiscal::Registry r;
  ASSERT_TRUE(r.OpenKey(kWizardFormKey, false));
  EXPECT_EQ(r.ReadInteger("pagesInfo_ActivePage"), 2);
}

}  // namespace
}  // namespace quillon::wizards
