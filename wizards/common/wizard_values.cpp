/*
 * Reads and writes the register's settings through late-bound driver members. An access first
 * names the setting (Select), then runs the driver's get or set method (Fetch, Store), with result
 * codes passed along so that the first failure skips the rest. Reads remember which settings the
 * register lacks, and writes consult that memory, so a setting should be read before it is
 * written.
 */
#include "wizards/common/wizard_values.h"

#include <algorithm>

#include "wizards/common/late_bound.h"

namespace quillon::wizards {

using fiscal::WideString;

bool IsUnavailableResultCode(int code) noexcept {
  return std::find(UnavailableResultCodes.begin(), UnavailableResultCodes.end(), code) !=
         UnavailableResultCodes.end();
}

bool IsGridEmpty(const QWidget* control) {
  // The cast gives null for a null control too, which therefore counts as empty.
  const auto* grid = dynamic_cast<const TWizardStringGrid*>(control);
  return grid == nullptr || grid->RowsRead() == 0;
}

void GridAddRow(QWidget* control) {
  auto* grid = dynamic_cast<TWizardStringGrid*>(control);
  if (grid == nullptr) return;
  ++grid->rowsRead_;
  // With one fixed row, the third setting read makes four rows.
  grid->setRowCount(grid->rowsRead_ + grid->fixedRows_);
}

// The driver's members for one kind of setting.
struct TWizardValues::Members {
  // Read and Write take these names as data, so one code path serves both values and captions;
  // `caption` picks the set of missing purposes.
  std::u16string_view purpose;
  std::u16string_view get;
  std::u16string_view value;
  std::u16string_view set;
  bool caption;
};

const TWizardValues::Members TWizardValues::kValueMembers{u"ValuePurpose", u"GetValue", u"Value",
                                                          u"SetValue", false};
const TWizardValues::Members TWizardValues::kCaptionMembers{u"CaptionPurpose", u"GetCaption",
                                                            u"Caption", u"SetCaption", true};

std::set<int>& TWizardValues::Unavailable(const Members& m) {
  return m.caption ? unavailableCaptions_ : unavailableValues_;
}

int TWizardValues::LastResult() const { return LateGet(driver_, u"ResultCode").AsInteger(); }

void TWizardValues::Raise(int code) const {
  // The description is fetched at this point, so no other driver call may come between the failure
  // and the raise.
  throw EWizardDriverError(code, LateGet(driver_, u"ResultDescription").AsString());
}

int TWizardValues::Select(std::initializer_list<TPut> puts) {
  for (const TPut& put : puts) {
    LatePut(driver_, put.member, Variant::Int32(put.value));
    // A put returns no code of its own, so the driver is asked after each one. Stopping at the
    // first refusal keeps later members from being set for the wrong setting.
    if (const int code = LastResult(); code != 0) return code;
  }
  return 0;
}

bool TWizardValues::Fetch(int code, std::u16string_view get, const TControlList& controls,
                          bool gridRule) {
  // Skipped when Select was refused; the get would otherwise run on the setting chosen before.
  if (code == 0) code = LateCall(driver_, get).AsInteger();
  if (code == 0) return true;
  if (!IsUnavailableResultCode(code)) Raise(code);
  // Under the grid rule a grid that already has rows stays enabled: if the first five lines exist
  // and the sixth does not, the five can still be edited.
  if (!controls.empty() && (!gridRule || IsGridEmpty(controls.front()))) {
    for (QWidget* control : controls) {
      if (control != nullptr) control->setEnabled(false);
    }
  }
  return false;
}

void TWizardValues::Store(int code, std::u16string_view member, Variant value,
                          std::u16string_view set, bool unavailable) {
  if (code == 0) {
    LatePut(driver_, member, std::move(value));
    // The put is checked before the set, which would otherwise send a value the driver had
    // refused.
    code = LastResult();
  }
  if (code == 0) code = LateCall(driver_, set).AsInteger();
  if (code == 0) return;
  // The code alone is not enough. A setting that was read normally, or never read, raises even on
  // an unavailable code such as -3837, so the user learns that it was not stored.
  if (IsUnavailableResultCode(code) && unavailable) return;
  Raise(code);
}

bool TWizardValues::Read(const Members& m, int purpose, const TControlList& controls) {
  // The memory follows the latest read, so a setting that has become available is written again.
  // When Fetch raises, the memory stays as it was.
  const bool there = Fetch(Select({{m.purpose, purpose}}), m.get, controls, true);
  if (there)
    Unavailable(m).erase(purpose);
  else
    Unavailable(m).insert(purpose);
  return there;
}

void TWizardValues::Write(const Members& m, int purpose, Variant value) {
  Store(Select({{m.purpose, purpose}}), m.value, std::move(value), m.set,
        Unavailable(m).count(purpose) != 0);
}

double TWizardValues::ReadValue(int purpose, const TControlList& controls) {
  if (!Read(kValueMembers, purpose, controls)) return 0;
  const double value = LateGet(driver_, kValueMembers.value).AsDouble();
  // The row is added after the value has been fetched, so a failed fetch leaves no empty row
  // behind.
  if (!controls.empty()) GridAddRow(controls.front());
  return value;
}

WideString TWizardValues::ReadCaption(int purpose, const TControlList& controls) {
  if (!Read(kCaptionMembers, purpose, controls)) return {};
  WideString text = LateGet(driver_, kCaptionMembers.value).AsString();
  if (!controls.empty()) GridAddRow(controls.front());
  return text;
}

void TWizardValues::WriteValue(int purpose, double value) {
  Write(kValueMembers, purpose, Variant::Double(value));
}

void TWizardValues::WriteCaption(int purpose, const WideString& text) {
  Write(kCaptionMembers, purpose, Variant::String(text));
}

void TWizardValues::ReadTableField(int table, int row, int field, int fieldType,
                                   const TControlList& controls, WideString& text) {
  const int code =
      Select({{u"Table", table}, {u"Row", row}, {u"Field", field}, {u"FieldType", fieldType}});
  // Without the grid rule, a missing field disables the controls even when the grid has rows.
  if (Fetch(code, u"GetSettings", controls, false)) {
    unavailableFields_.erase({table, row, field});
    text = LateGet(driver_, u"Caption").AsString();
    return;
  }
  unavailableFields_.insert({table, row, field});
  switch (fieldType) {
    case 0:
      text = u"0";
      break;
    case 1:
      text.clear();
      break;
    case 2:
      text = u"000";
      break;
    default:
      break;
  }
}

void TWizardValues::WriteTableField(int table, int row, int field, int fieldType,
                                    const WideString& text) {
  const int code =
      Select({{u"Table", table}, {u"Row", row}, {u"Field", field}, {u"FieldType", fieldType}});
  // Looked up by table, row and field; the field type is not part of the key.
  Store(code, u"Caption", Variant::String(text), u"SetSettings",
        TableFieldUnavailable(table, row, field));
}

}  // namespace quillon::wizards
