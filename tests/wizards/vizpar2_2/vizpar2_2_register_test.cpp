// End to end: the driver's wizard launch loads Vizpar2_2 for an emulated
// ORNIK 2.x register with ROM 2.2 or 2.6 (the real driver object, the
// in-process server object and the ORNIK line); a script changes a setting
// on the additional tab and a currency name, and presses OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "tests/wizards/launch_fixture.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/register_cells.h"

namespace quillon::wizards::test {
namespace {

constexpr std::uint8_t kProgrammingModeByte = 4;
constexpr int kAdditionTab = 1;
constexpr int kCurrencyTab = 7;

struct TRom {
  std::uint8_t model;
  std::array<char, 2> rom;
  bool currencies;  // the register keeps currency names and rates
};

// Tab `index` is shown and read.
bool OnTab(QWidget* form, int index) {
  return !WizardBusy() && WizardTabs(form)->currentIndex() == index;
}

class Vizpar22RegisterTest : public TWizardLaunchTest, public ::testing::WithParamInterface<TRom> {
 protected:
  Vizpar22RegisterTest() : TWizardLaunchTest("vizpar2_2_register", 26, Profile()) {}
  static ornik_emu::Ornik2Profile Profile() {
    ornik_emu::Ornik2Profile p = Ornik2();
    p.model = GetParam().model;
    p.rom = GetParam().rom;
    return p;
  }
};

// The brightness on the additional tab and, where the register keeps
// currencies, the first currency's name.
TEST_P(Vizpar22RegisterTest, EachChangeReachesOnlyItsCellAndProgrammingEnds) {
  const RegisterCells before = CellsOf(register_);
  ui_.QueueText(u"4");  // the emulator's mode 4 password
  int bright = -1;
  bool currencies = false;
  {
    TModalScript script(
        {OnForm([](QWidget* form) { return !WizardBusy() && WizardTabs(form) != nullptr; },
                [](QWidget* form) { SelectWizardTab(form, kAdditionTab); }),
         OnForm([](QWidget* form) { return OnTab(form, kAdditionTab); },
                [&](QWidget* form) {
                  auto* list = form->findChild<QComboBox*>(QStringLiteral("cbBright"));
                  ASSERT_NE(list, nullptr);
                  ASSERT_TRUE(list->isEnabled());
                  bright = list->currentIndex() == 1 ? 2 : 1;
                  list->setCurrentIndex(bright);
                  emit list->activated(bright);
                  SelectWizardTab(form, kCurrencyTab);
                }),
         OnForm([](QWidget* form) { return OnTab(form, kCurrencyTab); },
                [&](QWidget* form) {
                  auto* grid = form->findChild<QTableWidget*>(QStringLiteral("SGCurrency"));
                  ASSERT_NE(grid, nullptr);
                  currencies = grid->isEnabled();
                  if (currencies) grid->item(0, 0)->setText(QStringLiteral("USD"));
                  Click(form, "btnOK");
                })});
    const WizardLaunchResult result = Launch();
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(result.shown) << fiscal::WideToUtf8(result.message);
  }
  EXPECT_EQ(currencies, GetParam().currencies);
  const std::vector<RegisterCell> changed = ChangedCells(register_, before);
  EXPECT_EQ(changed.size(), currencies ? 2u : 1u);
  TWizardValues values(driver_);
  EXPECT_EQ(values.ReadValue(47), bright);
  if (currencies) {
    EXPECT_EQ(values.ReadCaption(191), u"USD");
  }
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
}

INSTANTIATE_TEST_SUITE_P(Roms, Vizpar22RegisterTest,
                         ::testing::Values(TRom{16, {'2', '2'}, true},
                                           TRom{12, {'2', '6'}, false}));

}  // namespace
}  // namespace quillon::wizards::test
