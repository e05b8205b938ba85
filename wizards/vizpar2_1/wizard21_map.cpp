/*
 * Expands compact tables into the settings map that the dialog reads, writes and builds its
 * controls from. kReadRuns is the single source of setting properties: ReadList expands it once,
 * and WriteList is a second ordering made of pointers into that same list. Lookups by purpose or
 * control name scan the tables and give null when nothing matches. List items, labels and form
 * texts come from the included text tables and are handed out as views or pointers, not copies,
 * apart from the grid row labels.
 */
#include "wizards/vizpar2_1/wizard21_map.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace quillon::wizards::vizpar21 {
namespace {

// A list has at most eight items. Unused slots are null and must come last, because ListItemsOf
// drops nulls and an item's position is the index that the conversions work with.
struct ListItems {
  const char* list;
  std::array<const char16_t*, 8> items;
};

#include "wizards/vizpar2_1/wizard21_texts.inc"

// Lists that show the items of another one.
constexpr std::pair<const char*, const char*> kCopiedLists[] = {
    {"cbDiscount", "cbCharge"}, {"cbPayment3", "cbPayment2"}, {"cbPayment4", "cbPayment2"}};
constexpr const char* kSpeed1 = "cbSpeed1";
// The port 1 list is cut to its first seven items; the eighth, at index 7, is handed out
// separately by HighSpeedItem.
constexpr std::size_t kSpeed1Items = 7;

using K = SettingKind;
using C = Conversion;
using I = InputCheck;
constexpr std::uint8_t k2 = kModel2;
constexpr std::uint8_t k2And3 = kModel2 | kModel3;
constexpr std::uint8_t k2And12 = kModel2 | kModel12;
// Model 3 has no bit in this set, so a setting skipped in it is handled for model 3 alone.
constexpr std::uint8_t kAllBut3 = kModel2 | kModel12 | kOtherModels;

// A run of settings whose purposes and grid rows count on from the first.
struct Run {
  // Row i of a run has purpose first + i and, when firstRow is not 0, grid row firstRow + i. The
  // tax run starts at purpose 15 and row 1, so its third setting is purpose 17 in edtTax3. A
  // firstRow of 0 marks a single control and goes with a count of 1.
  K kind;
  int first;
  int count;
  const char* control;
  int firstRow;
  C conversion;
  int fallback;
  I check;
  int maxLength;
  std::uint8_t disabledIn;
  std::uint8_t disabledAfterReadIn;
  std::uint8_t skippedIn;
  bool skipSteps;
};

constexpr int kNo = kNoFallback;

// The map in the order of reading.
// clang-format off
constexpr Run kReadRuns[] = {
//   kind     purpose count control               row conversion    fallback check        len disabled  after-read skipped  steps
    {K::kCaption,  0,  6, "edtHeaderLine",        1, C::kText,     kNo, I::kNone,      24, 0,        0,  0,        false},
    {K::kCaption, 36, 30, "edtDepartmentName",    1, C::kText,     kNo, I::kNone,      10, 0,        0,  0,        false},
    {K::kCaption, 66,  3, "edtTypeClose",         2, C::kText,     kNo, I::kNone,      10, 0,        0,  0,        false},
    {K::kCaption,  6, 28, "edtPassword",          1, C::kText,     kNo, I::kPassword,   8, 0,        0,  0,        false},
    {K::kCaption, 34,  2, "edtAdminPassword",     1, C::kText,     kNo, I::kPassword,   8, 0,        0,  0,        false},
    {K::kValue,   15, 16, "edtTax",               1, C::kPercent,  kNo, I::kPercents,   5, 0,        0,  0,        false},
    {K::kValue,   34,  1, "cbSpeed1",             0, C::kSpeed1,   2,   I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   35,  2, "cbSpeed",              2, C::kSpeed23,  2,   I::kNone,       0, k2,       0,  k2,       false},
    {K::kValue,   31,  1, "edtDevice1",           0, C::kInteger,  kNo, I::kInteger,    2, 0,        k2, 0,        false},
    {K::kValue,   32,  2, "edtDevice",            2, C::kInteger,  kNo, I::kInteger,    2, k2,       0,  0,        false},
    {K::kValue,   44,  1, "edtDevice4",           0, C::kInteger,  kNo, I::kInteger,    2, kAllBut3, 0,  kAllBut3, false},
    {K::kValue,    0,  1, "edtECRNumber",         0, C::kInteger,  kNo, I::kInteger,    2, 0,        0,  0,        false},
    {K::kValue,    1,  1, "chkDepartment",        0, C::kFlag,     kNo, I::kNone,       0, k2And12,  0,  0,        false},
    {K::kValue,    2,  2, "cbPayment",            2, C::kItem,     kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   41,  1, "cbPayment4",           0, C::kItem,     kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,    4,  1, "chkFreePrice",         0, C::kFlag,     kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,    5,  1, "cbCodes",              0, C::kItem,     0,   I::kNone,       0, k2And12,  0,  k2And3,   true},
    {K::kValue,    6,  1, "cbDigits",             0, C::kDigits,   0,   I::kNone,       0, k2And12,  0,  k2And3,   true},
    {K::kValue,    8,  1, "cbSphere",             0, C::kItem,     kNo, I::kNone,       0, k2And12,  0,  k2And3,   true},
    {K::kValue,    9,  1, "cbTaxType",            0, C::kTaxType,  kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   10,  1, "cbPrintMemoryRest",    0, C::kItem,     kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   11,  1, "cbDiscount",           0, C::kItem,     0,   I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   12,  1, "cbCharge",             0, C::kItem,     0,   I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   13,  1, "edtLeftValue",         0, C::kDecimal,  kNo, I::kDiscount,   5, k2And12,  0,  0,        false},
    {K::kValue,   14,  1, "edtRightValue",        0, C::kDecimal,  kNo, I::kDiscount,   5, k2And12,  0,  0,        false},
    {K::kValue,   37,  1, "chkPrintName",         0, C::kFlag,     kNo, I::kNone,       0, k2And12,  0,  0,        false},
    {K::kValue,   38,  1, "chkPrintCode",         0, C::kFlag,     kNo, I::kNone,       0, k2And12,  0,  0,        false},
    {K::kValue,   39,  1, "chkPrintDepartment",   0, C::kFlag,     kNo, I::kNone,       0, 0,        0,  0,        false},
    {K::kValue,   40,  1, "cbPrinter",            0, C::kItem,     0,   I::kNone,       0, kAllBut3, 0,  kAllBut3, false},
    {K::kValue,   42,  1, "cbMode",               0, C::kItem,     kNo, I::kNone,       0, k2And12,  0,  0,        false},
    {K::kValue,   43,  1, "edtSleepTimeout",      0, C::kInteger,  kNo, I::kHour,       2, k2And12,  0,  0,        false},
};

// The order of writing: runs of purposes.
struct Purposes { K kind; int first; int count; };
// The table names the same 113 settings as kReadRuns, 69 captions and 44 values, in another order;
// the three speeds, purposes 34 to 36, go first. Each purpose listed here must also be in
// kReadRuns, because FindSetting would otherwise put a null into the list that WriteAll
// dereferences.
constexpr Purposes kWriteRuns[] = {
    {K::kValue, 34, 3},
    {K::kCaption, 0, 6}, {K::kCaption, 36, 30}, {K::kCaption, 66, 3}, {K::kCaption, 6, 28},
    {K::kCaption, 34, 2},
    {K::kValue, 15, 16},
    {K::kValue, 31, 3}, {K::kValue, 44, 1}, {K::kValue, 0, 1}, {K::kValue, 1, 1},
    {K::kValue, 2, 2}, {K::kValue, 41, 1}, {K::kValue, 4, 1},
    {K::kValue, 10, 1},
    {K::kValue, 5, 2}, {K::kValue, 8, 1},
    {K::kValue, 9, 1}, {K::kValue, 11, 4},
    {K::kValue, 37, 3},
    {K::kValue, 40, 1}, {K::kValue, 42, 2},
};
// clang-format on

std::vector<Setting> ExpandReadList() {
  // The remaining fields of a run are copied unchanged to each of its settings, so a rule set on a
  // run holds for all its rows.
  std::vector<Setting> list;
  for (const Run& r : kReadRuns) {
    for (int i = 0; i < r.count; ++i) {
      list.push_back(Setting{r.kind, r.first + i, r.control, r.firstRow == 0 ? 0 : r.firstRow + i,
                             r.conversion, r.fallback, r.check, r.maxLength, r.disabledIn,
                             r.disabledAfterReadIn, r.skippedIn, r.skipSteps});
    }
  }
  return list;
}

// The pointers refer to elements of the static vector behind ReadList. They stay valid because
// that vector is const and never grows after it has been built.
std::vector<const Setting*> ExpandWriteList() {
  std::vector<const Setting*> list;
  for (const Purposes& r : kWriteRuns) {
    for (int i = 0; i < r.count; ++i) list.push_back(FindSetting(r.kind, r.first + i));
  }
  return list;
}

}  // namespace

