#include "service/kalvimo/dialogs/doc_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>
#include <optional>
#include <string_view>

#include "component/vorkdocs/vork_layout_errors.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/doc_texts.h"
#include "service/kalvimo/doc_type_names.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/kalvimo/vorkel_task.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::Currency;
using fiscal::FromQString;
using fiscal::ToQString;
using fiscal::WideString;
using fiscal::service::TPOSNumberEdit;
using vorkdocs::IsComposingGeneration;
using vorkdocs::TVorkAdjustment;
using vorkdocs::TVorkAdjustments;
using vorkdocs::TVorkAmountAdj;
using vorkdocs::TVorkDocFormat;
using vorkdocs::TVorkDocument;
using vorkdocs::TVorkPercentageAdj;
using vorkdocs::TVorkReceipt;
using vorkdocs::TVorkReceiptItem;
using vorkdocs::TVorkTemplate;

namespace {

// clang-format off
constexpr std::u16string_view kItemsRequired = u"Необходимо указать данные хотя бы одной позиции чека!";
constexpr std::u16string_view kSumRequired = u"Необходимо указать сумму!";
constexpr std::u16string_view kBadNumber = u"Число указано неверно!";
constexpr std::u16string_view kPriceRequired = u"Необходимо указать цену!";
constexpr std::u16string_view kAdjTypeRequired = u"Необходимо выбрать тип скидки / надбавки!";
constexpr std::u16string_view kAdjHeaderLine = u"--- Скидки / надбавки на чек: ---";
constexpr std::u16string_view kHeaderCell = u"---";
constexpr std::u16string_view kLayoutFileCaption = u"Открыть файл разметки документа";
constexpr std::u16string_view kLayoutFileFilter = u"Файлы разметки документов (*.slp);;Все файлы (*)";

// The receipt list's type column.
constexpr std::u16string_view kPackagingType = u"Т";
constexpr std::u16string_view kServiceType = u"У";
constexpr std::u16string_view kAdjustmentType = u"СН";
constexpr std::u16string_view kVoidPackagingType = u"АТ";
constexpr std::u16string_view kVoidServiceType = u"АУ";
constexpr std::u16string_view kVoidAdjustmentType = u"АСН";

constexpr std::u16string_view kAdjTypes[] = {
    u"процентная скидка", u"процентная надбавка", u"денежная скидка", u"денежная надбавка"};
// clang-format on

enum Column { kName, kType, kDepartment, kCode, kDiscount, kPrice, kQuantity, kColumns };

QString Q(std::u16string_view text) { return ToQString(WideString(text)); }
WideString Text(const QLineEdit& edit) { return FromQString(edit.text().trimmed()); }

// The receipt of a document type; null for a type that is not a receipt.
std::unique_ptr<TVorkReceipt> CreateReceipt(int docType) {
  switch (docType) {
    case 1:
      return std::make_unique<vorkdocs::TVorkSaleReceipt>();
    case 2:
    case 3:
      return std::make_unique<vorkdocs::TVorkSaleRefundReceipt>();
    case 4:
      return std::make_unique<vorkdocs::TVorkSaleVoidReceipt>();
    case 7:
      return std::make_unique<vorkdocs::TVorkBuyingReceipt>();
    case 8:
      return std::make_unique<vorkdocs::TVorkBuyingRefundReceipt>();
    case 9:
      return std::make_unique<vorkdocs::TVorkBuyingVoidReceipt>();
    default:
      return nullptr;
  }
}

// Appends to `to` a copy of each of `from`'s adjustments: value, name and
// tax index (taxIndex, when given, in place of each one's own).
void CopyAdjustments(const TVorkAdjustments& from, TVorkAdjustments& to,
                     std::optional<int> taxIndex = std::nullopt) {
  for (int i = 0; i < from.Count(); ++i) {
    const TVorkAdjustment& a = from.Items(i);
    TVorkAdjustment* copy;
    if (const auto* p = dynamic_cast<const TVorkPercentageAdj*>(&a)) {
      TVorkPercentageAdj& c = to.AddPercentage();
      c.Percent = p->Percent;
      copy = &c;
    } else {
      TVorkAmountAdj& c = to.AddAmount();
      c.Amount = static_cast<const TVorkAmountAdj&>(a).Amount;
      copy = &c;
    }
    copy->Name = a.Name;
    copy->TaxIndex = taxIndex.value_or(a.TaxIndex);
  }
}

// What the item dialog edits, from one item to another.
void CopyItemInputs(const TVorkReceiptItem& from, TVorkReceiptItem& to) {
  to.Name = from.Name;
  to.Price = from.Price;
  to.Packaging = from.Packaging;
  to.Department = from.Department;
  to.Code = from.Code;
  to.Quantity = from.Quantity;
  to.QuantityDigits = from.QuantityDigits;
  to.TaxIndex = from.TaxIndex;
  to.UnitName = from.UnitName;
}

// The cash-in (5) or cash-out (6) document with its sum.
std::unique_ptr<TVorkDocument> CreateCashDocument(int docType, Currency sum) {
  std::unique_ptr<vorkdocs::TVorkCashDocument> cash;
  if (docType == vorkfprt::motCashIn)
    cash = std::make_unique<vorkdocs::TVorkCashInDocument>();
  else
    cash = std::make_unique<vorkdocs::TVorkCashOutDocument>();
  cash->Sum = sum;
  return cash;
}

// A percentage as the lists show it, or an amount with its sign.
WideString AdjustmentValueText(const TVorkAdjustment& a) {
  if (const auto* p = dynamic_cast<const TVorkPercentageAdj*>(&a)) return PercentText(p->Percent);
  const Currency amount = static_cast<const TVorkAmountAdj&>(a).Amount;
  return (amount < Currency() ? u"-" : u"+") + MoneyText(amount < Currency() ? -amount : amount);
}

void AddAdjustment(TVorkAdjustments& to, const WideString& name, int taxIndex, bool isPercentage,
                   int percentage, Currency amount) {
  TVorkAdjustment* a;
  if (isPercentage) {
    TVorkPercentageAdj& p = to.AddPercentage();
    p.Percent = percentage;
    a = &p;
  } else {
    TVorkAmountAdj& m = to.AddAmount();
    m.Amount = amount;
    a = &m;
  }
  a->Name = name;
  a->TaxIndex = taxIndex;
}

// After the line at `row` is gone: the line now at that position, or the last.
void SelectAfterDelete(QTreeWidget& list, int row) {
  const int count = list.topLevelItemCount();
  if (count == 0) return;
  list.setCurrentItem(list.topLevelItem(row < count ? row : count - 1));
}

TPOSNumberEdit* NumberEdit(QWidget* parent, const char* name, int min, int max, int position) {
  auto* edit = new TPOSNumberEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetMax(max);
  edit->SetMin(min);
  edit->SetPosition(position);
  return edit;
}

QLineEdit* LineEdit(QWidget* parent, const char* name, int maxLength = 32767) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  return edit;
}

