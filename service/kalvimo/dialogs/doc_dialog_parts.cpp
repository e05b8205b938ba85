/*
 * Supplies the document entry dialogs with widget makers, copies of adjustments and items, key
 * handling for lists, and the group of format inputs that yields a document template. Reset fits
 * that group to a register generation and has to run before BuildTemplate, which relies on the
 * generation and the filled format list. Apply enables inputs by the chosen format, and
 * BuildTemplate skips disabled ones, so a value left in them has no effect. Widgets belong to
 * their Qt parents and are held here as plain pointers. Errors raised while building pass through
 * BuildInto, which turns them into a message and a false result.
 */
#include "service/kalvimo/dialogs/doc_dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/doc_texts.h"
#include "service/kalvimo/vorkel_task.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::Currency;
using fiscal::FromQString;
using fiscal::ToQString;
using fiscal::WideString;
using fiscal::service::TPOSNumberEdit;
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
constexpr std::u16string_view kLayoutFileCaption = u"Открыть файл разметки документа";
constexpr std::u16string_view kLayoutFileFilter = u"Файлы разметки документов (*.slp);;Все файлы (*)";
// clang-format on

// Shows the error of a template that could not be built.
void ShowBuildError(const std::exception& e) {
  fiscal::CurrentUiServices().MessageBox(ExceptionMessage(e), {},
                                         fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
}

}  // namespace

