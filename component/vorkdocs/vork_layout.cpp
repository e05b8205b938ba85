/*
 * Keeps a tree of layout items and prints a document through it on a register. Descriptors
 * generated from one table name the item classes, create their objects and decide which may be
 * nested or repeated. Printing goes top down: a group measures its children, shifts the rows below
 * groups that grew or shrank, queues the children by priority, and then prints them, until single
 * properties call the register. Repeating groups run their children once per receipt line or
 * adjustment and publish the current element, which the properties find by climbing their owners.
 * Measuring and printing must therefore see the same document and the same current element.
 */
#include "component/vorkdocs/vork_layout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/sysutils/scope_guard.h"

namespace vorkdocs {

// ---- Item classes

namespace {

// Gives each concrete class a creator with one common signature, so that its address can sit in
// the class descriptor. The new item knows its owner but is not yet in the owner's list.
template <class T>
std::unique_ptr<TVorkLayoutItem> CreateItem(TVorkLayoutGroup* owner) {
  return std::make_unique<T>(owner);
}

// Type code, class, base, ItemName, AllowMultiple, TaxIndex or LineNumber;
// in type code order.
// clang-format off
#define VORK_LAYOUT_ITEM_TYPES(X) \
  X(0, TVorkLayout, TVorkPropertyGroup, u"Группа реквизитов", true, 0) \
  X(1, TVorkPropertyGroup, TVorkLayoutGroup, u"Группа реквизитов", true, 0) \
  X(2, TVorkItemAdjGroup, TVorkLayoutGroup, u"Группа скидок / надбавок на позицию", false, 0) \
  X(3, TVorkRecItemGroup, TVorkLayoutGroup, u"Группа позиции чека", false, 0) \
  X(4, TVorkRecAdjGroup, TVorkLayoutGroup, u"Группа скидок / надбавок на чек", false, 0) \
  X(5, TVorkPropFixedText, TVorkPropCustom, u"Простой текст", true, 0) \
  X(6, TVorkPropRecItemName, TVorkPropCustom, u"Наименование позиции чека", false, 0) \
  X(7, TVorkPropRecItemData, TVorkPropSum, u"Данные позиции чека", false, 0) \
  X(8, TVorkPropItemAdjName, TVorkPropCustom, u"Наименование скидки / надбавки на позицию", false, 0) \
  X(9, TVorkPropItemAdjData, TVorkPropSum, u"Данные скидки / надбавки на позицию", false, 0) \
  X(10, TVorkPropRecAdjName, TVorkPropCustom, u"Наименование скидки / надбавки на чек", false, 0) \
  X(11, TVorkPropRecAdjData, TVorkPropSum, u"Данные скидки / надбавки на чек", false, 0) \
  X(12, TVorkPropAccount, TVorkProperty, u"Номер счета", false, 0) \
  X(13, TVorkPropTaxSum0, TVorkPropTaxSum, u"Сумма налогов по ставке %d", false, 0) \
  X(14, TVorkPropTaxSum1, TVorkPropTaxSum, u"Сумма налогов по ставке %d", false, 1) \
  X(15, TVorkPropTaxSum2, TVorkPropTaxSum, u"Сумма налогов по ставке %d", false, 2) \
  X(16, TVorkPropTaxSum3, TVorkPropTaxSum, u"Сумма налогов по ставке %d", false, 3) \
  X(17, TVorkPropTaxSum4, TVorkPropTaxSum, u"Сумма налогов по ставке %d", false, 4) \
  X(18, TVorkPropHeaderLine1, TVorkPropHeaderLine, u"Строка заголовка %d", false, 1) \
  X(19, TVorkPropHeaderLine2, TVorkPropHeaderLine, u"Строка заголовка %d", false, 2) \
  X(20, TVorkPropHeaderLine3, TVorkPropHeaderLine, u"Строка заголовка %d", false, 3) \
  X(21, TVorkPropHeaderLine4, TVorkPropHeaderLine, u"Строка заголовка %d", false, 4) \
  X(22, TVorkPropSerialNumber, TVorkProperty, u"Номер ККМ", false, 0) \
  X(23, TVorkPropDateTime, TVorkProperty, u"Дата и время", false, 0) \
  X(24, TVorkPropOperInfo, TVorkProperty, u"Инфо кассира", false, 0) \
  X(25, TVorkPropDocNumber, TVorkProperty, u"Номер документа", false, 0) \
  X(26, TVorkPropReceiptNumber, TVorkProperty, u"Номер чека", false, 0) \
  X(27, TVorkPropTaxPayerNumber, TVorkProperty, u"ИНН владельца", false, 0) \
  X(28, TVorkPropTotal, TVorkPropSum, u"Итог чека", false, 0) \
  X(29, TVorkPropPay, TVorkPropSum, u"Оплата чека", false, 0) \
  X(30, TVorkPropChange, TVorkPropSum, u"Сумма сдачи", false, 0) \
  X(31, TVorkPropFiscalSign, TVorkProperty, u"Фискальный признак", false, 0) \
  X(32, TVorkPropGraphicHeader, TVorkProperty, u"Графическое клише", false, 0) \
  X(33, TVorkPropBarcode, TVorkProperty, u"Штрих-код", true, 0) \
  X(34, TVorkPropEKLZData, TVorkProperty, u"Данные ЭКЛЗ", false, 0) \
  X(35, TVorkPropRegNumber, TVorkProperty, u"Регистрационный номер", false, 0)

// clang-format on

#define VORK_DECLARE_CLASS(Code, Name, Base, Text, Multiple, Number) \
  extern const TVorkItemClass kClass_##Name;
// Declares the descriptors before any is defined, because a row may name a base that comes later
// in the table: TVorkLayout, code 0, derives from TVorkPropertyGroup, code 1.
VORK_LAYOUT_ITEM_TYPES(VORK_DECLARE_CLASS)
#undef VORK_DECLARE_CLASS

// Classes that have no items of their own.
#define VORK_ABSTRACT_CLASS(Name, Base) \
  constinit const TVorkItemClass kClass_##Name{#Name, Base, -1, u"", false, 0, nullptr};
VORK_ABSTRACT_CLASS(TVorkLayoutItem, nullptr)
VORK_ABSTRACT_CLASS(TVorkLayoutGroup, &kClass_TVorkLayoutItem)
VORK_ABSTRACT_CLASS(TVorkProperty, &kClass_TVorkLayoutItem)
VORK_ABSTRACT_CLASS(TVorkPropSum, &kClass_TVorkProperty)
VORK_ABSTRACT_CLASS(TVorkPropCustom, &kClass_TVorkProperty)
VORK_ABSTRACT_CLASS(TVorkPropTaxSum, &kClass_TVorkPropSum)
VORK_ABSTRACT_CLASS(TVorkPropHeaderLine, &kClass_TVorkProperty)
#undef VORK_ABSTRACT_CLASS

#define VORK_DEFINE_CLASS(Code, Name, Base, Text, Multiple, Number)                            \
  constinit const TVorkItemClass kClass_##Name{#Name,  &kClass_##Base,   Code, Text, Multiple, \
                                               Number, &CreateItem<Name>};
VORK_LAYOUT_ITEM_TYPES(VORK_DEFINE_CLASS)
#undef VORK_DEFINE_CLASS

#define VORK_CLASS_ROW(Code, Name, Base, Text, Multiple, Number) &kClass_##Name,
constexpr const TVorkItemClass* kClassesByCode[] = {VORK_LAYOUT_ITEM_TYPES(VORK_CLASS_ROW)};
#undef VORK_CLASS_ROW

// LayoutItemClass uses the type code as an index into this array, so rows must stay in code order
// without gaps. The assertion guards the count, not the order; a new row needs the number here
// raised too.
static_assert(std::size(kClassesByCode) == 36);

}  // namespace

