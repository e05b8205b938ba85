// The driver library in a host without Qt: loaded by path, its objects work
// and the settings page is refused with -13 ("modules not loaded").
#include <unistd.h>

#include "driver/automation/kv_widget_host.h"
#include "tests/driver/automation/quillon_module_host.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using fiscal::automation::DISPATCH_METHOD;
using fiscal::automation::DISPATCH_PROPERTYGET;
using test::CallMember;

// Loads the driver library into a process that has no Qt application and calls its object by name.
// The registry folder and the IPC prefix are set before the library is loaded, so its work stays
// apart from other runs. The refusal must appear both as the method's value and in ResultCode, and
// the device calls after it must still succeed.
TEST(QuillonModuleWithoutQt, ShowPropertiesIsRefusedAndTheObjectKeepsWorking) {
  fiscal::test::TempDir dir{"quillon_module_noqt"};
  fiscal::test::ScopedEnv registry{"FISCAL_REGISTRY_DIR", dir.String()};
  fiscal::test::ScopedEnv ipc{"FISCAL_IPC_PREFIX",
                              "quillon_module_noqt_" + std::to_string(::getpid()) + "_"};
  test::QuillonModule module(QUILLON_PATH);
  ASSERT_TRUE(module.Loaded());
  EXPECT_EQ(module.Register(), fiscal::automation::S_OK);
  const auto driver = module.Create<fiscal::automation::IDispatch>(test::kQlinM45Class);
  ASSERT_TRUE(driver);
  EXPECT_EQ(CallMember(driver.Get(), u"ShowProperties", DISPATCH_METHOD).AsInteger(), -13);
  EXPECT_EQ(CallMember(driver.Get(), u"ResultCode", DISPATCH_PROPERTYGET).AsInteger(), -13);
  const auto face = fiscal::automation::QueryAs<IKvWidgetHost>(driver.Get());
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Widget(), nullptr) << "no face without a Qt application";
  // The list starts with one device, so a successful AddDevice, which returns 0, makes it two.
  EXPECT_EQ(CallMember(driver.Get(), u"DeviceCount", DISPATCH_PROPERTYGET).AsInteger(), 1);
  EXPECT_EQ(CallMember(driver.Get(), u"AddDevice", DISPATCH_METHOD).AsInteger(), 0);
  EXPECT_EQ(CallMember(driver.Get(), u"DeviceCount", DISPATCH_PROPERTYGET).AsInteger(), 2);
}

}  // namespace
}  // namespace quillon