namespace doc_parts {

QString Q(std::u16string_view text) { return ToQString(WideString(text)); }
WideString Text(const QLineEdit& edit) { return FromQString(edit.text().trimmed()); }

// The receipt of a document type; null for a type that is not a receipt.
std::unique_ptr<TVorkReceipt> CreateReceipt(int docType) {
  // Types 2 and 3 share the refund class. The cash types 5 and 6 end in the default like any
  // unknown number, and TOperReceiptForm::Execute takes that null as its sign to give up.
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

void CopyAdjustments(const TVorkAdjustments& from, TVorkAdjustments& to,
                     std::optional<int> taxIndex) {
  // `from` and `to` must be different lists: the count is read anew on each pass, so a list copied
  // into itself would keep growing ahead of the loop. The Void mark is not carried over, since
  // AppendCopy takes value, name and tax index alone.
  for (int i = 0; i < from.Count(); ++i) {
    const TVorkAdjustment& a = from.Items(i);
    AppendCopy(to, a, taxIndex.value_or(a.TaxIndex));
  }
}

// What the item dialog edits, from one item to another.
void CopyItemInputs(const TVorkReceiptItem& from, TVorkReceiptItem& to) {
  // Barcode, Void and the adjustments are left out; a caller that needs them copies or sets them
  // itself, as VoidLine does.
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
  // Whatever is not cash-in becomes cash-out, with no check of the number. Both callers make sure
  // beforehand that the type is one of the two.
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
  // The cast counts on there being two kinds of adjustment, as AddAdjustment creates them. The
  // sign is written apart and MoneyText gets the amount without it: -5 gives a minus and the text
  // of 5, while zero takes a plus.
  const Currency amount = static_cast<const TVorkAmountAdj&>(a).Amount;
  return (amount < Currency() ? u"-" : u"+") + MoneyText(amount < Currency() ? -amount : amount);
}

TVorkAdjustment& AddAdjustment(TVorkAdjustments& to, const WideString& name, int taxIndex,
                               bool isPercentage, int percentage, Currency amount) {
  // The list creates the entry and the returned reference is to that entry. `isPercentage` decides
  // which of `percentage` and `amount` is used; the other is ignored. Void is not touched, so a
  // caller that wants a void entry sets it afterwards.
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
  return *a;
}

TVorkAdjustment& AppendCopy(TVorkAdjustments& to, const TVorkAdjustment& a, int taxIndex) {
  // A null `p` means an amount adjustment. The value that does not apply is passed as zero, and
  // AddAdjustment ignores it.
  const auto* p = dynamic_cast<const TVorkPercentageAdj*>(&a);
  return AddAdjustment(to, a.Name, taxIndex, p != nullptr, p != nullptr ? p->Percent : 0,
                       p != nullptr ? Currency() : static_cast<const TVorkAmountAdj&>(a).Amount);
}

// After the line at `row` is gone: the line now at that position, or the last.
void SelectAfterDelete(QTreeWidget& list, int row) {
  const int count = list.topLevelItemCount();
  if (count == 0) return;
  list.setCurrentItem(list.topLevelItem(row < count ? row : count - 1));
}

QRadioButton* RadioButton(QWidget* parent, const char* name, std::u16string_view caption) {
  auto* button = new QRadioButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QPushButton* Button(QWidget* parent, const char* name, std::u16string_view caption) {
  auto* button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Qt makes push buttons in a dialog auto-default, which could let Enter press this one.
  button->setAutoDefault(false);
  return button;
}

// A row of a form layout whose label is the field's buddy.
void AddRow(QFormLayout& form, std::u16string_view label, QWidget* field) {
  // The namespace is spelled out because this function hides the outer AddRow; the bare name would
  // find just this overload, which does not take a QString.
  kalvimo::AddRow(form, Q(label), field);
}

// A labelled field in a row of its own that can be hidden as a whole.
QWidget* HideableRow(QWidget* parent, std::u16string_view label, QWidget* field) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* l = new QLabel(Q(label), row);
  l->setBuddy(field);
  // The field moves under the row widget, so hiding the row takes label and field away together.
  // The buddy link lets the label's mnemonic move the focus to the field.
  field->setParent(row);
  layout->addWidget(l);
  layout->addWidget(field, 1);
  return row;
}

QTreeWidget* List(QWidget* parent, const char* name,
                  std::initializer_list<std::u16string_view> columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  // The rows form a flat list, and the single selection gives the commands one line to work on.
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList headers;
  for (std::u16string_view c : columns) headers << Q(c);
  list->setHeaderLabels(headers);
  return list;
}

// The sum of the cash and programmable-form dialogs: present and a
// currency value of at least 0.
bool CheckSum(QLineEdit& sum, const std::function<bool(QWidget*, const WideString&)>& refuse) {
  // Text drops surrounding blanks, so a field of spaces gets the message for a missing sum rather
  // than the one for a bad number. Zero passes. After a true result the callers read the sum again
  // without testing the optional.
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
    // Drops a template left from an earlier try, so that a failed build cannot be mistaken for a
    // usable one.
    result.reset();
    ShowBuildError(e);
    return false;
  }
}

TListCommands::TListCommands(QTreeWidget& list, std::vector<Key> keys,
                             std::function<void(QTreeWidgetItem*)> dbl)
    : QObject(&list),
      list_(list),
      viewport_(list.viewport()),
      keys_(std::move(keys)),
      doubleClick_(std::move(dbl)) {
  // Two filters are needed: key presses reach the list itself, while Qt delivers a scroll area's
  // mouse events to its viewport. As a child of the list this object is deleted with it, so its
  // creator need not keep a pointer.
  list.installEventFilter(this);
  viewport_->installEventFilter(this);
}

bool TListCommands::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad keys are folded into the main ones: Shift with the keypad's Enter arrives as
    // Key_Enter with Shift and the keypad flag, and is matched as Key_Return with Shift. The
    // remaining modifiers must agree exactly, so Ctrl+Delete does not run an entry for plain
    // Delete.
    const int k = key->key() == Qt::Key_Enter ? Qt::Key_Return : key->key();
    const int m = static_cast<int>(key->modifiers() & ~Qt::KeypadModifier);
    for (const Key& entry : keys_) {
      if (entry.key == k && entry.modifiers == m) {
        entry.command();
        // True ends the event here, so the list does not act on the same key as well.
        return true;
      }
    }
  } else if (watched == viewport_ && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    doubleClick_(list_.itemAt(mouse->position().toPoint()));
    // Consumed, so the view's own double-click handling does not follow the command.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

std::function<void()> ByButton(QPushButton* button) {
  // The state is looked up when the command runs, not when it is made. The pointer is captured
  // bare, so the button has to live as long as the command can be run.
  return [button] {
    if (button->isEnabled()) button->click();
  };
}

}  // namespace doc_parts

using namespace doc_parts;

// ---- The format inputs

