// The wizard of ROM 2.2 and 2.6, loaded as the driver loads it: its tabs, its
// page set read tab by tab and written in its order, read-only mode, and
// errors shown as they are, a failed tab read not at all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/support/fake_wizard_driver.h"

namespace quillon::wizards::test {
namespace {

using Step = TModalScript::Step;

// Tab `index` is shown and read.
bool OnTab(QWidget* form, int index) {
  // The index alone would let a step look at controls whose page is still being read, so the step
  // also waits until the wizard is idle.
  return WizardTabs(form)->currentIndex() == index && !WizardBusy();
}
bool Enabled(QWidget* form, const char* name) {
  // A missing button counts as disabled, so EXPECT_FALSE on this also passes for a name the form
  // lacks.
  auto* button = form->findChild<QPushButton*>(QString::fromLatin1(name));
  return button != nullptr && button->isEnabled();
}

// The purposes put on the fake since `from`: "V5", "C6", ...
std::vector<std::string> Purposes(const std::vector<std::string>& log, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < log.size(); ++i) {
    // The prefix "put ValuePurpose " is 17 characters long and "put CaptionPurpose " 19, so what
    // remains is the number: "put ValuePurpose 34" gives "V34". Other log entries are skipped and
    // the order is kept.
    if (log[i].rfind("put ValuePurpose ", 0) == 0) out.push_back("V" + log[i].substr(17));
    if (log[i].rfind("put CaptionPurpose ", 0) == 0) out.push_back("C" + log[i].substr(19));
  }
  return out;
}

// The tabs in the order their pages are registered.
constexpr int kTabsInPageOrder[] = {0, 1, 3, 5, 4, 2, 6, 7, 8};

class Vizpar22Test : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->charLineLength = 32;
    fake_->model = 16;
    // The additional tab shows this as "8 разрядов", and the failed write test expects the 8 to be
    // still there at the end.
    fake_->values[6] = 8;  // amount digits
  }
  void Show(std::vector<Step> steps, bool readOnly = false) {
    RunPlugin(VIZPAR2_2, readOnly, font_, driver_, std::move(steps));
  }
  // A step that waits for the tab `index` to be read, then notes what it read.
  Step TabRead(int index) {
    return OnForm([index](QWidget* form) { return OnTab(form, index); },
                  [this, index](QWidget*) {
                    reads_[index] = Purposes(fake_->log, logMark_);
                    // Moving the mark leaves the next TabRead only the entries added from here on.
                    // The purposes of a tab visited without a TabRead would be counted to the next
                    // tab that has one.
                    logMark_ = fake_->log.size();
                  });
  }
  // A step that shows tab `index`.
  static Step Visit(int index) {
    return OnForm([index](QWidget* form) { SelectWizardTab(form, index); });
  }

  // The order of these members matters: registry_ takes its path from dir_, and scoped_ takes ui_.
  // Destruction runs backwards, so each user goes before what it uses.
  fiscal::test::TempDir dir_{"vizpar2_2"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Host"};
  fiscal::ScopedUiServices scoped_{ui_};
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  QFont font_{QStringLiteral("Sans"), 11};
  std::map<int, std::vector<std::string>> reads_;
  std::size_t logMark_ = 0;
};

TEST_F(Vizpar22Test, TheFileSitsBesideTheDriverWithItsVersion) {
  EXPECT_EQ(std::filesystem::path(VIZPAR2_2).filename(), "Vizpar2_2.so");
  EXPECT_EQ(std::filesystem::path(VIZPAR2_2).parent_path(),
            std::filesystem::path(DRIVER_MODULE_DIR));
  EXPECT_EQ(GetFileVersionText(VIZPAR2_2), FISCAL_VERSION_TEXT);
}

