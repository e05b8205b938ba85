/*
 * Runs the entry dialogs for a receipt with an item list, a cash-in or cash-out document, and a
 * document with a programmable form. In these, Execute refits the inputs to the register
 * generation, shows the dialog, and hands over document and template after a confirmed run;
 * otherwise the caller's pointers stay as they were. Validate checks the inputs and builds
 * template_, which Execute then moves out. The receipt dialog changes receipt_ while it is open
 * and keeps the list rows in step with it, whereas the other two create their document once the
 * dialog has closed.
 */
#include "service/kalvimo/dialogs/doc_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/doc_dialog_parts.h"
#include "service/kalvimo/dialogs/doc_texts.h"
#include "service/kalvimo/doc_type_names.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::Currency;
using fiscal::ToQString;
using fiscal::WideString;
using vorkdocs::IsComposingGeneration;
using vorkdocs::TVorkAdjustment;
using vorkdocs::TVorkDocument;
using vorkdocs::TVorkReceipt;
using vorkdocs::TVorkReceiptItem;
using vorkdocs::TVorkTemplate;
using namespace doc_parts;

namespace {

// clang-format off
constexpr std::u16string_view kItemsRequired = u"Необходимо указать данные хотя бы одной позиции чека!";
// This row parts the items above it from the receipt adjustments below. It stands at index
// itemLines_ and exists just while the receipt has adjustments, so index arithmetic on the rows
// has to count it.
constexpr std::u16string_view kAdjHeaderLine = u"--- Скидки / надбавки на чек: ---";
constexpr std::u16string_view kHeaderCell = u"---";

// The receipt list's type column.
constexpr std::u16string_view kPackagingType = u"Т";
constexpr std::u16string_view kServiceType = u"У";
constexpr std::u16string_view kAdjustmentType = u"СН";
// The void types are the plain ones with А in front: Т becomes АТ.
constexpr std::u16string_view kVoidPackagingType = u"АТ";
constexpr std::u16string_view kVoidServiceType = u"АУ";
constexpr std::u16string_view kVoidAdjustmentType = u"АСН";
// clang-format on

enum Column { kName, kType, kDepartment, kCode, kDiscount, kPrice, kQuantity, kColumns };

}  // namespace

// ---- Receipt

