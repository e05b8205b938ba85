// The main form's switches, on a form made in the test's own process with
// the scripted wizard UI.
#include "wizards/common/wizard_main_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/support/fake_wizard_driver.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

using test::TFakeWizardDriver;

// One caption in one edit.
class TCaptionPage : public TWizardPage {
 public:
  // A text change goes to ControlChange, the way the form learns that the page was edited. The
  // edit and the layout are children of the page, which deletes them.
  TCaptionPage(QWidget* owner, const Variant& driver) : TWizardPage(owner), values_(driver) {
    edit = new QLineEdit(this);
    (new QVBoxLayout(this))->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this, &TWizardPage::ControlChange);
  }
  // Must agree with the single step call made by ReadSettings and by WriteSettings.
  int StepCount() const override { return 1; }
  QLineEdit* edit;

 protected:
  void ReadSettings(const TProgressStep& step) override {
    // Without the blocker, setText would emit textChanged and filling the edit from the register
    // would count as a user's change.
    const QSignalBlocker silent(edit);
    edit->setText(QString::fromStdU16String(values_.ReadCaption(1, {edit})));
    step();
  }
  void WriteSettings(const TProgressStep& step) override {
    values_.WriteCaption(1, edit->text().toStdU16String());
    step();
  }

 private:
  TWizardValues values_;
};

class WizardMainFormTest : public ::testing::Test {
 protected:
  // The tab name TSCommon appears both in the tab list and in the page entry, and that is what
  // puts the page on the tab; the two must stay the same.
  WizardMainFormTest() {
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->captions[1] = u"One";
    description_.tabs = {{QStringLiteral("TSCommon"), QStringLiteral("Common"), {}}};
    // The form calls this factory to make its page, and the pointer is kept for the test. page_
    // therefore refers to the page of the latest form and must not be used once that form is gone.
    description_.pages = {{[this](QWidget* owner, const Variant& driver) -> TWizardPage* {
                             page_ = new TCaptionPage(owner, driver);
                             return page_;
                           },
                           QStringLiteral("TSCommon"), TPageAlign::kClient}};
  }

  fiscal::test::TempDir dir_{"wizard_main_form"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  TScriptedWizardUi ui_;
  ScopedWizardUi scoped_{ui_};
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  TWizardFormDescription description_;
  TCaptionPage* page_ = nullptr;
};

TEST_F(WizardMainFormTest, FailedTabReadIsShownAsTheSwitchesSay) {
  struct Case {
    bool appendExclamation;
    bool reportTabReadFailure;
    std::vector<QString> shown;
  };
  const Case cases[] = {
      {true, true, {QStringLiteral("caption refused!")}},
      {false, true, {QStringLiteral("caption refused")}},
      {true, false, {}},
  };
  // Set once and left in place, so the caption read fails in all three cases and only the switches
  // differ.
  fake_->faults[u"GetCaption"] = u"caption refused";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.appendExclamation << c.reportTabReadFailure);
    // ui_ is shared by the cases, so errors shown in an earlier pass must be dropped before the
    // exact comparison below.
    ui_.Clear();
    description_.appendExclamation = c.appendExclamation;
    description_.reportTabReadFailure = c.reportTabReadFailure;
    TWizardMainForm form(description_);
    form.Prepare(false, nullptr, driver_);
    form.show();  // reads the first tab
    // With reporting off the expected list is empty, yet the edit must be locked all the same: the
    // switch hides the message, not the failure.
    EXPECT_EQ(ui_.Errors(), c.shown);
    EXPECT_FALSE(page_->edit->isEnabled());  // unread: takes no input
    form.reject();
  }
}

TEST_F(WizardMainFormTest, WithoutExportAndImportAChangeOnlyEnablesApply) {
  description_.exportImport = false;
  TWizardMainForm form(description_);
  form.Prepare(false, nullptr, driver_);
  form.show();
  // With the switch off the two buttons are not made at all, as opposed to being made and
  // disabled.
  EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnExport")), nullptr);
  EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnImport")), nullptr);
  auto* apply = form.findChild<QPushButton*>(QStringLiteral("btnApply"));
  EXPECT_FALSE(apply->isEnabled());
  // The edit emits textChanged and the page passes it on through ControlChange, which enables
  // Apply. Applying then writes the caption to the fake driver and disables the button again.
  page_->edit->setText(QStringLiteral("Two"));
  EXPECT_TRUE(apply->isEnabled());
  form.btnApplyClick();
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(fake_->captions[1], u"Two");
  EXPECT_TRUE(ui_.Errors().empty());
  form.reject();
}

TEST_F(WizardMainFormTest, ExportAndImportErrorsTakeTheExclamationAsTheSwitchSays) {
  fiscal::ScriptedUiServices services{u"Host"};
  fiscal::ScopedUiServices scopedServices{services};
  // The fault hits both the read of the first tab and the export, which has to read captions as
  // well.
  fake_->faults[u"GetCaption"] = u"caption refused";
  // No file is ever written under this name, so the import fails on opening it.
  const std::string missing = dir_.String() + "/missing.xch";
  for (const bool exclamation : {true, false}) {
    SCOPED_TRACE(exclamation);
    description_.appendExclamation = exclamation;
    // Keeps the failed read at show from adding an error of its own, so that the two expected
    // below come from export and import.
    description_.reportTabReadFailure = false;
    description_.settingNodes = SettingNodes2_2;
    TWizardMainForm form(description_);
    form.Prepare(false, nullptr, driver_);
    form.show();
    ui_.Clear();
    ui_.QueueSelectionOk();
    services.QueueText(fiscal::Utf8ToWide(dir_.String() + "/out.xch"));
    form.btnExportClick();
    services.QueueText(fiscal::Utf8ToWide(missing));
    form.btnImportClick();
    const std::vector<QString> errors = ui_.Errors();
    // Stops the test if the count is wrong, since both elements are indexed next: the export's
    // error first, then the import's.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              exclamation ? QStringLiteral("caption refused!") : QStringLiteral("caption refused"));
    // The wording of the import error is not fixed here; it must only be non-empty and end with an
    // exclamation mark exactly when the switch is on.
    EXPECT_NE(errors[1], QString());
    EXPECT_EQ(errors[1].endsWith(u'!'), exclamation) << errors[1].toStdString();
    form.reject();
  }
}

}  // namespace
}  // namespace quillon::wizards
