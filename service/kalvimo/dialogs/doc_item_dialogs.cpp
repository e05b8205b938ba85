/*
 * Two modal dialogs build one receipt line: one reads a single discount or surcharge, the other
 * edits the item and opens the first for each adjustment added. The item dialog works on its own
 * copy, edited_, whose adjustments run parallel to the rows of adjList_, so both must change
 * together and by the same index. Validate turns the input texts into values held in members. The
 * Execute methods hand these to the caller only after ShowModal returns true, so a cancelled
 * dialog leaves the caller's data as it was.
 */
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/doc_dialog_parts.h"
#include "service/kalvimo/dialogs/doc_dialogs.h"
#include "service/kalvimo/dialogs/doc_texts.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::Currency;
using fiscal::ToQString;
using fiscal::WideString;
using vorkdocs::IsComposingGeneration;
using vorkdocs::TVorkAdjustment;
using vorkdocs::TVorkReceipt;
using vorkdocs::TVorkReceiptItem;
using namespace doc_parts;

namespace {

// clang-format off
constexpr std::u16string_view kPriceRequired = u"Необходимо указать цену!";
constexpr std::u16string_view kAdjTypeRequired = u"Необходимо выбрать тип скидки / надбавки!";
// The order carries meaning: an index below 2 is a percentage, an even index is a discount.
// Without amounts just the first two entries are offered, so Execute and Validate can use the
// combo index as it is.
constexpr std::u16string_view kAdjTypes[] = {
    u"процентная скидка", u"процентная надбавка", u"денежная скидка", u"денежная надбавка"};
// clang-format on

}  // namespace

// ---- Discount or surcharge

TOperAdjForm::TOperAdjForm(QWidget* parent)
    : TKalvimoDialog("TOperAdjForm", Q(u"Скидка / надбавка"), 0, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("TypeCombo"));
  name_ = NewTextEdit(*this, "NameEdit", 40);
  value_ = NewTextEdit(*this, "ValueEdit");
  tax_ = NewNumberEdit(*this, "TaxNEdit", 0, 4, 0);
  form->addRow(type_);
  // clang-format off
  AddRow(*form, u"На&именование:", name_);
  AddRow(*form, u"З&начение:", value_);
  AddRow(*form, u"Налог. &группа:", tax_);
  // clang-format on
  layout->addLayout(form);
  layout->addLayout(CreateButtons());
  SetFirstInput(name_);
}

TOperAdjForm::~TOperAdjForm() = default;

// The form is reused, so each input is set again before it is shown. taxIndex is both input and
// output; the reference arguments are written only on OK. One of percentage and amount is always
// zero on return, as isPercentage tells.
bool TOperAdjForm::Execute(bool taxLocked, bool amountsOffered, int& taxIndex, WideString& name,
                           bool& isPercentage, int& percentage, Currency& amount) {
  name_->clear();
  value_->setText(QStringLiteral("0"));
  type_->clear();
  for (int i = 0; i < (amountsOffered ? 4 : 2); ++i) type_->addItem(Q(kAdjTypes[i]));
  type_->setCurrentIndex(0);
  tax_->SetPosition(taxIndex);
  tax_->setEnabled(!taxLocked);
  if (!ShowModal()) return false;
  name = Text(*name_);
  isPercentage = type_->currentIndex() < 2;
  percentage = isPercentage ? percentage_ : 0;
  amount = isPercentage ? Currency() : amount_;
  taxIndex = tax_->Position();
  return true;
}

