// The wizards' main form as a host meets it: the test plug-in is loaded with
// dlopen, its WizardShow runs over the fake driver while a script plays the
// user, and the plug-in is unloaded at once when WizardShow returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <fstream>

#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/support/fake_wizard_driver.h"

namespace quillon::wizards::test {
namespace {

using Step = TModalScript::Step;

// clang-format off
const std::string kCaption = "Параметры оборудования";
// The read-only form keeps the usual caption and appends a notice, so the title alone tells the
// two modes apart.
const std::string kReadOnlyCaption = "Параметры оборудования !!! ТОЛЬКО ПРОСМОТР !!!";
// clang-format on

QTabWidget* Tabs(QWidget* form) {
  // findChild looks through the whole subtree and gives null when no tab widget has this object
  // name. The callers dereference the result at once, so the name has to match the plug-in's form.
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}
QLineEdit* Edit(QWidget* form, const char* name) {
  return form->findChild<QLineEdit*>(QString::fromLatin1(name));
}
QPushButton* Button(QWidget* form, const char* name) {
  return form->findChild<QPushButton*>(QString::fromLatin1(name));
}
// Posted, as a click is: reading the tab may open a dialog.
void SelectTab(QWidget* form, int index) {
  // The bar is also the context object of the queued call, so Qt drops the call if the bar is
  // destroyed before it is delivered.
  QTabBar* bar = Tabs(form)->tabBar();
  QMetaObject::invokeMethod(
      bar, [bar, index] { bar->setCurrentIndex(index); }, Qt::QueuedConnection);
}
// The second tab is shown and its caption was read.
bool SecondTabRead(QWidget* form) {
  // As a condition this needs a caption that is not empty: SetUp gives the fake "Head", and with
  // an empty one the text test would stay false even after the read.
  return Tabs(form)->currentIndex() == 1 && !Edit(form, "pageCaption_edit")->text().isEmpty();
}
bool Enabled(QWidget* form, const char* name) { return Button(form, name)->isEnabled(); }

// Compares whole log lines, so a call that is logged with its argument has to be given with it, as
// "put Mode 4" is below.
std::size_t Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// Each test gets its own registry folder, scripted host services and fake driver. Members are
// built in the order they are declared and destroyed in reverse, so both scoped members end before
// the objects they refer to.
class WizardPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in reaches the driver through driver_, while the tests prepare and inspect the same
    // object through fake_.
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->values[0] = 5;
    fake_->captions[36] = u"Head";
    // Texts the fake driver gives for its error codes. The dialogs show them with an exclamation
    // mark added, which is why the tests look for "mode refused!".
    fake_->descriptions[-3] = u"mode refused";
    fake_->descriptions[-5] = u"mode 4 refused";
    fake_->descriptions[-7] = u"no paper";
  }

  // Runs the plug-in's WizardShow under the script; the plug-in is unloaded
  // right after it returns.
  void Show(std::vector<Step> steps, bool readOnly = false, const char* plugin = kPlugin) {
    RunPlugin(plugin, readOnly, font_, driver_, std::move(steps));
  }

  // A step that closes an error dialog and keeps its text.
  Step Error() {
    return [this](QWidget* top) {
      // An error dialog is recognised by exclusion: neither the wizard form nor a window with a
      // progress bar counts, and for those the step returns false without touching them.
      if (WizardForm(top) != nullptr || top->findChild<QProgressBar*>() != nullptr) return false;
      // The text is read first, while the dialog is still open.
      errors_.push_back(DialogText(top));
      CloseDialog(top);
      return true;
    };
  }
  static Step Press(const char* button) {
    // The lambda keeps the pointer and no copy of the text, so the name must outlive the script.
    // The callers pass string literals.
    return [button](QWidget* top) { return Click(WizardForm(top), button); };
  }

  static constexpr const char* kPlugin = TEST_PLUGIN;
  fiscal::test::TempDir dir_{"wizard_plugin"};
  // Points the registry at the temporary folder, so a tab index saved by one test cannot reach
  // another. It takes its path from dir_, which therefore has to be declared before it.
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Host"};
  fiscal::ScopedUiServices scoped_{ui_};
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  QFont font_{QStringLiteral("Sans"), 13};
  std::vector<std::string> errors_;
};