QRadioButton* RadioButton(QWidget* parent, const char* name, std::u16string_view caption) {
  auto* button = new QRadioButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QPushButton* Button(QWidget* parent, const char* name, std::u16string_view caption) {
  auto* button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// A row of a form layout whose label is the field's buddy.
void AddRow(QFormLayout& form, std::u16string_view label, QWidget* field) {
  auto* l = new QLabel(Q(label), field->parentWidget());
  l->setBuddy(field);
  form.addRow(l, field);
}

// A labelled field in a row of its own that can be hidden as a whole.
QWidget* HideableRow(QWidget* parent, std::u16string_view label, QWidget* field) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* l = new QLabel(Q(label), row);
  l->setBuddy(field);
  field->setParent(row);
  layout->addWidget(l);
  layout->addWidget(field, 1);
  return row;
}

QTreeWidget* List(QWidget* parent, const char* name,
                  std::initializer_list<std::u16string_view> columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList headers;
  for (std::u16string_view c : columns) headers << Q(c);
  list->setHeaderLabels(headers);
  return list;
}

// Shows the error of a template that could not be built.
void ShowBuildError(const std::exception& e) {
  fiscal::CurrentUiServices().MessageBox(ExceptionMessage(e), {},
                                         fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
}

// Key presses and double clicks on a list, handed to the owner's commands.
class TListCommands : public QObject {
 public:
  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> command;
  };
  TListCommands(QTreeWidget& list, std::vector<Key> keys, std::function<void(QTreeWidgetItem*)> dbl)
      : QObject(&list),
        list_(list),
        viewport_(list.viewport()),
        keys_(std::move(keys)),
        doubleClick_(std::move(dbl)) {
    list.installEventFilter(this);
    viewport_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &list_ && event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key() == Qt::Key_Enter ? Qt::Key_Return : key->key();
      const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
      for (const Key& entry : keys_) {
        if (entry.key == k && entry.modifiers == m) {
          entry.command();
          return true;
        }
      }
    } else if (watched == viewport_ && event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      doubleClick_(list_.itemAt(mouse->position().toPoint()));
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeWidget& list_;
  // Kept: the list cannot be asked for it while it is being destroyed.
  QWidget* viewport_;
  std::vector<Key> keys_;
  std::function<void(QTreeWidgetItem*)> doubleClick_;
};

// Runs `command` through `button`, so that a key or a double click does
// only what the button may do at that moment.
std::function<void()> ByButton(QPushButton* button) {
  return [button] {
    if (button->isEnabled()) button->click();
  };
}

}  // namespace

// ---- The format inputs of the receipt, cash and programmable-form dialogs

enum class TFormatDialog { Receipt, Cash, FormDoc };

class TDocFormatInputs {
 public:
  TDocFormatInputs(QWidget& owner, TFormatDialog dialog) : dialog_(dialog) {
    box_ = new QGroupBox(&owner);
    box_->setObjectName(QStringLiteral("FormatGroup"));
    auto* form = new QFormLayout(box_);
    format_ = new QComboBox(box_);
    format_->setObjectName(QStringLiteral("FormatCombo"));
    form->addRow(format_);
    // clang-format off
    rotate_ = new QCheckBox(Q(u"Развернут&ь на 180°"), box_);
    rotate_->setObjectName(QStringLiteral("RotateCheck"));
    eject_ = new QCheckBox(Q(u"В&ыброс вниз"), box_);
    eject_->setObjectName(QStringLiteral("EjectDownCheck"));
    form->addRow(rotate_);
    form->addRow(eject_);
    hCopies_ = NumberEdit(box_, "HCopiesNEdit", 0, 9, 0);
    vCopies_ = NumberEdit(box_, "VCopiesNEdit", 0, 9, 0);
    fiscalCopy_ = NumberEdit(box_, "FiscalCopyNEdit", 1, 1, 1);
    AddRow(*form, u"по &горизонтали:", hCopies_);
    AddRow(*form, u"по &вертикали:", vCopies_);
    AddRow(*form, u"&фискальный оттиск:", fiscalCopy_);
    layoutFile_ = LineEdit(box_, "LayoutFileEdit");
    layoutBtn_ = Button(box_, "LayoutFileBtn", u"...");
    layoutClear_ = Button(box_, "LayoutClearBtn", u"X");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(layoutFile_, 1);
    fileRow->addWidget(layoutBtn_);
    fileRow->addWidget(layoutClear_);
    auto* fileLabel = new QLabel(Q(u"Фа&йл разметки:"), box_);
    // clang-format on
    fileLabel->setBuddy(layoutFile_);
    form->addRow(fileLabel, fileRow);

    QObject::connect(format_, &QComboBox::currentIndexChanged, box_, [this] { Apply(); });
    hCopies_->OnChange = [this](auto&) { UpdateFiscalCopyRange(); };
    vCopies_->OnChange = [this](auto&) { UpdateFiscalCopyRange(); };
    QObject::connect(layoutBtn_, &QPushButton::clicked, box_, [this] { AskLayoutFile(); });
    QObject::connect(layoutClear_, &QPushButton::clicked, box_, [this] { layoutFile_->clear(); });
  }

  QGroupBox* Box() const noexcept { return box_; }

  // The inputs for a register. model: the register's model where the
  // dialog knows it.
  void Reset(int generation, std::optional<vorkdocs::TVorkEcrModel> model) {
    generation_ = generation;
    model_ = model;
    if (dialog_ != TFormatDialog::FormDoc && IsComposingGeneration(generation)) {
      composing_ = true;
      if (dialog_ == TFormatDialog::Cash) {
        rotate_->setChecked(false);
        eject_->setChecked(false);
      }
      for (QWidget* w : std::initializer_list<QWidget*>{format_, rotate_, eject_, hCopies_,
                                                        vCopies_, fiscalCopy_})
        w->setEnabled(false);
      SetLayoutFileEnabled(true);
      UpdateFiscalCopyRange();
      return;
    }
    composing_ = false;
    const int previous = format_->currentIndex();
    updating_ = true;
    format_->clear();
    for (const vorkdocs::TVorkDocFormatRow& row : vorkdocs::kVorkDocFormats) {
      if (dialog_ == TFormatDialog::FormDoc && row.Format == TVorkDocFormat::Standard) continue;
      if (row.Format == TVorkDocFormat::FreeForm && dialog_ != TFormatDialog::FormDoc &&
          generation <= 1)
        continue;
      format_->addItem(Q(row.Caption), static_cast<int>(row.Format));
    }
    format_->setCurrentIndex(previous < 0 ? 0 : std::min(previous, format_->count() - 1));
    updating_ = false;
    format_->setEnabled(true);
    vCopies_->setEnabled(true);
    Apply();
  }

  // Algorithm of the template: the fiscal one on registers with composed
  // documents, else by the chosen format. A layout template gets the chosen
  // layout file or the built-in layout. Raises when the file cannot be read.
  std::unique_ptr<TVorkTemplate> BuildTemplate() const {
    const WideString fileName = layoutFile_->isEnabled() ? Text(*layoutFile_) : WideString();
    std::unique_ptr<TVorkTemplate> result;
    if (dialog_ == TFormatDialog::FormDoc) {
      auto custom = std::make_unique<vorkdocs::TVorkCustomTemplate>();
      custom->FormDocument = true;
      if (Format() == TVorkDocFormat::FreeForm) custom->Flags = custom->kFreeForm;
      result = std::move(custom);
    } else {
      result = vorkdocs::CreateDocumentTemplate(generation_, Format());
    }
    if (auto* receipt = dynamic_cast<vorkdocs::TVorkReceiptTemplate*>(result.get())) {
      if (vCopies_->isEnabled()) receipt->Copies = vCopies_->Position();
    } else if (auto* custom = dynamic_cast<vorkdocs::TVorkCustomTemplate*>(result.get())) {
      if (rotate_->isEnabled() && rotate_->isChecked()) custom->Flags += custom->kRotated;
      if (eject_->isEnabled() && eject_->isChecked()) custom->Flags += custom->kEjectDown;
      if (hCopies_->isEnabled()) custom->HCopies = hCopies_->Position();
      if (vCopies_->isEnabled()) custom->VCopies = vCopies_->Position();
      if (fiscalCopy_->isEnabled()) custom->FiscalCopy = fiscalCopy_->Position() - 1;
    }
    if (auto* layout = dynamic_cast<vorkdocs::TVorkLayoutTemplate*>(result.get())) {
      if (fileName.empty())
        layout->Layout().SetDefaultLayout();
      else
        layout->Layout().LoadFromFile(fiscal::WideToUtf8(fileName));
    }
    return result;
  }

 private:
  TVorkDocFormat Format() const {
    if (composing_ || format_->currentIndex() < 0) return TVorkDocFormat::Standard;
    return static_cast<TVorkDocFormat>(format_->currentData().toInt());
  }

  // The enabled inputs by the chosen format.
  void Apply() {
    if (updating_ || composing_) return;
    const TVorkDocFormat format = Format();
    const bool slip = format == TVorkDocFormat::Slip;
    const bool ejectModel = !model_ || *model_ == vorkfprt::memTaF || *model_ == vorkfprt::memTaK;
    rotate_->setEnabled(dialog_ == TFormatDialog::FormDoc || format != TVorkDocFormat::Standard);
    eject_->setEnabled(slip && (generation_ == 6 || generation_ == 8) && ejectModel);
    hCopies_->setEnabled(slip);
    fiscalCopy_->setEnabled(slip && generation_ > 1);
    SetLayoutFileEnabled(dialog_ == TFormatDialog::FormDoc || format == TVorkDocFormat::FreeForm);
    UpdateFiscalCopyRange();
  }

  void UpdateFiscalCopyRange() {
    const int v = vCopies_->Position() + 1;
    const bool slip = Format() == TVorkDocFormat::Slip;
    fiscalCopy_->SetMax(slip ? (hCopies_->Position() + 1) * v : v);
  }

  void SetLayoutFileEnabled(bool enabled) {
    layoutFile_->setEnabled(enabled);
    layoutBtn_->setEnabled(enabled);
    layoutClear_->setEnabled(enabled);
  }

  void AskLayoutFile() {
    fiscal::FileQuestion question;
    question.caption = WideString(kLayoutFileCaption);
    question.filter = WideString(kLayoutFileFilter);
    question.defaultSuffix = u"slp";
    question.initialPath = Text(*layoutFile_);
    if (const std::optional<WideString> path = fiscal::CurrentUiServices().AskFileName(question))
      layoutFile_->setText(ToQString(*path));
  }

  TFormatDialog dialog_;
  int generation_ = 0;
  std::optional<vorkdocs::TVorkEcrModel> model_;
  bool composing_ = false;
  bool updating_ = false;
  QGroupBox* box_;
  QComboBox* format_;
  QCheckBox* rotate_;
  QCheckBox* eject_;
  TPOSNumberEdit* hCopies_;
  TPOSNumberEdit* vCopies_;
  TPOSNumberEdit* fiscalCopy_;
  QLineEdit* layoutFile_;
  QPushButton* layoutBtn_;
  QPushButton* layoutClear_;
};

// ---- Discount or surcharge

TOperAdjForm::TOperAdjForm(QWidget* parent)
    : TKalvimoDialog("TOperAdjForm", Q(u"Скидка / надбавка"), 0, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("TypeCombo"));
  name_ = LineEdit(this, "NameEdit", 40);
  value_ = LineEdit(this, "ValueEdit");
  tax_ = NumberEdit(this, "TaxNEdit", 0, 4, 0);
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
    const std::optional<std::int64_t> v = ReadScaledDecimal(Text(*value_), 2);
    if (!v || *v < 1 || *v > 10000) return Refuse(value_, WideString(kBadNumber));
    percentage_ = static_cast<int>(discount ? -*v : *v);
  } else {
    const std::optional<Currency> v = ReadCurrencyText(Text(*value_));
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
  name_ = LineEdit(this, "NameEdit", 40);
  price_ = LineEdit(this, "PriceEdit");
  quantity_ = LineEdit(this, "QuantityEdit");
  unit_ = LineEdit(this, "UnitEdit", 5);
  department_ = NumberEdit(this, "DepartNEdit", 0, 99, 0);
  code_ = NumberEdit(this, "CodeNEdit", 0, 9999, 0);
  tax_ = NumberEdit(this, "TaxNEdit", 0, 4, 0);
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
  connect(adjList_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  new TListCommands(*adjList_,
                    {{Qt::Key_Insert, Qt::NoModifier, ByButton(addAdj_)},
                     {Qt::Key_Delete, Qt::NoModifier, ByButton(deleteAdj_)}},
                    [this](QTreeWidgetItem*) { AddAdjustment(); });
}

TOperRecItemForm::~TOperRecItemForm() = default;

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
  department_->SetPosition(std::max(item.Department, minDepartment));
  // The code's range depends on the generation; Run sets it before the code.
  code_->SetMax(999999);
  code_->SetPosition(item.Code);
  tax_->SetPosition(item.TaxIndex);
  CopyAdjustments(item.Adjustments(), edited_->Adjustments());
  for (int i = 0; i < edited_->Adjustments().Count(); ++i)
    AddAdjustmentLine(edited_->Adjustments().Items(i));
  if (!Run(generation, minDepartment)) return false;
  Store(item);
  return true;
}