TEST_F(Vizpar22Test, NineTabsTheHeaderTabWithItsPanelsAndPrintButtonsOnly) {
  const std::vector<std::string> tabs = {"Основные", "Дополнительные", "Оплата/скидки",
                                         "Кассиры",  "Клише/реклама",  "Секции",
                                         "Налоги",   "Валюта",         "Печать"};
  Show({OnForm([&](QWidget* form) {
          EXPECT_EQ(form->windowTitle().toStdString(), "Параметры оборудования");
          QTabWidget* pages = WizardTabs(form);
          ASSERT_EQ(pages->count(), static_cast<int>(tabs.size()));
          for (int i = 0; i < pages->count(); ++i)
            EXPECT_EQ(pages->tabText(i).toStdString(), tabs[static_cast<std::size_t>(i)]);
          EXPECT_EQ(pages->currentIndex(), 0);
          QWidget* header = form->findChild<QWidget*>(QStringLiteral("TSClishe"));
          ASSERT_NE(header, nullptr);
          // These are looked up under the header tab, so one placed on another tab fails; the two
          // absent buttons below are searched for in the whole form.
          for (const char* name : {"Label1", "PClishe", "Label2", "PAdvertising", "PKindClishe",
                                   "PPictureManager", "btnPrintClishe", "btnPrintAdvertising"})
            EXPECT_NE(header->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
          for (const char* name : {"btnPictureManager", "btnTest"})
            EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
          EXPECT_TRUE(Enabled(form, "btnExport"));
          EXPECT_FALSE(Enabled(form, "btnApply"));
          // Only the general page was read.
          EXPECT_EQ(Purposes(fake_->log).front(), "V34");
          SelectWizardTab(form, 1);
        }),
        OnForm([](QWidget* form) { return OnTab(form, 1); },
               [](QWidget* form) {
                 auto* digits = form->findChild<QComboBox*>(QStringLiteral("cbDigits"));
                 ASSERT_NE(digits, nullptr);
                 EXPECT_EQ(digits->currentText(), QString::fromUtf8("8 разрядов"));
                 Click(form, "btnCancel");
               })});
}

// Every tab read, every page marked changed: Apply writes the pages in the
// order of the page set, each as it reads.
TEST_F(Vizpar22Test, ApplyWritesEveryPageInThePageSetsOrder) {
  // The form opens on tab 0, so this needs no Visit, and its slice starts at the beginning of the
  // log.
  std::vector<Step> steps = {TabRead(0)};
  for (int tab = 1; tab < 9; ++tab) {
    steps.push_back(Visit(tab));
    steps.push_back(TabRead(tab));
  }
  std::size_t writeMark = 0;
  steps.push_back(OnForm([&](QWidget* form) {
    for (QWidget* page : form->findChildren<QWidget*>()) {
      if (page->objectName().startsWith(QStringLiteral("frmWizard_")))
        QMetaObject::invokeMethod(page, "ControlChange");
    }
    EXPECT_TRUE(Enabled(form, "btnApply"));
    // The mark is taken just before the click, so the purposes counted from it are those of the
    // write and none of the reads.
    writeMark = fake_->log.size();
    Click(form, "btnApply");
  }));
  // A disabled Apply shows that no change is left to write; after a failed write it stays enabled,
  // as a later test expects.
  steps.push_back(OnForm([](QWidget* form) { return !WizardBusy() && !Enabled(form, "btnApply"); },
                         [](QWidget* form) { Click(form, "btnCancel"); }));
  Show(std::move(steps));
  // This has to come before the loop, since reads_[tab] would add an empty entry for a tab that
  // was never noted.
  ASSERT_EQ(reads_.size(), 9u);
  std::vector<std::string> expected;
  // After tabs 0 and 1 come the cashiers (3), the sections (5), the header (4) and the payments
  // (2), so writing in the order of the tab bar would fail the comparison.
  for (const int tab : kTabsInPageOrder) {
    expected.insert(expected.end(), reads_[tab].begin(), reads_[tab].end());
  }
  const std::vector<std::string> written = Purposes(fake_->log, writeMark);
  EXPECT_EQ(written, expected);
  // Landmarks of the pages' own tables.
  EXPECT_EQ(reads_[1].front(), "V5");
  // The comparison above sets two stretches of the same plugin's log against each other; fixed
  // purposes also catch a page that reads and writes the same wrong list.
  EXPECT_EQ(reads_[3].front(), "C6");
  EXPECT_EQ(reads_[3].size(), 30u);
  EXPECT_EQ(reads_[7].front(), "C191");
  EXPECT_EQ(reads_[8].front(), "V38");
  EXPECT_EQ(reads_[4].back(), "V45");
}

TEST_F(Vizpar22Test, AFailedTabReadShowsNothingAndIsTriedAgainOnTheNextVisit) {
  // Purpose 5 is the first one the additional tab asks for, so its read is refused at the start.
  fake_->valueCodes[5] = -1;  // refused, not missing
  fake_->descriptions[-1] = u"read refused";
  Show({Visit(1),
        // No dialog comes up: the form stays the top window.
        OnForm([](QWidget* form) { return OnTab(form, 1); },
               [](QWidget* form) {
                 auto* codes = form->findChild<QComboBox*>(QStringLiteral("cbCodes"));
                 EXPECT_FALSE(codes->isEnabled());
                 SelectWizardTab(form, 0);
               }),
        OnForm([](QWidget* form) { return OnTab(form, 0); },
               [](QWidget* form) { SelectWizardTab(form, 1); }),
        OnForm([](QWidget* form) { return OnTab(form, 1); },
               [](QWidget* form) { Click(form, "btnCancel"); })});
  // Two visits give two requests: one would mean the failed read was taken as done, three that it
  // was repeated within a visit. The whole entry is matched, so purpose 50 would not count.
  EXPECT_EQ(std::count(fake_->log.begin(), fake_->log.end(), "put ValuePurpose 5"), 2);
}

TEST_F(Vizpar22Test, AFailedWriteIsShownWithoutAnExclamationAndKeepsTheForm) {
  fake_->faults[u"SetValue"] = u"write refused";
  std::string shown;
  Show({Visit(1),
        OnForm([](QWidget* form) { return OnTab(form, 1); },
               [](QWidget* form) {
                 auto* digits = form->findChild<QComboBox*>(QStringLiteral("cbDigits"));
                 digits->setCurrentIndex(0);
                 // In Qt setCurrentIndex does not emit activated, which stands for a user's
                 // choice, so the signal is sent by hand.
                 emit digits->activated(0);
                 Click(form, "btnOK");
               }),
        [&](QWidget* top) {
          // Returning false keeps the step waiting while there is no top window or the form itself
          // is still on top; any other window is taken as the error dialog.
          if (top == nullptr || WizardForm(top) != nullptr) return false;
          shown = DialogText(top);
          CloseDialog(top);
          return true;
        },
        OnForm([](QWidget* form) {
          // The refused change is still pending, so it can be applied again.
          EXPECT_TRUE(Enabled(form, "btnApply"));
          Click(form, "btnCancel");
        })});
  EXPECT_NE(shown.find("write refused"), std::string::npos) << shown;
  // The first check alone would accept "write refused!" too, since it contains the text looked
  // for.
  EXPECT_EQ(shown.find("write refused!"), std::string::npos) << shown;
  EXPECT_EQ(fake_->values[6], 8);
}

TEST_F(Vizpar22Test, ReadOnlyOnlyTheTabsAndCancelTakeInput) {
  Show({OnForm([](QWidget* form) {
          EXPECT_EQ(form->windowTitle().toStdString(),
                    "Параметры оборудования !!! ТОЛЬКО ПРОСМОТР !!!");
          for (const char* name : {"btnOK", "btnApply", "btnExport", "btnImport", "btnPrintClishe",
                                   "btnPrintAdvertising"})
            EXPECT_FALSE(Enabled(form, name)) << name;
          EXPECT_TRUE(Enabled(form, "btnCancel"));
          SelectWizardTab(form, 7);
        }),
        OnForm([](QWidget* form) { return OnTab(form, 7); },
               [](QWidget* form) {
                 QWidget* grid = form->findChild<QWidget*>(QStringLiteral("SGCurrency"));
                 ASSERT_NE(grid, nullptr);
                 EXPECT_FALSE(grid->isEnabled());
                 Click(form, "btnCancel");
               })},
       true);
  // Caption 191 is the first purpose of the currency tab. One request shows that the tab is read
  // in read-only mode too; writing it on the way out would add a second.
  EXPECT_EQ(std::count(fake_->log.begin(), fake_->log.end(), "put CaptionPurpose 191"), 1);
}

}  // namespace
}  // namespace quillon::wizards::test
