// The wizards' framework on the real driver object: AddIn.QlinM45 over the
// in-process server object and the ORNIK line to emulated registers, with
// the test plug-in loaded as the driver loads a wizard.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "driver/automation/quillon_object.h"
#include "emulators/ornik/ornik1_register.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/modal_script.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_settings.h"
#include "wizards/common/wizard_values.h"
#include "wizards/wizard_show.h"

namespace quillon::wizards::test {
namespace {

using automation::IDispatch;

// The emulated Ornik2 register and the driver's AccessPassword property both take this value, so
// the two sides agree. Connect sends it for the Ornik1 register too, whose profile is left at its
// defaults.
constexpr std::int32_t kAccessPassword = 2706;

ornik_emu::Ornik2Profile Ornik2() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kAccessPassword;
  return p;
}

// An emulated register behind its own line on port `com`.
template <class Register>
class TEmulatedRegister {
 public:
  // The profile type is deduced, so one constructor serves both register families. The server is
  // started in the body, when the register, the server and the environment entry all exist.
  template <class Profile>
  TEmulatedRegister(int port, Profile profile) : com(port), register_(profile) {
    server_.Start();
  }
  // Runs f on the register through the server that answers from it, instead of touching register_
  // directly. The inner lambda returns by value, so a reference returned by f reaches the server's
  // With as a copy.
  template <class F>
  decltype(auto) With(F&& f) {
    return server_.With([&](ornik_emu::OrnikEmulator&) { return f(register_); });
  }

  const int com;

 private:
  // This overload and the next pick the answer table by register type, which lets the one
  // initialiser of server_ below work for either Register argument.
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik2Register& r) {
    return ornik_emu::Ornik2Answers(r);
  }
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik1Register& r) {
    return ornik_emu::Ornik1Answers(r);
  }

  // The order of these members matters: server_ is built from register_, and comEnv_ needs com and
  // the server's slave path. Port 31 gives the variable FISCAL_COM31. Destruction runs the other
  // way, so the register outlives the server that uses it.
  Register register_;
  ornik_emu::OrnikServer server_{Answers(register_)};
  fiscal::test::ScopedEnv comEnv_{"FISCAL_COM" + std::to_string(com), server_.SlavePath()};
};

// The driver object switched on for the register on `com`; the driver's
// result code.
int Connect(const Variant& driver, int protocol, int com) {
  // Switching off first lets a test call Connect again on a driver that is already on, as the
  // export test does to move from one register to the other. Protocol, port and password are set
  // while the device is off, and switching on comes last.
  LatePut(driver, u"DeviceEnabled", Variant::Bool(false));
  LatePut(driver, u"Protocol", Variant::Int32(protocol));
  LatePut(driver, u"PortNumber", Variant::Int32(com));
  LatePut(driver, u"AccessPassword", Variant::Int32(kAccessPassword));
  LatePut(driver, u"DeviceEnabled", Variant::Bool(true));
  return LateGet(driver, u"ResultCode").AsInteger();
}

// Every value and caption of the register as the wizards read them; an
// error reads as its text.
std::vector<std::string> AllSettings(const Variant& driver) {
  // The entries have a fixed order, values before captions, and carry their kind and purpose
  // number. Two lists from different registers can thus be compared with a plain ==, and a
  // mismatch names the purpose.
  std::vector<std::string> settings;
  TWizardValues values(driver);
  for (int p = 0; p < TValuePurposeSet::kSize; ++p) {
    // The try is inside the loop, so a refused purpose adds its error text and the reading goes on
    // with the next one. A purpose refused alike by two registers compares equal.
    try {
      settings.push_back("value " + std::to_string(p) + " " + std::to_string(values.ReadValue(p)));
    } catch (const std::exception& e) {
      settings.push_back("value " + std::to_string(p) + " " + e.what());
    }
  }
  for (int p = 0; p < TCaptionPurposeSet::kSize; ++p) {
    try {
      settings.push_back("caption " + std::to_string(p) + " " +
                         fiscal::WideToUtf8(values.ReadCaption(p)));
    } catch (const std::exception& e) {
      settings.push_back("caption " + std::to_string(p) + " " + e.what());
    }
  }
  return settings;
}