bool TOperRecItemForm::Run(int generation, int minDepartment) {
  generation_ = generation;
  const bool composing = IsComposingGeneration(generation);
  unit_->setEnabled(composing);
  code_->SetMax(composing ? 999999 : 9999);
  tax_->setEnabled(generation >= 3);
  department_->SetMin(minDepartment);
  UpdateButtons();
  const bool ok = ShowModal();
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
  int quantity = -1;
  int digits = 0;
  if (!quantityText.empty()) {
    digits = std::min(DecimalPlaces(quantityText), 3);
    const std::optional<std::int64_t> q = ReadScaledDecimal(quantityText, digits);
    if (!q || *q < 0 || *q > std::numeric_limits<std::int32_t>::max())
      return Refuse(quantity_, WideString(kBadNumber));
    quantity = static_cast<int>(*q);
  }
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
  if (!adjForm_.Execute(true, IsComposingGeneration(generation_), taxIndex, name, isPercentage,
                        percentage, amount))
    return;
  vorkdocs::TVorkItemAdjustments& adjustments = edited_->Adjustments();
  kalvimo::AddAdjustment(adjustments, name, taxIndex, isPercentage, percentage, amount);
  AddAdjustmentLine(adjustments.Items(adjustments.Count() - 1));
  adjList_->setCurrentItem(adjList_->topLevelItem(adjList_->topLevelItemCount() - 1));
  UpdateButtons();
}

