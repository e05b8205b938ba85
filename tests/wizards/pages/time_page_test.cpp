// The summer and winter time page.
#include "wizards/pages/time_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

#include "platform/ui_qt/qt_ui_services.h"
#include "tests/wizards/pages/page_test_util.h"

namespace quillon::wizards {
namespace {

using test::PurposesPut;
using test::TFakeWizardDriver;

class TimePage : public ::testing::Test {
 protected:
  // The locale's own short form must not matter.
  TimePage() : driver(TFakeWizardDriver::Create(&fake)), page(nullptr, driver) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  ~TimePage() override { QLocale::setDefault(QLocale::c()); }
  static std::u16string Short(const QDate& date) {
    return fiscal::FromQString(date.toString("dd.MM.yyyy"));
  }
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  TfrmWizard_WinterSummerTime2_3Prop page;
  int steps = 0;
};

TEST_F(TimePage, DatesTravelAsShortDateCaptionsAndAnEmptyOneMeansNone) {
  const QDate summer(2027, 3, 28);
  fake->values[82] = 2;
  fake->captions[119] = Short(summer);
  fake->captions[120] = u"";
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(PurposesPut(*fake), (std::vector<std::string>{"V82", "C119", "C120"}));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(page.cbModeWinSumTime->currentText(), QString::fromUtf8("Оповещая кассира"));
  EXPECT_TRUE(page.dtpDateSumTime->Checked());
  EXPECT_EQ(page.dtpDateSumTime->Date(), summer);
  EXPECT_FALSE(page.dtpDateWinTime->Checked());
  // Unchanged, the empty date goes back empty; unchecking clears a date.
  page.dtpDateSumTime->CheckBox()->click();
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[119], u"");
  EXPECT_EQ(fake->captions[120], u"");
  page.dtpDateWinTime->CheckBox()->click();
  page.dtpDateWinTime->Editor()->setDate(QDate(2027, 10, 31));
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[120], u"31.10.2027");
}

// A caption that is no date leaves its picker unchecked, the read goes on,
// and the text goes back as read until the user changes the picker.
TEST_F(TimePage, ACaptionThatIsNoDateGoesBackAsRead) {
  fake->values[82] = 1;
  fake->captions[119] = u"31/02/27x";
  fake->captions[120] = u"28.03.27";  // a two-digit year is no date of the register's form
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(page.cbModeWinSumTime->currentIndex(), 1);
  EXPECT_FALSE(page.dtpDateSumTime->Checked());
  EXPECT_FALSE(page.dtpDateWinTime->Checked());
  fake->captions.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[119], u"31/02/27x");
  EXPECT_EQ(fake->captions[120], u"28.03.27");
  page.dtpDateSumTime->CheckBox()->click();
  page.dtpDateSumTime->Editor()->setDate(QDate(2027, 3, 28));
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[119], u"28.03.2027");
}

TEST_F(TimePage, AnUnavailableDateDarkensItsRowAndAModeBeyondTheListSelectsNothing) {
  fake->values[82] = 4;
  fake->captionCodes[120] = -3841;
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(page.cbModeWinSumTime->currentIndex(), -1);
  EXPECT_FALSE(page.dtpDateWinTime->isEnabled());
  EXPECT_FALSE(page.findChild<QLabel*>("lblDateWinTime")->isEnabled());
  EXPECT_TRUE(page.dtpDateSumTime->isEnabled());
}

}  // namespace
}  // namespace quillon::wizards