bool TOperAdjForm::Validate() {
  const int type = type_->currentIndex();
  if (type < 0) return Refuse(type_, WideString(kAdjTypeRequired));
  const bool discount = type % 2 == 0;
  if (type < 2) {
    // Two decimals give hundredths of a percent, so "12,5" reads as 1250 and a discount stores
    // -1250. The range 1 to 10000 means 0,01% to 100%; the initial "0" is refused, and so is
    // "0,005", which rounds to 0.
    const std::optional<std::int64_t> v = ReadScaledDecimal(Text(*value_), 2);
    if (!v || *v < 1 || *v > 10000) return Refuse(value_, WideString(kBadNumber));
    percentage_ = static_cast<int>(discount ? -*v : *v);
  } else {
    const std::optional<Currency> v = ReadCurrencyText(Text(*value_));
    // The sign comes from the chosen type, so a typed negative amount is refused. Unlike a
    // percentage, an amount of zero passes.
    if (!v || *v < Currency()) return Refuse(value_, WideString(kBadNumber));
    amount_ = discount ? -*v : *v;
  }
  return true;
}

// ---- Receipt line

TOperRecItemForm::TOperRecItemForm(TOperAdjForm& adjForm, QWidget* parent)
    : TKalvimoDialog("TOperRecItemForm", Q(u"Позиция чека"), 0, parent),
      adjForm_(adjForm),
      edited_(std::make_unique<TVorkReceiptItem>()) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = NewTextEdit(*this, "NameEdit", 40);
  price_ = NewTextEdit(*this, "PriceEdit");
  quantity_ = NewTextEdit(*this, "QuantityEdit");
  unit_ = NewTextEdit(*this, "UnitEdit", 5);
  department_ = NewNumberEdit(*this, "DepartNEdit", 0, 99, 0);
  code_ = NewNumberEdit(*this, "CodeNEdit", 0, 9999, 0);
  tax_ = NewNumberEdit(*this, "TaxNEdit", 0, 4, 0);
  // clang-format off
  service_ = RadioButton(this, "ServiceRBtn", u"&услуга (товар)");
  packaging_ = RadioButton(this, "PackagingRBtn", u"т&ара (упаковка)");
  service_->setChecked(true);
  AddRow(*form, u"На&именование:", name_);
  AddRow(*form, u"&Цена:", price_);
  AddRow(*form, u"Ко&личество:", quantity_);
  AddRow(*form, u"Ед. и&змерения:", unit_);
  form->addRow(service_);
  form->addRow(packaging_);
  AddRow(*form, u"Отде&л:", department_);
  AddRow(*form, u"К&од:", code_);
  AddRow(*form, u"Налог. &группа:", tax_);
  adjList_ = List(this, "AdjList", {u"Наименование", u"Значение"});
  auto* adjLabel = new QLabel(Q(u"С&кидки:"), this);
  // clang-format on
  adjLabel->setBuddy(adjList_);
  addAdj_ = Button(this, "AddAdjBtn", u"+");
  deleteAdj_ = Button(this, "DeleteAdjBtn", u"-");
  auto* adjButtons = new QHBoxLayout;
  adjButtons->addWidget(addAdj_);
  adjButtons->addWidget(deleteAdj_);
  adjButtons->addStretch(1);
  layout->addLayout(form);
  layout->addWidget(adjLabel);
  layout->addWidget(adjList_);
  layout->addLayout(adjButtons);
  layout->addLayout(CreateButtons());
  SetFirstInput(name_);

  connect(addAdj_, &QPushButton::clicked, this, [this] { AddAdjustment(); });
  connect(deleteAdj_, &QPushButton::clicked, this, [this] { DeleteAdjustment(); });
  // Keeps the delete button in step with the current row, whether the user or the code moves it.
  connect(adjList_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  new TListCommands(*adjList_,
                    {{Qt::Key_Insert, Qt::NoModifier, ByButton(addAdj_)},
                     {Qt::Key_Delete, Qt::NoModifier, ByButton(deleteAdj_)}},
                    [this](QTreeWidgetItem*) { AddAdjustment(); });
}

TOperRecItemForm::~TOperRecItemForm() {
  // The list's signals would reach members already gone while the children
  // are destroyed.
  QObject::disconnect(adjList_, nullptr, this, nullptr);
}