// Generates the static Class() accessors. Classes without a table row are passed with empty
// arguments, which works because the macro body uses nothing but Name.
#define VORK_CLASS_GETTER(Code, Name, Base, Text, Multiple, Number) \
  const TVorkItemClass& Name::Class() { return kClass_##Name; }
VORK_LAYOUT_ITEM_TYPES(VORK_CLASS_GETTER)
VORK_CLASS_GETTER(, TVorkLayoutItem, , , , )
VORK_CLASS_GETTER(, TVorkLayoutGroup, , , , )
VORK_CLASS_GETTER(, TVorkProperty, , , , )
VORK_CLASS_GETTER(, TVorkPropSum, , , , )
VORK_CLASS_GETTER(, TVorkPropCustom, , , , )
VORK_CLASS_GETTER(, TVorkPropTaxSum, , , , )
VORK_CLASS_GETTER(, TVorkPropHeaderLine, , , , )
#undef VORK_CLASS_GETTER

bool TVorkItemClass::InheritsFrom(const TVorkItemClass& other) const noexcept {
  // Compares descriptor addresses, so a class is identified by its single descriptor object and
  // not by its name. The walk starts at the class itself, so a class counts as inheriting from
  // itself.
  for (const TVorkItemClass* c = this; c != nullptr; c = c->Base)
    if (c == &other) return true;
  return false;
}

// Puts the class number in place of the first %d: header line class 2 gets a name ending in 2.
// Names without a placeholder come back unchanged.
WideString TVorkItemClass::ItemName() const {
  WideString name(NameFormat);
  const std::size_t at = name.find(u"%d");
  if (at != WideString::npos) name.replace(at, 2, fiscal::AsciiToWide(std::to_string(Number)));
  return name;
}

// Codes run from 0 to 35. Classes that have no items of their own carry code -1 and cannot be
// reached from here.
const TVorkItemClass& LayoutItemClass(int typeCode) {
  if (typeCode < 0 || typeCode >= static_cast<int>(std::size(kClassesByCode)))
    throw EVorkTmplUnknownItem();
  return *kClassesByCode[typeCode];
}

// ---- Passes

bool TVorkLayoutPass::HeaderLinePrinted(int line) const {
  // Both answers are remembered in the pass, so the register is asked at most once for the
  // capability and once per line, however often items are measured and printed. Later changes on
  // the register are not noticed by the same pass.
  if (!canPrePrint_) canPrePrint_ = component_.CapHeaderPrePrinting();
  if (!*canPrePrint_ || line < 1 || line > 4) return false;
  std::optional<bool>& printed = printed_[line - 1];
  if (!printed) printed = component_.QueryParameterBool(line + 19);
  return *printed;
}

namespace {

// A position handed to the register: the register refuses one out of range.
int ToInt(std::int64_t value) noexcept {
  // Clamping keeps a far-off position far off. A plain cast could wrap it into a believable one:
  // 4294967301 would turn into 5.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Null for cash documents, which have neither lines nor adjustments.
const TVorkReceipt* AsReceipt(const TVorkDocument& document) noexcept {
  return dynamic_cast<const TVorkReceipt*>(&document);
}

// Receipt items a layout considers: the first one only on a form document.
std::vector<const TVorkReceiptItem*> ConsideredItems(const TVorkLayoutPass& pass,
                                                     const TVorkReceipt& receipt) {
  // The pointers are borrowed from the receipt, so lines must not be deleted while the list is in
  // use. Void lines are still included here; callers that do not want them filter them out.
  std::vector<const TVorkReceiptItem*> items;
  const int count = pass.Component().DocStatus() == vorkfprt::mdsForm
                        ? std::min(receipt.Items().Count(), 1)
                        : receipt.Items().Count();
  for (int i = 0; i < count; ++i) items.push_back(&receipt.Items().Items(i));
  return items;
}

}  // namespace

// ---- TVorkLayoutItem

bool TVorkLayoutItem::IsEmpty(const TVorkLayoutPass&, const TVorkDocument&) const { return false; }
// Items with a higher priority are printed earlier among their siblings; 0 is the ordinary level.
int TVorkLayoutItem::GetPrintPriority(const TVorkLayoutPass&, const TVorkDocument&) const {
  return 0;
}
std::int64_t TVorkLayoutItem::GetHeight(const TVorkLayoutPass&, const TVorkDocument&) { return 0; }
void TVorkLayoutItem::Print(const TVorkLayoutPass&, const TVorkDocument&, std::int64_t,
                            std::int64_t) {}

// Finds the nearest enclosing group that gives an item its context: a line, an adjustment or the
// whole layout. Plain property groups are passed over, so wrapping a property in one does not hide
// the current line from it. The search starts at the owner, so a group asking for itself gets the
// one above. Null means a tree with no such group.
TVorkLayoutGroup* TVorkLayoutItem::FindOwnerGroup() const noexcept {
  for (TVorkLayoutGroup* group = owner_; group != nullptr; group = group->Owner()) {
    const TVorkItemClass& c = group->ItemClass();
    if (&c == &TVorkItemAdjGroup::Class() || &c == &TVorkRecItemGroup::Class() ||
        &c == &TVorkRecAdjGroup::Class() || c.InheritsFrom(TVorkLayout::Class()))
      return group;
  }
  return nullptr;
}

// ---- TVorkDocCache

void TVorkDocCache::Add(TVorkLayoutItem& item, std::int64_t column, std::int64_t row,
                        int priority) {
  // After every entry of an equal or higher priority.
  const auto at =
      std::upper_bound(entries_.begin(), entries_.end(), priority,
                       [](int value, const Entry& entry) { return entry.Priority < value; });
  // Keeps entries_ in descending priority with equal ones in order of arrival, which the binary
  // search above relies on. Adding priority 1 to entries with 1 and 0 puts the new one between
  // them.
  entries_.insert(at, Entry{&item, column, priority, row});
}

// Positions were settled when the entries were queued, so printing in priority order does not
// change where an item lands.
void TVorkDocCache::PrintAll(const TVorkLayoutPass& pass, const TVorkDocument& document) {
  for (const Entry& entry : entries_) entry.Item->Print(pass, document, entry.Column, entry.Row);
}

// ---- TVorkLayoutGroup

TVorkLayoutItem& TVorkLayoutGroup::Items(int index) const {
  if (index < 0 || index >= Count()) throw EVorkListIndexError(index);
  return *items_[static_cast<std::size_t>(index)];
}

namespace {

// Whether a tree holds an item of a class related to itemClass.
bool HoldsRelated(const TVorkLayoutItem& node, const TVorkItemClass& itemClass) {
  const TVorkItemClass& c = node.ItemClass();
  // Checks both directions, so a general class and a more specific one exclude each other.
  // Siblings are unrelated: two different tax sum classes share a base and can stand in the same
  // tree.
  if (c.InheritsFrom(itemClass) || itemClass.InheritsFrom(c)) return true;
  if (const auto* group = dynamic_cast<const TVorkLayoutGroup*>(&node))
    for (int i = 0; i < group->Count(); ++i)
      if (HoldsRelated(group->Items(i), itemClass)) return true;
  return false;
}

}  // namespace

// Runs every check before the item is created, so a refused class leaves the tree as it was. The
// group owns the new item; the returned reference lasts until the item is deleted or the list is
// cleared.
TVorkLayoutItem& TVorkLayoutGroup::AddItem(const TVorkItemClass& itemClass) {
  // A null creator marks a class that serves just as a base. Asking for one is a programming
  // error, hence logic_error and not a template error.
  if (itemClass.Create == nullptr)
    throw std::logic_error("TVorkLayoutGroup::AddItem: a class without items");
  // Level 0 means a direct child of this group; property groups raise it as they hand the question
  // to their owner.
  ValidateChild(itemClass, 0);
  if (!itemClass.AllowMultiple) {
    // Uniqueness holds for the whole tree, not for one group, so the search starts from the
    // topmost owner. A receipt total in one property group blocks a second one in another.
    const TVorkLayoutItem* root = this;
    while (root->Owner() != nullptr) root = root->Owner();
    if (HoldsRelated(*root, itemClass)) throw EVorkTmplItemDuplication(itemClass.ItemName());
  }
  std::unique_ptr<TVorkLayoutItem> item = itemClass.Create(this);
  // Taken before the push, when Count() is still the position the item will get.
  item->index_ = Count();
  items_.push_back(std::move(item));
  return *items_.back();
}

// Sets the row and leaves Column as the item was constructed.
TVorkLayoutItem& TVorkLayoutGroup::AddItemAt(const TVorkItemClass& itemClass, int row) {
  TVorkLayoutItem& item = AddItem(itemClass);
  item.Row = row;
  return item;
}

TVorkLayoutItem& TVorkLayoutGroup::AddItemAt(const TVorkItemClass& itemClass, int column, int row) {
  TVorkLayoutItem& item = AddItem(itemClass);
  item.Column = column;
  item.Row = row;
  return item;
}

// The items behind the removed one are renumbered because index_ is the last tie-breaker in Walk
// and has to match the list position.
void TVorkLayoutGroup::Delete(int index) {
  if (index < 0 || index >= Count()) throw EVorkListIndexError(index);
  items_.erase(items_.begin() + index);
  for (int i = index; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->index_ = i;
}

// The default accepts any class; groups with restrictions override it.
void TVorkLayoutGroup::ValidateChild(const TVorkItemClass&, int) const {}

// A listed class admits its descendants too, so naming TVorkPropHeaderLine allows the four
// numbered header lines without listing them.
void TVorkLayoutGroup::Accept(const TVorkItemClass& itemClass,
                              std::initializer_list<const TVorkItemClass*> allowed) const {
  for (const TVorkItemClass* c : allowed)
    if (itemClass.InheritsFrom(*c)) return;
  throw EVorkTmplInvalidItem(itemClass.ItemName());
}

// Places the children and returns the height they take. Rows are computed relative to the group,
// and the bases are added just for queued entries, so with a null queue the same code measures
// without printing. Both uses must follow this one path, or the space reserved would differ from
// the space printed.
std::int64_t TVorkLayoutGroup::Walk(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                    TVorkDocCache* queue, std::int64_t columnBase,
                                    std::int64_t rowBase) {
  // With no children nothing can grow, so the declared height stands.
  if (items_.empty()) return height_;
  // Rows go in order of their effective row. Growth moves every item without
  // a fixed row alike, so the fixed and the moving items each keep one order
  // (row, column, position in the group) and each row is taken from the
  // fronts of both.
  std::vector<TVorkLayoutItem*> fixed, moving;
  for (const auto& item : items_) (item->FixedRow ? fixed : moving).push_back(item.get());
  const auto byPlace = [](const TVorkLayoutItem* a, const TVorkLayoutItem* b) {
    if (a->Row != b->Row) return a->Row < b->Row;
    if (a->Column != b->Column) return a->Column < b->Column;
    return a->Index() < b->Index();
  };
  std::sort(fixed.begin(), fixed.end(), byPlace);
  std::sort(moving.begin(), moving.end(), byPlace);
  const auto byColumn = [](const TVorkLayoutItem* a, const TVorkLayoutItem* b) {
    return a->Column != b->Column ? a->Column < b->Column : a->Index() < b->Index();
  };
  // The shift, in rows, applied to moving items so far. If a group at row 16 with declared height
  // 4 comes out 9 high, growth becomes 5 and a moving item at row 20 lands on 25, while a fixed
  // one at 20 stays there.
  std::int64_t growth = 0;
  std::int64_t bottom = 0;
  std::size_t f = 0, m = 0;
  std::vector<TVorkLayoutItem*> row;
  while (f < fixed.size() || m < moving.size()) {
    // The next row to handle is the smaller of the two front rows; the maximum value stands in for
    // a list that has run out.
    std::int64_t r = std::numeric_limits<std::int64_t>::max();
    if (f < fixed.size()) r = fixed[f]->Row;
    if (m < moving.size()) r = std::min(r, growth + moving[m]->Row);
    row.clear();
    for (; f < fixed.size() && fixed[f]->Row == r; ++f) row.push_back(fixed[f]);
    // Items taken from each list share one Row and are already in column order, so merging the two
    // runs is enough to order the whole row by column.
    const std::size_t firstMoving = row.size();
    for (; m < moving.size() && growth + moving[m]->Row == r; ++m) row.push_back(moving[m]);
    std::inplace_merge(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(firstMoving),
                       row.end(), byColumn);
    // Stays unset until a growing group is met, so that shrinking is not lost: candidates -2 and
    // -1 must give -1, which a start value of 0 would turn into 0.
    std::optional<std::int64_t> rowGrowth;
    for (TVorkLayoutItem* child : row) {
      const std::int64_t height = child->GetHeight(pass, document);
      bottom = std::max(bottom, r + height);
      // Groups that are not fixed can move what lies below. A tall single property or a fixed
      // group counts towards bottom but shifts nothing.
      if (const auto* group = dynamic_cast<const TVorkLayoutGroup*>(child);
          group != nullptr && !group->FixedRow) {
        // Actual minus declared height. A group that vanishes with declared height 1 gives 0 - 1 =
        // -1 and pulls later rows up by one.
        const std::int64_t candidate = height - group->Height();
        rowGrowth = rowGrowth ? std::max(*rowGrowth, candidate) : candidate;
      }
      if (queue != nullptr)
        queue->Add(*child, columnBase + child->Column, rowBase + r,
                   child->GetPrintPriority(pass, document));
    }
    // Applied after the whole row is done, so groups side by side share one start row and the one
    // that grew most sets the shift for the rows after it.
    growth += rowGrowth.value_or(0);
  }
  // The declared height, adjusted by growth, keeps blank space reserved at the end of the group;
  // bottom takes over when a child reaches lower than that.
  return std::max(bottom, height_ + growth);
}

// Queues the direct children and prints them once the walk is over. A nested group builds its own
// queue when its turn comes, so priority orders siblings and not the whole tree. The returned
// height comes from the same walk, which lets a repeating group advance without measuring again.
std::int64_t TVorkLayoutGroup::PrintOnce(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                         std::int64_t columnBase, std::int64_t rowBase) {
  TVorkDocCache queue(items_.size());
  const std::int64_t height = Walk(pass, document, &queue, columnBase, rowBase);
  queue.PrintAll(pass, document);
  return height;
}

std::int64_t TVorkLayoutGroup::GetHeight(const TVorkLayoutPass& pass,
                                         const TVorkDocument& document) {
  return Walk(pass, document, nullptr, 0, 0);
}

void TVorkLayoutGroup::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                             std::int64_t columnBase, std::int64_t rowBase) {
  PrintOnce(pass, document, columnBase, rowBase);
}

// True for a group without children, since there is nothing in it that could be non-empty.
bool TVorkLayoutGroup::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  return std::all_of(items_.begin(), items_.end(),
                     [&](const auto& item) { return item->IsEmpty(pass, document); });
}

// ---- TVorkPropertyGroup

void TVorkPropertyGroup::ValidateChild(const TVorkItemClass& itemClass, int level) const {
  // A nested property group takes on its owner's rules, so one inside a line group accepts what
  // the line group accepts.
  if (Owner() != nullptr) return Owner()->ValidateChild(itemClass, level + 1);
  if (!ItemClass().InheritsFrom(TVorkLayout::Class())) return;  // a loose group holds anything
  // Names and data of lines and adjustments are absent from this list because they need a current
  // element; they are accepted inside the matching repeating group instead.
  Accept(itemClass, {&TVorkPropFixedText::Class(),     &TVorkPropAccount::Class(),
                     &TVorkPropTaxSum::Class(),        &TVorkPropHeaderLine::Class(),
                     &TVorkPropSerialNumber::Class(),  &TVorkPropDateTime::Class(),
                     &TVorkPropOperInfo::Class(),      &TVorkPropDocNumber::Class(),
                     &TVorkPropReceiptNumber::Class(), &TVorkPropTaxPayerNumber::Class(),
                     &TVorkPropTotal::Class(),         &TVorkPropPay::Class(),
                     &TVorkPropChange::Class(),        &TVorkPropFiscalSign::Class(),
                     &TVorkPropEKLZData::Class(),      &TVorkPropGraphicHeader::Class(),
                     &TVorkPropBarcode::Class(),       &TVorkRecItemGroup::Class(),
                     &TVorkRecAdjGroup::Class(),       &TVorkPropRegNumber::Class(),
                     &TVorkPropertyGroup::Class()});
}

int TVorkPropertyGroup::GetPrintPriority(const TVorkLayoutPass& pass,
                                         const TVorkDocument& document) const {
  // The first child's value replaces the initial 0 instead of being compared with it, so a group
  // whose children all had negative priorities would keep a negative one.
  int priority = 0;
  for (int i = 0; i < Count(); ++i)
    priority = i == 0 ? Items(i).GetPrintPriority(pass, document)
                      : std::max(priority, Items(i).GetPrintPriority(pass, document));
  return priority;
}

std::int64_t TVorkPropertyGroup::GetHeight(const TVorkLayoutPass& pass,
                                           const TVorkDocument& document) {
  // Zero, not the declared height, makes Walk in the owner close the gap. Print tests the same
  // condition, so a group that takes no rows also prints nothing.
  return Hidden(pass, document) ? 0 : TVorkLayoutGroup::GetHeight(pass, document);
}

void TVorkPropertyGroup::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                               std::int64_t columnBase, std::int64_t rowBase) {
  if (!Hidden(pass, document)) TVorkLayoutGroup::Print(pass, document, columnBase, rowBase);
}