// dir_ comes first because the registry path and the log file lie in it. driver_ comes last, so
// the driver is created with the environment and the server object already in place, and is
// released before they go.
class WizardDriverTest : public ::testing::Test {
 protected:
  fiscal::test::TempDir dir_{"wizard_driver"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());
};

TEST_F(WizardDriverTest, ValuesAndCaptionsAreReadAndWrittenOnOrnik2) {
  TEmulatedRegister<ornik_emu::Ornik2Register> reg(31, Ornik2());
  ASSERT_EQ(Connect(driver_, 1, reg.com), 0);
  TWizardValues values(driver_);
  values.WriteValue(0, 42);
  // The values are read back below through a second TWizardValues, so the check does not rest on
  // anything the writing object may have kept.
  values.WriteCaption(36, u"Milk 2");
  TWizardValues again(driver_);
  EXPECT_EQ(again.ReadValue(0), 42);
  EXPECT_EQ(fiscal::WideToUtf8(again.ReadCaption(36)), "Milk 2");

  // A purpose the register does not have reads as 0, disables its control,
  // and its write is then passed over.
  QLineEdit edit;
  EXPECT_EQ(again.ReadValue(196, {&edit}), 0);
  EXPECT_FALSE(edit.isEnabled());
  // This depends on the read just above having been made through the same object; the fresh object
  // below, without that read, gets an error for the same write.
  EXPECT_NO_THROW(again.WriteValue(196, 1));
  // Never read: the same refusal is an error with the driver's text.
  TWizardValues fresh(driver_);
  try {
    fresh.WriteValue(196, 1);
    // Reached only if the write does not throw. The try block is used in place of EXPECT_THROW
    // because the error's code and message are checked as well.
    ADD_FAILURE() << "no error";
  } catch (const EWizardDriverError& e) {
    EXPECT_EQ(e.Code(), -6);
    EXPECT_FALSE(e.Message().empty());
  }
}

TEST_F(WizardDriverTest, RefusedPurposeOnOrnik1LeavesThePreviousPurposesRate) {
  TEmulatedRegister<ornik_emu::Ornik1Register> reg(32, ornik_emu::Ornik1Profile{});
  ASSERT_EQ(Connect(driver_, 0, reg.com), 0);
  TWizardValues values(driver_);
  // Purpose 16 gets the value 16, then purpose 84 is refused with the value 17. Reading 16 back
  // shows that the refused write did not land in the purpose selected before it.
  values.WriteValue(16, 16);
  EXPECT_THROW(values.WriteValue(84, 17), EWizardDriverError);  // purpose 84 refused
  EXPECT_EQ(TWizardValues(driver_).ReadValue(16), 16);
}

