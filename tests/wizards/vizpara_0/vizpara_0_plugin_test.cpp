// The wizard of ROM A.0 and A.1, loaded as the driver loads it: its tabs and
// buttons, its page set read tab by tab and written in its order, and how it
// shows (or does not show) what failed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/support/fake_wizard_driver.h"

namespace quillon::wizards::test {
namespace {

using Step = TModalScript::Step;

// Null if the form has no such tab widget; the callers use the result unchecked.
QTabWidget* Tabs(QWidget* form) {
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}
// Posted, as a click is: reading the tab may open a dialog.
void SelectTab(QWidget* form, int index) {
  // The bar is fetched now but changed later from the event loop, so the step that calls this
  // returns before the new tab is read. Two calls in a row run in the order they were made.
  QTabBar* bar = Tabs(form)->tabBar();
  QMetaObject::invokeMethod(
      bar, [bar, index] { bar->setCurrentIndex(index); }, Qt::QueuedConnection);
}
QPushButton* Button(QWidget* form, const char* name) {
  return form->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The settings named on the driver, in order: "V" and a value purpose, "C"
// and a caption purpose, "F" and a table field.
std::vector<std::string> Named(const std::vector<std::string>& log) {
  // Unlike the page test's filter, a field is noted by its number alone, without its table, row or
  // type.
  std::vector<std::string> out;
  for (const std::string& call : log) {
    for (const auto& [prefix, kind] : {std::pair{std::string_view("put ValuePurpose "), 'V'},
                                       std::pair{std::string_view("put CaptionPurpose "), 'C'},
                                       std::pair{std::string_view("put Field "), 'F'}}) {
      // A log line matches at most one of the three prefixes; other calls, such as SetSettings,
      // leave no entry.
      if (call.rfind(prefix, 0) != 0) continue;
      std::string named(1, kind);  // appended: see Purpose in the page tests
      named.append(call, prefix.size());
      out.push_back(std::move(named));
    }
  }
  return out;
}
// Compares whole lines, so a call logged with anything after its name is not counted.
std::size_t Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// Runs the built plug-in on a fake driver. A test hands Show a list of steps, and a step that
// returns false is tried again later, which is how the steps wait for a tab to be read or a dialog
// to open.
class VizparA0Test : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->charLineLength = 24;
    fake_->model = 12;
    // The register's number, which the tests wait for as "3" in edtECRNumber to know that the
    // general tab has been read.
    fake_->values[0] = 3;
    fake_->fields = {{{1, 1, 20}, u"0"}, {{1, 1, 22}, u"1"}, {{1, 1, 23}, u"1"}};
  }
  // The checks after a call see the finished run, so a list of steps has to end by closing the
  // form, here with btnCancel.
  void Show(std::vector<Step> steps, bool readOnly = false) {
    RunPlugin(VIZPARA_0, readOnly, font_, driver_, std::move(steps));
  }
  // Runs `inner` on the form; any other dialog (not the progress) is noted
  // and closed, so that one would fail the test rather than stall it.
  Step Watching(std::function<bool(QWidget*)> inner) {
    // inner is captured by value because the step runs long after Watching has returned.
    return [this, inner](QWidget* top) {
      if (WizardForm(top) == nullptr) {
        // The progress window is left to close by itself; closing it would disturb the read or
        // write it belongs to.
        if (top->findChild<QProgressBar*>() == nullptr) {
          errors_.push_back(DialogText(top));
          CloseDialog(top);
        }
        // The step stays unfinished and is tried again once the form is back on top.
        return false;
      }
      return inner(top);
    };
  }
  // Closes an error dialog and keeps its text.
  Step Error() {
    return [this](QWidget* top) {
      // Waits while the form or the progress is on top, so the step ends only when a real message
      // has appeared. Without such a message the script can't finish.
      if (WizardForm(top) != nullptr || top->findChild<QProgressBar*>() != nullptr) return false;
      errors_.push_back(DialogText(top));
      CloseDialog(top);
      return true;
    };
  }
  static Step Press(const char* button) {
    return [button](QWidget* top) { return Click(WizardForm(top), button); };
  }

