// End to end: the driver's wizard launch loads Vizpar2_3 for an emulated
// ORNIK 2.x register with ROM 2.3 (the real driver object, the in-process
// server object and the ORNIK line); a script changes the register's number
// on the general tab and presses OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "tests/wizards/launch_fixture.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/register_cells.h"

namespace quillon::wizards::test {
namespace {

constexpr std::uint8_t kProgrammingModeByte = 4;

ornik_emu::Ornik2Profile Rom23() {
  ornik_emu::Ornik2Profile p = Ornik2();
  p.model = 15;
  p.rom = {'2', '3'};
  return p;
}

class Vizpar23RegisterTest : public TWizardLaunchTest {
 protected:
  Vizpar23RegisterTest() : TWizardLaunchTest("vizpar2_3_register", 24, Rom23()) {}
};

TEST_F(Vizpar23RegisterTest, TheGeneralTabsChangeReachesOnlyItsCellAndProgrammingEnds) {
  const RegisterCells before = CellsOf(register_);
  ui_.QueueText(u"4");  // the emulator's mode 4 password
  QString number;
  {
    TModalScript script(
        {[&](QWidget* top) {
           QWidget* form = WizardForm(top);
           auto* edit = form != nullptr
                            ? form->findChild<QLineEdit*>(QStringLiteral("edtECRNumber"))
                            : nullptr;
           if (edit == nullptr || edit->text().isEmpty()) return false;
           number = edit->text();
           edit->setText(number == QStringLiteral("7") ? QStringLiteral("8") : QStringLiteral("7"));
           return true;
         },
         [](QWidget* top) { return Click(WizardForm(top), "btnOK"); }});
    const WizardLaunchResult result = Launch();
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(result.shown) << fiscal::WideToUtf8(result.message);
  }
  const std::vector<RegisterCell> changed = ChangedCells(register_, before);
  EXPECT_EQ(changed.size(), 1u) << "the register's number only";
  EXPECT_EQ(TWizardValues(driver_).ReadValue(0), number == QStringLiteral("7") ? 8 : 7);
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
}

}  // namespace
}  // namespace quillon::wizards::test