// ---- Repeating groups

template <class Element>
std::int64_t TVorkRepeatingGroup<Element>::GetHeight(const TVorkLayoutPass& pass,
                                                     const TVorkDocument& document) {
  // No list at all means the group does not repeat for this document and is laid out once like a
  // plain group. An empty list means zero repetitions, so height 0 and no output.
  const auto elements = Elements(pass, document);
  if (!elements) return Walk(pass, document, nullptr, 0, 0);
  // Clears the current element on every way out, including an exception from a child, so
  // properties used outside a repetition see null and not an element left over from the last run.
  const fiscal::ScopeGuard clear([this]() noexcept { current_ = nullptr; });
  std::int64_t height = 0;
  for (const Element* element : *elements) {
    // Must be set before the walk, because the text, emptiness and height of children depend on
    // it. Heights may differ by element: lines taking 2 and 4 rows give 6.
    current_ = element;
    height += Walk(pass, document, nullptr, 0, 0);
  }
  return height;
}

template <class Element>
void TVorkRepeatingGroup<Element>::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                         std::int64_t columnBase, std::int64_t rowBase) {
  const auto elements = Elements(pass, document);
  if (!elements) {
    PrintOnce(pass, document, columnBase, rowBase);
    return;
  }
  const fiscal::ScopeGuard clear([this]() noexcept { current_ = nullptr; });
  for (const Element* element : *elements) {
    current_ = element;
    // Each repetition starts right below the one before, at the height that one really took.
    rowBase += PrintOnce(pass, document, columnBase, rowBase);
  }
}

