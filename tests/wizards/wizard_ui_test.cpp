// The wizards' UI seam, its scripted double, the progress and error forms and
// the selection dialog, on the offscreen platform.
#include "wizards/common/wizard_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>

#include "wizards/common/wizard_forms.h"
#include "wizards/common/wizard_settings.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

// The null result expected first shows that no double is left installed by an earlier test; the
// checks on the real form below depend on that.
TEST(WizardUiTest, TheQtFormsServeUntilADoubleIsInstalled) {
  EXPECT_EQ(SetCurrentWizardUi(nullptr), nullptr);
  // The default shows the progress form.
  ShowWizardProgress(QStringLiteral("c"), QStringLiteral("t"), 3);
  // An assertion that stops the test, since the next line goes through the pointer.
  ASSERT_NE(ProgressForm(), nullptr);
  EXPECT_EQ(ProgressForm()->windowTitle(), QStringLiteral("c"));
  HideWizardProgress();
  EXPECT_EQ(ProgressForm(), nullptr);

  // Declared outside the inner block so that its record can still be read after the scope has put
  // the former UI back.
  TScriptedWizardUi ui;
  {
    const ScopedWizardUi scoped(ui);
    EXPECT_EQ(&CurrentWizardUi(), &ui);
    ShowWizardError(QStringLiteral("x"));
    ShowWizardProgress(QStringLiteral("c"), QStringLiteral("t"), 3);
    // With the double installed the same call must create no real window.
    EXPECT_EQ(ProgressForm(), nullptr);
    HideWizardProgress();
  }
  EXPECT_NE(&CurrentWizardUi(), &ui);
  EXPECT_EQ(ui.Errors(), std::vector<QString>{QStringLiteral("x")});
  // The error and the progress are both requests, kept in call order. The first one has a caption
  // although ShowWizardError was given a text alone.
  ASSERT_EQ(ui.Requests().size(), 2u);
  EXPECT_EQ(ui.Requests()[0].caption, QStringLiteral("Параметры оборудования"));
}

// The helper takes no argument and works on the exception being handled, so it has to be called
// inside the catch block. The driver error's text gets a bang and its code -3838 is not shown; a
// thrown int has no text to give, which leaves the bang alone.
TEST(WizardUiTest, CaughtErrorsAreShownWithTheirTextAndABang) {
  TScriptedWizardUi ui;
  const ScopedWizardUi scoped(ui);
  try {
    throw EWizardDriverError(-3838, u"Нет бумаги");
  } catch (...) {
    ShowCaughtWizardError();
  }
  try {
    throw 5;
  } catch (...) {
    ShowCaughtWizardError();
  }
  EXPECT_EQ(ui.Errors(),
            (std::vector<QString>{QStringLiteral("Нет бумаги!"), QStringLiteral("!")}));
}

// Five steps are made: one before any dialog, one on the first, two on the second and one after
// hiding. The first and last belong to no dialog and are counted as stray, which gives 1, 2 and 2
// below.
TEST(WizardUiTest, ScriptedProgressCountsStepsOfTheDialogShown) {
  TScriptedWizardUi ui;
  const ScopedWizardUi scoped(ui);
  StepWizardProgress();
  ShowWizardProgress(QStringLiteral("a"), QStringLiteral("1"), 2);
  StepWizardProgress();
  // A second dialog replaces the first.
  ShowWizardProgress(QStringLiteral("a"), QStringLiteral("2"), 5);
  StepWizardProgress();
  StepWizardProgress();
  HideWizardProgress();
  StepWizardProgress();
  ASSERT_EQ(ui.Requests().size(), 2u);
  EXPECT_EQ(ui.Requests()[0].stepped, 1);
  // Nothing hid the first dialog explicitly; being replaced counts as closing it.
  EXPECT_TRUE(ui.Requests()[0].closed);
  EXPECT_EQ(ui.Requests()[1].text, QStringLiteral("2"));
  EXPECT_EQ(ui.Requests()[1].steps, 5);
  EXPECT_EQ(ui.Requests()[1].stepped, 2);
  EXPECT_TRUE(ui.Requests()[1].closed);
  EXPECT_EQ(ui.StraySteps(), 2);
}