TDocFormatInputs::TDocFormatInputs(QWidget& owner, TFormatDialog dialog) : dialog_(dialog) {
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
  hCopies_ = NewNumberEdit(*box_, "HCopiesNEdit", 0, 9, 0);
  vCopies_ = NewNumberEdit(*box_, "VCopiesNEdit", 0, 9, 0);
  // Counted from 1 for the user. UpdateFiscalCopyRange moves the upper end as copies are added.
  fiscalCopy_ = NewNumberEdit(*box_, "FiscalCopyNEdit", 1, 1, 1);
  AddRow(*form, u"по &горизонтали:", hCopies_);
  AddRow(*form, u"по &вертикали:", vCopies_);
  AddRow(*form, u"&фискальный оттиск:", fiscalCopy_);
  layoutFile_ = NewTextEdit(*box_, "LayoutFileEdit");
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

  // box_ is named as the receiver so that the destructor can cut these connections by the same
  // name.
  QObject::connect(format_, &QComboBox::currentIndexChanged, box_, [this] { Apply(); });
  hCopies_->OnChange = [this](auto&) { UpdateFiscalCopyRange(); };
  vCopies_->OnChange = [this](auto&) { UpdateFiscalCopyRange(); };
  QObject::connect(layoutBtn_, &QPushButton::clicked, box_, [this] { AskLayoutFile(); });
  QObject::connect(layoutClear_, &QPushButton::clicked, box_, [this] { layoutFile_->clear(); });
}

TDocFormatInputs::~TDocFormatInputs() {
  // The dialogs hold this object as a member, so it goes before their base class deletes the child
  // widgets. The inputs therefore still exist here, and whatever they signal later no longer calls
  // into a dead object.
  QObject::disconnect(format_, nullptr, box_, nullptr);
  QObject::disconnect(layoutBtn_, nullptr, box_, nullptr);
  QObject::disconnect(layoutClear_, nullptr, box_, nullptr);
  hCopies_->OnChange = nullptr;
  vCopies_->OnChange = nullptr;
}

void TDocFormatInputs::Reset(int generation, std::optional<vorkdocs::TVorkEcrModel> model) {
  generation_ = generation;
  model_ = model;
  // Composed documents leave no format to choose: everything but the layout file is disabled, and
  // Format() answers Standard while composing_ is set. The format list is not refilled, so the
  // earlier choice is still there for the next register that offers one.
  if (dialog_ != TFormatDialog::FormDoc && vorkdocs::IsComposingGeneration(generation)) {
    composing_ = true;
    if (dialog_ == TFormatDialog::Cash) {
      rotate_->setChecked(false);
      eject_->setChecked(false);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{format_, rotate_, eject_, hCopies_, vCopies_, fiscalCopy_})
      w->setEnabled(false);
    SetLayoutFileEnabled(true);
    UpdateFiscalCopyRange();
    return;
  }
  composing_ = false;
  // The choice survives as a position, not as a format: position 4 in a list that now has 4 rows
  // becomes 3, the last. On first use nothing is chosen (-1) and the first row is taken.
  const int previous = format_->currentIndex();
  // Clearing and refilling the combo box changes its index, which would run Apply on a half-filled
  // list. The flag holds it off until the one call at the end.
  updating_ = true;
  format_->clear();
  for (const vorkdocs::TVorkDocFormatRow& row : vorkdocs::kVorkDocFormats) {
    if (dialog_ == TFormatDialog::FormDoc && row.Format == TVorkDocFormat::Standard) continue;
    // Free form needs a generation above 1, except in the programmable-form dialog, which offers
    // it on any register.
    if (row.Format == TVorkDocFormat::FreeForm && dialog_ != TFormatDialog::FormDoc &&
        generation <= 1)
      continue;
    format_->addItem(Q(row.Caption), static_cast<int>(row.Format));
  }
  format_->setCurrentIndex(previous < 0 ? 0 : std::min(previous, format_->count() - 1));
  updating_ = false;
  format_->setEnabled(true);
  // Apply does not deal with this input, so what the composing branch disabled has to be enabled
  // again here.
  vCopies_->setEnabled(true);
  Apply();
}

