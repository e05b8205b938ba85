#pragma once
// The driver's wizard launch end to end: the real driver object over the
// in-process server object and the ORNIK line to an emulated ORNIK 2.x
// register, the host's UI services scripted, the plug-ins loaded from the
// driver module's folder (DRIVER_MODULE_DIR).

#include <gtest/gtest.h>

#include <QFont>
#include <string>

#include "driver/automation/quillon_object.h"
#include "driver/automation/wizard_launch.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/driver_fixture.h"

namespace quillon::wizards::test {

class TWizardLaunchTest : public ::testing::Test {
 protected:
  // The register answers on port `com`; `name` names the test's folder.
  TWizardLaunchTest(const char* name, int com, const ornik_emu::Ornik2Profile& profile)
      : com_(com), dir_(name), register_(profile) {
    server_.Start();
    LatePut(driver_, u"PortNumber", Variant::Int32(com_));
    LatePut(driver_, u"AccessPassword", Variant::Int32(kAccessPassword));
  }
  WizardLaunchResult Launch() {
    WizardLaunchOptions options;
    options.folder = DRIVER_MODULE_DIR;
    return LaunchWizard(driver_, &font_, options);
  }

  const int com_;
  fiscal::test::TempDir dir_;
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik2Register register_;
  ornik_emu::OrnikServer server_{ornik_emu::Ornik2Answers(register_)};
  fiscal::test::ScopedEnv comEnv_{"FISCAL_COM" + std::to_string(com_), server_.SlavePath()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<automation::IDispatch>().Get());
  QFont font_;
  fiscal::ScriptedUiServices ui_{u"Title"};
  fiscal::ScopedUiServices scoped_{ui_};
};

}  // namespace quillon::wizards::test