// The receipt gets its new item only after OK, so cancelling leaves no empty line behind. The
// minimum department is set before the position, which starts at that minimum.
bool TOperRecItemForm::ExecuteNew(int generation, int minDepartment, TVorkReceipt& receipt) {
  edited_ = std::make_unique<TVorkReceiptItem>();
  adjList_->clear();
  name_->clear();
  price_->clear();
  quantity_->clear();
  unit_->clear();
  code_->SetPosition(0);
  tax_->SetPosition(0);
  department_->SetMin(minDepartment);
  department_->SetPosition(minDepartment);
  if (!Run(generation, minDepartment)) return false;
  Store(receipt.Items().Add());
  return true;
}

bool TOperRecItemForm::ExecuteEdit(int generation, int minDepartment, TVorkReceiptItem& item) {
  edited_ = std::make_unique<TVorkReceiptItem>();
  adjList_->clear();
  name_->setText(ToQString(item.Name));
  price_->setText(ToQString(FormatSum(item.Price)));
  quantity_->setText(ToQString(QuantityText(item.Quantity, item.QuantityDigits)));
  unit_->setText(ToQString(item.UnitName));
  (item.Packaging ? packaging_ : service_)->setChecked(true);
  department_->SetMin(minDepartment);
  // An item stored with a department below the current minimum is shown raised to it: 0 becomes 1
  // when minDepartment is 1, and OK then saves 1.
  department_->SetPosition(std::max(item.Department, minDepartment));
  // The code's range depends on the generation; Run sets it before the code.
  code_->SetMax(999999);
  code_->SetPosition(item.Code);
  tax_->SetPosition(item.TaxIndex);
  // The adjustments are copied so that adding and deleting in the dialog does not touch the item
  // until Store. The rows are added in the same order, which makes a row number valid as an
  // adjustment index.
  CopyAdjustments(item.Adjustments(), edited_->Adjustments());
  for (int i = 0; i < edited_->Adjustments().Count(); ++i)
    AddAdjustmentLine(edited_->Adjustments().Items(i));
  if (!Run(generation, minDepartment)) return false;
  Store(item);
  return true;
}

// Shared end of both Execute methods, called once the inputs are filled. It applies what depends
// on the generation: the unit and codes up to 999999 need a composing one, the tax group needs 3
// or higher. generation_ is kept because AddAdjustment needs it while the dialog is open.
bool TOperRecItemForm::Run(int generation, int minDepartment) {
  generation_ = generation;
  const bool composing = IsComposingGeneration(generation);
  unit_->setEnabled(composing);
  code_->SetMax(composing ? 999999 : 9999);
  tax_->setEnabled(generation >= 3);
  department_->SetMin(minDepartment);
  UpdateButtons();
  const bool ok = ShowModal();
  // On cancel the list and edited_ are emptied together so that they still match. On OK edited_
  // must survive, because Store reads it next.
  if (!ok) {
    adjList_->clear();
    edited_ = std::make_unique<TVorkReceiptItem>();
  }
  return ok;
}