void TOperRecItemForm::DeleteAdjustment() {
  const int row = adjList_->indexOfTopLevelItem(adjList_->currentItem());
  if (row < 0) return;
  edited_->Adjustments().Delete(row);
  delete adjList_->takeTopLevelItem(row);
  SelectAfterDelete(*adjList_, row);
  UpdateButtons();
}

void TOperRecItemForm::AddAdjustmentLine(const TVorkAdjustment& adjustment) {
  auto* line = new QTreeWidgetItem(adjList_);
  line->setText(0, ToQString(adjustment.Name));
  line->setText(1, ToQString(AdjustmentValueText(adjustment)));
}

void TOperRecItemForm::UpdateButtons() {
  deleteAdj_->setEnabled(adjList_->currentItem() != nullptr);
}

namespace {

// The sum of the cash and programmable-form dialogs: present and a
// currency value of at least 0.
bool CheckSum(QLineEdit& sum, const std::function<bool(QWidget*, const WideString&)>& refuse) {
  if (Text(sum).empty()) return refuse(&sum, WideString(kSumRequired));
  const std::optional<Currency> value = ReadCurrencyText(Text(sum));
  if (!value || *value < Currency()) return refuse(&sum, WideString(kBadNumber));
  return true;
}

// Builds the template into `result`; shows the error and gives false when
// that raises.
bool BuildInto(const TDocFormatInputs& format, std::unique_ptr<TVorkTemplate>& result) {
  try {
    result = format.BuildTemplate();
    return true;
  } catch (const std::exception& e) {
    result.reset();
    ShowBuildError(e);
    return false;
  }
}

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
  account_ = LineEdit(this, "AccountEdit", 40);
  AddRow(*form, u"Номер &счета:", account_);
  layout->addLayout(form);

