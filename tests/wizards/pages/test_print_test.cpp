// The test print of print parameters.
#include "wizards/pages/test_print.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_services.h"
#include "tests/wizards/pages/page_test_util.h"
#include "tests/wizards/pages/profile_tree_util.h"
#include "wizards/common/wizard_controls.h"
#include "wizards/common/wizard_ui.h"

namespace quillon::wizards {
namespace {

using test::TFakeWizardDriver;

class TestPrint : public ::testing::Test {
 protected:
  // The dialog is built in the initializer list, before this body runs, so the values seeded here
  // are in place for the test run but not during the dialog's construction.
  TestPrint()
      : driver(TFakeWizardDriver::Create(&fake)),
        scopedUi(ui),
        scopedServices(services),
        dialog(driver) {
    fake->descriptions[-3841] = u"Не поддерживается в данной версии оборудования";
    // The printed lines are expected to be this wide, hence the 20 passed to Line in the tests.
    fake->charLineLength = 20;
    // The register's values before the test.
    for (const int purpose : {83, 75, 74, 79, 47, 68, 60, 61, 62, 63, 64, 65}) {
      fake->values[purpose] = 1;
    }
    // Purpose 47 is the brightness. It and 68 get values unlike the seeded 1 and unlike the ticked
    // 3 and 5, so a check after the run can tell a restored value from a leftover one.
    fake->values[47] = 7;
    fake->values[68] = 9;
  }
  QTreeWidgetItem* Group(const char* text) const { return test::ProfileGroup(dialog, text); }
  QTreeWidgetItem* Value(const char* group, const char* value) const {
    return test::ProfileValue(dialog, group, value);
  }
  static fiscal::WideString Line(const char* left, const char* right, int width) {
    return test::ProfileLine(left, right, width);
  }

  // Has to come before driver, whose initialization fills it through Create. Likewise ui and
  // services precede the scoped objects built from them, and dialog comes last, so it is destroyed
  // before any of them.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  TScriptedWizardUi ui;
  ScopedWizardUi scopedUi;
  fiscal::ScriptedUiServices services;
  fiscal::ScopedUiServices scopedServices;
  TfrmWizard_TestPrintParams2_3Prop dialog;
};

TEST_F(TestPrint, TwoBrightnessValuesAndOneFontPrintTwoBlocksAndRestoreTheValues) {
  EXPECT_FALSE(dialog.btnTest->isEnabled());
  dialog.ToggleNode(Value("Яркость", "3"));
  dialog.ToggleNode(Value("Яркость", "5"));
  dialog.ToggleNode(Value("Шрифт", "1 (8 x 6)"));
  EXPECT_TRUE(dialog.btnTest->isEnabled());
  // The count is the product of the ticked values per group, 2 x 1 here; groups with nothing
  // ticked are left out rather than making it zero.
  EXPECT_EQ(dialog.CountTestBlocks(), 2);
  EXPECT_EQ(NodeState(Group("Яркость")), kStatePartial);
  dialog.btnTestClick();
  EXPECT_TRUE(ui.Errors().empty());
  // Each block opens with a blank line, followed by one line for each group that has a ticked
  // value.
  const std::vector<fiscal::WideString> expected = {
      u"", Line("Яркость", "3", 20), Line("Шрифт", "1 (8 x 6)", 20),
      u"", Line("Яркость", "5", 20), Line("Шрифт", "1 (8 x 6)", 20)};
  EXPECT_EQ(fake->printedLines, expected);
  EXPECT_EQ(fake->values[47], 7);  // restored
  EXPECT_EQ(fake->values[68], 9);
  const auto requests = services.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::Progress);
  // Progress is measured in blocks, not in printed lines.
  EXPECT_EQ(requests[0].progress.maximum, 2);
  EXPECT_TRUE(requests[0].closed);
}

TEST_F(TestPrint, ADraggedGroupBecomesTheOuterLoop) {
  dialog.ToggleNode(Value("Яркость", "3"));
  dialog.ToggleNode(Value("Яркость", "5"));
  dialog.ToggleNode(Value("Шрифт", "1 (8 x 6)"));
  dialog.ToggleNode(Value("Шрифт", "2 (7 x 6)"));
  // Dropped onto an earlier group, the font lands in front of it and so changes more slowly than
  // the brightness.
  TProfileTree::MoveGroup(Group("Шрифт"), Group("Яркость"));
  QTreeWidgetItem* root = dialog.TVProfile->topLevelItem(0);
  EXPECT_LT(root->indexOfChild(Group("Шрифт")), root->indexOfChild(Group("Яркость")));
  dialog.btnTestClick();
  ASSERT_EQ(fake->printedLines.size(), 12u);
  EXPECT_EQ(fake->printedLines[1], Line("Шрифт", "1 (8 x 6)", 20));
  EXPECT_EQ(fake->printedLines[2], Line("Яркость", "3", 20));
  EXPECT_EQ(fake->printedLines[5], Line("Яркость", "5", 20));
  EXPECT_EQ(fake->printedLines[7], Line("Шрифт", "2 (7 x 6)", 20));
  // Dropped onto a later group, a group lands right after it; a value node does not move.
  TProfileTree::MoveGroup(Group("Шрифт"), Group("Высота шрифта"));
  // The font height was the last group, so landing right after it means the last index.
  EXPECT_EQ(root->indexOfChild(Group("Шрифт")), root->childCount() - 1);
  TProfileTree::MoveGroup(Value("Шрифт", "1 (8 x 6)"), Group("Яркость"));
  EXPECT_EQ(Value("Шрифт", "1 (8 x 6)")->parent(), Group("Шрифт"));
}

TEST_F(TestPrint, TickingTheRootTicksEveryValue) {
  dialog.ToggleNode(dialog.TVProfile->topLevelItem(0));
  // One factor for the number of values in each group, 324,000 blocks in total.
  EXPECT_EQ(dialog.CountTestBlocks(), 3LL * 2 * 2 * 15 * 15 * 15 * 4 * 2);
  dialog.ToggleNode(dialog.TVProfile->topLevelItem(0));
  EXPECT_EQ(dialog.CountTestBlocks(), 0);
  EXPECT_FALSE(dialog.btnTest->isEnabled());
  dialog.ToggleNode(Value("Шрифт", "1 (8 x 6)"));
  dialog.ToggleNode(Value("Шрифт", "1 (8 x 6)"));
  EXPECT_EQ(NodeState(Group("Шрифт")), kStateUnchecked);
  EXPECT_FALSE(dialog.btnTest->isEnabled());
}

TEST_F(TestPrint, AnUnsupportedParameterFailsTheRunBeforeAnythingChanges) {
  dialog.ToggleNode(Value("Яркость", "3"));
  // The run reads the current values before it sets any, including those of groups without a tick,
  // so this one failure stops it with nothing printed or changed.
  fake->valueCodes[64] = -3841;  // font height, not ticked
  dialog.btnTestClick();
  EXPECT_EQ(ui.Errors(), std::vector<QString>{
                             QString::fromUtf8("Не поддерживается в данной версии оборудования!")});
  EXPECT_TRUE(fake->printedLines.empty());
  EXPECT_EQ(fake->values[47], 7);
  EXPECT_TRUE(services.Requests().empty());  // no progress window
}

TEST_F(TestPrint, TheAbortButtonEndsTheRunAfterTheCurrentBlockAndRestores) {
  dialog.ToggleNode(Group("Яркость"));  // 15 blocks
  services.CancelAfterChecks(1);
  dialog.btnTestClick();
  // The full run would print 15 blocks of two lines. Ending early is not an error, and the values
  // are restored as after a complete run.
  EXPECT_EQ(fake->printedLines.size(), 2u);  // one block: a blank line and the brightness
  EXPECT_EQ(fake->values[47], 7);
  EXPECT_EQ(fake->values[68], 9);
  EXPECT_TRUE(ui.Errors().empty());
  const auto requests = services.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].progress.buttonCaption, u"Прервать");
}