// The member templates are defined in this source file, so both element types are instantiated
// explicitly for use elsewhere.
template class TVorkRepeatingGroup<TVorkReceiptItem>;
template class TVorkRepeatingGroup<TVorkAdjustment>;

void TVorkRecItemGroup::ValidateChild(const TVorkItemClass& itemClass, int) const {
  Accept(itemClass, {&TVorkPropFixedText::Class(), &TVorkPropRecItemName::Class(),
                     &TVorkPropRecItemData::Class(), &TVorkItemAdjGroup::Class(),
                     &TVorkPropBarcode::Class(), &TVorkPropertyGroup::Class()});
}

std::optional<std::vector<const TVorkReceiptItem*>> TVorkRecItemGroup::Elements(
    const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  const TVorkReceipt* receipt = AsReceipt(document);
  // For a document that is not a receipt the group is laid out once without a current line;
  // TVorkPropRecItemData relies on this to print the sum of a cash document.
  if (receipt == nullptr) return std::nullopt;
  std::vector<const TVorkReceiptItem*> items = ConsideredItems(pass, *receipt);
  // Void lines are dropped for registers that are not composing ones. The composing generations
  // receive them, and TVorkPropRecItemData sends them as void items.
  if (!IsComposingGeneration(pass.Generation()))
    std::erase_if(items, [](const TVorkReceiptItem* item) { return item->Void; });
  return items;
}