TEST_F(WizardPluginTest, OpensOnFirstTabReadOnlyThatAndOkWithoutChangeWritesNothing) {
  Show({OnForm([](QWidget* form) {
          EXPECT_EQ(form->windowTitle().toStdString(), kCaption);
          // The size comes from font_, which the host hands to the plug-in through RunPlugin.
          EXPECT_EQ(form->font().pointSize(), 13);
          EXPECT_EQ(Tabs(form)->currentIndex(), 0);
          EXPECT_EQ(Edit(form, "pageValue_edit")->text().toStdString(), "5");
          EXPECT_FALSE(Enabled(form, "btnApply"));
          EXPECT_TRUE(Enabled(form, "btnExport"));
          EXPECT_TRUE(Enabled(form, "btnImport"));
        }),
        Press("btnOK")});
  // The single read belongs to the first tab as the form opens. OK with nothing changed adds
  // neither another read nor a write.
  EXPECT_EQ(Count(fake_->log, "GetValue"), 1u);
  EXPECT_EQ(Count(fake_->log, "GetCaption"), 0u);  // the second tab was never shown
  EXPECT_EQ(Count(fake_->log, "SetValue"), 0u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WizardPluginTest, ChangeDisablesExportAndImportUntilApplyWrites) {
  // setText emits textChanged but not textEdited, so a page listening to the latter alone would
  // miss this change.
  Show({OnForm([](QWidget* form) { Edit(form, "pageValue_edit")->setText(QStringLiteral("7")); }),
        OnForm([](QWidget* form) {
          EXPECT_TRUE(Enabled(form, "btnApply"));
          EXPECT_FALSE(Enabled(form, "btnExport"));
          EXPECT_FALSE(Enabled(form, "btnImport"));
        }),
        Press("btnApply"),
        OnForm([](QWidget* form) { return !Enabled(form, "btnApply"); },
               [this](QWidget* form) {
                 // These checks wait until btnApply is disabled again, which marks the end of the
                 // write. Looking right after the click could still find the old state.
                 EXPECT_TRUE(Enabled(form, "btnExport"));
                 EXPECT_TRUE(Enabled(form, "btnImport"));
                 EXPECT_EQ(fake_->values[0], 7);
               }),
        Press("btnCancel")});
  // Cancel after Apply writes nothing more, so the count stays at the one write of Apply.
  EXPECT_EQ(Count(fake_->log, "SetValue"), 1u);
}

TEST_F(WizardPluginTest, FailedWriteOnOkShowsOneErrorAndKeepsTheFormOpenWithApplyEnabled) {
  // The fault stays set for the whole run, so the form has to be left with Cancel; a second OK
  // would fail in the same way.
  fake_->faults[u"SetValue"] = u"write refused";
  Show({OnForm([](QWidget* form) { Edit(form, "pageValue_edit")->setText(QStringLiteral("8")); }),
        Press("btnOK"), Error(), OnForm([](QWidget* form) {
          EXPECT_TRUE(form->isVisible());
          EXPECT_TRUE(Enabled(form, "btnApply"));
          EXPECT_FALSE(Enabled(form, "btnExport"));
        }),
        Press("btnCancel")});
  // An assertion that ends the test here, because the next line indexes errors_[0].
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("write refused!"), std::string::npos) << errors_[0];
  EXPECT_EQ(fake_->values[0], 5);
}

TEST_F(WizardPluginTest, TabIsKeptOnEscapeAndOpensNextTime) {
  Show({OnForm([](QWidget* form) { SelectTab(form, 1); }), OnForm(SecondTabRead, [](QWidget* form) {
          EXPECT_EQ(Edit(form, "pageCaption_edit")->text().toStdString(), "Head");
          // postEvent takes ownership of the event, which is why it is allocated with new and not
          // deleted here.
          QApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        })});
  // Drops the calls of the first run, so the counts at the end describe the second one alone.
  fake_->log.clear();
  Show({OnForm([](QWidget* form) {
          EXPECT_EQ(Tabs(form)->currentIndex(), 1);
          EXPECT_EQ(Edit(form, "pageCaption_edit")->text().toStdString(), "Head");
        }),
        Press("btnCancel")});
  EXPECT_EQ(Count(fake_->log, "GetCaption"), 1u);
  // The form opens straight on the second tab, so the first page is not read at all.
  EXPECT_EQ(Count(fake_->log, "GetValue"), 0u);
}

