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
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/modal_script.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_values.h"
#include "wizards/wizard_show.h"

namespace quillon::wizards::test {
namespace {

using automation::IDispatch;

constexpr std::int32_t kAccessPassword = 2706;

ornik_emu::Ornik2Profile Ornik2() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kAccessPassword;
  return p;
}

// One driver object on one emulated register behind its own line.
template <class Register>
class TEmulatedDriver {
 public:
  template <class Profile>
  TEmulatedDriver(int com, int protocol, Profile profile, const std::filesystem::path& dir)
      : com_(com), register_(profile), dir_(dir) {
    server_.Start();
    LatePut(driver, u"Protocol", Variant::Int32(protocol));
    LatePut(driver, u"PortNumber", Variant::Int32(com_));
    LatePut(driver, u"AccessPassword", Variant::Int32(kAccessPassword));
    LatePut(driver, u"DeviceEnabled", Variant::Bool(true));
  }
  int ResultCode() { return LateGet(driver, u"ResultCode").AsInteger(); }

 private:
  int com_;
  Register register_;
  ornik_emu::OrnikServer server_{Answers(register_)};
  fiscal::test::ScopedEnv comEnv_{"FISCAL_COM" + std::to_string(com_), server_.SlavePath()};
  std::filesystem::path dir_;

 public:
  Variant driver = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());

 private:
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik2Register& r) {
    return ornik_emu::Ornik2Answers(r);
  }
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik1Register& r) {
    return ornik_emu::Ornik1Answers(r);
  }
};

class WizardDriverTest : public ::testing::Test {
 protected:
  fiscal::test::TempDir dir_{"wizard_driver"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
};

TEST_F(WizardDriverTest, ValuesAndCaptionsAreReadAndWrittenOnOrnik2) {
  TEmulatedDriver<ornik_emu::Ornik2Register> r(31, 1, Ornik2(), dir_.Path());
  ASSERT_EQ(r.ResultCode(), 0);
  TWizardValues values(r.driver);
  values.WriteValue(0, 42);
  values.WriteCaption(36, u"Milk 2");
  TWizardValues again(r.driver);
  EXPECT_EQ(again.ReadValue(0), 42);
  EXPECT_EQ(fiscal::WideToUtf8(again.ReadCaption(36)), "Milk 2");

  // A purpose the register does not have reads as 0, disables its control,
  // and its write is then passed over.
  QLineEdit edit;
  EXPECT_EQ(again.ReadValue(196, {&edit}), 0);
  EXPECT_FALSE(edit.isEnabled());
  EXPECT_NO_THROW(again.WriteValue(196, 1));
  // Never read: the same refusal is an error with the driver's text.
  TWizardValues fresh(r.driver);
  try {
    fresh.WriteValue(196, 1);
    ADD_FAILURE() << "no error";
  } catch (const EWizardDriverError& e) {
    EXPECT_EQ(e.Code(), -6);
    EXPECT_FALSE(e.Message().empty());
  }
}

TEST_F(WizardDriverTest, RefusedPurposeOnOrnik1LeavesThePreviousPurposesRate) {
  TEmulatedDriver<ornik_emu::Ornik1Register> r(32, 0, ornik_emu::Ornik1Profile{}, dir_.Path());
  ASSERT_EQ(r.ResultCode(), 0);
  TWizardValues values(r.driver);
  values.WriteValue(16, 16);
  EXPECT_THROW(values.WriteValue(84, 17), EWizardDriverError);  // purpose 84 refused
  EXPECT_EQ(TWizardValues(r.driver).ReadValue(16), 16);
}

TEST_F(WizardDriverTest, PluginReadsAndWritesTheRegisterThroughTheDriver) {
  TEmulatedDriver<ornik_emu::Ornik2Register> r(30, 1, Ornik2(), dir_.Path());
  ASSERT_EQ(r.ResultCode(), 0);
  {
    TWizardValues values(r.driver);
    values.WriteValue(0, 3);
    values.WriteCaption(36, u"Shop");
  }
  void* handle = dlopen(TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto show =
      reinterpret_cast<::wizards::WizardShowFunction>(dlsym(handle, ::wizards::kWizardShowName));
  ASSERT_NE(show, nullptr);
  const auto edit = [](QWidget* form, const char* name) {
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
  };
  std::string valueShown;
  std::string captionShown;
  {
    TModalScript script({[&](QWidget* top) {
                           QWidget* form = WizardForm(top);
                           if (form == nullptr) return false;
                           valueShown = edit(form, "pageValue_edit")->text().toStdString();
                           edit(form, "pageValue_edit")->setText(QStringLiteral("4"));
                           QTabBar* bar =
                               form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"))->tabBar();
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
    show(false, &font, &r.driver);
    EXPECT_EQ(script.Failure(), "");
  }
  EXPECT_EQ(dlclose(handle), 0);
  EXPECT_EQ(valueShown, "3");
  EXPECT_EQ(captionShown, "Shop");
  TWizardValues values(r.driver);
  EXPECT_EQ(values.ReadValue(0), 4);
  EXPECT_EQ(fiscal::WideToUtf8(values.ReadCaption(36)), "Store");
}

}  // namespace
}  // namespace quillon::wizards::test