TOperReceiptForm::TOperReceiptForm(TOperRecItemForm& itemForm, TOperAdjForm& adjForm,
                                   QWidget* parent)
    : TKalvimoDialog("TOperReceiptForm", QString(), 8, parent),
      itemForm_(itemForm),
      adjForm_(adjForm),
      format_(std::make_unique<TDocFormatInputs>(*this, TFormatDialog::Receipt)) {
  auto* layout = new QVBoxLayout(this);
  // clang-format off
  list_ = List(this, "ItemList", {u"Наименование", u"Тип", u"Отдел", u"Код", u"Скидка", u"Цена", u"Количество"});
  // clang-format on
  add_ = Button(this, "AddBtn", u"+");
  edit_ = Button(this, "EditBtn", u"...");
  delete_ = Button(this, "DeleteBtn", u"-");
  addAdj_ = Button(this, "AddAdjBtn", u"+%");
  void_ = Button(this, "VoidBtn", u"А");
  auto* listButtons = new QHBoxLayout;
  for (QPushButton* b : {add_, edit_, delete_, addAdj_, void_}) listButtons->addWidget(b);
  listButtons->addStretch(1);
  layout->addWidget(list_);
  layout->addLayout(listButtons);

  auto* form = new QFormLayout;
  account_ = NewTextEdit(*this, "AccountEdit", 40);
  AddRow(*form, u"Номер &счета:", account_);
  layout->addLayout(form);

  auto* pay = new QGroupBox(this);
  pay->setObjectName(QStringLiteral("PayGroup"));
  // The five radio buttons exclude one another because they share `pay` as their parent; a button
  // made under another parent would fall out of the group.
  auto* payLayout = new QVBoxLayout(pay);
  // clang-format off
  cash_ = RadioButton(pay, "CashRBtn", u"&наличные");
  credit_ = RadioButton(pay, "CreditRBtn", u"&кредит");
  card_ = RadioButton(pay, "CardRBtn", u"ка&рта");
  cashCredit_ = RadioButton(pay, "CashCreditRBtn", u"нали&чные + кредит");
  cashCard_ = RadioButton(pay, "CashCardRBtn", u"наличные + кар&та");
  // clang-format on
  cash_->setChecked(true);
  // Connected after cash has been ticked: UpdatePayments shows and hides rows that are created
  // further down, so a signal at this point would reach pointers not yet set.
  for (QRadioButton* b : {cash_, credit_, card_, cashCredit_, cashCard_}) {
    payLayout->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this] { UpdatePayments(); });
  }
  cashSum_ = NewTextEdit(*this, "CashSumEdit");
  cashlessSum_ = NewTextEdit(*this, "CashlessSumEdit");
  payInfo_ = NewTextEdit(*this, "PayInfoEdit");
  // clang-format off
  cashSumRow_ = HideableRow(this, u"Наличная су&мма:", cashSum_);
  cashlessSumRow_ = HideableRow(this, u"Бе&зналичная сумма:", cashlessSum_);
  payInfoRow_ = HideableRow(this, u"Доп. &информация:", payInfo_);
  // clang-format on
  auto* payRow = new QHBoxLayout;
  payRow->addWidget(pay);
  auto* payFields = new QVBoxLayout;
  payFields->addWidget(cashSumRow_);
  payFields->addWidget(cashlessSumRow_);
  payFields->addWidget(payInfoRow_);
  payFields->addStretch(1);
  payRow->addLayout(payFields, 1);
  payRow->addWidget(format_->Box());
  layout->addLayout(payRow);
  layout->addLayout(CreateButtons());
  SetFirstInput(list_);

  connect(add_, &QPushButton::clicked, this, [this] { AddItem(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditItem(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteLine(); });
  connect(addAdj_, &QPushButton::clicked, this, [this] { AddReceiptAdjustment(); });
  connect(void_, &QPushButton::clicked, this, [this] { VoidLine(); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // The list owns this object, so the pointer is not kept. The keys go through ByButton and thus
  // obey the states that UpdateButtons sets.
  new TListCommands(*list_,
                    {{Qt::Key_Insert, Qt::NoModifier, ByButton(add_)},
                     {Qt::Key_Return, Qt::ShiftModifier, ByButton(edit_)},
                     {Qt::Key_Delete, Qt::NoModifier, ByButton(delete_)},
                     {Qt::Key_Insert, Qt::ShiftModifier, ByButton(addAdj_)},
                     {Qt::Key_Delete, Qt::ShiftModifier, ByButton(void_)}},
                    [this](QTreeWidgetItem* line) { ListDoubleClicked(line); });
}

TOperReceiptForm::~TOperReceiptForm() {
  // The list's signals would reach members already gone while the children
  // are destroyed.
  QObject::disconnect(list_, nullptr, this, nullptr);
}

bool TOperReceiptForm::Execute(int generation, vorkdocs::TVorkEcrModel ecrModel, int minDepartment,
                               int docType, std::unique_ptr<TVorkDocument>& document,
                               std::unique_ptr<TVorkTemplate>& docTemplate) {
  // A type that is not a receipt ends here, before any input or output is touched. From now until
  // the dialog closes, receipt_ is the working copy that the list commands change.
  receipt_ = CreateReceipt(docType);
  if (!receipt_) return false;
  generation_ = generation;
  ecrModel_ = ecrModel;
  minDepartment_ = minDepartment;
  docType_ = docType;
  template_.reset();
  setWindowTitle(ToQString(GetDocTypeName(docType, true)));
  list_->clear();
  itemLines_ = 0;
  account_->clear();
  cashSum_->clear();
  cashlessSum_->clear();
  payInfo_->clear();
  // The format and payment choices are not cleared like the texts above: they carry over from the
  // last run as far as this register and type still offer them.
  format_->Reset(generation_, ecrModel_);

  const bool sale = docType == 1;
  // Mixed payment needs a sale and a generation above 2; credit and card need one of the two. So
  // on generation 2 a sale offers cash, credit and card, and a refund offers cash alone.
  const bool mixed = sale && generation_ > 2;
  const bool creditCard = sale || generation_ > 2;
  // A payment withdrawn while chosen passes the choice to cash.
  for (auto [button, offered] : {std::pair{cashCredit_, mixed}, std::pair{cashCard_, mixed},
                                 std::pair{credit_, creditCard}, std::pair{card_, creditCard}}) {
    if (!offered && button->isChecked()) cash_->setChecked(true);
    button->setEnabled(offered);
  }
  // Called outright because the signals that normally lead here come with a change, and a new type
  // or generation may leave both the payment and the current line as they were.
  UpdatePayments();
  UpdateButtons();

  const bool ok = ShowModal();
  if (ok) {
    // Validate has filled in the receipt and built the template by now, so both are moved out
    // together.
    document = std::move(receipt_);
    docTemplate = std::move(template_);
  }
  receipt_.reset();
  template_.reset();
  // The rows stand for entries of a receipt that is gone, so they go with it and itemLines_
  // returns to 0.
  list_->clear();
  itemLines_ = 0;
  return ok;
}

bool TOperReceiptForm::Validate() {
  // Voided lines and their void copies count too, since itemLines_ covers all item rows.
  if (itemLines_ == 0) return Refuse(list_, WideString(kItemsRequired));
  const bool sale = docType_ == 1;
  const bool mixed = cashCredit_->isChecked() || cashCard_->isChecked();
  // Sums are asked for when a sale is paid at least partly in cash. In other cases both stay zero,
  // and a buying receipt in cash gets by without any.
  const bool sums = sale && (cash_->isChecked() || mixed);
  Currency cash;
  Currency cashless;
  if (sums) {
    if (Text(*cashSum_).empty()) return Refuse(cashSum_, WideString(kSumRequired));
    if (mixed && Text(*cashlessSum_).empty()) return Refuse(cashlessSum_, WideString(kSumRequired));
    const std::optional<Currency> c = ReadCurrencyText(Text(*cashSum_));
    if (!c || *c < Currency()) return Refuse(cashSum_, WideString(kBadNumber));
    cash = *c;
    if (mixed) {
      const std::optional<Currency> l = ReadCurrencyText(Text(*cashlessSum_));
      if (!l || *l < Currency()) return Refuse(cashlessSum_, WideString(kBadNumber));
      cashless = *l;
    }
  }
  // Built after the inputs have passed and before the receipt is written, so neither a refused sum
  // nor a failed layout file leaves payment data in receipt_.
  if (!BuildInto(*format_, template_)) return false;
  TVorkReceipt& r = *receipt_;
  r.Account = Text(*account_);
  // Cash is the fallback at the end of the chain, reached when none of the other four is ticked.
  r.PayType = credit_->isChecked()       ? vorkfprt::mptCredit
              : card_->isChecked()       ? vorkfprt::mptCard
              : cashCredit_->isChecked() ? vorkfprt::mptCashCredit
              : cashCard_->isChecked()   ? vorkfprt::mptCashCard
                                         : vorkfprt::mptCash;
  // The kind of payment decides what is stored: the extra information for credit or card, the sums
  // for a sale with cash. The second branch uses `paid` without a test, so it counts on a sale
  // receipt also being a paid one.
  auto* paid = dynamic_cast<vorkdocs::TVorkPaidReceipt*>(&r);
  if (paid != nullptr && (credit_->isChecked() || card_->isChecked())) {
    paid->PayInfo = Text(*payInfo_);
  } else if (dynamic_cast<vorkdocs::TVorkSaleReceipt*>(&r) != nullptr) {
    paid->CashSum = cash;
    if (mixed) paid->CashlessSum = cashless;
  }
  return true;
}

void TOperReceiptForm::UpdatePayments() {
  const bool sale = docType_ == 1;
  // Types 1 and 7, sale and buying, are the ones whose credit or card payment takes extra
  // information.
  const bool paid = docType_ == 1 || docType_ == 7;
  const bool mixed = cashCredit_->isChecked() || cashCard_->isChecked();
  // Mixed payment needs no test for a sale here, because Execute enables those two buttons for
  // sales alone.
  cashSumRow_->setVisible((cash_->isChecked() && sale) || mixed);
  cashlessSumRow_->setVisible(mixed);
  payInfoRow_->setVisible((credit_->isChecked() || card_->isChecked()) && paid);
}

bool TOperReceiptForm::LineMarked(int row) const {
  // The tick in the first column carries the line's state: the code ticks lines that can still be
  // edited or voided, and unticks voided lines, their void copies and the header. A row outside
  // the list, such as -1, counts as unmarked.
  const QTreeWidgetItem* line = list_->topLevelItem(row);
  return line != nullptr && line->checkState(kName) == Qt::Checked;
}

void TOperReceiptForm::UpdateButtons() {
  // With no current line the row is -1, which fails both the tick test and the comparison with
  // itemLines_, so edit, delete and void are all off.
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  const bool marked = row >= 0 && LineMarked(row);
  const bool composing = IsComposingGeneration(generation_);
  edit_->setEnabled(marked);
  // Item lines need the tick, while the rows from the header on enable the button without it.
  // DeleteLine itself turns the header away, just as EditItem does with adjustment lines.
  delete_->setEnabled(marked || row >= itemLines_);
  addAdj_->setEnabled(composing);
  void_->setEnabled(composing && marked);
}

void TOperReceiptForm::ShowItemLine(QTreeWidgetItem& line, const TVorkReceiptItem& item,
                                    bool voidCopy) {
  std::u16string_view type = item.Packaging ? kPackagingType : kServiceType;
  if (voidCopy) type = item.Packaging ? kVoidPackagingType : kVoidServiceType;
  WideString discount;
  try {
    // The total is worked out before any cell is written, and a failure leaves the discount cell
    // blank while the rest of the line is still filled.
    discount = PercentText(item.Adjustments().GetTotalPercent());
  } catch (const vorkdocs::EVorkDocumentError&) {
    // The item dialog admits no such line.
  }
  WideString quantity = QuantityText(item.Quantity, item.QuantityDigits);
  quantity += item.UnitName;
  line.setText(kName, ToQString(item.Name));
  line.setText(kType, Q(type));
  line.setText(kDepartment, ToQString(FormatNumber(item.Department)));
  line.setText(kCode, ToQString(FormatNumber(item.Code)));
  line.setText(kDiscount, ToQString(discount));
  line.setText(kPrice, ToQString(FormatSum(item.Price)));
  line.setText(kQuantity, ToQString(quantity));
}

void TOperReceiptForm::AddAdjustmentLine(const TVorkAdjustment& adjustment) {
  // Created with the list as parent, the line goes to the end, which is where the newest receipt
  // adjustment belongs. It has no price or quantity, so its value is shown in the quantity column.
  auto* line = new QTreeWidgetItem(list_);
  line->setText(kName, ToQString(adjustment.Name));
  line->setText(kType, Q(adjustment.Void ? kVoidAdjustmentType : kAdjustmentType));
  line->setText(kQuantity, ToQString(AdjustmentValueText(adjustment)));
  line->setCheckState(kName, adjustment.Void ? Qt::Unchecked : Qt::Checked);
  // Made current last: this can run UpdateButtons, which reads the tick set just above.
  list_->setCurrentItem(line);
}

void TOperReceiptForm::AddItem() {
  // The item dialog adds the item to the receipt itself, which is why the last item is the one
  // shown below. When it returns false the list stays as it is.
  if (!itemForm_.ExecuteNew(generation_, minDepartment_, *receipt_)) return;
  const vorkdocs::TVorkReceiptItems& items = receipt_->Items();
  auto* line = new QTreeWidgetItem;
  ShowItemLine(*line, items.Items(items.Count() - 1), false);
  line->setCheckState(kName, Qt::Checked);
  // Item lines stay together ahead of the header, and row n shows item n of the receipt. With 2
  // items and a header at row 2, the new line takes row 2 and the header moves to 3.
  list_->insertTopLevelItem(itemLines_++, line);
  list_->setCurrentItem(line);
  UpdateButtons();
}

void TOperReceiptForm::EditItem() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (row < 0 || row >= itemLines_ || !LineMarked(row)) return;
  // Item rows and receipt items share their index, so the row leads straight to the item, which
  // the dialog edits in place.
  TVorkReceiptItem& item = receipt_->Items().Items(row);
  if (!itemForm_.ExecuteEdit(generation_, minDepartment_, item)) return;
  ShowItemLine(*list_->topLevelItem(row), item, false);
}

void TOperReceiptForm::DeleteLine() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  // The header at itemLines_ is no entry of the receipt and cannot be deleted on its own.
  if (row < 0 || row == itemLines_) return;
  if (row < itemLines_) {
    if (!LineMarked(row)) return;
    // The receipt entry, the count and the row have to go together; if one stayed, the later rows
    // would point at the wrong items.
    receipt_->Items().Delete(row);
    --itemLines_;
  } else {
    vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
    // Adjustments start one row after the header. With 3 items the header is row 3, so row 5 is
    // adjustment 5 - 3 - 1 = 1.
    adjustments.Delete(row - itemLines_ - 1);
    if (adjustments.Count() == 0) {
      // The header line goes with the last receipt adjustment.
      delete list_->takeTopLevelItem(row);
      // The header goes second: it stands above the deleted row, so its index has not shifted.
      // takeTopLevelItem hands over the line, hence the delete.
      delete list_->takeTopLevelItem(itemLines_);
      SelectAfterDelete(*list_, row - 1);
      UpdateButtons();
      return;
    }
  }
  delete list_->takeTopLevelItem(row);
  SelectAfterDelete(*list_, row);
  // Taking a line out can move the current one while the old rows are still in place, so the
  // buttons are set again once the list is settled.
  UpdateButtons();
}

void TOperReceiptForm::AddReceiptAdjustment() {
  // Receipt adjustments exist just for registers with composed documents. The button is disabled
  // elsewhere, and this test keeps the rule for any other way in.
  if (!IsComposingGeneration(generation_)) return;
  int taxIndex = 0;
  WideString name;
  bool isPercentage = true;
  int percentage = 0;
  Currency amount;
  if (!adjForm_.Execute(false, true, taxIndex, name, isPercentage, percentage, amount)) return;
  vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
  // The count is tested before the adjustment is added, so the header comes with the first one and
  // stands directly above it.
  if (adjustments.Count() == 0) {
    auto* header = new QTreeWidgetItem(list_);
    header->setText(kName, Q(kAdjHeaderLine));
    for (int c = kType; c < kColumns; ++c) header->setText(c, Q(kHeaderCell));
    // Unticked, the header is turned away by LineMarked and cannot be edited or voided.
    header->setCheckState(kName, Qt::Unchecked);
  }
  AddAdjustmentLine(
      doc_parts::AddAdjustment(adjustments, name, taxIndex, isPercentage, percentage, amount));
  UpdateButtons();
}

void TOperReceiptForm::VoidLine() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  // Voiding keeps the line and adds a second entry marked Void. Both lines end up unticked, so
  // that neither is voided again or edited afterwards.
  if (!IsComposingGeneration(generation_) || row < 0 || !LineMarked(row)) return;
  if (row < itemLines_) {
    // `item` is still read after Add, which requires that adding an entry leaves the existing ones
    // where they are.
    const TVorkReceiptItem& item = receipt_->Items().Items(row);
    TVorkReceiptItem& copy = receipt_->Items().Add();
    CopyItemInputs(item, copy);
    copy.Barcode = item.Barcode;
    copy.Void = true;
    // Without a third argument the copied adjustments keep their own tax indexes.
    CopyAdjustments(item.Adjustments(), copy.Adjustments());
    QTreeWidgetItem* voided = list_->topLevelItem(row);
    // The copy takes over the texts but is not yet in any list, so the type and the tick are what
    // remains to be changed.
    auto* line = new QTreeWidgetItem(*voided);
    line->setText(kType, Q(item.Packaging ? kVoidPackagingType : kVoidServiceType));
    line->setCheckState(kName, Qt::Unchecked);
    voided->setCheckState(kName, Qt::Unchecked);
    // Add put the void copy last among the receipt's items, and its line goes in behind the last
    // item line, which keeps rows and items matched. Voiding row 0 of 2 gives item 2 and row 2.
    list_->insertTopLevelItem(itemLines_++, line);
  } else {
    vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
    const TVorkAdjustment& a = adjustments.Items(row - itemLines_ - 1);
    TVorkAdjustment& copy = AppendCopy(adjustments, a, a.TaxIndex);
    // Set before the line is made, because AddAdjustmentLine takes its type and tick from this
    // mark.
    copy.Void = true;
    list_->topLevelItem(row)->setCheckState(kName, Qt::Unchecked);
    AddAdjustmentLine(copy);
  }
  // Changing a tick does not change the current line, so no signal would refresh the buttons.
  UpdateButtons();
}