void TVorkItemAdjGroup::ValidateChild(const TVorkItemClass& itemClass, int) const {
  Accept(itemClass, {&TVorkPropFixedText::Class(), &TVorkPropItemAdjName::Class(),
                     &TVorkPropItemAdjData::Class(), &TVorkPropertyGroup::Class()});
}

// The search begins above this group, so it finds the line group around it and that group's
// current line. Null when no line is being repeated.
const TVorkReceiptItem* TVorkItemAdjGroup::CurrentItem() const noexcept {
  const auto* group = dynamic_cast<const TVorkRecItemGroup*>(FindOwnerGroup());
  return group != nullptr ? group->Current() : nullptr;
}

std::optional<std::vector<const TVorkAdjustment*>> TVorkItemAdjGroup::Elements(
    const TVorkLayoutPass& pass, const TVorkDocument&) const {
  std::vector<const TVorkAdjustment*> adjustments;
  const TVorkReceiptItem* item = CurrentItem();
  // Void adjustments stay in the list. On other generations no separate adjustment rows exist, and
  // the line data carries the combined percentage instead.
  if (item != nullptr && IsComposingGeneration(pass.Generation()))
    for (int i = 0; i < item->Adjustments().Count(); ++i)
      adjustments.push_back(&item->Adjustments().Items(i));
  return adjustments;  // inactive: nothing to repeat, so no rows and nothing printed
}

bool TVorkItemAdjGroup::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  // The dereference relies on Elements of this class returning a list in every case, even an empty
  // one.
  return Elements(pass, document)->empty();
}

// With a void line the adjustments get priority 1 and are sent before the line's own data, which
// has 0, though they sit on lower rows.
int TVorkItemAdjGroup::GetPrintPriority(const TVorkLayoutPass&, const TVorkDocument&) const {
  const TVorkReceiptItem* item = CurrentItem();
  return item != nullptr && item->Void ? 1 : 0;
}

void TVorkRecAdjGroup::ValidateChild(const TVorkItemClass& itemClass, int) const {
  Accept(itemClass, {&TVorkPropFixedText::Class(), &TVorkPropRecAdjName::Class(),
                     &TVorkPropRecAdjData::Class(), &TVorkPropertyGroup::Class()});
}

// A cash document yields an empty list, not an absent one, so unlike the line group this group
// prints nothing for it.
std::optional<std::vector<const TVorkAdjustment*>> TVorkRecAdjGroup::Elements(
    const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  std::vector<const TVorkAdjustment*> adjustments;
  const TVorkReceipt* receipt = AsReceipt(document);
  if (receipt != nullptr && IsComposingGeneration(pass.Generation()))
    for (int i = 0; i < receipt->Adjustments().Count(); ++i)
      adjustments.push_back(&receipt->Adjustments().Items(i));
  return adjustments;
}

bool TVorkRecAdjGroup::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  return Elements(pass, document)->empty();
}

// ---- Properties