TEST(WizardUiTest, ScriptedSelectionAnswersFromItsQueueAndCancelsWhenEmpty) {
  TScriptedWizardUi ui;
  TSelectionTree tree = SelectionTreeOf(SettingNodes2_2);
  // Two states are queued for a table of twelve rows. Rows 0 and 1 take them, and row 2, which the
  // answer does not reach, is expected to be checked.
  ui.QueueSelection({kStateChecked, kStateUnchecked});
  EXPECT_TRUE(ui.SelectSettings(tree, true));
  EXPECT_EQ(tree[0].state, kStateChecked);
  EXPECT_EQ(tree[1].state, kStateUnchecked);
  EXPECT_EQ(tree[2].state, kStateChecked);
  // The request keeps the tree as it was offered: its root is still partial here although the
  // answer has since made it checked in the caller's tree.
  EXPECT_EQ(ui.Requests()[0].offered[0].state, kStatePartial);
  const TSelectionTree before = tree;
  // The one queued answer is spent, so this call cancels and has to leave the caller's states
  // alone.
  EXPECT_FALSE(ui.SelectSettings(tree, false));
  EXPECT_EQ(tree[1].state, before[1].state);
  EXPECT_FALSE(ui.Requests()[1].accepted);
  EXPECT_FALSE(ui.Requests()[1].exporting);
}

// A page of two settings on a tab, for the page list's progress.
class TwoSettingsPage final : public TWizardPage {
 public:
  using TWizardPage::TWizardPage;
  // Has to agree with the number of step() calls in ReadSettings, because the test expects steps
  // and stepped to be equal at the end.
  int StepCount() const override { return 2; }

 protected:
  void ReadSettings(const TProgressStep& step) override {
    step();
    step();
  }
  void WriteSettings(const TProgressStep&) override {}
};

TEST(WizardUiTest, ThePageListShowsItsProgressThroughTheSeam) {
  TScriptedWizardUi ui;
  const ScopedWizardUi scoped(ui);
  QTabWidget tabs;
  auto* tab = new QWidget;
  // The tab widget takes ownership of the tab, so the bare new needs no delete.
  tabs.addTab(tab, QStringLiteral("t"));
  // The list is given the progress object that leads to the current UI, so the scoped double above
  // receives what the list shows.
  TWizardWindowsList list(&WizardUiProgress());
  auto* page = new TwoSettingsPage(&tabs);
  list.AddPage(tab, page, TPageAlign::kClient);
  ASSERT_TRUE(list.ReadTabPages(tab).ok);
  const auto* progress = ui.LastProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->caption, QStringLiteral("Параметры оборудования"));
  EXPECT_EQ(progress->text, QStringLiteral("Чтение параметров:"));
  // The total comes from the page's StepCount, and the count below from the steps its ReadSettings
  // made.
  EXPECT_EQ(progress->steps, 2);
  EXPECT_EQ(progress->stepped, 2);
  EXPECT_TRUE(progress->closed);
}

TEST(WizardFormsTest, ProgressFormHoldsTheOtherWindowsWhileShown) {
  QWidget other;
  other.show();
  ShowProgressForm(QStringLiteral("Параметры оборудования"), QStringLiteral("Запись"), 2);
  TfrmWizard_Progress* form = ProgressForm();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(other.isEnabled());
  EXPECT_EQ(form->size(), QSize(372, 73));
  EXPECT_EQ(form->Label1()->text(), QStringLiteral("Запись"));
  EXPECT_EQ(form->Label1()->pos(), QPoint(8, 16));
  EXPECT_EQ(form->BarProgress()->geometry(), QRect(120, 15, 245, 17));
  EXPECT_EQ(form->BarProgress()->value(), 0);
  // One step more than the total of 2: the bar has to stay at its end and not wrap or reset.
  for (int i = 0; i < 3; ++i) StepProgressForm();
  EXPECT_EQ(form->BarProgress()->value(), 2);
  // Shown again: one dialog, still holding the others.
  ShowProgressForm(QStringLiteral("c"), QStringLiteral("t"), 9);
  // Showing again must replace or reuse the form, never leave a second top-level window behind.
  EXPECT_EQ(QApplication::topLevelWidgets().count(ProgressForm()), 1);
  EXPECT_EQ(ProgressForm()->BarProgress()->value(), 0);
  EXPECT_FALSE(other.isEnabled());
  HideProgressForm();
  // This depends on how the second show treats windows that the first had already disabled. If it
  // took them for windows disabled by someone else, hiding would leave this one disabled.
  EXPECT_TRUE(other.isEnabled());
  StepProgressForm();  // without a dialog: nothing
}

TEST(WizardFormsTest, ErrorFormHasOneCloseButton) {
  TfrmWizard_ShowError form(QStringLiteral("Параметры оборудования"), QStringLiteral("Ошибка!"));
  EXPECT_EQ(form.size(), QSize(372, 73));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Параметры оборудования"));
  EXPECT_EQ(form.Label1()->text(), QStringLiteral("Ошибка!"));
  EXPECT_EQ(form.Button1()->text(), QStringLiteral("Закрыть"));
  EXPECT_EQ(form.Button1()->geometry(), QRect(292, 44, 75, 25));
  EXPECT_TRUE(form.Button1()->isDefault());
  // The form is never run modally here; the click alone has to set the result.
  form.Button1()->click();
  EXPECT_EQ(form.ModalResult(), mrCancel);
}

