// The parameter wizard launch against the real driver object, over the
// in-process server object and the ORNIK line to an emulated ORNIK 2.x
// register, with the test plug-ins standing in for the wizards.
#include <gtest/gtest.h>

#include "driver/automation/quillon_object.h"
#include "driver/automation/wizard_launch.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using automation::DISPATCH_PROPERTYGET;
using automation::DISPATCH_PROPERTYPUT;
using automation::IDispatch;
using automation::S_OK;

// Goes into both PortNumber and the name of the FISCAL_COM24 variable, which must match for the
// driver to find the emulator.
constexpr int kCom = 24;
constexpr std::int32_t kAccessPassword = 2706;
constexpr std::uint8_t kProgrammingModeByte = 4;

ornik_emu::Ornik2Profile Profile() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kAccessPassword;
  p.rom = {'2', '3'};
  return p;
}

// The launch works on a real driver object wired to the emulated register, while the password
// prompt is answered by scripted UI services. Tests queue the answer, run Launch and then look at
// the result, the Caption left by the plug-in and the register's own mode.
class WizardLaunchDriverTest : public ::testing::Test {
 protected:
  WizardLaunchDriverTest() { server_.Start(); }

  void SetUp() override {
    // Put returns only the dispatch outcome, so the driver's code is checked separately. The
    // device is not enabled here.
    ASSERT_EQ(Put(u"PortNumber", Variant::Int32(kCom)), S_OK);
    ASSERT_EQ(Get(u"ResultCode").AsInteger(), 0);
    ASSERT_EQ(Put(u"AccessPassword", Variant::Int32(kAccessPassword)), S_OK);
    ASSERT_EQ(Get(u"ResultCode").AsInteger(), 0);
  }

  HRESULT Put(const char16_t* name, Variant value) {
    DISPID id = -1;
    // An unknown name ends the put before Invoke, so no invalid id is passed on.
    if (dispatch_->GetIDsOfNames(name, &id) != S_OK) return automation::DISP_E_UNKNOWNNAME;
    return dispatch_->Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, nullptr, nullptr);
  }
  Variant Get(const char16_t* name) {
    DISPID id = -1;
    Variant v;
    EXPECT_EQ(dispatch_->GetIDsOfNames(name, &id), S_OK);
    EXPECT_EQ(dispatch_->Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &v, nullptr), S_OK);
    return v;
  }
  WizardLaunchResult Launch() {
    WizardLaunchOptions options;
    // The launch looks for wizards in this folder, whose path is a macro that the build has to
    // define.
    options.folder = WIZARD_PLUGIN_DIR;
    return LaunchWizard(Variant::Dispatch(dispatch_.Get()), font_, options);
  }

  fiscal::test::TempDir dir_{"wizard_launch_driver"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik2Register register_{Profile()};
  ornik_emu::OrnikServer server_{ornik_emu::Ornik2Answers(register_)};
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), server_.SlavePath()};
  test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  ComPtr<IDispatch> dispatch_{TQlinM45::Create().As<IDispatch>()};
  int fontStandIn_ = 0;
  // Just a non-null address that is handed through to the plug-in, which reports font=1. There is
  // no QFont behind it, so it must never be dereferenced.
  const QFont* const font_ = reinterpret_cast<const QFont*>(&fontStandIn_);
  fiscal::ScriptedUiServices ui_{u"Title"};
  fiscal::ScopedUiServices scoped_{ui_};
};

TEST_F(WizardLaunchDriverTest, AdministratorPasswordThenWizardThenRegisterLeavesProgramming) {
  // Queued before Launch, because the prompt is answered while Launch is running.
  ui_.QueueText(u"4");  // the emulator's mode 4 password
  const WizardLaunchResult result = Launch();
  EXPECT_EQ(fiscal::WideToUtf8(result.message), "");
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(Get(u"Caption").AsString(), u"shown readOnly=0 font=1");
  // The mode is read from the emulator itself, so the check does not depend on what the driver
  // believes.
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
  // One request in all: the password is asked for once and no further dialog appears.
  ASSERT_EQ(ui_.Requests().size(), 1u);
  EXPECT_EQ(ui_.Requests()[0].kind, fiscal::ScriptedUiServices::Kind::AskText);
}

TEST_F(WizardLaunchDriverTest, WrongPasswordShowsTheDriversDescription) {
  ui_.QueueText(u"77");
  const WizardLaunchResult result = Launch();
  EXPECT_FALSE(result.shown);
  EXPECT_FALSE(result.message.empty());
  // The message must describe the refusal. The success text would mean that a later successful
  // call had replaced the result before it was read.
  EXPECT_NE(result.message, u"Ошибок нет");
  EXPECT_EQ(Get(u"Caption").AsString(), u"");
  // A failed launch must not leave the register in programming mode either.
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
}

}  // namespace
}  // namespace quillon