namespace {

// Answers for items whose nearest context group is the line group. Inside an item adjustment group
// it gives null, and the line has to be reached through AdjustedItemOf.
const TVorkReceiptItem* CurrentItemOf(const TVorkLayoutItem& item) noexcept {
  const auto* group = dynamic_cast<const TVorkRecItemGroup*>(item.FindOwnerGroup());
  return group != nullptr ? group->Current() : nullptr;
}
const TVorkAdjustment* CurrentItemAdjOf(const TVorkLayoutItem& item) noexcept {
  const auto* group = dynamic_cast<const TVorkItemAdjGroup*>(item.FindOwnerGroup());
  return group != nullptr ? group->Current() : nullptr;
}
const TVorkReceiptItem* AdjustedItemOf(const TVorkLayoutItem& item) noexcept {
  const auto* group = dynamic_cast<const TVorkItemAdjGroup*>(item.FindOwnerGroup());
  return group != nullptr ? group->CurrentItem() : nullptr;
}
const TVorkAdjustment* CurrentRecAdjOf(const TVorkLayoutItem& item) noexcept {
  const auto* group = dynamic_cast<const TVorkRecAdjGroup*>(item.FindOwnerGroup());
  return group != nullptr ? group->Current() : nullptr;
}

// Refund and void receipts are receipts too but do not pass. A true result also guarantees that
// the document can be cast to TVorkReceipt.
bool IsSaleOrBuying(const TVorkDocument& document) noexcept {
  return dynamic_cast<const TVorkSaleReceipt*>(&document) != nullptr ||
         dynamic_cast<const TVorkBuyingReceipt*>(&document) != nullptr;
}

bool FormBeforeGeneration2(const TVorkLayoutPass& pass) {
  return pass.Component().DocStatus() == vorkfprt::mdsForm && pass.Generation() < 2;
}

}  // namespace

std::int64_t TVorkProperty::GetHeight(const TVorkLayoutPass& pass, const TVorkDocument&) {
  // Double height takes a second row on composing generations alone; elsewhere the attribute
  // leaves the height at 1. Custom text overrides this and takes two rows on any generation.
  return IsComposingGeneration(pass.Generation()) && (Attributes & kDoubleHeight) != 0 ? 2 : 1;
}

// The text can depend on the current element, so the same item may be empty for one line and not
// for the next.
bool TVorkPropCustom::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  return GetText(pass, document).empty();
}
std::int64_t TVorkPropCustom::GetHeight(const TVorkLayoutPass&, const TVorkDocument&) {
  return (Attributes & kDoubleHeight) != 0 ? 2 : 1;
}
void TVorkPropCustom::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                            std::int64_t c, std::int64_t r) {
  pass.Component().AddCustom(GetText(pass, document), Attributes, ToInt(c), ToInt(r));
}

// Without a current line the text is empty, which makes IsEmpty true instead of raising an error
// as the data properties do.
WideString TVorkPropRecItemName::GetText(const TVorkLayoutPass&, const TVorkDocument&) const {
  const TVorkReceiptItem* item = CurrentItemOf(*this);
  return item != nullptr ? item->Name : WideString();
}
WideString TVorkPropItemAdjName::GetText(const TVorkLayoutPass&, const TVorkDocument&) const {
  const TVorkAdjustment* adj = CurrentItemAdjOf(*this);
  return adj != nullptr ? adj->Name : WideString();
}
WideString TVorkPropRecAdjName::GetText(const TVorkLayoutPass&, const TVorkDocument&) const {
  const TVorkAdjustment* adj = CurrentRecAdjOf(*this);
  return adj != nullptr ? adj->Name : WideString();
}

void TVorkPropRecItemData::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                 std::int64_t c, std::int64_t r) {
  IVorkRegister& reg = pass.Component();
  // A cash document has no lines, so its sum goes out as one ordinary item with the remaining
  // figures zero. This test must precede the lookup below, which would find no line and throw.
  if (const auto* cash = dynamic_cast<const TVorkCashDocument*>(&document)) {
    reg.AddItem(vorkfprt::mitItem, cash->Sum, false, 0, 0, 0, 0, 0, 0, WideString(), Attributes,
                ToInt(c), ToInt(r), Width());
    return;
  }
  const TVorkReceiptItem* item = CurrentItemOf(*this);
  if (item == nullptr) throw EVorkTmplInvalidDocument();
  // Composing generations print each adjustment on its own row, so passing a percentage here as
  // well would count it twice. Elsewhere the adjustments are folded into one percentage, which
  // throws when an amount adjustment meets a zero sum.
  const int percent =
      IsComposingGeneration(pass.Generation()) ? 0 : item->Adjustments().GetTotalPercent();
  reg.AddItem(item->Void ? vorkfprt::mitVoidItem : vorkfprt::mitItem, item->Price, item->Packaging,
              item->Department, item->Code, percent, item->Quantity, item->QuantityDigits,
              item->TaxIndex, item->UnitName, Attributes, ToInt(c), ToInt(r), Width());
}

void TVorkPropItemAdjData::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                                 std::int64_t r) {
  const TVorkAdjustment* adj = CurrentItemAdjOf(*this);
  const TVorkReceiptItem* item = AdjustedItemOf(*this);
  if (adj == nullptr || item == nullptr) throw EVorkTmplInvalidDocument();
  // A void line voids its adjustments too, whatever their own flag says.
  const bool isVoid = adj->Void || item->Void;
  IVorkRegister& reg = pass.Component();
  if (const auto* amount = dynamic_cast<const TVorkAmountAdj*>(adj)) {
    // The amount travels in the price argument with quantity 1 and no decimal digits, so price by
    // quantity gives the amount itself.
    reg.AddItem(isVoid ? vorkfprt::mitVoidAmountAdj : vorkfprt::mitAmountAdj, amount->Amount,
                item->Packaging, item->Department, item->Code, 0, 1, 0, adj->TaxIndex,
                item->UnitName, Attributes, ToInt(c), ToInt(r), Width());
  } else {
    // A percentage has no amount of its own, so the line's price and quantity are sent along with
    // it. The tax index is the adjustment's, not the line's.
    reg.AddItem(isVoid ? vorkfprt::mitVoidPercentAdj : vorkfprt::mitPercentAdj, item->Price,
                item->Packaging, item->Department, item->Code,
                static_cast<const TVorkPercentageAdj&>(*adj).Percent, item->Quantity,
                item->QuantityDigits, adj->TaxIndex, item->UnitName, Attributes, ToInt(c), ToInt(r),
                Width());
  }
}