  auto* pay = new QGroupBox(this);
  pay->setObjectName(QStringLiteral("PayGroup"));
  auto* payLayout = new QVBoxLayout(pay);
  // clang-format off
  cash_ = RadioButton(pay, "CashRBtn", u"&наличные");
  credit_ = RadioButton(pay, "CreditRBtn", u"&кредит");
  card_ = RadioButton(pay, "CardRBtn", u"ка&рта");
  cashCredit_ = RadioButton(pay, "CashCreditRBtn", u"нали&чные + кредит");
  cashCard_ = RadioButton(pay, "CashCardRBtn", u"наличные + кар&та");
  // clang-format on
  cash_->setChecked(true);
  for (QRadioButton* b : {cash_, credit_, card_, cashCredit_, cashCard_}) {
    payLayout->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this] { UpdatePayments(); });
  }
  cashSum_ = LineEdit(this, "CashSumEdit");
  cashlessSum_ = LineEdit(this, "CashlessSumEdit");
  payInfo_ = LineEdit(this, "PayInfoEdit");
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
  new TListCommands(*list_,
                    {{Qt::Key_Insert, Qt::NoModifier, ByButton(add_)},
                     {Qt::Key_Return, Qt::ShiftModifier, ByButton(edit_)},
                     {Qt::Key_Delete, Qt::NoModifier, ByButton(delete_)},
                     {Qt::Key_Insert, Qt::ShiftModifier, ByButton(addAdj_)},
                     {Qt::Key_Delete, Qt::ShiftModifier, ByButton(void_)}},
                    [this](QTreeWidgetItem* line) { ListDoubleClicked(line); });
}

