#include "wizards/pages/date_picker.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>

#include "platform/sysutils/exceptions.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace quillon::wizards {

TCheckedDatePicker::TCheckedDatePicker(QWidget* parent)
    : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(check_);
  layout->addWidget(edit_, 1);
  edit_->setCalendarPopup(true);
  edit_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  edit_->setDate(QDate::currentDate());
  edit_->setEnabled(false);
  setFocusProxy(edit_);
  connect(check_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
  connect(check_, &QCheckBox::clicked, this, &TCheckedDatePicker::changed);
  connect(edit_, &QDateEdit::dateChanged, this, &TCheckedDatePicker::changed);
}

void TCheckedDatePicker::SetCheckedSilent(bool checked) {
  const QSignalBlocker blocker(this);
  check_->setChecked(checked);
}

void TCheckedDatePicker::SetDateSilent(const QDate& date) {
  const QSignalBlocker blocker(edit_);
  edit_->setDate(date);
}

QString TCheckedDatePicker::Text() const {
  return Checked() ? QLocale().toString(Date(), QLocale::ShortFormat) : QString();
}

void TCheckedDatePicker::SetTextSilent(const QString& text) {
  if (text.isEmpty()) {
    SetCheckedSilent(false);
    return;
  }
  const QDate date = QLocale().toDate(text, QLocale::ShortFormat);
  if (!date.isValid()) {
    throw fiscal::Exception(u"\"" + fiscal::FromQString(text) + u"\" — не дата");
  }
  SetDateSilent(date);
  SetCheckedSilent(true);
}

}  // namespace quillon::wizards
