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
  const auto* grid = dynamic_cast<const TWizardStringGrid*>(control);
  return grid == nullptr || grid->RowsRead() == 0;
}

void GridAddRow(QWidget* control) {
  auto* grid = dynamic_cast<TWizardStringGrid*>(control);
  if (grid == nullptr) return;
  ++grid->rowsRead_;
  grid->setRowCount(grid->rowsRead_ + grid->fixedRows_);
}

// The driver's members for one kind of setting.
struct TWizardValues::Members {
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
  throw EWizardDriverError(code, LateGet(driver_, u"ResultDescription").AsString());
}

bool TWizardValues::Read(const Members& m, int purpose, const TControlList& controls) {
  LatePut(driver_, m.purpose, Variant::Int32(purpose));
  int code = LastResult();
  if (code == 0) code = LateCall(driver_, m.get).AsInteger();
  if (code == 0) {
    Unavailable(m).erase(purpose);
    return true;
  }
  if (!IsUnavailableResultCode(code)) Raise(code);
  Unavailable(m).insert(purpose);
  if (!controls.empty() && IsGridEmpty(controls.front())) {
    for (QWidget* control : controls) {
      if (control != nullptr) control->setEnabled(false);
    }
  }
  return false;
}

void TWizardValues::Write(const Members& m, int purpose, Variant value) {
  LatePut(driver_, m.purpose, Variant::Int32(purpose));
  int code = LastResult();
  if (code == 0) {
    LatePut(driver_, m.value, std::move(value));
    code = LastResult();
  }
  if (code == 0) code = LateCall(driver_, m.set).AsInteger();
  if (code == 0) return;
  if (IsUnavailableResultCode(code) && Unavailable(m).count(purpose) != 0) return;
  Raise(code);
}

double TWizardValues::ReadValue(int purpose, const TControlList& controls) {
  if (!Read(kValueMembers, purpose, controls)) return 0;
  const double value = LateGet(driver_, kValueMembers.value).AsDouble();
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

}  // namespace quillon::wizards
