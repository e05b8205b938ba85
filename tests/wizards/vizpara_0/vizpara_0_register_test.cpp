// End to end: the driver's wizard launch loads VizparA_0 for an emulated
// ORNIK 2.x register model 12 with ROM A.0 (the real driver object, the
// in-process server object and the ORNIK line); a script reads every tab,
// changes the register's number and, in table 1, when a receipt is printed,
// and presses OK.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>

#include "driver/automation/quillon_object.h"
#include "driver/automation/wizard_launch.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/driver_fixture.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/register_cells.h"

namespace quillon::wizards::test {
namespace {

using automation::IDispatch;

constexpr std::uint8_t kProgrammingModeByte = 4;
constexpr int kCom = 20;

ornik_emu::Ornik2Profile RomA0() {
  ornik_emu::Ornik2Profile p = Ornik2();
  p.model = 12;
  p.rom = {'A', '0'};
  return p;
}

QTabWidget* Tabs(QWidget* form) {
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}

class VizparA0RegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LatePut(driver_, u"PortNumber", Variant::Int32(kCom));
    LatePut(driver_, u"AccessPassword", Variant::Int32(kAccessPassword));
    reg_.With([](ornik_emu::Ornik2Register& r) {
      // Register 5; the receipt printed after closing, the header at the end.
      r.Handle({0x27, 0x06, 0x50, 0x02, 0x00, 0x01, 0x01, 0x05});
      r.Handle({0x27, 0x06, 0x50, 0x01, 0x00, 0x01, 0x17, 0x01});
      r.Handle({0x27, 0x06, 0x50, 0x01, 0x00, 0x01, 0x14, 0x01});
    });
  }
  WizardLaunchResult Launch() {
    WizardLaunchOptions options;
    options.folder = DRIVER_MODULE_DIR;
    return LaunchWizard(driver_, &font_, options);
  }

  fiscal::test::TempDir dir_{"vizpara_0_register"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  TEmulatedRegister<ornik_emu::Ornik2Register> reg_{kCom, RomA0()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());
  QFont font_;
  fiscal::ScriptedUiServices ui_{u"Title"};
  fiscal::ScopedUiServices scoped_{ui_};
};

TEST_F(VizparA0RegisterTest, EveryTabReadsAndTheChangesReachOnlyTheirCells) {
  ASSERT_EQ(reg_.With([](ornik_emu::Ornik2Register& r) { return r.Field(1, 1, 23); }),
            ornik_emu::Bytes{0x01});
  const RegisterCells before = reg_.With([](ornik_emu::Ornik2Register& r) { return CellsOf(r); });
  ui_.QueueText(u"4");  // the emulator's mode 4 password
  std::vector<std::string> dialogs;
  int tab = 0;
  const auto onForm = [&](std::function<bool(QWidget*)> step) {
    return [&dialogs, step](QWidget* top) {
      QWidget* form = WizardForm(top);
      if (form == nullptr) {
        if (top->findChild<QProgressBar*>() == nullptr) {
          dialogs.push_back(DialogText(top));
          CloseDialog(top);
        }
        return false;
      }
      return step(form);
    };
  };
  TModalScript script({
      onForm([&](QWidget* form) {
        auto* number = form->findChild<QLineEdit*>(QStringLiteral("edtECRNumber"));
        auto* typePrint = form->findChild<QComboBox*>(QStringLiteral("cbTypePrint"));
        auto* header = form->findChild<QComboBox*>(QStringLiteral("cbPrintHeader"));
        if (number == nullptr || number->text().isEmpty()) return false;
        EXPECT_EQ(number->text(), QStringLiteral("5"));
        EXPECT_EQ(typePrint->currentIndex(), 1);
        EXPECT_EQ(header->currentIndex(), 1);
        // Model 12 has neither single quantities nor the string print switch.
        for (const char* name : {"chkPrintSingleQuantity", "chkPrintString"}) {
          EXPECT_FALSE(form->findChild<QCheckBox*>(QString::fromLatin1(name))->isEnabled()) << name;
        }
        EXPECT_TRUE(
            form->findChild<QCheckBox*>(QStringLiteral("chkPrintStringToBuf"))->isEnabled());
        number->setText(QStringLiteral("9"));
        typePrint->setCurrentIndex(0);
        emit typePrint->activated(0);
        return true;
      }),
      // Every other tab in turn, each read before the next.
      onForm([&](QWidget* form) {
        if (Tabs(form)->currentIndex() != tab || !Tabs(form)->currentWidget()->isVisible())
          return false;
        // A tab that fails to read says nothing: its pages stay disabled.
        int pages = 0;
        for (QWidget* page : Tabs(form)->currentWidget()->findChildren<QWidget*>()) {
          if (!page->inherits("quillon::wizards::TWizardPage")) continue;
          ++pages;
          EXPECT_TRUE(page->isEnabled())
              << "tab " << tab << " " << page->objectName().toStdString();
        }
        EXPECT_GT(pages, 0) << "tab " << tab;
        if (++tab == Tabs(form)->count()) return true;
        QTabBar* bar = Tabs(form)->tabBar();
        QMetaObject::invokeMethod(
            bar, [bar, next = tab] { bar->setCurrentIndex(next); }, Qt::QueuedConnection);
        return false;
      }),
      onForm([](QWidget* form) { return Click(form, "btnOK"); }),
  });
  const WizardLaunchResult result = Launch();
  EXPECT_EQ(script.Failure(), "");
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(result.shown) << fiscal::WideToUtf8(result.message);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();

  const std::vector<RegisterCell> changed =
      reg_.With([&](ornik_emu::Ornik2Register& r) { return ChangedCells(r, before); });
  EXPECT_EQ(changed, (std::vector<RegisterCell>{{1, 1, 23}, {2, 1, 1}}));
  reg_.With([](ornik_emu::Ornik2Register& r) {
    EXPECT_EQ(r.Field(1, 1, 23), ornik_emu::Bytes{0x00});
    EXPECT_EQ(r.Field(2, 1, 1), ornik_emu::Bytes{0x09});
    EXPECT_NE(r.ModeByte(), kProgrammingModeByte);
  });
  // The launch freed the plug-in.
  const std::string plugin = std::string(DRIVER_MODULE_DIR) + "VizparA_0.so";
  EXPECT_EQ(dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace quillon::wizards::test
