// End to end: the driver's wizard launch loads VizparA_0 for an emulated
// register (the real driver object, the in-process server object and the
// ORNIK line): an ORNIK 2.x model 12 with ROM A.0, and an ORNIK 1.x with ROM
// A.1. A script reads every tab, changes settings and presses OK; the
// register's tables then differ in exactly the cells changed.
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
using Step = TModalScript::Step;

constexpr std::uint8_t kProgrammingModeByte = 4;
constexpr int kProtocolOrnik1 = 0;

ornik_emu::Ornik2Profile RomA0() {
  ornik_emu::Ornik2Profile p = Ornik2();
  p.model = 12;
  p.rom = {'A', '0'};
  return p;
}

ornik_emu::Ornik1Profile RomA1() {
  ornik_emu::Ornik1Profile p;
  p.rom = {'A', '1'};
  return p;
}

QTabWidget* Tabs(QWidget* form) {
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}
template <class T>
T* Child(QWidget* form, const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

template <class Register>
class VizparA0OnARegister : public ::testing::Test {
 protected:
  template <class Profile>
  VizparA0OnARegister(int com, Profile profile) : reg_(com, profile) {}

  void SetUp() override {
    LatePut(driver_, u"PortNumber", Variant::Int32(reg_.com));
    LatePut(driver_, u"AccessPassword", Variant::Int32(kAccessPassword));
  }
  // Launches the wizard as the settings page does while `steps` play the
  // user; the tables before and the cells changed.
  std::vector<RegisterCell> Launch(std::vector<Step> steps) {
    const RegisterCells before = reg_.With([](Register& r) { return CellsOf(r); });
    ui_.QueueText(u"4");  // the emulator's mode 4 password
    {
      TModalScript script(std::move(steps));
      WizardLaunchOptions options;
      options.folder = DRIVER_MODULE_DIR;
      const WizardLaunchResult result = LaunchWizard(driver_, &font_, options);
      EXPECT_EQ(script.Failure(), "");
      EXPECT_TRUE(script.Finished());
      EXPECT_TRUE(result.shown) << fiscal::WideToUtf8(result.message);
    }
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    // The launch freed the plug-in.
    const std::string plugin = std::string(DRIVER_MODULE_DIR) + "VizparA_0.so";
    EXPECT_EQ(dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    return reg_.With([&](Register& r) { return ChangedCells(r, before); });
  }

  // Runs `step` on the form; any other dialog but the progress is noted and
  // closed (the wizard shows none here).
  Step OnForm(std::function<bool(QWidget*)> step) {
    return [this, step](QWidget* top) {
      QWidget* form = WizardForm(top);
      if (form == nullptr) {
        if (top->findChild<QProgressBar*>() == nullptr) {
          dialogs_.push_back(DialogText(top));
          CloseDialog(top);
        }
        return false;
      }
      return step(form);
    };
  }
  // Shows every tab in turn, each read before the next: a tab that fails to
  // read says nothing, but its pages stay disabled.
  Step EveryTabRead() {
    return OnForm([this](QWidget* form) {
      QTabWidget* tabs = Tabs(form);
      if (tabs->currentIndex() != tab_ || !tabs->currentWidget()->isVisible()) return false;
      int pages = 0;
      for (QWidget* page : tabs->currentWidget()->findChildren<QWidget*>()) {
        if (!page->inherits("quillon::wizards::TWizardPage")) continue;
        ++pages;
        EXPECT_TRUE(page->isEnabled()) << "tab " << tab_ << " " << page->objectName().toStdString();
      }
      EXPECT_GT(pages, 0) << "tab " << tab_;
      if (++tab_ == tabs->count()) return true;
      QTabBar* bar = tabs->tabBar();
      QMetaObject::invokeMethod(
          bar, [bar, next = tab_] { bar->setCurrentIndex(next); }, Qt::QueuedConnection);
      return false;
    });
  }

  fiscal::test::TempDir dir_{"vizpara_0_register"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  TEmulatedRegister<Register> reg_;
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());
  QFont font_;
  fiscal::ScriptedUiServices ui_{u"Title"};
  fiscal::ScopedUiServices scoped_{ui_};
  std::vector<std::string> dialogs_;
  int tab_ = 0;
};

class VizparA0OnRomA0 : public VizparA0OnARegister<ornik_emu::Ornik2Register> {
 protected:
  VizparA0OnRomA0() : VizparA0OnARegister(20, RomA0()) {}
};

class VizparA0OnOrnik1RomA1 : public VizparA0OnARegister<ornik_emu::Ornik1Register> {
 protected:
  VizparA0OnOrnik1RomA1() : VizparA0OnARegister(19, RomA1()) {}
  void SetUp() override {
    VizparA0OnARegister::SetUp();
    LatePut(driver_, u"Protocol", Variant::Int32(kProtocolOrnik1));
  }
};

TEST_F(VizparA0OnRomA0, EveryTabReadsAndTheChangesReachOnlyTheirCells) {
  reg_.With([](ornik_emu::Ornik2Register& r) {
    // Register 5; the receipt printed after closing, the header at the end.
    r.Handle({0x27, 0x06, 0x50, 0x02, 0x00, 0x01, 0x01, 0x05});
    r.Handle({0x27, 0x06, 0x50, 0x01, 0x00, 0x01, 0x17, 0x01});
    r.Handle({0x27, 0x06, 0x50, 0x01, 0x00, 0x01, 0x14, 0x01});
  });
  const std::vector<RegisterCell> changed = Launch({
      OnForm([](QWidget* form) {
        auto* number = Child<QLineEdit>(form, "edtECRNumber");
        auto* typePrint = Child<QComboBox>(form, "cbTypePrint");
        if (number == nullptr || number->text().isEmpty()) return false;
        EXPECT_EQ(number->text(), QStringLiteral("5"));
        EXPECT_EQ(typePrint->currentIndex(), 1);
        EXPECT_EQ(Child<QComboBox>(form, "cbPrintHeader")->currentIndex(), 1);
        // Model 12 has neither single quantities nor the string print switch.
        for (const char* name : {"chkPrintSingleQuantity", "chkPrintString"})
          EXPECT_FALSE(Child<QCheckBox>(form, name)->isEnabled()) << name;
        EXPECT_TRUE(Child<QCheckBox>(form, "chkPrintStringToBuf")->isEnabled());
        number->setText(QStringLiteral("9"));
        typePrint->setCurrentIndex(0);
        emit typePrint->activated(0);
        return true;
      }),
      EveryTabRead(),
      OnForm([](QWidget* form) { return Click(form, "btnOK"); }),
  });
  EXPECT_EQ(changed, (std::vector<RegisterCell>{{1, 1, 23}, {2, 1, 1}}));
  reg_.With([](ornik_emu::Ornik2Register& r) {
    EXPECT_EQ(r.Field(1, 1, 23), ornik_emu::Bytes{0x00});
    EXPECT_EQ(r.Field(2, 1, 1), ornik_emu::Bytes{0x09});
    EXPECT_NE(r.ModeByte(), kProgrammingModeByte);
  });
}

// What an ORNIK 1.x lacks is disabled; every page written back as read
// changes nothing but the one setting changed.
TEST_F(VizparA0OnOrnik1RomA1, WhatItLacksIsDisabledAndTheRestRoundTrips) {
  const std::vector<RegisterCell> changed = Launch({
      OnForm([](QWidget* form) {
        auto* number = Child<QLineEdit>(form, "edtECRNumber");
        if (number == nullptr || number->text().isEmpty()) return false;
        for (const char* name : {"cbSpeed1", "cbPrintHeader", "cbTypePrint", "lblPrintHeader"})
          EXPECT_FALSE(Child<QWidget>(form, name)->isEnabled()) << name;
        for (const char* name : {"chkPrintSingleQuantity", "chkPrintStringToBuf"})
          EXPECT_FALSE(Child<QWidget>(form, name)->isEnabled()) << name;
        EXPECT_TRUE(number->isEnabled());
        number->setText(number->text() == QStringLiteral("7") ? QStringLiteral("8")
                                                              : QStringLiteral("7"));
        return true;
      }),
      EveryTabRead(),
      // Every page counts as changed, so that all are written back.
      OnForm([](QWidget* form) {
        for (QWidget* page : form->findChildren<QWidget*>()) {
          if (page->inherits("quillon::wizards::TWizardPage"))
            QMetaObject::invokeMethod(page, "ControlChange");
        }
        return Click(form, "btnOK");
      }),
  });
  EXPECT_EQ(changed, (std::vector<RegisterCell>{{2, 1, 1}}));
}

}  // namespace
}  // namespace quillon::wizards::test
