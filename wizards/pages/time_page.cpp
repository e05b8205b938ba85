/*
 * Builds the settings page for the summer and winter time switch, a group box with three labelled
 * rows: a mode list and two date pickers. The constructor creates each editor first, InPanel then
 * gives it a place and an owner, and Labelled adds the caption beside it. Only when all the
 * widgets exist are they passed to SetRows, which ties each row to its number, its kind and the
 * widgets that belong to it.
 */
#include "wizards/pages/time_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillon::wizards {
namespace {

// clang-format off
const char kGroupTitle[] = "Летнее/зимнее время";
// The texts are decoded with QString::fromUtf8, so this source has to stay in UTF-8.
const char kModeLabel[] = "Режим перехода:";
// An entry's position is its index in the combo box, so reordering the texts changes which index
// each mode has.
const char* const kModeEntries[] = {"Не переходить", "Не оповещая", "Оповещая кассира", "Оповещая кассира и ПК"};
const char kSummerLabel[] = "Дата перехода на летнее время:";
const char kWinterLabel[] = "Дата перехода на зимнее время:";
// clang-format on

constexpr int kPanelLeft = 355 - 172;
constexpr int kEditorWidth = 164;
// The rows start at 16, 42 and 68, so a height of 21 leaves 5 pixels between them, and the last
// one ends at 89 inside the page's fixed 94.
constexpr int kEditorHeight = 21;

// The editor must already exist because it becomes the label's buddy; the 3 extra pixels bring the
// text level with the taller editor.
QLabel* Labelled(QWidget* group, const char* name, const char* text, int top, QWidget* editor) {
  auto* label = new QLabel(QString::fromUtf8(text), group);
  label->setObjectName(QString::fromUtf8(name));
  label->move(8, top + 3);
  label->setBuddy(editor);
  return label;
}

// A panel of its own in the right column holding `editor`.
QWidget* InPanel(QWidget* group, const char* panelName, int top, QWidget* editor) {
  auto* panel = new QWidget(group);
  panel->setObjectName(QString::fromUtf8(panelName));
  panel->setGeometry(kPanelLeft, top, 172, kEditorHeight);
  // The editors are created without a parent; from here the panel owns the editor, and the group
  // box owns the panel.
  editor->setParent(panel);
  editor->setGeometry(4, 0, kEditorWidth, kEditorHeight);
  return panel;
}

}  // namespace

TfrmWizard_WinterSummerTime2_3Prop::TfrmWizard_WinterSummerTime2_3Prop(QWidget* owner,
                                                                       const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_WinterSummerTime2_3Prop"));
  setFixedHeight(94);
  gbWinSumTime = new QGroupBox(QString::fromUtf8(kGroupTitle), this);
  gbWinSumTime->setObjectName(QStringLiteral("gbWinSumTime"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(gbWinSumTime);
  cbModeWinSumTime = new QComboBox;
  cbModeWinSumTime->setObjectName(QStringLiteral("cbModeWinSumTime"));
  for (const char* entry : kModeEntries) cbModeWinSumTime->addItem(QString::fromUtf8(entry));
  // Qt selects the first entry added to an empty combo box, so the selection is cleared to avoid
  // showing a mode nobody has set.
  cbModeWinSumTime->setCurrentIndex(-1);
  InPanel(gbWinSumTime, "Panel2", 16, cbModeWinSumTime);
  dtpDateSumTime = new TCheckedDatePicker;
  dtpDateSumTime->setObjectName(QStringLiteral("dtpDateSumTime"));
  InPanel(gbWinSumTime, "Panel1", 42, dtpDateSumTime);
  dtpDateWinTime = new TCheckedDatePicker;
  dtpDateWinTime->setObjectName(QStringLiteral("dtpDateWinTime"));
  InPanel(gbWinSumTime, "Panel3", 68, dtpDateWinTime);
  QLabel* mode = Labelled(gbWinSumTime, "lblModeWinSumTime", kModeLabel, 16, cbModeWinSumTime);
  QLabel* summer = Labelled(gbWinSumTime, "lblDateSumTime", kSummerLabel, 42, dtpDateSumTime);
  QLabel* winter = Labelled(gbWinSumTime, "lblDateWinTime", kWinterLabel, 68, dtpDateWinTime);
  // This comes last because the rows copy the pointers held in the members and the labels.
  SetRows({
      {82, TRowKind::kIndexList, cbModeWinSumTime, {mode, cbModeWinSumTime}},
      {119, TRowKind::kDateCaption, dtpDateSumTime, {summer, dtpDateSumTime}},
      {120, TRowKind::kDateCaption, dtpDateWinTime, {winter, dtpDateWinTime}},
  });
}

TWizardPage* CreateWinterSummerTime2_3Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_WinterSummerTime2_3Prop(owner, driver);
}

}  // namespace quillon::wizards