TEST_F(TestPrint, RestoringTriesEveryValueAndTellsTheFirstFailure) {
  dialog.ToggleNode(Value("Яркость", "3"));
  fake->values[60] = 4;
  // Only setting fails: the fake consults setValueCodes for SetValue but not for GetValue, so the
  // initial reading succeeds and the error first shows while restoring.
  fake->setValueCodes[75] = -3830;  // the print mode will not go back
  fake->descriptions[-3830] = u"Значение вне диапазона";
  dialog.btnTestClick();
  EXPECT_EQ(ui.Errors(), std::vector<QString>{QString::fromUtf8("Значение вне диапазона!")});
  EXPECT_EQ(fake->values[47], 7);  // written back although an earlier group failed
  EXPECT_EQ(fake->values[68], 9);
  EXPECT_EQ(fake->values[60], 4);
}

TEST_F(TestPrint, AFailedPrintIsShownAfterTheValuesAreRestored) {
  dialog.ToggleNode(Value("Яркость", "3"));
  // A nonzero method code is answered before the fake records the line, so the print fails and
  // leaves nothing in printedLines.
  fake->methodCodes[u"PrintString"] = -3822;
  fake->descriptions[-3822] = u"Нет бумаги";
  dialog.btnTestClick();
  EXPECT_EQ(ui.Errors(), std::vector<QString>{QString::fromUtf8("Нет бумаги!")});
  EXPECT_EQ(fake->values[47], 7);
  // Without a connection nothing is written back.
  fake->methodCodes[u"PrintString"] = -1;
  dialog.btnTestClick();
  // The ticked brightness 3 was set for the block and is still in the register, which shows that
  // code -1 skips the restoring.
  EXPECT_EQ(fake->values[47], 3);
}

}  // namespace
}  // namespace quillon::wizards