TEST_F(WizardPluginTest, FailedTabReadShowsThePagesTextLocksItAndIsTriedAgainOnTheNextVisit) {
  fake_->faults[u"GetCaption"] = u"caption refused";
  Show({OnForm([](QWidget* form) { SelectTab(form, 1); }), Error(), OnForm([](QWidget* form) {
          EXPECT_FALSE(Edit(form, "pageCaption_edit")->isEnabled());
          // Both changes are queued and delivered in this order. Leaving the tab and returning
          // makes the second visit, and since the fault is still set, it brings the second error.
          SelectTab(form, 0);
          SelectTab(form, 1);
        }),
        Error(), Press("btnCancel")});
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_NE(errors_[0].find("caption refused!"), std::string::npos) << errors_[0];
  EXPECT_EQ(Count(fake_->log, "GetCaption"), 2u);
  // The page whose read failed has nothing valid to store, and nothing is written from it.
  EXPECT_EQ(Count(fake_->log, "SetCaption"), 0u);
}

TEST_F(WizardPluginTest, ReadOnlyKeepsTabsAndCancelUsableAndEverythingElseDisabled) {
  Show({OnForm([](QWidget* form) {
          EXPECT_EQ(form->windowTitle().toStdString(), kReadOnlyCaption);
          // The button name is added to the failure message, since the loop would otherwise not
          // tell which button was enabled.
          for (const char* name : {"btnOK", "btnApply", "btnExport", "btnImport", "btnPrintClishe",
                                   "btnPrintAdvertising", "btnAsk"})
            EXPECT_FALSE(Enabled(form, name)) << name;
          EXPECT_TRUE(Enabled(form, "btnCancel"));
          // The tab bar is checked apart from the edits: the pages are locked, yet the user must
          // still be able to move between them.
          EXPECT_TRUE(Tabs(form)->tabBar()->isEnabled());
          EXPECT_FALSE(Edit(form, "pageValue_edit")->isEnabled());
          EXPECT_EQ(Edit(form, "pageValue_edit")->text().toStdString(), "5");
          SelectTab(form, 1);
        }),
        OnForm(SecondTabRead,
               [](QWidget* form) {
                 EXPECT_EQ(Edit(form, "pageCaption_edit")->text().toStdString(), "Head");
                 EXPECT_FALSE(Edit(form, "pageCaption_edit")->isEnabled());
               }),
        Press("btnCancel")},
       true);
  EXPECT_EQ(Count(fake_->log, "GetCaption"), 1u);
}

