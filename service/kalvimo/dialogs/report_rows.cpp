/*
 * Builds dialogs out of labelled rows in one form layout and checks the date range when a form has
 * one. The constructor creates the layout, the Add... methods append rows in call order, and
 * AddButtons puts the buttons beneath. AddRow is where these methods meet, so it also picks the
 * first input. The pointers kept by AddShiftRange, AddDateRange and AddFullReport stay null in
 * forms that never call them, and Validate relies on this to tell whether there are dates to
 * check.
 */
#include "service/kalvimo/dialogs/report_rows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

#include "service/pos_number_edit.h"

namespace kalvimo {

namespace {

// Day, month and year under the mask: optional digits for day and month,
// two required for the year; '_' shows a blank.
const QString kDateMask = QStringLiteral("00.00.99;_");
constexpr char16_t kBadDate[] = u"Дата указана неверно!";

// A field of one or two digits (blanks around it allowed); -1 otherwise.
int DateField(QString field, int minDigits) {
  // The mask can leave blanks around a single digit, so " 3" reads as 3. A blank day trims to an
  // empty field, which fails the minimum of one digit.
  field = field.trimmed();
  if (field.size() < minDigits || field.size() > 2) return -1;
  int value = 0;
  for (QChar c : field) {
    // Compared with ASCII digits only, since QChar::isDigit would also accept digits of other
    // scripts.
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

}  // namespace

std::optional<fiscal::TDateTime> ParseDialogDate(const QString& text) {
  const QStringList fields = text.split(u'.');
  // "31.12.24" gives exactly three fields and the year 2024. DateField lets through 0..99, so a
  // day such as 45 passes here and is left to EncodeDate.
  if (fields.size() != 3) return std::nullopt;
  const int day = DateField(fields[0], 1);
  const int month = DateField(fields[1], 1);
  const int year = DateField(fields[2], 2);
  if (day < 0 || month < 0 || year < 0) return std::nullopt;
  return fiscal::EncodeDate(2000 + year, month, day);
}

TReportRowsForm::TReportRowsForm(const char* objectName, const QString& caption, int helpContext,
                                 QWidget* parent)
    : TKalvimoDialog(objectName, caption, helpContext, parent) {
  // Giving the layout this dialog as parent installs it, and AddButtons later fetches it back
  // through layout().
  auto* column = new QVBoxLayout(this);
  rows_ = new QFormLayout;
  column->addLayout(rows_);
}

QWidget* TReportRowsForm::AddRow(const QString& label, QWidget* input, QWidget* focus) {
  // A composite input passes the widget inside it that takes the focus; for a plain one it is the
  // input itself.
  if (focus == nullptr) focus = input;
  if (label.isEmpty()) {
    // Without a label the input spans both columns.
    rows_->addRow(input);
  } else {
    auto* caption = new QLabel(label, this);
    caption->setBuddy(focus);
    rows_->addRow(caption, input);
  }
  // Only the first row sets this, so later rows do not move the initial focus.
  if (!haveFirst_) {
    SetFirstInput(focus);
    haveFirst_ = true;
  }
  return input;
}

void TReportRowsForm::SetRowVisible(QWidget* input, bool visible) {
  // The layout finds the row by its widget, so `input` must be the one given to AddRow, not its
  // `focus`. The label is hidden or shown along with it.
  rows_->setRowVisible(input, visible);
}

QLineEdit* TReportRowsForm::AddText(const char* name, const QString& label, int maxLength) {
  QLineEdit* edit = NewTextEdit(*this, name, maxLength);
  AddRow(label, edit);
  return edit;
}

QLineEdit* TReportRowsForm::AddPassword(const char* name, const QString& label, int maxLength) {
  QLineEdit* edit = AddText(name, label, maxLength);
  ShowAsStars(*edit);
  // Remembered here so that ClearPasswords reaches every password row without the form naming
  // them.
  passwords_.push_back(edit);
  return edit;
}

QLineEdit* TReportRowsForm::AddInspectorPassword() {
  return AddPassword("PasswordEdit", QStringLiteral("Пароль налогового &инспектора:"),
                     kInspectorPasswordLength);
}

QCheckBox* TReportRowsForm::AddCheck(const char* name, const QString& caption, bool checked) {
  auto* box = new QCheckBox(caption, this);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  // The caption belongs to the box, so the row gets no label.
  AddRow(QString(), box);
  return box;
}

QCheckBox* TReportRowsForm::AddFullReport(const QString& caption) {
  full_ = AddCheck("FullReportCheck", caption);
  return full_;
}

fiscal::service::TPOSNumberEdit* TReportRowsForm::AddNumber(const char* name, const QString& label,
                                                            int min, int max, int position) {
  fiscal::service::TPOSNumberEdit* edit = NewNumberEdit(*this, name, min, max, position);
  AddRow(label, edit);
  return edit;
}

fiscal::service::TPOSNumberEdit* TReportRowsForm::AddShiftNumber() {
  return AddNumber("ShiftNEdit", QStringLiteral("Номер &смены:"), 1, kMaxShift, 1);
}

void TReportRowsForm::AddShiftRange(int min, int max, int position) {
  firstShift_ =
      AddNumber("FirstShiftNEdit", QStringLiteral("&Начальный номер смены:"), min, max, position);
  lastShift_ =
      AddNumber("LastShiftNEdit", QStringLiteral("&Конечный номер смены:"), min, max, position);
}

QLineEdit* TReportRowsForm::AddDateEdit(const char* name, const QString& label) {
  QLineEdit* edit = AddText(name, label, 0);
  // The mask fixes the length of the text, so no limit of its own is passed above.
  edit->setInputMask(kDateMask);
  return edit;
}

void TReportRowsForm::AddDateRange() {
  firstDate_ = AddDateEdit("FirstDateEdit", QStringLiteral("&Начальная дата:"));
  lastDate_ = AddDateEdit("LastDateEdit", QStringLiteral("&Конечная дата:"));
}

void TReportRowsForm::AddButtons() {
  // The cast holds because the constructor installed a QVBoxLayout. The buttons go into the outer
  // column, not into the rows.
  static_cast<QVBoxLayout*>(layout())->addLayout(CreateButtons());
}

void TReportRowsForm::ClearPasswords() {
  for (QLineEdit* edit : passwords_) edit->clear();
}

bool TReportRowsForm::Validate() {
  // AddDateRange sets both date pointers together, so testing one is enough.
  if (firstDate_ == nullptr) return true;
  const auto first = ParseDialogDate(firstDate_->text());
  if (!first) return Refuse(firstDate_, kBadDate);
  const auto last = ParseDialogDate(lastDate_->text());
  if (!last) return Refuse(lastDate_, kBadDate);
  // Stored only after both texts have parsed, so a refused range leaves the values of the last
  // accepted one.
  firstDateValue_ = *first;
  lastDateValue_ = *last;
  return true;
}

}  // namespace kalvimo
