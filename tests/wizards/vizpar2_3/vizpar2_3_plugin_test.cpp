// The wizard of ROM 2.3 and 2.4, loaded as the driver loads it: its tabs, its
// page set read tab by tab, and read-only mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QTabBar>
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

QTabWidget* Tabs(QWidget* form) {
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}
bool Enabled(QWidget* form, const char* name) {
  // The result is false both for a disabled button and for one that does not exist.
  auto* button = form->findChild<QPushButton*>(QString::fromLatin1(name));
  return button != nullptr && button->isEnabled();
}
// The value purposes read, in order.
std::vector<int> ValuesRead(const std::vector<std::string>& log) {
  std::vector<int> purposes;
  // The bound keeps log[i + 1] in range and ends the loop at once on an empty log, where size() -
  // 1 would wrap around to a huge number.
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    // A purpose counts only if GetValue is the very next entry, so one put for a write is left
    // out: "put ValuePurpose 34" followed by "GetValue" gives 34.
    if (log[i].rfind("put ValuePurpose ", 0) == 0 && log[i + 1] == "GetValue") {
      purposes.push_back(std::stoi(log[i].substr(17)));
    }
  }
  return purposes;
}

class Vizpar23Test : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->charLineLength = 36;
    fake_->model = 15;
  }
  void Show(std::vector<Step> steps, bool readOnly = false) {
    RunPlugin(VIZPAR2_3, readOnly, font_, driver_, std::move(steps));
  }

  // dir_ must stand before registry_, and ui_ before scoped_, because each second member is built
  // from the first and must be destroyed before it.
  fiscal::test::TempDir dir_{"vizpar2_3"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Host"};
  fiscal::ScopedUiServices scoped_{ui_};
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  QFont font_{QStringLiteral("Sans"), 11};
};

TEST_F(Vizpar23Test, TheFileSitsBesideTheDriverWithItsVersion) {
  EXPECT_EQ(std::filesystem::path(VIZPAR2_3).filename(), "Vizpar2_3.so");
  EXPECT_EQ(std::filesystem::path(VIZPAR2_3).parent_path(),
            std::filesystem::path(DRIVER_MODULE_DIR));
  EXPECT_EQ(GetFileVersionText(VIZPAR2_3), FISCAL_VERSION_TEXT);
}

TEST_F(Vizpar23Test, OpensOnTheGeneralTabAndReadsThePaymentsTabAsOneUnit) {
  const std::vector<std::string> tabs = {
      "Основные", "Оплата/скидки/время", "Кассиры", "Клише/реклама", "Налоги", "Секции",
      "Печать",   "Параметры печати"};
  Show({OnForm([](QWidget*) { return true; },
               [&](QWidget* form) {
                 QTabWidget* pages = Tabs(form);
                 // Stopping here on a wrong count keeps the loop from indexing past the eight
                 // names.
                 ASSERT_EQ(pages->count(), static_cast<int>(tabs.size()));
                 for (int i = 0; i < pages->count(); ++i) {
                   EXPECT_EQ(pages->tabText(i).toStdString(), tabs[static_cast<std::size_t>(i)]);
                 }
                 EXPECT_EQ(pages->currentIndex(), 0);
                 // The general page's fifteen purposes, first of all.
                 const std::vector<int> read = ValuesRead(fake_->log);
                 // Calling front() on an empty vector is undefined, so the step ends here if
                 // nothing was read.
                 ASSERT_FALSE(read.empty());
                 EXPECT_EQ(read.front(), 34);
                 // With the log emptied, the next step's list holds only what is read after the
                 // general page.
                 fake_->log.clear();
                 QTabBar* bar = pages->tabBar();
                 // The queued call changes the tab from the event loop once this step has
                 // returned, so the page is not read from inside the step.
                 QMetaObject::invokeMethod(
                     bar, [bar] { bar->setCurrentIndex(1); }, Qt::QueuedConnection);
               }),
        OnForm(
            [&](QWidget* form) {
              const std::vector<int> read = ValuesRead(fake_->log);
              // Purpose 82 is the last of the eight expected, so seeing it at the back means the
              // read has reached its end. The list is tested for emptiness first because back()
              // needs an element.
              return Tabs(form)->currentIndex() == 1 && !read.empty() && read.back() == 82;
            },
            [&](QWidget* form) {
              // Discounts, then payments, then the summer and winter time.
              EXPECT_EQ(ValuesRead(fake_->log), (std::vector<int>{11, 12, 13, 14, 2, 3, 41, 82}));
              // The whole form is searched, so these are found although only the first two tabs
              // have been shown.
              EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("btnPictureManager")), nullptr);
              EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("btnTest")), nullptr);
              EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("PClishe")), nullptr);
              EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("PPrintParams")), nullptr);
              Click(form, "btnCancel");
            })});
}

TEST_F(Vizpar23Test, ReadOnlyTheManagerAndTestButtonsTakeNoInput) {
  Show({OnForm([](QWidget*) { return true; },
               [](QWidget* form) {
                 // Enabled is also false for a missing button; the test above finds both of these
                 // by name in the normal mode.
                 EXPECT_FALSE(Enabled(form, "btnPictureManager"));
                 EXPECT_FALSE(Enabled(form, "btnTest"));
                 EXPECT_TRUE(Enabled(form, "btnCancel"));
                 Click(form, "btnCancel");
               })},
       true);
}

}  // namespace
}  // namespace quillon::wizards::test
