// The shared pages on the real driver object and an emulated ORNIK 2.x
// register with ROM 2.3: a read and an unchanged write leave every setting as
// it was, and a change reaches only its own setting.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "driver/automation/quillon_object.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/wizards/driver_fixture.h"
#include "wizards/pages/clishe_pages.h"
#include "wizards/pages/common_prop.h"
#include "wizards/pages/money_pages.h"
#include "wizards/pages/print_pages.h"
#include "wizards/pages/staff_pages.h"
#include "wizards/pages/time_page.h"

namespace quillon::wizards::test {
namespace {

using automation::IDispatch;

// The settings that differ between two readings, by their text.
std::vector<std::string> Changed(const std::vector<std::string>& before,
                                 const std::vector<std::string>& after) {
  // Readings are matched by position, so both must list the settings in the same order. The text
  // returned is the later one, and entries past the end of the shorter reading are not compared.
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] != after[i]) changed.push_back(after[i]);
  }
  return changed;
}

// Connects a real driver object to an emulated register before each test, with the registry folder
// and the log kept in a temporary directory.
class PagesOnTheDriver : public ::testing::Test {
 protected:
  PagesOnTheDriver() { EXPECT_EQ(Connect(driver_, 1, reg_.com), 0); }
  // Runs one pass and returns the steps it made. A failed pass is recorded with the page's own
  // message, and the count is still returned.
  static int Steps(TWizardPage& page, bool write) {
    int steps = 0;
    const TPageResult result =
        write ? page.WritePage([&steps] { ++steps; }) : page.ReadPage([&steps] { ++steps; });
    EXPECT_TRUE(result.ok) << result.text.toStdString();
    return steps;
  }

  // Declared first because the next two members take their paths from it. Members are destroyed in
  // reverse order, so the directory outlives both of them.
  fiscal::test::TempDir dir_{"pages_driver"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());
  TEmulatedRegister<ornik_emu::Ornik2Register> reg_{29, Ornik2Rom23()};
};

TEST_F(PagesOnTheDriver, ReadingAndWritingEveryPageUnchangedChangesNothing) {
  using Factory = std::function<TWizardPage*(const Variant&)>;
  // Pages are made from factories so that each is created, read, written and destroyed before the
  // next begins.
  const std::vector<std::pair<const char*, Factory>> pages = {
      {"common", [](const Variant& d) { return CreateCommonProp(nullptr, d); }},
      {"payments", [](const Variant& d) { return CreatePaymentsProp(nullptr, d, true); }},
      {"discounts", [](const Variant& d) { return CreateDiscountsProp(nullptr, d); }},
      {"taxes", [](const Variant& d) { return CreateTaxesProp(nullptr, d); }},
      {"departments", [](const Variant& d) { return CreateDepartmentsProp(nullptr, d, 20, true); }},
      {"cashiers",
       [](const Variant& d) { return CreatePasswordsWithNamesProp(nullptr, d, 18, true); }},
      {"header", [](const Variant& d) { return CreateClishe2_3Prop(nullptr, d, 36, true); }},
      {"print", [](const Variant& d) { return CreatePrint2_3Prop(nullptr, d); }},
      {"print params", [](const Variant& d) { return CreatePrintParams2_3Prop(nullptr, d); }},
      {"time", [](const Variant& d) { return CreateWinterSummerTime2_3Prop(nullptr, d); }},
  };
  const std::vector<std::string> before = AllSettings(driver_);
  for (const auto& [name, factory] : pages) {
    SCOPED_TRACE(name);
    std::unique_ptr<TWizardPage> page(factory(driver_));
    // The count a page announces must match the steps it really makes, in both directions.
    EXPECT_EQ(Steps(*page, false), page->StepCount());
    EXPECT_EQ(Steps(*page, true), page->StepCount());
  }
  // Compared once after the whole round, so a difference names the setting and not the page that
  // caused it.
  EXPECT_EQ(Changed(before, AllSettings(driver_)), std::vector<std::string>{});
}

TEST_F(PagesOnTheDriver, AChangeOfEachKindReachesOnlyItsSetting) {
  TfrmWizard_CommonProp page(nullptr, driver_);
  Steps(page, false);
  const std::vector<std::string> before = AllSettings(driver_);
  page.edtECRNumber->setText("7");
  // Box and list are moved away from whatever was read, so both are sure to differ from the
  // register's present state.
  page.chkIncassation->setChecked(!page.chkIncassation->isChecked());
  ASSERT_TRUE(page.cbMoneyHandler->isEnabled());
  page.cbMoneyHandler->setCurrentIndex(page.cbMoneyHandler->currentIndex() == 1 ? 0 : 1);
  Steps(page, true);
  const std::vector<std::string> changed = Changed(before, AllSettings(driver_));
  // Exactly three differences: a fourth would mean the write had disturbed a setting nobody
  // changed.
  ASSERT_EQ(changed.size(), 3u) << ::testing::PrintToString(changed);
  EXPECT_EQ(changed[0].rfind("value 0 7", 0), 0u) << changed[0];
  // Only the start of the text is compared, as the new value depends on the old one. The closing
  // space keeps 46 from matching a longer number.
  EXPECT_EQ(changed[1].rfind("value 46 ", 0), 0u) << changed[1];
  EXPECT_EQ(changed[2].rfind("value 55 ", 0), 0u) << changed[2];
}

}  // namespace
}  // namespace quillon::wizards::test