TEST_F(WizardPluginTest, FooterPrintGoesBackToProgrammingModeAndShowsWhatFailed) {
  struct Case {
    const char* name;
    // Result codes for the switch to mode 2, the print and the switch back to mode 4; 0 means
    // success.
    int toTwo, print, toFour;
    std::vector<std::string> shown;  // the error texts, in order
    // The mode the fake is left in: 4 if the first switch was refused or the return worked, 2 if
    // the return failed.
    int modeAfter;
  };
  // In "both fail" the switch to 2 works, the print gives -7 and the return gives -5. Two dialogs
  // follow in that order and the mode stays 2.
  const std::vector<Case> cases = {
      {"all succeed", 0, 0, 0, {}, 4},
      {"mode 2 refused: not set back", -3, 0, 0, {"mode refused!"}, 4},
      {"print fails: mode set back", 0, -7, 0, {"no paper!"}, 4},
      {"return to mode 4 fails: shown", 0, 0, -5, {"mode 4 refused!"}, 2},
      {"both fail: print first", 0, -7, -5, {"no paper!", "mode 4 refused!"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->mode = 4;
    // Whole maps are assigned, so no code from the preceding case survives into this one.
    fake_->setModeCodes = {{2, c.toTwo}, {4, c.toFour}};
    fake_->methodCodes = {{u"PrintFooter", c.print}};
    fake_->log.clear();
    errors_.clear();
    std::vector<Step> steps = {OnForm([](QWidget* form) { SelectTab(form, 1); }),
                               Press("btnPrintAdvertising")};
    // One closing step for each expected text. With the wrong number of them the script would not
    // fit the dialogs that really open.
    for (std::size_t i = 0; i < c.shown.size(); ++i) steps.push_back(Error());
    steps.push_back(Press("btnCancel"));
    Show(std::move(steps));
    ASSERT_EQ(errors_.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_NE(errors_[i].find(c.shown[i]), std::string::npos) << errors_[i];
    EXPECT_EQ(fake_->mode, c.modeAfter);
    EXPECT_EQ(Count(fake_->log, "PrintFooter"), c.toTwo == 0 ? 1u : 0u);
    // The way back is tried once whenever mode 2 was reached, even if the print failed. If mode 2
    // was refused, neither the print nor the return is attempted.
    EXPECT_EQ(Count(fake_->log, "put Mode 4"), c.toTwo == 0 ? 1u : 0u);
  }
}

TEST_F(WizardPluginTest, HeaderPrintFailureIsShown) {
  fake_->methodCodes = {{u"PrintHeader", -7}};
  Show({OnForm([](QWidget* form) { SelectTab(form, 1); }), Press("btnPrintClishe"), Error(),
        Press("btnCancel")});
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no paper!"), std::string::npos) << errors_[0];
  EXPECT_EQ(Count(fake_->log, "PrintHeader"), 1u);
}

TEST_F(WizardPluginTest, PageThatCannotBeCreatedIsShownAndNoFormOpens) {
  // The script consists of the error step alone, as no form appears that a Press could close.
  Show({Error()}, false, TEST_PLUGIN_FACTORY_THROWS);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no such page!"), std::string::npos) << errors_[0];
  // The failure comes before the driver is used, so not even a read is logged.
  EXPECT_TRUE(fake_->log.empty());
}

TEST_F(WizardPluginTest, PluginAsksTheHostsUiServices) {
  Show({OnForm([](QWidget* form) { SelectTab(form, 1); }), Press("btnAsk"),
        OnForm([this](QWidget*) { return !ui_.Requests().empty(); }, [](QWidget*) {}),
        Press("btnCancel")});
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The question is raised inside the plug-in but recorded in the test's ui_, so both sides use
  // the same services object.
  EXPECT_EQ(fiscal::WideToUtf8(requests[0].text), "plug-in question");
}

TEST_F(WizardPluginTest, CancelledImportReadsNothingAgain) {
  Show({Press("btnImport"),
        OnForm([this](QWidget*) { return !ui_.Requests().empty(); },
               [this](QWidget*) { EXPECT_EQ(Count(fake_->log, "GetValue"), 1u); }),
        Press("btnCancel")});
  EXPECT_EQ(Count(fake_->log, "GetValue"), 1u);
  EXPECT_EQ(Count(fake_->log, "SetValue"), 0u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WizardPluginTest, ImportFailingHalfWayIsShownThenTheVisibleTabIsReadAgain) {
  const std::string path = (dir_.Path() / "half.xch").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the import opens it. Binary mode keeps the line ends as written.
  std::ofstream(path, std::ios::binary) << "[Values]\r\n0=6\r\n1=7\r\n";
  // Key 0 is written before key 1 is refused, so the import stops with half of the file in the
  // register.
  fake_->valueCodes[1] = -3838;
  ui_.QueueText(fiscal::Utf8ToWide(path));
  Show({Press("btnImport"), Error(),
        OnForm([this](QWidget*) { return Count(fake_->log, "GetValue") == 2; },
               [](QWidget* form) {
                 EXPECT_EQ(Edit(form, "pageValue_edit")->text().toStdString(), "6");
               }),
        Press("btnCancel")});
  ASSERT_EQ(errors_.size(), 1u);
  // No description is set for -3838, so the general text with the number is shown.
  EXPECT_NE(errors_[0].find("Error -3838"), std::string::npos) << errors_[0];
  // What was written before the failure is not rolled back: 6 replaces the 5 from SetUp.
  EXPECT_EQ(fake_->values[0], 6);
}

}  // namespace
}  // namespace quillon::wizards::test