// The header declares these pointers extern. Without that declaration, const at namespace scope
// would keep them internal to this file and the dialog could not link to them.
const char16_t* const kTextFormCaption = kFormCaption;
const char16_t* const kTextReading = kReadingText;
const char16_t* const kTextWriting = kWritingText;
const char16_t* const kTextErrorPrefix = kErrorPrefix;
const char16_t* const kTextClose = kCloseText;
const char16_t* const kTextApply = kApplyText;
const char16_t* const kTextNext = kNextText;
const char16_t* const kTextOk = kOkText;
const char16_t* const kTextCancel = kCancelText;

// Each model falls into exactly one class, so the result is a single bit that can be tested
// against a rule's set. Model 5, for example, gives kOtherModels.
std::uint8_t ClassOfModel(int model) noexcept {
  switch (model) {
    case 2:
      return kModel2;
    case 3:
      return kModel3;
    case 12:
      return kModel12;
    default:
      return kOtherModels;
  }
}

// The prefix and row form the widget's object name, so cbSpeed with row 2 gives cbSpeed2. The port
// 1 list is a single control whose full name, cbSpeed1, stands in the table.
std::string Setting::ControlName() const {
  return row == 0 ? std::string(control) : std::string(control) + std::to_string(row);
}

const std::vector<Setting>& ReadList() {
  // The list is built on the first call and shared by all later ones; callers may keep pointers to
  // its elements.
  static const std::vector<Setting> list = ExpandReadList();
  return list;
}

