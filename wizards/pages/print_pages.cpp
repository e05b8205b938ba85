/*
 * Builds two settings pages from tables of row specs, in which a spec ties a purpose number to a
 * control name, a label and the entries of its list. The constructors place the controls by hand,
 * collect them in a map keyed by control name, chain the tab order and finish by handing the rows
 * to the base class through RowsOf and SetRows. The map is filled for every spec of the table
 * before RowsOf gets it. The driver is only passed on to the base class; no setting is read or
 * written here.
 */
#include "wizards/pages/print_pages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <map>
#include <string>

#include "wizards/pages/page_specs.h"

namespace quillon::wizards {
namespace {

// clang-format off
const TEntry kQuantityEntries[] = {{"Не печатать", 0}, {"Печатать не единичное", 1}, {"Печатать любое", 2}};
// The values run from 0 in step with the positions, as in kQuantityEntries, and the rows that use
// these two tables are of kind kIndexList. Keep value and position equal when adding an entry.
const TEntry kHeightItogSumEntries[] = {{"Единичная на ЧЛ и КЛ", 0}, {"Растянутая на ЧЛ", 1}, {"Растянутая на КЛ", 2}, {"Растянутая на ЧЛ и КЛ", 3}};
// The entry tables are passed as bare pointers, so the last number has to match the table beside
// it: 4 for kHeightItogSumEntries, 3 for kQuantityEntries, 0 for a check box. The order of the
// rows is the tab order, and also the order from top to bottom among the lists and among the check
// boxes.
const TRowSpec kPrintRows[] = {
    {56, "cbPrintCashierName", TRowKind::kIndexList, "lblPrintCashierName", "Имена кассиров:", kTapeEntries, 4},
    {57, "cbPrintThroughDicNumber", TRowKind::kIndexList, "lblPrintThroughDicNumber", "Сквозной номер документов:", kTapeEntries, 4},
    {73, "cbPrintDocOpenSession", TRowKind::kIndexList, "lblPrintDocOpenSession", "Документ открытия смены:", kTapeEntries, 4},
    {72, "cbPrintDepartmentNumber", TRowKind::kIndexList, "lblPrintDepartmentNumber", "Номер секции:", kTapeEntries, 4},
    {39, "cbPrintDepartmentName", TRowKind::kIndexList, "lblPrintDepartmentName", "Название секции:", kTapeEntries, 4},
    {59, "cbPrintNameSaleReceipt", TRowKind::kIndexList, "lblPrintNameSaleReceipt", "Название чека продажи:", kTapeEntries, 4},
    {71, "cbPrintDocSeparator", TRowKind::kIndexList, "lblPrintDocSeparator", "Разделители в документах:", kTapeEntries, 4},
    {69, "chkPrintNumberECROnJourn", TRowKind::kCheck, nullptr, "Заводской номер ККМ на КЛ:", nullptr, 0},
    {70, "chkPrintINNOnJourn", TRowKind::kCheck, nullptr, "ИНН на КЛ:", nullptr, 0},
    {78, "cbHeightItogSum", TRowKind::kIndexList, "lblHeightItogSum", "Высота итоговой суммы чека:", kHeightItogSumEntries, 4},
    {48, "cbPrintDontZeroSumm", TRowKind::kValueList, "lblPrintDontZeroSumm", "Необнуляемая сумма", kPrintDontZeroSummEntries, 3},
    {80, "cbQuntityOnReceipt", TRowKind::kIndexList, "lblQuntityOnReceipt", "Количество товара на ЧЛ:", kQuantityEntries, 3},
    {81, "cbQuntityOnJourn", TRowKind::kIndexList, "lblQuntityOnJourn", "Количество товара на КЛ:", kQuantityEntries, 3},
    {10, "chkPrintmemoryRest", TRowKind::kCheck, nullptr, "Остаток ФП в отчете:", nullptr, 0},
    {83, "cbPrintString", TRowKind::kIndexList, "lblPrintString", "Команда \"Печать строки\":", kTapeEntries, 4},
};
const TEntry kFontEntries[] = {{"1 (8 x 6)", 1}, {"2 (7 x 6)", 2}, {"3 (6 x 6)", 3}, {"4 (5 x 6)", 4}};
// Values 1 and 3 stand at positions 0 and 1, so a position can't serve as the value here; the rows
// that use this table are of kind kValueList.
const TEntry kFontHeightEntries[] = {{"Растянутая", 1}, {"Единичная", 3}};
const TEntry kSingleStationEntries[] = {{"Быстрая", 0}, {"Качественная", 1}};
const TEntry kPrintModeEntries[] = {{"Быстро", 0}, {"Качественно", 1}};
// A journal row repeats the label name of its receipt partner, because the constructor makes one
// label for the pair, from the receipt row. Rows without an entry table still give a count, 15.
// The order here places nothing: the constructor looks the rows up by purpose.
const TRowSpec kParamsRows[] = {
    {60, "cbLineSpacingReceipt", TRowKind::kValueList, "lblLineSpacingReceipt", "Межстрочный интервал:", nullptr, 15},
    {61, "cbLineSpacingJourn", TRowKind::kValueList, "lblLineSpacingReceipt", "Межстрочный интервал:", nullptr, 15},
    {62, "cbFontReceipt", TRowKind::kValueList, "lblFontReceipt", "Шрифт:", kFontEntries, 4},
    {63, "cbFontJourn", TRowKind::kValueList, "lblFontReceipt", "Шрифт:", kFontEntries, 4},
    {64, "cbMulerFontVertReceipt", TRowKind::kValueList, "lblMulerFontVertReceipt", "Высота шрифта:", kFontHeightEntries, 2},
    {65, "cbMulerFontVertJourn", TRowKind::kValueList, "lblMulerFontVertReceipt", "Высота шрифта:", kFontHeightEntries, 2},
    {47, "cbBrightReceipt", TRowKind::kValueList, "lblBrightReceipt", "Яркость печати:", nullptr, 15},
    {68, "cbBrightJourn", TRowKind::kValueList, "lblBrightReceipt", "Яркость печати:", nullptr, 15},
    {79, "cbPrintQuality", TRowKind::kValueList, "lblPrintQuality", "Качество печати:", nullptr, 15},
    {74, "cbSingleStationMode", TRowKind::kValueList, "lblSingleStationMode", "Одностанционная печать:", kSingleStationEntries, 2},
    {75, "cbPrintSimpleLine", TRowKind::kValueList, "lblPrintSimpleLine", "Режим печати:", kPrintModeEntries, 2},
};
const char kCommonGroup[] = "Общее";
const char kTapesGroup[] = "Чековая / контрольная ленты";
const char kReceiptHeading[] = "ЧЛ";
const char kJournalHeading[] = "КЛ";
// clang-format on

constexpr int kCheckBoxReach = 29;  // a check box ends this far right of the list column

}  // namespace

// Both passes over the table advance the same top, so the first check box lands one row pitch
// below the last list, wherever its spec stands in the table.
TfrmWizard_Print2_3Prop::TfrmWizard_Print2_3Prop(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_Print2_3Prop"));
  resize(412, 372);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  // The panel takes the right 180 of 412 pixels and so starts at x 232, which the check box width
  // below is worked out from.
  Panel2->setGeometry(412 - 180, 0, 180, 372);
  std::map<std::string, QWidget*> made;
  int top = 8;
  // The lists first, then the check boxes below them.
  for (const bool lists : {true, false}) {
    for (const TRowSpec& spec : kPrintRows) {
      // The pass for lists skips the check boxes, and the other pass skips the lists.
      if ((spec.kind == TRowKind::kCheck) == lists) continue;
      if (lists) {
        MakeLabel(this, spec, top)->setBuddy(MakeList(Panel2, spec, 4, top, 172));
        // The list is fetched back by its object name, so this relies on MakeList naming it after
        // spec.control; a list that is not found would leave a null pointer in the map.
        made[spec.control] = Panel2->findChild<QComboBox*>(QString::fromUtf8(spec.control));
      } else {
        auto* box = new QCheckBox(QString::fromUtf8(spec.label), this);
        box->setObjectName(QString::fromUtf8(spec.control));
        box->setLayoutDirection(Qt::RightToLeft);  // caption left, box right
        box->move(kSpecLabelLeft, top);
        // The right edge comes to 232 + 29 = 261 whatever the left indent is, so the boxes line up
        // and reach over the panel. As a child of the page made after Panel2, the box is stacked
        // above the panel and stays visible there.
        box->resize(Panel2->x() - box->x() + kCheckBoxReach, kSpecListHeight);
        made[spec.control] = box;
      }
      top += kSpecRowPitch;
    }
  }
  QWidget* previous = nullptr;
  // Tabbing follows the table and not the layout: from cbPrintDocSeparator it goes to the two
  // check boxes of purposes 69 and 70, then back up to cbHeightItogSum. The pairs must be chained
  // from first to last, since each call builds on the one before.
  for (const TRowSpec& spec : kPrintRows) {
    if (previous != nullptr) setTabOrder(previous, made[spec.control]);
    previous = made[spec.control];
  }
  SetRows(RowsOf(kPrintRows, made, this));
}

// The two group boxes are stacked by the layout, while the panels, lists and labels inside them
// have fixed positions. A spec added to kParamsRows gets a control only if its purpose is also
// named in one of the two loops below.
TfrmWizard_PrintParams2_3Prop::TfrmWizard_PrintParams2_3Prop(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_PrintParams2_3Prop"));
  resize(355, 328);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* common = new QGroupBox(QString::fromUtf8(kCommonGroup), this);
  common->setFixedHeight(101);
  auto* tapes = new QGroupBox(QString::fromUtf8(kTapesGroup), this);
  tapes->setFixedHeight(136);
  layout->addWidget(common);
  layout->addWidget(tapes);
  layout->addStretch(1);
  auto* panel3 = new QWidget(common);
  panel3->setObjectName(QStringLiteral("Panel3"));
  panel3->setGeometry(355 - 184, 14, 184, 84);
  auto* panel2 = new QWidget(tapes);
  panel2->setObjectName(QStringLiteral("Panel2"));
  panel2->setGeometry(355 - 184, 14, 184, 118);

  std::map<std::string, QWidget*> made;
  std::vector<QWidget*> tabOrder;
  int top = 4;
  for (const int purpose : {79, 75, 74}) {  // quality, print mode, single-station printing
    const TRowSpec& spec = SpecOf(kParamsRows, purpose);
    QComboBox* list = MakeList(panel3, spec, 4, top, 176);
    // The list is placed inside Panel3 but its label inside the group box. The panel starts 14
    // pixels down in the box, so adding 14 puts both on the same line.
    MakeLabel(common, spec, top + 14)->setBuddy(list);
    made[spec.control] = list;
    tabOrder.push_back(list);
    top += kSpecRowPitch + 2;
  }
  auto* receipt = new QLabel(QString::fromUtf8(kReceiptHeading), panel2);
  receipt->move(4, 0);
  auto* journal = new QLabel(QString::fromUtf8(kJournalHeading), panel2);
  journal->move(96, 0);
  // Each pair is the receipt purpose and the journal purpose of one setting, shown side by side.
  // The columns are 84 wide and start at 4 and 96, which leaves a gap of 8 between them.
  const std::pair<int, int> tapeRows[] = {{47, 68}, {60, 61}, {62, 63}, {64, 65}};
  std::vector<QWidget*> journalColumn;
  top = 16;
  for (const auto& [receiptPurpose, journalPurpose] : tapeRows) {
    const TRowSpec& left = SpecOf(kParamsRows, receiptPurpose);
    const TRowSpec& right = SpecOf(kParamsRows, journalPurpose);
    QComboBox* leftList = MakeList(panel2, left, 4, top, 84);
    QComboBox* rightList = MakeList(panel2, right, 96, top, 84);
    MakeLabel(tapes, left, top + 14)->setBuddy(leftList);
    made[left.control] = leftList;
    made[right.control] = rightList;
    tabOrder.push_back(leftList);
    journalColumn.push_back(rightList);
    top += kSpecRowPitch + 2;
  }
  // The journal lists are held back until now so that tabbing runs down the receipt column first:
  // 79, 75, 74, then 47, 60, 62, 64, then 68, 61, 63, 65.
  tabOrder.insert(tabOrder.end(), journalColumn.begin(), journalColumn.end());
  for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  SetRows(RowsOf(kParamsRows, made, this));
}

// The result is typed as the base page, so callers need not know the concrete class.
TWizardPage* CreatePrint2_3Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_Print2_3Prop(owner, driver);
}

TWizardPage* CreatePrintParams2_3Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_PrintParams2_3Prop(owner, driver);
}

}  // namespace quillon::wizards
