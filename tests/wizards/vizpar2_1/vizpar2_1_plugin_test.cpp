// The plug-in as the driver uses it: loaded from the driver's folder under
// the name the launch table gives, its one export called with the host's
// arguments while a timer drives the dialog, then unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "driver/automation/wizard_launch.h"
#include "driver/common/qel_utils.h"
#include "tests/wizards/support/fake_wizard_driver.h"
#include "tests/wizards/vizpar2_1/dialog_script.h"
#include "wizards/wizard_show.h"

namespace quillon::wizards {
namespace {

using fiscal::automation::Variant;
using test::DialogScript;
using test::TFakeWizardDriver;
using ::wizards::kWizardShowName;
using ::wizards::WizardShowFunction;

// Milliseconds from the moment a DialogScript is constructed, not from the call that shows the
// dialog. Past it the script rejects the open dialog, which ends the modal loop.
constexpr int kDeadlineMs = 20000;

// The row is looked up for the same model 3 that SetUp gives the fake. A missing row is a
// non-fatal failure, so value_or(0) still yields a path to go on with. Folder and file name are
// joined with no separator added.
std::string PluginPath() {
  const std::optional<std::size_t> row = SelectWizardRow(u"2.1", 3);
  EXPECT_TRUE(row.has_value());
  return std::string(DRIVER_MODULE_DIR)
      .append(WizardPluginFile(WizardModuleTable[row.value_or(0)]));
}

class PluginTest : public ::testing::Test {
 protected:
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a dialog, and
  // RTLD_LOCAL keeps the module's symbols out of the global scope.
  void SetUp() override {
    handle_ = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    show_ = reinterpret_cast<WizardShowFunction>(dlsym(handle_, kWizardShowName));
    ASSERT_NE(show_, nullptr);
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->model = 3;
    for (int p = 0; p <= 68; ++p) fake_->captions[p] = fiscal::WideString(1, u'1');
    // Speed code 4 is written back unchanged, while a code of 0 would return as 3. Other values
    // are not stored and read as 0, because missingCode is 0.
    fake_->values[34] = 4;
  }
  // Runs even when an ASSERT in SetUp has failed, hence the null check. The module is unloaded
  // while driver_ is still alive, since members go after TearDown.
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(dlclose(handle_), 0);
    }
  }

  void* handle_ = nullptr;
  WizardShowFunction show_ = nullptr;
  // Not owned: driver_ holds the object's reference, so the pointer is good for as long as driver_
  // keeps it.
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
};

TEST_F(PluginTest, FileSitsBesideTheDriverModuleWithItsVersionAndOneExport) {
  EXPECT_EQ(std::filesystem::path(PluginPath()).filename(), "Vizpar2_1.so");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(DRIVER_MODULE_DIR) / "libquillon.so"));
  EXPECT_EQ(GetFileVersionText(PluginPath()), FISCAL_VERSION_TEXT);
  // The form and its map stay inside the module; the UI services are the
  // process's own, from the shared library the host uses too.
  EXPECT_EQ(dlsym(handle_, "_ZN7quillon7wizards8vizpar218ReadListEv"), nullptr);
  // A lookup through a handle also searches the libraries that module depends on, so finding the
  // symbol does not tell where it lives. dladdr names the object that contains the address.
  void* services = dlsym(handle_, "_ZN6fiscal17CurrentUiServicesEv");
  ASSERT_NE(services, nullptr);
  Dl_info where{};
  ASSERT_NE(dladdr(services, &where), 0);
  EXPECT_NE(std::filesystem::path(where.dli_fname).filename(), "Vizpar2_1.so");
}

TEST_F(PluginTest, ShowsTheDialogOverTheActiveWindowAndWritesOnOk) {
  QWidget host;
  host.show();
  QApplication::setActiveWindow(&host);
  QWidget* parent = nullptr;
  QFont font(QStringLiteral("Sans"), 13);
  QFont seen;
  // The script must exist before show_, which does not return until the dialog closes; its timer
  // fires inside that modal loop. Parent and font are copied out because the dialog is examined
  // only while it is open.
  DialogScript script({[&](QDialog& d) {
                         if (!DialogScript::TabsShown(d)) return false;
                         parent = d.parentWidget();
                         seen = d.font();
                         d.findChild<QLineEdit*>(QStringLiteral("edtHeaderLine1"))
                             ->setText(QStringLiteral("Новая"));
                         return true;
                       },
                       DialogScript::Click("btnOK")},
                      kDeadlineMs);
  show_(true, &font, &driver_);
  EXPECT_FALSE(script.TimedOut());
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(parent, &host);
  EXPECT_EQ(seen.pointSize(), 13);
  EXPECT_EQ(fake_->captions[0], u"Новая");
  EXPECT_EQ(fake_->values[34], 4);
  ASSERT_GE(fake_->log.size(), 2u);
  EXPECT_EQ(fake_->log.back(), "SetMode");
  EXPECT_EQ(fake_->mode, 0);
}

TEST_F(PluginTest, FailedReadingShowsTheErrorScreenUntilClosed) {
  // Captions are read before values, so the reading is well under way when purpose 15 is refused.
  fake_->valueCodes[15] = -2;
  fake_->descriptions[-2] = u"Нет связи";
  QString line;
  DialogScript script({[&](QDialog& d) {
                         auto* state = d.findChild<QLabel*>(QStringLiteral("lblState"));
                         if (!state->isVisible() || !state->text().contains(u"Нет связи"))
                           return false;
                         line = state->text();
                         return true;
                       },
                       DialogScript::Click("btnApply")},
                      kDeadlineMs);
  QFont font;
  show_(false, &font, &driver_);
  EXPECT_FALSE(script.TimedOut());
  EXPECT_EQ(line, QStringLiteral("Ошибка. Нет связи"));
  // A failed reading still ends with the request to change the register's mode.
  EXPECT_EQ(fake_->log.back(), "SetMode");
}

TEST_F(PluginTest, NoDriverOrNoFontDoesNotBreakTheHost) {
  // No script is running yet, so nothing would close a dialog: this call has to return by itself.
  show_(false, nullptr, nullptr);
  DialogScript script({DialogScript::Click("btnCancel")}, kDeadlineMs);
  // Cancel is only enabled on the tabs.
  show_(false, nullptr, &driver_);
  EXPECT_FALSE(script.TimedOut());
  EXPECT_TRUE(script.Done());
}

}  // namespace
}  // namespace quillon::wizards
