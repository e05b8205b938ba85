/*
 * Shows the progress of a long operation that runs on the GUI thread. The operation calls
 * SetPosition, StepIt or SetStatus, and each of them serves pending events so that the window
 * repaints and the button responds. A click is either passed to the caller's handler or recorded
 * as mrCancel for CheckCancel. The exact position is kept apart from the gauge, whose value
 * changes only when more or fewer pixels would be filled.
 */
#include "driver/common/qt/qel_progress_form.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

TQelProgressForm::TQelProgressForm(int min, int max, const fiscal::WideString& buttonCaption,
                                   TNotifyEvent onButtonClick)
    : TQelModalForm(kClientWidth, kClientHeight, ApplicationTitle()),
      status_(new QLabel(this)),
      gauge_(new QProgressBar(this)),
      button_(AddButton("btnButton", QStringLiteral("Отмена"), 151, 62, 80, 25)),
      timer_(new QTimer(this)) {
  status_->setObjectName(QStringLiteral("lblStatus"));
  status_->setGeometry(5, 8, 373, 16);
  status_->setTextFormat(Qt::PlainText);
  gauge_->setObjectName(QStringLiteral("Gauge"));
  gauge_->setGeometry(5, 26, 373, 28);
  gauge_->setRange(min, max);
  gauge_->setValue(gauge_->minimum());
  timer_->setObjectName(QStringLiteral("Timer"));
  SetCancelButton(button_);
  SetDefaultButton(button_);
  if (buttonCaption.empty()) {
    // A hidden button also turns off Escape, since reject() clicks the cancel button only when it
    // is visible.
    button_->hide();
  } else {
    button_->setText(fiscal::ToQString(buttonCaption));
    // With a handler the button's own result stays mrNone, so CheckCancel does not report its
    // clicks; the handler has to act on them.
    if (onButtonClick)
      OnClick(button_, std::move(onButtonClick));
    else
      SetButtonModalResult(button_, mrCancel);
  }
}

std::unique_ptr<TQelProgressForm> TQelProgressForm::CreateProgress(
    int min, int max, const fiscal::WideString& buttonCaption, TNotifyEvent onButtonClick) {
  return std::unique_ptr<TQelProgressForm>(
      new TQelProgressForm(min, max, buttonCaption, std::move(onButtonClick)));
}

std::unique_ptr<TQelProgressForm> TQelProgressForm::CreateShow(
    int min, int max, const fiscal::WideString& buttonCaption, TNotifyEvent onButtonClick) {
  auto form = CreateProgress(min, max, buttonCaption, std::move(onButtonClick));
  form->show();
  return form;
}

int TQelProgressForm::FilledWidthAt(int position) const {
  // Worked in 64 bits because the product can exceed an int: 373 pixels times position 10000000 is
  // 3730000000. For a range of 0..200, position 50 gives 373 * 50 / 200 = 93 pixels.
  const std::int64_t width = gauge_->width();
  const std::int64_t min = gauge_->minimum();
  const std::int64_t range = static_cast<std::int64_t>(gauge_->maximum()) - min;
  if (range <= 0) return position >= gauge_->maximum() ? static_cast<int>(width) : 0;
  const std::int64_t filled = width * (static_cast<std::int64_t>(position) - min) / range;
  return static_cast<int>(std::clamp<std::int64_t>(filled, 0, width));
}

void TQelProgressForm::SetPosition(int position) {
  position_ = position;
  const int filled = FilledWidthAt(position);
  // In a range of 0..10000 over 373 pixels, positions 1 to 26 all give 0 and the gauge is first
  // set at 27. Its value can therefore lag behind position_.
  if (filled != filledWidth_) {
    filledWidth_ = filled;
    gauge_->setValue(std::clamp(position, gauge_->minimum(), gauge_->maximum()));
  }
  // Served even when the gauge did not change, or clicks would wait for the next filled pixel.
  QCoreApplication::processEvents();
}

bool TQelProgressForm::StepIt() {
  // Stays at INT_MAX, as adding 1 there would overflow. Starting from 0 with a maximum of 3, the
  // calls return true, true and false.
  SetPosition(position_ < INT_MAX ? position_ + 1 : position_);
  return position_ < gauge_->maximum();
}

void TQelProgressForm::SetStatus(const fiscal::WideString& text) {
  status_->setText(fiscal::ToQString(text));
  QCoreApplication::processEvents();
}

}  // namespace quillon
