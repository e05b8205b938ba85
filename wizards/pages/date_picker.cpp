/*
 * Joins a check box and a date field into one text value: the date when checked, empty when not.
 * Text that is no valid date is kept in unread_ and returned unchanged until the user edits
 * something.
 */
#include "wizards/pages/date_picker.h"

#include <QHBoxLayout>
#include <QSignalBlocker>


namespace quillon::wizards {

TCheckedDatePicker::TCheckedDatePicker(QWidget* parent)
    : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(check_);
  layout->addWidget(edit_, 1);
  edit_->setCalendarPopup(true);
  edit_->setDisplayFormat(DateFormat());
  edit_->setDate(QDate::currentDate());
  edit_->setEnabled(false);
  setFocusProxy(edit_);
  connect(check_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
  const auto userChange = [this] {
    unread_.clear();
    emit changed();
  };
  // Unlike toggled, clicked is not emitted by setChecked(), so ticking the box from code is no
  // user change.
  connect(check_, &QCheckBox::clicked, this, userChange);
  connect(edit_, &QDateEdit::dateChanged, this, userChange);
}

void TCheckedDatePicker::SetCheckedSilent(bool checked) {
  // Blocks the picker, not check_, whose toggled signal must still enable or disable edit_.
  const QSignalBlocker blocker(this);
  check_->setChecked(checked);
}

void TCheckedDatePicker::SetDateSilent(const QDate& date) {
  // Otherwise dateChanged would run userChange and emit changed.
  const QSignalBlocker blocker(edit_);
  edit_->setDate(date);
}

QString TCheckedDatePicker::DateFormat() { return QStringLiteral("dd.MM.yyyy"); }

QString TCheckedDatePicker::Text() const {
  if (!unread_.isEmpty()) return unread_;
  return Checked() ? Date().toString(DateFormat()) : QString();
}

void TCheckedDatePicker::SetTextSilent(const QString& text) {
  unread_.clear();
  const QDate date = QDate::fromString(text, DateFormat());
  if (text.isEmpty() || !date.isValid()) {
    SetCheckedSilent(false);
    // A 31st of February, say, unticks the box, yet Text() still returns it.
    unread_ = text;
    return;
  }
  SetDateSilent(date);
  SetCheckedSilent(true);
}

}  // namespace quillon::wizards