TOperReceiptForm::~TOperReceiptForm() = default;

bool TOperReceiptForm::Execute(const vorkdocs::IVorkRegister& component, int minDepartment,
                               int docType, std::unique_ptr<TVorkDocument>& document,
                               std::unique_ptr<TVorkTemplate>& docTemplate) {
  receipt_ = CreateReceipt(docType);
  if (!receipt_) return false;
  generation_ = component.Generation();
  ecrModel_ = component.EcrModel();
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
  format_->Reset(generation_, ecrModel_);

  const bool sale = docType == 1;
  const bool mixed = sale && generation_ > 2;
  const bool creditCard = sale || generation_ > 2;
  // A payment withdrawn while chosen passes the choice to cash.
  for (auto [button, offered] : {std::pair{cashCredit_, mixed}, std::pair{cashCard_, mixed},
                                 std::pair{credit_, creditCard}, std::pair{card_, creditCard}}) {
    if (!offered && button->isChecked()) cash_->setChecked(true);
    button->setEnabled(offered);
  }
  UpdatePayments();
  UpdateButtons();

  const bool ok = ShowModal();
  if (ok) {
    document = std::move(receipt_);
    docTemplate = std::move(template_);
  }
  receipt_.reset();
  template_.reset();
  list_->clear();
  itemLines_ = 0;
  return ok;
}

bool TOperReceiptForm::Validate() {
  if (itemLines_ == 0) return Refuse(list_, WideString(kItemsRequired));
  const bool sale = docType_ == 1;
  const bool mixed = cashCredit_->isChecked() || cashCard_->isChecked();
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
  if (!BuildInto(*format_, template_)) return false;
  TVorkReceipt& r = *receipt_;
  r.Account = Text(*account_);
  r.PayType = credit_->isChecked()       ? vorkfprt::mptCredit
              : card_->isChecked()       ? vorkfprt::mptCard
              : cashCredit_->isChecked() ? vorkfprt::mptCashCredit
              : cashCard_->isChecked()   ? vorkfprt::mptCashCard
                                         : vorkfprt::mptCash;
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
  const bool paid = docType_ == 1 || docType_ == 7;
  const bool mixed = cashCredit_->isChecked() || cashCard_->isChecked();
  cashSumRow_->setVisible((cash_->isChecked() && sale) || mixed);
  cashlessSumRow_->setVisible(mixed);
  payInfoRow_->setVisible((credit_->isChecked() || card_->isChecked()) && paid);
}