  // The order of these members matters: the directory must exist before registry_ takes its path,
  // and ui_ before scoped_ refers to it. Destruction runs the other way round.
  fiscal::test::TempDir dir_{"vizpara_0"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Host"};
  fiscal::ScopedUiServices scoped_{ui_};
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  QFont font_{QStringLiteral("Sans"), 11};
  std::vector<std::string> errors_;
};

TEST_F(VizparA0Test, TheFileSitsBesideTheDriverWithItsVersion) {
  EXPECT_EQ(std::filesystem::path(VIZPARA_0).filename(), "VizparA_0.so");
  EXPECT_EQ(std::filesystem::path(VIZPARA_0).parent_path(),
            std::filesystem::path(DRIVER_MODULE_DIR));
  EXPECT_EQ(GetFileVersionText(VIZPARA_0), FISCAL_VERSION_TEXT);
}

TEST_F(VizparA0Test, FourTabsAndOkCancelApplyOnly) {
  Show({Watching([](QWidget* form) {
          EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Параметры оборудования"));
          QTabWidget* pages = Tabs(form);
          const std::vector<std::string> tabs = {"Основные", "Оплата", "Кассиры", "Клише/реклама"};
          EXPECT_EQ(pages->count(), 4);
          // Bounded by 4 as well, because the failed count above doesn't stop the test and tabs
          // has just four names.
          for (int i = 0; i < pages->count() && i < 4; ++i)
            EXPECT_EQ(pages->tabText(i).toStdString(), tabs[static_cast<std::size_t>(i)]);
          EXPECT_EQ(pages->currentIndex(), 0);
          std::vector<std::string> buttons;
          for (QPushButton* b : form->findChildren<QPushButton*>()) {
            // findChildren also goes down into the pages, so their buttons are left out by parent;
            // the order compared is that of the form's own children.
            if (b->parentWidget() == form) buttons.push_back(b->objectName().toStdString());
          }
          EXPECT_EQ(buttons, (std::vector<std::string>{"btnOK", "btnCancel", "btnApply"}));
          for (const char* name : {"btnOK", "btnCancel", "btnApply"})
            EXPECT_EQ(Button(form, name)->size(), QSize(80, 25)) << name;
          // Nothing has been changed yet, so there is nothing to apply.
          EXPECT_FALSE(Button(form, "btnApply")->isEnabled());
          for (const char* name : {"btnExport", "btnImport", "btnPrintClishe",
                                   "btnPrintAdvertising", "btnPictureManager", "btnTest"})
            EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
          for (const char* name : {"Label1", "PClishe", "Label2", "PAdvertising"})
            EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
          return true;
        }),
        Press("btnCancel")});
  EXPECT_TRUE(errors_.empty());
}

// Each tab read when first shown; every page changed and applied: the pages
// are written in the order they were registered, each as it was read.
TEST_F(VizparA0Test, ReadsTabByTabAndWritesThePageSetInItsOrder) {
  std::vector<std::vector<std::string>> perTab;
  // One step for each tab: it waits until the tab is current and the driver has been called, keeps
  // what was named, empties the log for the next tab and moves on. The log must be emptied before
  // the move, or one tab's settings would be counted with the next one's.
  const auto tabRead = [this, &perTab](int tab) {
    return Watching([this, &perTab, tab](QWidget* form) {
      if (Tabs(form)->currentIndex() != tab || fake_->log.empty()) return false;
      perTab.push_back(Named(fake_->log));
      fake_->log.clear();
      // Tab 3 is the last, so its step leaves the log empty for the write that follows.
      if (tab < 3) SelectTab(form, tab + 1);
      return true;
    });
  };
  Show({tabRead(0), tabRead(1), tabRead(2), tabRead(3), Watching([](QWidget* form) {
          for (QObject* page : form->findChildren<QWidget*>()) {
            // The pages are known by class name through the meta-object and marked as changed by
            // invoking ControlChange by name, without a cast to the page class.
            if (page->inherits("quillon::wizards::TWizardPage"))
              QMetaObject::invokeMethod(page, "ControlChange");
          }
          return Button(form, "btnApply")->isEnabled();
        }),
        Press("btnApply"),
        Watching([](QWidget* form) { return !Button(form, "btnApply")->isEnabled(); }),
        Press("btnCancel")});
  // front() is evaluated only when the check fails, and then there is an error to show.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  // Fatal, as perTab[3] is read below.
  ASSERT_EQ(perTab.size(), 4u);
  // The general page: its values, then the three fields of table 1.
  const std::vector<std::string> general = {"V34", "V46", "V51", "V0",  "V55", "V54", "V45", "V80",
                                            "V47", "V48", "V83", "V10", "F20", "F22", "F23"};
  EXPECT_EQ(perTab[0], general);
  // The header's six lines from caption 0, then the twenty advertising lines from 69.
  std::vector<std::string> clishe;
  // Gives C0 to C5, and the next loop C69 to C88, 26 captions in all.
  for (int p = 0; p < 6; ++p) clishe.push_back(std::string(1, 'C').append(std::to_string(p)));
  for (int p = 69; p < 89; ++p) clishe.push_back(std::string(1, 'C').append(std::to_string(p)));
  EXPECT_EQ(perTab[3], clishe);
  std::vector<std::string> all;
  for (const auto& tab : perTab) all.insert(all.end(), tab.begin(), tab.end());
  // The log was last emptied after tab 3 was read, so it now holds the write: the same settings as
  // the four reads joined, tab after tab.
  EXPECT_EQ(Named(fake_->log), all);
  // Three calls for the whole write, far fewer than the settings it names.
  EXPECT_EQ(Count(fake_->log, "SetSettings"), 3u);
}

TEST_F(VizparA0Test, AFailedTabReadShowsNothingAndIsTriedAgainOnTheNextVisit) {
  // Makes the fake refuse this method with the given text; tab 2 is the one that runs into it
  // here.
  fake_->faults[u"GetCaption"] = u"caption refused";
  Show({Watching([](QWidget* form) {
          SelectTab(form, 2);
          return true;
        }),
        Watching([this](QWidget* form) {
          // One call shows that the read gave up at the first refused caption. Leaving the tab and
          // coming back must then bring a second one, so a failed tab is not taken as read.
          if (Count(fake_->log, "GetCaption") != 1 || Tabs(form)->currentIndex() != 2) return false;
          SelectTab(form, 0);
          SelectTab(form, 2);
          return true;
        }),
        Watching([this](QWidget*) { return Count(fake_->log, "GetCaption") == 2; }),
        Watching([](QWidget*) { return true; }), Press("btnCancel")});
  // Watching would have noted a message from either failed read.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(Count(fake_->log, "SetCaption"), 0u);
}

TEST_F(VizparA0Test, ReadOnlyTheTabsAndCancelAloneTakeInput) {
  Show({Watching([](QWidget* form) {
          auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edtECRNumber"));
          // The form is up before its first tab is read, so this waits for the value from SetUp
          // before it looks at the state of the controls.
          if (edit == nullptr || edit->text() != QStringLiteral("3")) return false;
          EXPECT_EQ(form->windowTitle(),
                    QString::fromUtf8("Параметры оборудования !!! ТОЛЬКО ПРОСМОТР !!!"));
          EXPECT_FALSE(edit->isEnabled());
          EXPECT_FALSE(Button(form, "btnOK")->isEnabled());
          EXPECT_FALSE(Button(form, "btnApply")->isEnabled());
          EXPECT_TRUE(Button(form, "btnCancel")->isEnabled());
          // The tab bar has to stay usable, or the other tabs could not be viewed.
          EXPECT_TRUE(Tabs(form)->tabBar()->isEnabled());
          return true;
        }),
        Press("btnCancel")},
       true);
  // Both counts are unsigned, so a sum of zero means that neither call was made.
  EXPECT_EQ(Count(fake_->log, "SetValue") + Count(fake_->log, "SetSettings"), 0u);
}

TEST_F(VizparA0Test, AFailedWriteIsShownAsTheDriverSaysItWithoutAnExclamationMark) {
  fake_->faults[u"SetValue"] = u"write refused";
  Show({Watching([](QWidget* form) {
          auto* edit = form->findChild<QLineEdit*>(QStringLiteral("edtECRNumber"));
          if (edit == nullptr || edit->text() != QStringLiteral("3")) return false;
          // Makes the page count as changed, so that OK has something to write and meets the
          // fault.
          edit->setText(QStringLiteral("4"));
          return true;
        }),
        Press("btnOK"), Error(), Watching([](QWidget* form) {
          // After the error the form is still open and the change still pending, so the user can
          // try again or cancel.
          EXPECT_TRUE(Button(form, "btnApply")->isEnabled());
          return true;
        }),
        Press("btnCancel")});
  // Fatal, because the checks below index the first message.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("write refused"), std::string::npos) << errors_[0];
  // The plain text is found above; this search would succeed only if a mark had been added right
  // after it.
  EXPECT_EQ(errors_[0].find("write refused!"), std::string::npos) << errors_[0];
  // The refused write left the fake's number as SetUp stored it, not the 4 typed in.
  EXPECT_EQ(fake_->values[0], 3);
}

}  // namespace
}  // namespace quillon::wizards::test