void TVorkPropRecAdjData::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                                std::int64_t r) {
  const TVorkAdjustment* adj = CurrentRecAdjOf(*this);
  if (adj == nullptr) throw EVorkTmplInvalidDocument();
  // Attributes belongs to the property and outlives one repetition. The bit must be cleared as
  // well as set, or one void adjustment would mark those printed after it.
  if (adj->Void)
    Attributes |= kVoidAdjustment;
  else
    Attributes &= ~kVoidAdjustment;
  IVorkRegister& reg = pass.Component();
  if (const auto* amount = dynamic_cast<const TVorkAmountAdj*>(adj))
    reg.AddDocAmountAdj(amount->Amount, adj->TaxIndex, Attributes, ToInt(c), ToInt(r), Width());
  else
    reg.AddDocPercentAdj(static_cast<const TVorkPercentageAdj&>(*adj).Percent, adj->TaxIndex,
                         Attributes, ToInt(c), ToInt(r), Width());
}

bool TVorkPropAccount::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  return pass.Generation() >= 2 && document.Account.empty();
}
void TVorkPropAccount::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                             std::int64_t c, std::int64_t r) {
  // Generation 1 gets the account call even with an empty account; the others get it when there is
  // something to print.
  if (pass.Generation() == 1 || !document.Account.empty())
    pass.Component().AddAccount(document.Account, Attributes, ToInt(c), ToInt(r));
}

bool TVorkPropTaxSum::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  // The document test also makes the cast below valid.
  if (pass.Generation() < 3 || !IsSaleOrBuying(document)) return true;
  const auto& receipt = static_cast<const TVorkReceipt&>(document);
  // One line with this tax index is enough, void or not. On a form document just the first line is
  // looked at.
  for (const TVorkReceiptItem* item : ConsideredItems(pass, receipt))
    if (item->TaxIndex == TaxIndex()) return false;
  if (IsComposingGeneration(pass.Generation()))
    for (int i = 0; i < receipt.Adjustments().Count(); ++i)
      if (receipt.Adjustments().Items(i).TaxIndex == TaxIndex()) return false;
  return true;
}
void TVorkPropTaxSum::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                            std::int64_t c, std::int64_t r) {
  // Does not repeat the search for a matching tax index: an item that is not inside a hidden group
  // is sent even if no line uses the index.
  if (pass.Generation() >= 3 && IsSaleOrBuying(document))
    pass.Component().AddTaxSum(TaxIndex(), Attributes, ToInt(c), ToInt(r), Width());
}

bool TVorkPropHeaderLine::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  // A line the register has already printed itself counts as empty, so a group around it can close
  // up and the line does not appear twice.
  return pass.HeaderLinePrinted(LineNumber());
}
void TVorkPropHeaderLine::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                                std::int64_t r) {
  if (!pass.HeaderLinePrinted(LineNumber()))
    pass.Component().AddHeaderLine(LineNumber(), Attributes, ToInt(c), ToInt(r));
}

void TVorkPropSerialNumber::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                                  std::int64_t r) {
  pass.Component().AddSerialNumber(Attributes, ToInt(c), ToInt(r));
}
void TVorkPropDateTime::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                              std::int64_t r) {
  pass.Component().AddDateTime(Attributes, ToInt(c), ToInt(r));
}
void TVorkPropOperInfo::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                              std::int64_t r) {
  pass.Component().AddOperInfo(OperInfoMode, Attributes, ToInt(c), ToInt(r));
}
void TVorkPropDocNumber::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                               std::int64_t r) {
  pass.Component().AddDocNumber(Attributes, ToInt(c), ToInt(r));
}

bool TVorkPropReceiptNumber::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  // Generation 1 has no receipt number on form documents; Print reuses this test, so the item
  // stays silent even outside a group.
  return pass.Generation() == 1 && pass.Component().DocStatus() == vorkfprt::mdsForm;
}
void TVorkPropReceiptNumber::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                   std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddReceiptNumber(Attributes, ToInt(c), ToInt(r));
}

void TVorkPropTaxPayerNumber::Print(const TVorkLayoutPass& pass, const TVorkDocument&,
                                    std::int64_t c, std::int64_t r) {
  pass.Component().AddTaxPayerNumber(Attributes, ToInt(c), ToInt(r));
}

bool TVorkPropTotal::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  return pass.Component().DocStatus() == vorkfprt::mdsForm;
}
void TVorkPropTotal::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                           std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddTotal(Attributes, ToInt(c), ToInt(r), Width());
}

bool TVorkPropPay::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  // Refund and void receipts hold no payment fields and count as empty. The type check here is
  // what permits the static cast in Print.
  return FormBeforeGeneration2(pass) || dynamic_cast<const TVorkPaidReceipt*>(&document) == nullptr;
}
void TVorkPropPay::Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t c,
                         std::int64_t r) {
  if (IsEmpty(pass, document)) return;
  const auto& paid = static_cast<const TVorkPaidReceipt&>(document);
  pass.Component().AddPay(paid.PayType, paid.CashSum, paid.CashlessSum, paid.PayInfo, Attributes,
                          ToInt(c), ToInt(r), Width());
}

bool TVorkPropChange::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  // Change exists for sales alone, and not when the whole payment is by credit or card; cash and
  // mixed payments keep the row.
  const auto* sale = dynamic_cast<const TVorkSaleReceipt*>(&document);
  return FormBeforeGeneration2(pass) || sale == nullptr || sale->PayType == vorkfprt::mptCredit ||
         sale->PayType == vorkfprt::mptCard;
}
void TVorkPropChange::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                            std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddChange(Attributes, ToInt(c), ToInt(r), Width());
}

bool TVorkPropFiscalSign::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  return IsComposingGeneration(pass.Generation());
}
void TVorkPropFiscalSign::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddFiscalSign(Attributes, ToInt(c), ToInt(r));
}

bool TVorkPropGraphicHeader::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  // Zero and negative answers alike count as no graphic header. The register is asked on each
  // call, since nothing is cached here.
  return pass.Component().CheckEcrStatus(7) <= 0;
}
void TVorkPropGraphicHeader::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                                   std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddGraphicHeader(Attributes, ToInt(c), ToInt(r));
}

