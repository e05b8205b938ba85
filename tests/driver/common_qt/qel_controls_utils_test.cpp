// Control helpers of the driver's forms and the Qt progress window
// (offscreen platform; nothing here runs a modal loop).
#include "driver/common/qt/qel_controls_utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {
namespace {

// Reads the attribute Qt sets when setEnabled(false) is called on this very widget. isEnabled() is
// also false for a child of a disabled parent, so it could not tell a widget's own lock from an
// inherited one.
bool Own(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// The tree is window > group > listed > listedChild, with inGroup beside listed, and off and top
// directly under the window. Qt parents own the buttons, so the raw pointers last as long as the
// window. The window must stay the first member because the later initialisers pass its address.
struct Page {
  QWidget window;
  QGroupBox* group = new QGroupBox(&window);
  QPushButton* inGroup = new QPushButton(group);
  QPushButton* listed = new QPushButton(group);
  QPushButton* listedChild = new QPushButton(listed);
  QPushButton* off = new QPushButton(&window);
  QPushButton* top = new QPushButton(&window);
  // Disabled before a lock is taken, so the tests can tell restoring the old state from enabling
  // everything.
  Page() { off->setEnabled(false); }
};

TEST(ControlsDisabled, LocksAllButTheListedAndRestores) {
  Page p;
  {
    // The null entry is ignored next to a real one; callers may pass a control that does not
    // exist.
    const TControlsDisabled busy(&p.window, {p.listed, nullptr});
    EXPECT_FALSE(Own(p.inGroup));
    EXPECT_FALSE(Own(p.top));
    EXPECT_FALSE(Own(p.off));
    EXPECT_TRUE(Own(p.group)) << "the parents of a listed control are enabled again";
    // isEnabled() takes the ancestors into account, so this also proves that neither the group nor
    // the window itself is disabled. With a locked group the listed button would be dead although
    // it was spared.
    EXPECT_TRUE(p.listed->isEnabled());
    EXPECT_TRUE(p.listedChild->isEnabled()) << "skipped with its listed parent";
  }
  EXPECT_TRUE(Own(p.inGroup));
  EXPECT_TRUE(Own(p.top));
  EXPECT_FALSE(Own(p.off)) << "disabled before: stays disabled";
}

TEST(ControlsDisabled, ANullOnlyListLocksEverything) {
  Page p;
  {
    // A null is no exception to the lock: here the group is locked too, whereas above it stayed
    // open for the sake of its listed child.
    const TControlsDisabled busy(&p.window, {nullptr});
    for (QWidget* w : {static_cast<QWidget*>(p.group), static_cast<QWidget*>(p.inGroup),
                       static_cast<QWidget*>(p.listed), static_cast<QWidget*>(p.listedChild),
                       static_cast<QWidget*>(p.top)})
      EXPECT_FALSE(Own(w)) << w->metaObject()->className();
  }
  // One check on the deepest widget is enough: it is enabled only if listed, group and window are
  // enabled as well.
  EXPECT_TRUE(p.listedChild->isEnabled());
  EXPECT_FALSE(p.off->isEnabled());
}

TEST(ControlsDisabled, NestedLocksRestoreInTurnAndOutliveTheirControls) {
  Page p;
  {
    const TControlsDisabled outer(&p.window, {p.listed});
    {
      // Locks the one control the outer lock had spared; its destructor must return to that state
      // and not to the one before both locks.
      const TControlsDisabled inner(&p.window, {nullptr});
      EXPECT_FALSE(Own(p.listed));
    }
    EXPECT_TRUE(Own(p.listed)) << "back as the outer lock left it";
    EXPECT_FALSE(Own(p.top));
    // The outer lock still remembers this button, so its destructor has to notice that the button
    // is gone. Deleting a child also takes it out of its parent, so the page does not delete it
    // again.
    delete p.inGroup;  // a control that goes away meanwhile
  }
  EXPECT_TRUE(Own(p.top));
  EXPECT_FALSE(Own(p.off));
  // Held by pointers so that the window can be destroyed before the lock, the reverse of what
  // scopes would give.
  auto window = std::make_unique<QWidget>();
  auto* button = new QPushButton(window.get());
  auto busy = std::make_unique<TControlsDisabled>(window.get(), std::vector<QWidget*>{button});
  window.reset();
  busy.reset();  // the window went first: nothing to do
}

TEST(SilentSetters, NoSignalForTheCallOnly) {
  QCheckBox box;
  QLineEdit edit;
  int toggled = 0, changed = 0;
  QObject::connect(&box, &QCheckBox::toggled, [&] { ++toggled; });
  QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changed; });
  SetCheckedSilent(&box, true);
  SetTextSilent(&edit, QStringLiteral("12"));
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(edit.text(), QStringLiteral("12"));
  EXPECT_EQ(toggled, 0);
  EXPECT_EQ(changed, 0);
  // Both calls change the value (true to false, "12" to "3"); Qt sends no toggled or textChanged
  // for an unchanged one, and the counters would then prove nothing.
  box.setChecked(false);
  edit.setText(QStringLiteral("3"));
  EXPECT_EQ(toggled, 1) << "handlers are back after the call";
  EXPECT_EQ(changed, 1);
}