std::unique_ptr<TVorkTemplate> TDocFormatInputs::BuildTemplate() const {
  // A name entered for another format stays in the disabled field and must not be loaded.
  const WideString fileName = layoutFile_->isEnabled() ? Text(*layoutFile_) : WideString();
  std::unique_ptr<TVorkTemplate> result;
  if (dialog_ == TFormatDialog::FormDoc) {
    // The programmable form starts from a custom template whatever the generation. The free-form
    // flag is assigned first, because the options below are added to Flags and a later assignment
    // would wipe them.
    auto custom = std::make_unique<vorkdocs::TVorkCustomTemplate>();
    custom->FormDocument = true;
    if (Format() == TVorkDocFormat::FreeForm) custom->Flags = custom->kFreeForm;
    result = std::move(custom);
  } else {
    result = vorkdocs::CreateDocumentTemplate(generation_, Format());
  }
  if (auto* receipt = dynamic_cast<vorkdocs::TVorkReceiptTemplate*>(result.get())) {
    // With vertical copies disabled, as on registers with composed documents, the template keeps
    // its own copy count.
    if (vCopies_->isEnabled()) receipt->Copies = vCopies_->Position();
  } else if (auto* custom = dynamic_cast<vorkdocs::TVorkCustomTemplate*>(result.get())) {
    if (rotate_->isEnabled() && rotate_->isChecked()) custom->Flags += custom->kRotated;
    if (eject_->isEnabled() && eject_->isChecked()) custom->Flags += custom->kEjectDown;
    if (hCopies_->isEnabled()) custom->HCopies = hCopies_->Position();
    if (vCopies_->isEnabled()) custom->VCopies = vCopies_->Position();
    // The input counts from 1 and the template from 0, so the first copy is stored as 0.
    if (fiscalCopy_->isEnabled()) custom->FiscalCopy = fiscalCopy_->Position() - 1;
  }
  // Tested apart from the chain above, so a template that took copies or flags can take a layout
  // too.
  if (auto* layout = dynamic_cast<vorkdocs::TVorkLayoutTemplate*>(result.get())) {
    if (fileName.empty())
      layout->Layout().SetDefaultLayout();
    else
      layout->Layout().LoadFromFile(fiscal::WideToUtf8(fileName));
  }
  return result;
}

TVorkDocFormat TDocFormatInputs::Format() const {
  // The list may still show an earlier choice while composing_ is set, so that flag is tested
  // first.
  if (composing_ || format_->currentIndex() < 0) return TVorkDocFormat::Standard;
  return static_cast<TVorkDocFormat>(format_->currentData().toInt());
}

void TDocFormatInputs::Apply() {
  if (updating_ || composing_) return;
  const TVorkDocFormat format = Format();
  const bool slip = format == TVorkDocFormat::Slip;
  // An unknown model passes. The cash dialog gives none, so its eject option depends on format and
  // generation alone: a slip on generation 6 has it, one on generation 7 does not.
  const bool ejectModel = !model_ || *model_ == vorkfprt::memTaF || *model_ == vorkfprt::memTaK;
  rotate_->setEnabled(dialog_ == TFormatDialog::FormDoc || format != TVorkDocFormat::Standard);
  eject_->setEnabled(slip && (generation_ == 6 || generation_ == 8) && ejectModel);
  hCopies_->setEnabled(slip);
  fiscalCopy_->setEnabled(slip && generation_ > 1);
  SetLayoutFileEnabled(dialog_ == TFormatDialog::FormDoc || format == TVorkDocFormat::FreeForm);
  UpdateFiscalCopyRange();
}

void TDocFormatInputs::UpdateFiscalCopyRange() {
  // The inputs hold additional copies, hence the + 1. With 1 horizontal and 2 vertical, a slip has
  // 2 * 3 = 6 copies to choose from; other formats count the vertical ones alone, which gives 3.
  const int v = vCopies_->Position() + 1;
  const bool slip = Format() == TVorkDocFormat::Slip;
  fiscalCopy_->SetMax(slip ? (hCopies_->Position() + 1) * v : v);
}

void TDocFormatInputs::SetLayoutFileEnabled(bool enabled) {
  layoutFile_->setEnabled(enabled);
  layoutBtn_->setEnabled(enabled);
  layoutClear_->setEnabled(enabled);
}

void TDocFormatInputs::AskLayoutFile() {
  fiscal::FileQuestion question;
  question.caption = WideString(kLayoutFileCaption);
  question.filter = WideString(kLayoutFileFilter);
  question.defaultSuffix = u"slp";
  question.initialPath = Text(*layoutFile_);
  // No answer leaves the name in the field as it was.
  if (const std::optional<WideString> path = fiscal::CurrentUiServices().AskFileName(question))
    layoutFile_->setText(ToQString(*path));
}

}  // namespace kalvimo