void TOperReceiptForm::ListDoubleClicked(QTreeWidgetItem* line) {
  if (line == nullptr) {
    // A double click below the lines adds an item, under the same condition as the button.
    if (add_->isEnabled()) add_->click();
    return;
  }
  // EditItem works on the current line, and the change of line also updates the edit button before
  // it is tested below.
  list_->setCurrentItem(line);
  if (edit_->isEnabled()) edit_->click();
}

// ---- Template settings (never shown)

TOperTemplateForm::TOperTemplateForm(QWidget* parent)
    : TKalvimoDialog("TOperTemplateForm", Q(u"Настройки шаблона документа"), 0, parent) {}

// ---- Cash in and cash out

TOperCashForm::TOperCashForm(QWidget* parent)
    : TKalvimoDialog("TOperCashForm", QString(), 10, parent),
      format_(std::make_unique<TDocFormatInputs>(*this, TFormatDialog::Cash)) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  account_ = NewTextEdit(*this, "AccountEdit", 40);
  sum_ = NewTextEdit(*this, "SumEdit");
  AddRow(*form, u"Номер &счета:", account_);
  AddRow(*form, u"Су&мма:", sum_);
  layout->addLayout(form);
  layout->addWidget(format_->Box());
  layout->addLayout(CreateButtons());
  SetFirstInput(account_);
}

