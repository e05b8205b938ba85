/*
 * Builds three wizard pages that edit values of a driver: payment types, discounts with
 * surcharges, and tax rates. The first two place their controls from text tables and hand a list
 * of rows to SetRows; the row code then reads, writes and reports changes for them. The taxes page
 * goes through FDriver itself, because its 99 rates outnumber the rows its grid is set up with.
 * Its tax list depends on the driver's model, so InitControls has to fill it before the first
 * read.
 */
#include "wizards/pages/money_pages.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "driver/common/qt/qel_controls_utils.h"
#include "platform/sysutils/scope_guard.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/qel_double_filter.h"
#include "wizards/common/wizard_strings.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards {
namespace {

// One payment type: the list half goes to Panel3 and the edit half to Panel2 at the same height.
// The name fields become object names, by which LabelOf finds the labels again.
struct TRowTexts {
  const char* listLabel;
  const char* listLabelName;
  const char* list;
  const char* editLabel;
  const char* editLabelName;
  const char* edit;
};

// A label and its control for PlaceLabeled. The discounts page repeats these label names when it
// builds its rows, so a name changed here must change there too.
struct TLabeled {
  const char* label;
  const char* labelName;
  const char* control;
};

// clang-format off
const TRowTexts kPaymentRows[] = {
    {"Применение вида оплаты 2:", "Label2", "cbPayment2", "Наименование вида оплаты 2:", "Label100", "edtTypeClose2"},
    {"Применение вида оплаты 3:", "Label94", "cbPayment3", "Наименование вида оплаты 3:", "Label102", "edtTypeClose3"},
    {"Применение вида оплаты 4:", "Label95", "cbPayment4", "Наименование вида оплаты 4:", "Label103", "edtTypeClose4"},
};
// The position of an entry is the value written: the payment lists are kIndexList rows, so
// choosing the third entry writes 2. Reordering the entries would change the meaning of values
// already stored.
const char* const kPaymentEntries[] = {"Тип оплаты запрещён", "Контроль отключать нельзя", "Контроль отключать можно"};
const char* const kDiscountEntries[] = {"Запрещены", "Разрешены на весь чек", "Разрешены на позицию", "Разрешены все"};
// The order must match the array of controls in the discounts page: the first two rows go to the
// left panel, the last two to the right.
const TLabeled kDiscountControls[] = {
    {"Применение скидок:", "Label28", "cbDiscount"},
    {"Скидка по умолчанию:", "lblLeftValue", "edtLeftValue"},
    {"Применение надбавок:", "Label29", "cbCharge"},
    {"Надбавка по умолчанию:", "lblRightValue", "edtRightValue"},
};
// Fill takes a prefix of this array, so the entries that only some models get must stay at the
// end.
const char* const kTaxTypeEntries[] = {"Налоги запрещены", "На весь чек", "На каждую регистрацию", "На весь чек без печати суммы", "На каждую регистрацию без печати суммы"};
const char kPaymentsGroup[] = "Оплата";
const char kDiscountsGroup[] = "Скидки/надбавки";
const char kRateHeading[] = "Ставка";
const char kTaxRowTitle[] = "Налог ";
const char kTaxTypeLabel[] = "Применение:";
// clang-format on

constexpr int kPanelWidth = 172;
constexpr int kRowPitch = 40;
constexpr int kNameLength = 10;
constexpr int kRateColumnWidth = 247;
constexpr int kRateTitleWidth = 80;
// Fewer rows than kRates: a rate without a row of its own lives only in rates_.
constexpr int kDesignedRateRows = 16;
// Models whose registers know the tax kinds without printing the sum.
constexpr int kModelsWithSilentTaxes[] = {14, 15, 16};
constexpr int kTaxTypesOfOtherModels = 3;

// A group box over the page's top holding a left and a right panel.
QGroupBox* PanelsInGroup(QWidget* page, const char* title, QWidget*& left, QWidget*& right) {
  auto* group = new QGroupBox(QString::fromUtf8(title), page);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->addWidget(group);
  left = new QWidget(group);
  left->setObjectName(QStringLiteral("Panel3"));
  right = new QWidget(group);
  right->setObjectName(QStringLiteral("Panel2"));
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  // Both panels keep their width, so any extra width of the page goes to the stretch between them.
  for (QWidget* panel : {left, right}) panel->setFixedWidth(kPanelWidth);
  layout->addWidget(left);
  layout->addStretch(1);
  layout->addWidget(right);
  return group;
}

// Appends the first `count` entries, never more than the array holds. It does not clear the list,
// so a caller that fills again must do that first.
template <std::size_t N>
void Fill(QComboBox* combo, const char* const (&entries)[N], std::size_t count = N) {
  for (std::size_t i = 0; i < count && i < N; ++i) combo->addItem(QString::fromUtf8(entries[i]));
  // A combo box selects the first item added to it when empty; undoing that keeps an unread list
  // from looking as if it held value 0.
  combo->setCurrentIndex(-1);
}

// Searches all descendants of the page, so it works only after PlaceLabeled has created and named
// the label; an unknown name gives null.
QLabel* LabelOf(const QWidget* page, const char* name) {
  return page->findChild<QLabel*>(QString::fromUtf8(name));
}

}  // namespace