const std::vector<const Setting*>& WriteList() {
  static const std::vector<const Setting*> list = ExpandWriteList();
  return list;
}

// The kind has to be compared as well because values and captions number their purposes
// separately: purpose 0 is edtECRNumber as a value and edtHeaderLine1 as a caption.
const Setting* FindSetting(SettingKind kind, int purpose) {
  for (const Setting& s : ReadList()) {
    if (s.kind == kind && s.purpose == purpose) return &s;
  }
  return nullptr;
}

std::span<const ControlText> ControlTexts() { return kControlTexts; }

// The result points into the table itself, which callers can rely on when they look at
// neighbouring entries. A grid row such as edtTax3 is looked up through its prefix entry, edtTax#,
// by GridRowLabel.
const ControlText* FindControlText(std::string_view control) {
  for (const ControlText& t : kControlTexts) {
    if (control == t.control) return &t;
  }
  return nullptr;
}

std::u16string GridRowLabel(std::string_view prefix, int row) {
  const ControlText* text = FindControlText(std::string(prefix) + "#");
  // A prefix without a row entry gives an empty label, without even the colon.
  if (text == nullptr) return {};
  std::u16string label(text->text);
  for (char c : std::to_string(row)) label += static_cast<char16_t>(c);
  return label + u':';
}

// A copied list is first replaced by its source, so cbDiscount returns the items of cbCharge. No
// source is itself a copy, so one pass over the pairs is enough. An unknown name gives an empty
// result.
std::vector<std::u16string_view> ListItemsOf(std::string_view list) {
  for (const auto& [copy, source] : kCopiedLists) {
    if (list == copy) list = source;
  }
  std::vector<std::u16string_view> items;
  for (const ListItems& l : kListItems) {
    if (list != l.list) continue;
    for (const char16_t* item : l.items) {
      if (item != nullptr) items.emplace_back(item);
    }
  }
  // Only cbSpeed1 is shortened here; ApplyModelRules appends the eighth item later for the models
  // that have it.
  if (list == kSpeed1 && items.size() > kSpeed1Items) items.resize(kSpeed1Items);
  return items;
}

std::u16string_view HighSpeedItem() {
  for (const ListItems& l : kListItems) {
    // The eighth slot of this list must be filled, since a view is built from the pointer
    // directly.
    if (std::string_view(l.list) == kSpeed1) return l.items[kSpeed1Items];
  }
  return {};
}

std::span<const TabText> TabTexts() { return kTabTexts; }

}  // namespace quillon::wizards::vizpar21