// Defined where TDocFormatInputs is a complete type, which the unique_ptr holding it needs for
// deletion.
TOperCashForm::~TOperCashForm() = default;

bool TOperCashForm::Execute(int generation, int docType, std::unique_ptr<TVorkDocument>& document,
                            std::unique_ptr<TVorkTemplate>& docTemplate) {
  // CreateCashDocument would turn any other type into a cash-out document, so those are refused
  // before anything is changed.
  if (docType != vorkfprt::motCashIn && docType != vorkfprt::motCashOut) return false;
  generation_ = generation;
  docType_ = docType;
  template_.reset();
  setWindowTitle(ToQString(GetDocTypeName(docType, true)));
  account_->clear();
  sum_->clear();
  // The register's model is not known here; the format inputs then judge the eject option by
  // format and generation.
  format_->Reset(generation, std::nullopt);
  const bool ok = ShowModal();
  if (ok) {
    // The optional is read without a test because Validate has accepted the same text through
    // CheckSum.
    document = CreateCashDocument(docType, *ReadCurrencyText(Text(*sum_)));
    document->Account = Text(*account_);
    docTemplate = std::move(template_);
  }
  template_.reset();
  return ok;
}

bool TOperCashForm::Validate() {
  const auto refuse = [this](QWidget* w, const WideString& m) { return Refuse(w, m); };
  // The sum comes first, and a refused one stops there, so the user does not get a layout file
  // error on top. The lambda lets the shared CheckSum use this dialog's own Refuse.
  return CheckSum(*sum_, refuse) && BuildInto(*format_, template_);
}