TfrmWizard_PaymentsProp::TfrmWizard_PaymentsProp(QWidget* owner, const Variant& driver,
                                                 bool editKeys)
    : TRowsPage(owner, driver), FEditKeys(editKeys) {
  setObjectName(QStringLiteral("frmWizard_PaymentsProp"));
  setFixedHeight(143);
  GroupBox1 = PanelsInGroup(this, kPaymentsGroup, Panel3, Panel2);
  for (std::size_t i = 0; i < std::size(kPaymentRows); ++i) {
    const TRowTexts& t = kPaymentRows[i];
    cbPayment[i] = new QComboBox;
    PlaceLabeled(Panel3, t.listLabelName, t.listLabel, static_cast<int>(i) * kRowPitch,
                 cbPayment[i], t.list);
    edtTypeClose[i] = new QLineEdit;
    PlaceLabeled(Panel2, t.editLabelName, t.editLabel, static_cast<int>(i) * kRowPitch,
                 edtTypeClose[i], t.edit);
    edtTypeClose[i]->setMaxLength(kNameLength);
    if (FEditKeys) InstallMarkerKey(edtTypeClose[i]);
  }
  for (QComboBox* combo : cbPayment) Fill(combo, kPaymentEntries);
  // Both arrays follow kPaymentRows: payment type 2 has name purpose 66 and use purpose 2, type 4
  // has 68 and 41. The numbers do not run on, so they can't be computed from the index.
  const int names[] = {66, 67, 68};
  const int uses[] = {2, 3, 41};
  std::vector<TPageRow> rows;
  for (std::size_t i = 0; i < 3; ++i) {
    rows.push_back({names[i],
                    TRowKind::kMarkedCaptionEdit,
                    edtTypeClose[i],
                    {LabelOf(this, kPaymentRows[i].editLabelName), edtTypeClose[i]}});
  }
  // Rows are read and written in the order they are pushed, so the three names go before the three
  // uses.
  for (std::size_t i = 0; i < 3; ++i) {
    rows.push_back({uses[i],
                    TRowKind::kIndexList,
                    cbPayment[i],
                    {LabelOf(this, kPaymentRows[i].listLabelName), cbPayment[i]}});
  }
  SetRows(std::move(rows));
}

TfrmWizard_DiscountsProp::TfrmWizard_DiscountsProp(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_DiscountsProp"));
  setFixedHeight(103);
  GroupBox1 = PanelsInGroup(this, kDiscountsGroup, Panel3, Panel2);
  cbDiscount = new QComboBox;
  edtLeftValue = new QLineEdit;
  cbCharge = new QComboBox;
  edtRightValue = new QLineEdit;
  QWidget* controls[] = {cbDiscount, edtLeftValue, cbCharge, edtRightValue};
  for (std::size_t i = 0; i < 4; ++i) {
    const TLabeled& t = kDiscountControls[i];
    // Index 3, for example, goes to Panel2 at top 1 * 40 = 40, the second place of the right
    // panel.
    PlaceLabeled(i < 2 ? Panel3 : Panel2, t.labelName, t.label, static_cast<int>(i % 2) * kRowPitch,
                 controls[i], t.control);
  }
  Fill(cbCharge, kDiscountEntries);
  Fill(cbDiscount, kDiscountEntries);
  for (QLineEdit* edit : {edtLeftValue, edtRightValue}) {
    new TQelDoubleFilter(edit, 3, 2, false, 0, 100);
  }
  SetRows({
      {11, TRowKind::kIndexList, cbDiscount, {LabelOf(this, "Label28"), cbDiscount}},
      {12, TRowKind::kIndexList, cbCharge, {LabelOf(this, "Label29"), cbCharge}},
      {13, TRowKind::kFloatEdit, edtLeftValue, {LabelOf(this, "lblLeftValue"), edtLeftValue}},
      {14, TRowKind::kFloatEdit, edtRightValue, {LabelOf(this, "lblRightValue"), edtRightValue}},
  });
}