TEST_F(WizardDriverTest, PluginReadsAndWritesTheRegisterThroughTheDriver) {
  TEmulatedRegister<ornik_emu::Ornik2Register> reg(30, Ornik2());
  ASSERT_EQ(Connect(driver_, 1, reg.com), 0);
  {
    // Known starting contents for the form to show. The scope ends this object before the plug-in
    // works on the same driver.
    TWizardValues values(driver_);
    values.WriteValue(0, 3);
    values.WriteCaption(36, u"Shop");
  }
  // RTLD_NOW resolves the plug-in's function references at load, so a missing one fails here with
  // the text of dlerror and not in the middle of the dialog. RTLD_LOCAL keeps its symbols out of
  // the lookup for libraries loaded later.
  void* handle = dlopen(TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto show =
      reinterpret_cast<::wizards::WizardShowFunction>(dlsym(handle, ::wizards::kWizardShowName));
  ASSERT_NE(show, nullptr);
  // Gives null when no edit has that name. The steps below use the result unchecked, so they rely
  // on the plug-in's object names.
  const auto edit = [](QWidget* form, const char* name) {
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
  };
  std::string valueShown;
  std::string captionShown;
  {
    // The steps work on the dialog while show is running. A step gives false when the form is not
    // there yet; the second one also does so while the caption edit is empty, that is, until the
    // second tab has been read.
    TModalScript script({[&](QWidget* top) {
                           QWidget* form = WizardForm(top);
                           if (form == nullptr) return false;
                           valueShown = edit(form, "pageValue_edit")->text().toStdString();
                           edit(form, "pageValue_edit")->setText(QStringLiteral("4"));
                           QTabBar* bar =
                               form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"))->tabBar();
                           // The tab is switched from the event loop after this step has returned,
                           // so the reading it starts does not run inside the step. bar is
                           // captured by value because the step's locals are gone by then.
                           QMetaObject::invokeMethod(
                               bar, [bar] { bar->setCurrentIndex(1); }, Qt::QueuedConnection);
                           return true;
                         },
                         [&](QWidget* top) {
                           QWidget* form = WizardForm(top);
                           if (form == nullptr || edit(form, "pageCaption_edit")->text().isEmpty())
                             return false;
                           captionShown = edit(form, "pageCaption_edit")->text().toStdString();
                           edit(form, "pageCaption_edit")->setText(QStringLiteral("Store"));
                           return Click(form, "btnOK");
                         }});
    QFont font;
    show(false, &font, &driver_);
    EXPECT_EQ(script.Failure(), "");
  }
  // The script's scope has ended and show has returned before the plug-in is unloaded. The texts
  // compared below are the test's own std::string copies.
  EXPECT_EQ(dlclose(handle), 0);
  EXPECT_EQ(valueShown, "3");
  EXPECT_EQ(captionShown, "Shop");
  TWizardValues values(driver_);
  // The value was edited on the first tab before the switch to the second, so finding 4 here also
  // shows that changing tabs did not lose the edit.
  EXPECT_EQ(values.ReadValue(0), 4);
  EXPECT_EQ(fiscal::WideToUtf8(values.ReadCaption(36)), "Store");
}

TEST_F(WizardDriverTest, SettingsExportedFromOneRegisterAndImportedIntoAnotherAreEqual) {
  // Both registers start from the same profile, each behind its own line and port, so they differ
  // only in what the test writes.
  TEmulatedRegister<ornik_emu::Ornik2Register> from(28, Ornik2());
  TEmulatedRegister<ornik_emu::Ornik2Register> to(29, Ornik2());
  const std::string path = (dir_.Path() / "register.xch").string();
  TScriptedWizardUi wizardUi;
  ScopedWizardUi scopedWizardUi(wizardUi);
  fiscal::ScriptedUiServices ui;
  fiscal::ScopedUiServices scopedUi(ui);

  ASSERT_EQ(Connect(driver_, 1, from.com), 0);
  {
    TWizardValues values(driver_);
    values.WriteValue(0, 42);
    values.WriteCaption(36, u"Milk 2");
    values.WriteCaption(0, u"HEADER LINE");
  }
  // Taken while the driver is still connected to the source register, as the reference for the
  // comparisons after the import.
  const std::vector<std::string> exported = AllSettings(driver_);
  // The answers must be queued before the call that uses them: export takes the accepted selection
  // and a path, while the import below gets only a path.
  wizardUi.QueueSelectionOk();
  ui.QueueText(fiscal::Utf8ToWide(path));
  ASSERT_TRUE(ExportSettings(driver_, SettingNodes2_3));

  ASSERT_EQ(Connect(driver_, 1, to.com), 0);
  // Without this check the final equality would prove nothing, since it would also hold if the two
  // registers had been alike before the import.
  ASSERT_NE(AllSettings(driver_), exported);
  ui.QueueText(fiscal::Utf8ToWide(path));
  ASSERT_TRUE(ImportSettings(driver_));
  EXPECT_EQ(wizardUi.Errors(), std::vector<QString>{});
  EXPECT_EQ(AllSettings(driver_), exported);
  // AllSettings covers values and captions only, so pictures are compared on the emulated
  // registers themselves.
  const auto pictures = [](auto& reg) {
    return reg.With([](ornik_emu::Ornik2Register& r) { return r.Pictures(); });
  };
  EXPECT_EQ(pictures(to), pictures(from));
}

}  // namespace
}  // namespace quillon::wizards::test
