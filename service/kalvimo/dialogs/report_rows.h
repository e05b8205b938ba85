#pragma once
// The base of the report and service dialogs: a column of labelled rows
// that each form adds in its constructor, in order, with the buttons below.
// The rows the tax-inspector and EKLZ dialogs share (password, "full
// report" box, shift range, date range) are built here once.

#include <QString>
#include <optional>
#include <vector>

#include "platform/types/datetime.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

// The date of a date input's text ("31.12.24", blanks as spaces or left
// out): day and month of one or two digits, a two-digit year of 2000..2099;
// nothing when the text is no such date.
std::optional<fiscal::TDateTime> ParseDialogDate(const QString& text);

class TReportRowsForm : public TKalvimoDialog {
 public:
  TReportRowsForm(const char* objectName, const QString& caption, int helpContext, QWidget* parent);

 protected:
  // A row: `label` (empty for none) and the input. The label's accelerator
  // moves the focus to `focus` (null: the input), which is also the first
  // input when this is the first row, unless SetFirstInput says otherwise.
  QWidget* AddRow(const QString& label, QWidget* input, QWidget* focus = nullptr);
  void SetRowVisible(QWidget* input, bool visible);
  // A password, shown as stars and cleared by ClearPasswords.
  QLineEdit* AddPassword(const char* name, const QString& label, int maxLength);
  static constexpr int kInspectorPasswordLength = 5;
  static constexpr int kMaxShift = 9999;
  // PasswordEdit: "Пароль налогового &инспектора:".
  QLineEdit* AddInspectorPassword();
  QLineEdit* AddText(const char* name, const QString& label, int maxLength);
  QCheckBox* AddCheck(const char* name, const QString& caption, bool checked = false);
  // FullReportCheck.
  QCheckBox* AddFullReport(const QString& caption);
  fiscal::service::TPOSNumberEdit* AddNumber(const char* name, const QString& label, int min,
                                             int max, int position);
  // ShiftNEdit: "Номер &смены:" 1..9999, first 1.
  fiscal::service::TPOSNumberEdit* AddShiftNumber();
  // FirstShiftNEdit and LastShiftNEdit.
  void AddShiftRange(int min, int max, int position);
  // FirstDateEdit and LastDateEdit.
  void AddDateRange();
  // Ends the rows with the buttons below them.
  void AddButtons();

  // Clears the password rows (on entry).
  void ClearPasswords();
  // The date range, when there is one: both dates must be dates, the first
  // checked first.
  bool Validate() override;

  QCheckBox* full_ = nullptr;
  fiscal::service::TPOSNumberEdit* firstShift_ = nullptr;
  fiscal::service::TPOSNumberEdit* lastShift_ = nullptr;
  QLineEdit* firstDate_ = nullptr;
  QLineEdit* lastDate_ = nullptr;
  // Set by a Validate that passed.
  fiscal::TDateTime firstDateValue_ = 0;
  fiscal::TDateTime lastDateValue_ = 0;

 private:
  QLineEdit* AddDateEdit(const char* name, const QString& label);

  QFormLayout* rows_;
  bool haveFirst_ = false;
  std::vector<QLineEdit*> passwords_;
};

}  // namespace kalvimo