bool TOperReceiptForm::LineMarked(int row) const {
  const QTreeWidgetItem* line = list_->topLevelItem(row);
  return line != nullptr && line->checkState(kName) == Qt::Checked;
}

void TOperReceiptForm::UpdateButtons() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  const bool marked = row >= 0 && LineMarked(row);
  const bool composing = IsComposingGeneration(generation_);
  edit_->setEnabled(marked);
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
  auto* line = new QTreeWidgetItem(list_);
  line->setText(kName, ToQString(adjustment.Name));
  line->setText(kType, Q(adjustment.Void ? kVoidAdjustmentType : kAdjustmentType));
  line->setText(kQuantity, ToQString(AdjustmentValueText(adjustment)));
  line->setCheckState(kName, adjustment.Void ? Qt::Unchecked : Qt::Checked);
  list_->setCurrentItem(line);
}

void TOperReceiptForm::AddItem() {
  if (!itemForm_.ExecuteNew(generation_, minDepartment_, *receipt_)) return;
  const vorkdocs::TVorkReceiptItems& items = receipt_->Items();
  auto* line = new QTreeWidgetItem;
  ShowItemLine(*line, items.Items(items.Count() - 1), false);
  line->setCheckState(kName, Qt::Checked);
  list_->insertTopLevelItem(itemLines_++, line);
  list_->setCurrentItem(line);
  UpdateButtons();
}

void TOperReceiptForm::EditItem() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (row < 0 || row >= itemLines_ || !LineMarked(row)) return;
  TVorkReceiptItem& item = receipt_->Items().Items(row);
  if (!itemForm_.ExecuteEdit(generation_, minDepartment_, item)) return;
  ShowItemLine(*list_->topLevelItem(row), item, false);
}

void TOperReceiptForm::DeleteLine() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (row < 0 || row == itemLines_) return;
  if (row < itemLines_) {
    if (!LineMarked(row)) return;
    receipt_->Items().Delete(row);
    --itemLines_;
  } else {
    vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
    adjustments.Delete(row - itemLines_ - 1);
    if (adjustments.Count() == 0) {
      // The header line goes with the last receipt adjustment.
      delete list_->takeTopLevelItem(row);
      delete list_->takeTopLevelItem(itemLines_);
      SelectAfterDelete(*list_, row - 1);
      UpdateButtons();
      return;
    }
  }
  delete list_->takeTopLevelItem(row);
  SelectAfterDelete(*list_, row);
  UpdateButtons();
}

void TOperReceiptForm::AddReceiptAdjustment() {
  if (!IsComposingGeneration(generation_)) return;
  int taxIndex = 0;
  WideString name;
  bool isPercentage = true;
  int percentage = 0;
  Currency amount;
  if (!adjForm_.Execute(false, true, taxIndex, name, isPercentage, percentage, amount)) return;
  vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
  if (adjustments.Count() == 0) {
    auto* header = new QTreeWidgetItem(list_);
    header->setText(kName, Q(kAdjHeaderLine));
    for (int c = kType; c < kColumns; ++c) header->setText(c, Q(kHeaderCell));
    header->setCheckState(kName, Qt::Unchecked);
  }
  kalvimo::AddAdjustment(adjustments, name, taxIndex, isPercentage, percentage, amount);
  AddAdjustmentLine(adjustments.Items(adjustments.Count() - 1));
  UpdateButtons();
}

void TOperReceiptForm::VoidLine() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (!IsComposingGeneration(generation_) || row < 0 || !LineMarked(row)) return;
  if (row < itemLines_) {
    const TVorkReceiptItem& item = receipt_->Items().Items(row);
    TVorkReceiptItem& copy = receipt_->Items().Add();
    CopyItemInputs(item, copy);
    copy.Barcode = item.Barcode;
    copy.Void = true;
    CopyAdjustments(item.Adjustments(), copy.Adjustments());
    QTreeWidgetItem* voided = list_->topLevelItem(row);
    auto* line = new QTreeWidgetItem(*voided);
    line->setText(kType, Q(item.Packaging ? kVoidPackagingType : kVoidServiceType));
    line->setCheckState(kName, Qt::Unchecked);
    voided->setCheckState(kName, Qt::Unchecked);
    list_->insertTopLevelItem(itemLines_++, line);
  } else {
    vorkdocs::TVorkRecAdjustments& adjustments = receipt_->Adjustments();
    const TVorkAdjustment& a = adjustments.Items(row - itemLines_ - 1);
    const auto* p = dynamic_cast<const TVorkPercentageAdj*>(&a);
    kalvimo::AddAdjustment(
        adjustments, a.Name, a.TaxIndex, p != nullptr, p != nullptr ? p->Percent : 0,
        p != nullptr ? Currency() : static_cast<const TVorkAmountAdj&>(a).Amount);
    TVorkAdjustment& copy = adjustments.Items(adjustments.Count() - 1);
    copy.Void = true;
    list_->topLevelItem(row)->setCheckState(kName, Qt::Unchecked);
    AddAdjustmentLine(copy);
  }
  UpdateButtons();
}