bool TOperRecItemForm::Validate() {
  const WideString priceText = Text(*price_);
  if (priceText.empty()) return Refuse(price_, WideString(kPriceRequired));
  const std::optional<Currency> price = ReadCurrencyText(priceText);
  if (!price || *price < Currency()) return Refuse(price_, WideString(kBadNumber));
  const WideString quantityText = Text(*quantity_);
  // An empty quantity is allowed and stored as -1 with no digits, which QuantityText turns back
  // into an empty text when the item is edited.
  int quantity = -1;
  int digits = 0;
  if (!quantityText.empty()) {
    // The number of typed decimals becomes the scale, at most 3. So "1,5" is stored as 15 with 1
    // digit, while "2,3456" is rounded to 2346 with 3 digits.
    digits = std::min(DecimalPlaces(quantityText), 3);
    const std::optional<std::int64_t> q = ReadScaledDecimal(quantityText, digits);
    if (!q || *q < 0 || *q > std::numeric_limits<std::int32_t>::max())
      return Refuse(quantity_, WideString(kBadNumber));
    quantity = static_cast<int>(*q);
  }
  // The fields are filled before the totals are checked, since the totals are computed from them.
  // A refusal below leaves the values in edited_, and the next Validate overwrites them.
  TVorkReceiptItem& item = *edited_;
  item.Name = Text(*name_);
  item.Price = *price;
  item.Packaging = packaging_->isChecked();
  item.Department = department_->Position();
  item.Code = code_->Position();
  item.TaxIndex = tax_->Position();
  item.UnitName = Text(*unit_);
  item.Quantity = quantity;
  item.QuantityDigits = digits;
  // The receipt shows the adjustments as one percentage of the line's sum;
  // an amount cannot be one on a zero sum, nor may a sum leave its range.
  try {
    // Called only for its exception; the result is not needed. It runs before the percentage
    // check, so a failing sum is reported at the price and a failing adjustment at the list.
    item.GetTotal();
  } catch (const vorkdocs::EVorkDocumentError&) {
    return Refuse(price_, WideString(kBadNumber));
  }
  try {
    item.Adjustments().GetTotalPercent();
  } catch (const vorkdocs::EVorkDocumentError&) {
    return Refuse(adjList_, WideString(kBadNumber));
  }
  return true;
}

// The old adjustments are cleared first, otherwise an edited item would hold them twice. The tax
// group can change after an adjustment was added, so the copy is given the item's current
// TaxIndex.
void TOperRecItemForm::Store(TVorkReceiptItem& item) const {
  CopyItemInputs(*edited_, item);
  item.Adjustments().Clear();
  CopyAdjustments(edited_->Adjustments(), item.Adjustments(), item.TaxIndex);
}

void TOperRecItemForm::AddAdjustment() {
  int taxIndex = tax_->Position();
  WideString name;
  bool isPercentage = true;
  int percentage = 0;
  Currency amount;
  // The tax group is locked to the one chosen for the item, and money amounts are offered only for
  // a composing generation.
  if (!adjForm_.Execute(true, IsComposingGeneration(generation_), taxIndex, name, isPercentage,
                        percentage, amount))
    return;
  vorkdocs::TVorkItemAdjustments& adjustments = edited_->Adjustments();
  // The namespace is spelled out because this method has the same name and would hide the
  // function. The row is made from the adjustment just added, keeping list and edited_ equal in
  // length.
  AddAdjustmentLine(
      doc_parts::AddAdjustment(adjustments, name, taxIndex, isPercentage, percentage, amount));
  adjList_->setCurrentItem(adjList_->topLevelItem(adjList_->topLevelItemCount() - 1));
  UpdateButtons();
}

void TOperRecItemForm::DeleteAdjustment() {
  const int row = adjList_->indexOfTopLevelItem(adjList_->currentItem());
  // Without a current row the index is -1 and nothing is deleted.
  if (row < 0) return;
  edited_->Adjustments().Delete(row);
  // takeTopLevelItem hands ownership to the caller, so the row must be deleted here.
  delete adjList_->takeTopLevelItem(row);
  SelectAfterDelete(*adjList_, row);
  UpdateButtons();
}

void TOperRecItemForm::AddAdjustmentLine(const TVorkAdjustment& adjustment) {
  // Creating the line with the list as parent appends it and gives the list ownership.
  auto* line = new QTreeWidgetItem(adjList_);
  line->setText(0, ToQString(adjustment.Name));
  line->setText(1, ToQString(AdjustmentValueText(adjustment)));
}

void TOperRecItemForm::UpdateButtons() {
  deleteAdj_->setEnabled(adjList_->currentItem() != nullptr);
}

}  // namespace kalvimo