// Leaves cbTaxType empty and the rate column without its heading; InitControls supplies both.
TfrmWizard_TaxesProp::TfrmWizard_TaxesProp(QWidget* owner, const Variant& driver)
    : TWizardPage(owner), FDriver(driver) {
  setObjectName(QStringLiteral("frmWizard_TaxesProp"));
  SGTaxes = new TWizardStringGrid(this);
  SGTaxes->setObjectName(QStringLiteral("SGTaxes"));
  SetupPageGrid(SGTaxes, kRateTitleWidth, {QString()}, {{kRateColumnWidth, 0, 2, 2, false, false}},
                kDesignedRateRows);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(30);
  Label3 = new QLabel(QString::fromUtf8(kTaxTypeLabel), Panel2);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->move(4, 8);
  cbTaxType = new QComboBox(Panel2);
  cbTaxType->setObjectName(QStringLiteral("cbTaxType"));
  cbTaxType->setGeometry(78, 6, 275, 21);
  Label3->setBuddy(cbTaxType);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(SGTaxes, 1);
  layout->addWidget(Panel2);
  // itemChanged also fires when code sets a cell, so the read goes through SetCellSilent. The
  // list's activated signal comes only from a choice by the user.
  connect(SGTaxes, &QTableWidget::itemChanged, this, &TWizardPage::ControlChange);
  connect(cbTaxType, &QComboBox::activated, this, &TWizardPage::ControlChange);
  // Gives rates beyond the grid's rows a text to write even before the first read.
  for (int n = 1; n <= kRates; ++n) rates_[n - 1] = QStringLiteral("0");
}

void TfrmWizard_TaxesProp::InitControls() {
  SGTaxes->setHorizontalHeaderLabels({QString::fromUtf8(kRateHeading)});
  const int model = LateGet(FDriver.Driver(), u"Model").AsInteger();
  const bool silentTaxes =
      std::find(std::begin(kModelsWithSilentTaxes), std::end(kModelsWithSilentTaxes), model) !=
      std::end(kModelsWithSilentTaxes);
  // Fill only appends, so without this a second call would double the entries. Model 15 gets five
  // of them, model 13 only the first three.
  cbTaxType->clear();
  Fill(cbTaxType, kTaxTypeEntries,
       silentTaxes ? std::size(kTaxTypeEntries) : kTaxTypesOfOtherModels);
}

// Expects n from 1 to kRates. With 16 rows, rate 16 comes from the cell in row 15 and rate 17 from
// rates_[16]. An edited cell is not copied back to rates_.
QString TfrmWizard_TaxesProp::RateText(int n) const {
  if (n - 1 < SGTaxes->rowCount()) return CellText(SGTaxes, n - 1, 0);
  return rates_[n - 1];
}

void TfrmWizard_TaxesProp::ReadSettings(const TProgressStep& step) {
  SGTaxes->ResetRowsRead();
  // The rows in view show the rates of their numbers, whether the read ends
  // or stops.
  const fiscal::ScopeGuard show([this] {
    // If the read throws at rate 5, the rows show the new rates 1 to 4 and, from there on, what
    // rates_ held before; edits made in the cells are replaced.
    for (int row = 0; row < SGTaxes->rowCount() && row < kRates; ++row) {
      SetRowTitle(SGTaxes, row, QString::fromUtf8(kTaxRowTitle) + QString::number(row + 1));
      SetCellSilent(SGTaxes, row, 0, rates_[row]);
    }
  });
  // RatePurpose has a gap: rate 16 has purpose 30, rate 17 has 84 and rate 99 has 166. One step
  // per rate and one for the tax type make the 100 that StepCount returns.
  for (int n = 1; n <= kRates; ++n) {
    rates_[n - 1] = FormatFloatRegional(FDriver.ReadValue(RatePurpose(n), {SGTaxes}));
    step();
  }
  ShowListValue(cbTaxType, FDriver.ReadValue(9, {Label3, cbTaxType}), false);
  step();
}

// Each text is converted just before its write, so one that is not a number throws after the
// earlier rates have been passed on and before the later ones and the tax type.
void TfrmWizard_TaxesProp::WriteSettings(const TProgressStep& step) {
  for (int n = 1; n <= kRates; ++n) {
    FDriver.WriteValue(RatePurpose(n), TextToFloat(RateText(n)));
    step();
  }
  FDriver.WriteValue(9, ListValueToWrite(cbTaxType, false));
  step();
}

TWizardPage* CreatePaymentsProp(QWidget* owner, const Variant& driver, bool editKeys) {
  return new TfrmWizard_PaymentsProp(owner, driver, editKeys);
}

TWizardPage* CreateDiscountsProp(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_DiscountsProp(owner, driver);
}

// InitControls runs here, outside the constructor, so a page built directly needs that call before
// its settings are read.
TWizardPage* CreateTaxesProp(QWidget* owner, const Variant& driver) {
  auto* page = new TfrmWizard_TaxesProp(owner, driver);
  page->InitControls();
  return page;
}

}  // namespace quillon::wizards