class SelectDialogTest : public ::testing::Test {
 protected:
  // The form is shown so that its rows are laid out before Click asks for their rectangles.
  SelectDialogTest() : form_(SelectionTreeOf(SettingNodes2_3)) { form_.show(); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // Sent straight to the tree and handled before the call returns, so the test needs neither
    // keyboard focus nor an event loop.
    QApplication::sendEvent(form_.TVSettings(), &press);
  }
  // A left click on the node's check box, or beside it on its text.
  void Click(int node, bool onBox) {
    QTreeWidget* tree = form_.TVSettings();
    const QRect row = tree->visualItemRect(form_.Node(node));
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = row;
    // Without this feature the style has no check box to place, and the rectangle asked for below
    // would be of no use.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // Asking the style for the box keeps the click on it whatever style or indentation is in use.
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    const QPoint at = onBox ? box.center() : QPoint(row.right() - 4, row.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Item views take mouse events through their viewport, and the row rectangles are in its
    // coordinates too.
    QApplication::sendEvent(tree->viewport(), &press);
  }
  int State(int node) const { return NodeState(form_.Node(node)); }

  TfrmWizard_SelectSettings form_;
};

TEST_F(SelectDialogTest, ShowsTheWholeTreeAsOffered) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Выбор настроек"));
  EXPECT_EQ(form_.size(), QSize(357, 343));
  EXPECT_EQ(form_.TVSettings()->indentation(), 19);
  EXPECT_EQ(form_.BtnOK()->text(), QStringLiteral("OK"));
  EXPECT_EQ(form_.BtnCancel()->text(), QStringLiteral("Отмена"));
  EXPECT_TRUE(form_.Node(0)->isExpanded());
  // Row 12 is the last of the table and names row 0 as its parent.
  EXPECT_EQ(form_.Node(12)->parent(), form_.Node(0));
  EXPECT_EQ(form_.Node(6)->text(0), QStringLiteral("Кассиры"));
  // Node 6 holds the password captions 6 to 35 and is offered unchecked, so the root above it can
  // be neither checked nor unchecked.
  EXPECT_EQ(State(0), kStatePartial);
  EXPECT_EQ(State(6), kStateUnchecked);
  EXPECT_TRUE(form_.BtnOK()->isEnabled());
}

// A partial node goes to unchecked first and to checked on the next press. The second step also
// checks the cashiers' node, which was not checked when offered.
TEST_F(SelectDialogTest, SpaceTogglesTheSelectedNodeAndItsSubtree) {
  form_.TVSettings()->setCurrentItem(form_.Node(0));
  Key(Qt::Key_Space);  // partly checked: all unchecked
  EXPECT_EQ(State(0), kStateUnchecked);
  EXPECT_EQ(State(3), kStateUnchecked);
  // With no node checked there is nothing to confirm, so OK is disabled until the next toggle.
  EXPECT_FALSE(form_.BtnOK()->isEnabled());
  Key(Qt::Key_Space, Qt::ControlModifier);  // not a toggle
  EXPECT_EQ(State(0), kStateUnchecked);
  EXPECT_EQ(form_.TVSettings()->currentItem(), form_.Node(0));
  Key(Qt::Key_Space);
  EXPECT_EQ(State(0), kStateChecked);
  EXPECT_EQ(State(6), kStateChecked);
  EXPECT_TRUE(form_.BtnOK()->isEnabled());
}

TEST_F(SelectDialogTest, AClickOnALeafsBoxTogglesItAndTheRootFollows) {
  // Node 6 was the one that kept the root partial, so checking it makes all 13 nodes checked and
  // gives the clicks below a known start.
  form_.ToggleNode(form_.Node(6));  // all checked now
  ASSERT_EQ(State(0), kStateChecked);
  Click(4, true);
  EXPECT_EQ(State(4), kStateUnchecked);
  // One unchecked leaf among checked ones is enough to make the root partial.
  EXPECT_EQ(State(0), kStatePartial);
  Click(4, false);  // on the text: no toggle
  EXPECT_EQ(State(4), kStateUnchecked);
  Click(4, true);
  EXPECT_EQ(State(0), kStateChecked);
  EXPECT_EQ(form_.States(), std::vector<int>(13, kStateChecked));
}

}  // namespace
}  // namespace quillon::wizards