namespace {
bool BarcodeRefused(int generation) noexcept {
  return generation == 1 || IsComposingGeneration(generation);
}
}  // namespace

const TVorkBarcode& TVorkPropBarcode::Numbers(const TVorkDocument& document) const {
  // Inside a repeated line the line's barcode is used; anywhere else, the document's.
  const TVorkReceiptItem* item = CurrentItemOf(*this);
  return item != nullptr ? item->Barcode : document.Barcode;
}
bool TVorkPropBarcode::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  // Five zeros, the initial value of the field, mean that no barcode was set.
  return BarcodeRefused(pass.Generation()) || Numbers(document) == TVorkBarcode{};
}
void TVorkPropBarcode::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                             std::int64_t c, std::int64_t r) {
  // Only the generation is tested here, so an unset barcode is still sent when no hidden group
  // stops it.
  if (BarcodeRefused(pass.Generation())) return;
  const TVorkBarcode& b = Numbers(document);
  pass.Component().AddBarcode(b[0], b[1], b[2], b[3], b[4], BarcodeFlag, Attributes, ToInt(c),
                              ToInt(r));
}

bool TVorkPropEKLZData::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
  return pass.Generation() != 8 || dynamic_cast<const TVorkCashDocument*>(&document) != nullptr;
}
void TVorkPropEKLZData::Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                              std::int64_t c, std::int64_t r) {
  if (!IsEmpty(pass, document)) pass.Component().AddEKLZData(Attributes, ToInt(c), ToInt(r));
}

bool TVorkPropRegNumber::IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument&) const {
  const IVorkRegister& reg = pass.Component();
  return !(reg.EcrModel() == vorkfprt::memTaFMD &&
           (reg.EcrVersion() != 0x100 || reg.EcrSubVersion() >= 0x300));
}
void TVorkPropRegNumber::Print(const TVorkLayoutPass& pass, const TVorkDocument&, std::int64_t c,
                               std::int64_t r) {
  IVorkRegister& reg = pass.Component();
  if (reg.EcrModel() == vorkfprt::memTaFMD &&
      (reg.EcrVersion() > 0x100 || reg.EcrSubVersion() >= 0x300))
    reg.AddRegNumber(Attributes, ToInt(c), ToInt(r));
}

// ---- The default layout

void TVorkLayout::SetDefaultLayout() {
  // Clearing first is required: most classes may occur once per tree, so a second call would
  // otherwise fail with a duplication error.
  Clear();
  SetWidth(40);
  Offset1 = 0;
  Offset2 = 41;
  Offset3 = 1;
  // A property group of height 1 holding one property at its row 0.
  const auto inGroup = [](TVorkLayoutGroup& owner, const TVorkItemClass& itemClass, int row,
                          int height = 1) -> TVorkLayoutItem& {
    // The wrapper matters because Walk shifts rows for groups alone: a hidden group drops to
    // height 0 and the rows below close up, while a bare property would leave a gap. The cast
    // holds because the class requested is TVorkPropertyGroup.
    auto& group =
        static_cast<TVorkPropertyGroup&>(owner.AddItemAt(TVorkPropertyGroup::Class(), row));
    group.SetHeight(height);
    return group.AddItem(itemClass);
  };
  // Takes rows 0 to 3, so the first header line starts at row 4.
  inGroup(*this, TVorkPropGraphicHeader::Class(), 0, 4);
  inGroup(*this, TVorkPropHeaderLine1::Class(), 4);
  inGroup(*this, TVorkPropHeaderLine2::Class(), 5);
  inGroup(*this, TVorkPropHeaderLine3::Class(), 6);
  inGroup(*this, TVorkPropHeaderLine4::Class(), 7);
  // Forty characters, to match the width set above.
  Add<TVorkPropFixedText>(0, 8).Text = WideString(40, u'=');
  Add<TVorkPropSerialNumber>(0, 9);
  Add<TVorkPropTaxPayerNumber>(0, 10);
  Add<TVorkPropDateTime>(0, 11);
  Add<TVorkPropDocNumber>(0, 12);
  Add<TVorkPropReceiptNumber>(0, 13);
  Add<TVorkPropOperInfo>(0, 14).OperInfoMode = vorkfprt::moiNumber;
  inGroup(*this, TVorkPropAccount::Class(), 15);

  auto& items = Add<TVorkRecItemGroup>(0, 16);
  // Name on row 0, data on row 1, adjustments on rows 2 and 3. A line with a name but no
  // adjustments shrinks to 2 rows, so three such lines take 6 and move the receipt adjustments
  // from row 20 to 22.
  items.SetHeight(4);
  inGroup(items, TVorkPropRecItemName::Class(), 0);
  items.Add<TVorkPropRecItemData>(0, 1);
  auto& itemAdjs = items.Add<TVorkItemAdjGroup>(0, 2);
  itemAdjs.SetHeight(2);
  inGroup(itemAdjs, TVorkPropItemAdjName::Class(), 0);
  itemAdjs.Add<TVorkPropItemAdjData>(0, 1);

  // Starts at 16 + 4, right below the declared space of the line group.
  auto& recAdjs = Add<TVorkRecAdjGroup>(0, 20);
  recAdjs.SetHeight(2);
  inGroup(recAdjs, TVorkPropRecAdjName::Class(), 0);
  recAdjs.Add<TVorkPropRecAdjData>(0, 1);

  int row = 22;
  // Eight entries fill rows 22 to 29, so adding one here means moving the fixed numbers below and
  // the final height.
  for (const TVorkItemClass* sum :
       {&TVorkPropTotal::Class(), &TVorkPropTaxSum0::Class(), &TVorkPropTaxSum1::Class(),
        &TVorkPropTaxSum2::Class(), &TVorkPropTaxSum3::Class(), &TVorkPropTaxSum4::Class(),
        &TVorkPropPay::Class(), &TVorkPropChange::Class()})
    inGroup(*this, *sum, row++);
  inGroup(*this, TVorkPropRegNumber::Class(), 30);
  inGroup(*this, TVorkPropFiscalSign::Class(), 31);
  inGroup(*this, TVorkPropEKLZData::Class(), 32);
  // One more than the last used row, 32.
  SetHeight(33);
}

}  // namespace vorkdocs