void TOperReceiptForm::ListDoubleClicked(QTreeWidgetItem* line) {
  if (line == nullptr) {
    if (add_->isEnabled()) add_->click();
    return;
  }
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
  account_ = LineEdit(this, "AccountEdit", 40);
  sum_ = LineEdit(this, "SumEdit");
  AddRow(*form, u"Номер &счета:", account_);
  AddRow(*form, u"Су&мма:", sum_);
  layout->addLayout(form);
  layout->addWidget(format_->Box());
  layout->addLayout(CreateButtons());
  SetFirstInput(account_);
}

TOperCashForm::~TOperCashForm() = default;

bool TOperCashForm::Execute(int generation, int docType, std::unique_ptr<TVorkDocument>& document,
                            std::unique_ptr<TVorkTemplate>& docTemplate) {
  if (docType != vorkfprt::motCashIn && docType != vorkfprt::motCashOut) return false;
  generation_ = generation;
  docType_ = docType;
  template_.reset();
  setWindowTitle(ToQString(GetDocTypeName(docType, true)));
  account_->clear();
  sum_->clear();
  format_->Reset(generation, std::nullopt);
  const bool ok = ShowModal();
  if (ok) {
    document = CreateCashDocument(docType, *ReadCurrencyText(Text(*sum_)));
    document->Account = Text(*account_);
    docTemplate = std::move(template_);
  }
  template_.reset();
  return ok;
}

bool TOperCashForm::Validate() {
  const auto refuse = [this](QWidget* w, const WideString& m) { return Refuse(w, m); };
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
  account_ = LineEdit(this, "AccountEdit", 40);
  sum_ = LineEdit(this, "SumEdit");
  description_ = LineEdit(this, "DescriptionEdit", 40);
  department_ = NumberEdit(this, "DepartNEdit", 1, 99, 1);
  tax_ = NumberEdit(this, "TaxNEdit", 0, 4, 0);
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

bool TOperFormDocForm::Execute(const vorkdocs::IVorkRegister& component,
                               std::unique_ptr<TVorkDocument>& document,
                               std::unique_ptr<TVorkTemplate>& docTemplate) {
  generation_ = component.Generation();
  template_.reset();
  account_->clear();
  sum_->clear();
  description_->clear();
  operation_->blockSignals(true);
  operation_->clear();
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
  format_->Reset(generation_, component.EcrModel());
  UpdateOperation();

  const bool ok = ShowModal();
  if (ok) {
    const int code = operation_->currentData().toInt();
    const Currency sum = *ReadCurrencyText(Text(*sum_));
    std::unique_ptr<TVorkDocument> result;
    if (code == vorkfprt::motCashIn || code == vorkfprt::motCashOut) {
      result = CreateCashDocument(code, sum);
    } else {
      std::unique_ptr<TVorkReceipt> receipt = CreateReceipt(code);
      receipt->PayType = credit_->isChecked() ? vorkfprt::mptCredit
                         : card_->isChecked() ? vorkfprt::mptCard
                                              : vorkfprt::mptCash;
      TVorkReceiptItem& item = receipt->Items().Add();
      item.Name = Text(*description_);
      item.Price = sum;
      item.Department = department_->Position();
      item.TaxIndex = tax_->Position();
      item.Quantity = 0;
      item.QuantityDigits = 0;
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
  const bool cashOnly = !cashDoc && generation_ <= 2 && code != vorkfprt::motSale;
  payGroup_->setEnabled(!cashDoc);
  description_->setEnabled(!cashDoc && !cashOnly);
  credit_->setEnabled(!cashOnly);
  card_->setEnabled(!cashOnly);
  if (cashOnly) cash_->setChecked(true);
}

bool TOperFormDocForm::Validate() {
  const auto refuse = [this](QWidget* w, const WideString& m) { return Refuse(w, m); };
  return CheckSum(*sum_, refuse) && BuildInto(*format_, template_);
}

}  // namespace kalvimo