// ---- Document with a programmable form

TOperFormDocForm::TOperFormDocForm(QWidget* parent)
    : TKalvimoDialog("TOperFormDocForm", Q(u"Документ с программируемой формой"), 11, parent),
      format_(std::make_unique<TDocFormatInputs>(*this, TFormatDialog::FormDoc)) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  operation_ = new QComboBox(this);
  operation_->setObjectName(QStringLiteral("OperationCombo"));
  account_ = NewTextEdit(*this, "AccountEdit", 40);
  sum_ = NewTextEdit(*this, "SumEdit");
  description_ = NewTextEdit(*this, "DescriptionEdit", 40);
  department_ = NewNumberEdit(*this, "DepartNEdit", 1, 99, 1);
  tax_ = NewNumberEdit(*this, "TaxNEdit", 0, 4, 0);
  // clang-format off
  AddRow(*form, u"Опера&ция:", operation_);
  AddRow(*form, u"Номер &счета:", account_);
  AddRow(*form, u"Су&мма:", sum_);
  AddRow(*form, u"О&писание:", description_);
  AddRow(*form, u"Отде&л:", department_);
  AddRow(*form, u"Налог. &группа:", tax_);
  payGroup_ = new QGroupBox(this);
  payGroup_->setObjectName(QStringLiteral("PayGroup"));
  auto* payLayout = new QVBoxLayout(payGroup_);
  cash_ = RadioButton(payGroup_, "CashRBtn", u"&наличные");
  credit_ = RadioButton(payGroup_, "CreditRBtn", u"&кредит");
  card_ = RadioButton(payGroup_, "CardRBtn", u"ка&рта");
  // clang-format on
  cash_->setChecked(true);
  // Sharing payGroup_ as parent makes the three buttons exclusive and lets UpdateOperation disable
  // them in one go.
  for (QRadioButton* b : {cash_, credit_, card_}) payLayout->addWidget(b);
  layout->addLayout(form);
  auto* row = new QHBoxLayout;
  row->addWidget(payGroup_);
  row->addWidget(format_->Box(), 1);
  layout->addLayout(row);
  layout->addLayout(CreateButtons());
  SetFirstInput(operation_);
  connect(operation_, &QComboBox::currentIndexChanged, this, [this] { UpdateOperation(); });
}