TEST(ComboObjects, SelectByDataOrNone) {
  QComboBox combo;
  combo.addItem(QStringLiteral("9600"), 7);
  combo.addItem(QStringLiteral("115200"), 18);
  // The number is looked up in the entries' data, not used as an index: 18 belongs to the second
  // entry, hence index 1.
  SetComboObject(&combo, 18);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(GetComboObject(&combo).toInt(), 18);
  // A value that no entry has clears the selection instead of leaving the previous entry chosen.
  SetComboObject(&combo, 99);
  EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ComboObjects, NoSelectionRaisesInsteadOfGivingAValue) {
  QComboBox combo;
  EXPECT_THROW(GetComboObject(&combo), EListIndexError) << "an empty list";
  combo.addItem(QStringLiteral("9600"), 7);
  // Qt selects the first entry added to an empty combo box by itself, so the selection has to be
  // cleared to reach the case under test.
  SetComboObject(&combo, 99);
  try {
    GetComboObject(&combo);
    ADD_FAILURE() << "no entry selected";
  } catch (const EListIndexError& e) {
    // The message carries the index that was asked for, and -1 is Qt's index for no selection.
    EXPECT_EQ(e.Message(), u"List index out of bounds (-1)");
  }
  SetComboObject(&combo, 7);
  EXPECT_EQ(GetComboObject(&combo).toInt(), 7);
}

TEST(FontAttributes, AppliedToAQtFont) {
  QFont font(QStringLiteral("Sans"), 9);
  // Set beforehand because the attributes below do not ask for underlining: applying them must
  // also remove a style the font already had.
  font.setUnderline(true);
  TQelFontAttributes a;
  a.Name = "Courier New";
  a.Size = 12;
  a.Bold = true;
  a.Color = 0x00FF8000;  // BBGGRR
  ApplyFontAttributes(a, font);
  EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
  EXPECT_EQ(font.pointSize(), 12);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.underline());
  // The low byte is red: 0x00FF8000 splits into blue FF, green 80 and red 00.
  EXPECT_EQ(FontColor(a), QColor(0x00, 0x80, 0xFF));
  // A negative size is a height in pixels, a positive one is in points: -14 gives 14 pixels, 12
  // above gave 12 points.
  a.Size = -14;
  ApplyFontAttributes(a, font);
  EXPECT_EQ(font.pixelSize(), 14);
  // As 32 bits this is FF000008h. The high byte marks an index rather than BBGGRR, so the result
  // is an invalid QColor.
  a.Color = -16777208;  // a system colour
  EXPECT_FALSE(FontColor(a).isValid());
}

TEST(QtUiServices, ProgressButtonPressIsReportedOnce) {
  fiscal::QtUiServices ui;
  auto progress = ui.ShowProgress({u"Title", u"Writing", 0, 3, u"Stop"});
  progress->SetPosition(1);
  EXPECT_FALSE(progress->CheckCancel());
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("Title")) window = w;
  ASSERT_NE(window, nullptr);
  auto* button = window->findChild<QPushButton*>(QStringLiteral("btnButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Stop"));
  button->click();
  // click() runs its handlers before it returns, so the press is known here without serving
  // events. Reading it clears it, and the next call is false again.
  EXPECT_TRUE(progress->CheckCancel());
  EXPECT_FALSE(progress->CheckCancel());
  progress.reset();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Title"));
}

TEST(QtUiServices, TheProgressBarReportsItsCancelFromThenOn) {
  fiscal::QtUiServices ui;
  int cancels = 0;
  ui.StartProgressBar(u"Reading", 3, [&] { ++cancels; });
  EXPECT_TRUE(ui.StepProgressBar());
  QPushButton* button = nullptr;
  // Takes the button of whatever top-level window is visible, so no earlier test may leave a
  // window open.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) button = w->findChild<QPushButton*>(QStringLiteral("btnButton"));
  ASSERT_NE(button, nullptr);
  button->click();
  // This is step 2 of 3, so only the cancel can make it false. Unlike CheckCancel above, the state
  // is not cleared by reading, and the handler is not called again by later steps.
  EXPECT_FALSE(ui.StepProgressBar());
  EXPECT_FALSE(ui.StepProgressBar());
  EXPECT_EQ(cancels, 1);
  ui.StopProgressBar();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
  // Without a bar a step reports no cancel, so a loop that steps unconditionally keeps running.
  EXPECT_TRUE(ui.StepProgressBar()) << "no bar";
}

TEST(QtUiServices, WaitWindowWithoutAButton) {
  fiscal::QtUiServices ui;
  auto wait = ui.ShowWait({u"Wait here", u"Connecting", u""});
  wait->SetDescription(u"Connected");
  EXPECT_FALSE(wait->CheckCancel());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("Wait here")) {
      // An empty caption means that no button is created at all; the driver's own wait form
      // creates one and hides it.
      EXPECT_EQ(w->findChild<QPushButton*>(), nullptr);
    }
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Has to exist before the first widget, and reads the platform name when constructed, which is
  // why the variable is set above it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