TOperFormDocForm::~TOperFormDocForm() = default;

bool TOperFormDocForm::Execute(int generation, vorkdocs::TVorkEcrModel ecrModel,
                               std::unique_ptr<TVorkDocument>& document,
                               std::unique_ptr<TVorkTemplate>& docTemplate) {
  generation_ = generation;
  template_.reset();
  account_->clear();
  sum_->clear();
  description_->clear();
  // Refilling the list changes its index several times; blocked signals keep UpdateOperation from
  // running on a half-filled list. It is called once by hand after the format inputs are reset.
  operation_->blockSignals(true);
  operation_->clear();
  // The offer depends on the generation: 2 gives 1, 2, 4, 5, 6, while 6 gives 1, 2, 4, 5, 6, 7, 8,
  // 9 and 8 gives 1, 2, 5, 6, 7, 8. The code is stored with each row, since positions differ
  // between registers.
  std::vector<int> codes = {1, 2};
  if (generation_ < 8) codes.push_back(4);
  codes.insert(codes.end(), {5, 6});
  if (generation_ > 5) codes.insert(codes.end(), {7, 8});
  if (generation_ == 6) codes.push_back(9);
  for (int code : codes) operation_->addItem(ToQString(GetDocTypeName(code)), code);
  operation_->setCurrentIndex(0);
  operation_->blockSignals(false);
  department_->setEnabled(generation_ > 6);
  tax_->setEnabled(generation_ > 6);
  format_->Reset(generation_, ecrModel);
  UpdateOperation();

  const bool ok = ShowModal();
  if (ok) {
    const int code = operation_->currentData().toInt();
    // CheckSum in Validate has already accepted this text, so there is a value to read.
    const Currency sum = *ReadCurrencyText(Text(*sum_));
    std::unique_ptr<TVorkDocument> result;
    if (code == vorkfprt::motCashIn || code == vorkfprt::motCashOut) {
      result = CreateCashDocument(code, sum);
    } else {
      // Not null here: the codes offered besides the two cash ones are all known to CreateReceipt.
      // A code added to the list above needs a case there as well.
      std::unique_ptr<TVorkReceipt> receipt = CreateReceipt(code);
      receipt->PayType = credit_->isChecked() ? vorkfprt::mptCredit
                         : card_->isChecked() ? vorkfprt::mptCard
                                              : vorkfprt::mptCash;
      // The receipt consists of one item that carries the whole sum as its price, with the
      // quantity left at 0.
      TVorkReceiptItem& item = receipt->Items().Add();
      item.Name = Text(*description_);
      item.Price = sum;
      item.Department = department_->Position();
      item.TaxIndex = tax_->Position();
      item.Quantity = 0;
      item.QuantityDigits = 0;
      // Receipts that record payment get the sum as CashSum whatever payment type is chosen; the
      // others have no place for it.
      if (auto* paid = dynamic_cast<vorkdocs::TVorkPaidReceipt*>(receipt.get()))
        paid->CashSum = sum;
      result = std::move(receipt);
    }
    result->Account = Text(*account_);
    document = std::move(result);
    docTemplate = std::move(template_);
  }
  template_.reset();
  return ok;
}

void TOperFormDocForm::UpdateOperation() {
  const int code = operation_->currentData().toInt();
  const bool cashDoc = code == vorkfprt::motCashIn || code == vorkfprt::motCashOut;
  // Up to generation 2, receipts other than a sale can be paid in cash alone and take no
  // description. A refund on generation 2 is such a case, a sale on the same register is not.
  const bool cashOnly = !cashDoc && generation_ <= 2 && code != vorkfprt::motSale;
  payGroup_->setEnabled(!cashDoc);
  description_->setEnabled(!cashDoc && !cashOnly);
  credit_->setEnabled(!cashOnly);
  card_->setEnabled(!cashOnly);
  // A disabled button can still be ticked, so the choice goes back to cash; otherwise Execute
  // would store the old payment type.
  if (cashOnly) cash_->setChecked(true);
}

bool TOperFormDocForm::Validate() {
  const auto refuse = [this](QWidget* w, const WideString& m) { return Refuse(w, m); };
  // Sum and template are the two things that can fail here. The template is kept in template_ for
  // Execute, which drops it when the dialog is not confirmed.
  return CheckSum(*sum_, refuse) && BuildInto(*format_, template_);
}

}  // namespace kalvimo
