/*
 * Shows a wait window with a description, an optional button and a drawn animation. A timer
 * advances the animation's frame and asks for a repaint, which happens only while events are
 * served: by ShowModal's loop, or through CheckCancel and SetDescription when the form is shown
 * without one. A button press is recorded as mrCancel by the base form before the caller's handler
 * runs.
 */
#include "driver/common/qt/qel_wait_form.h"

#include <QCoreApplication>
#include <QPainter>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

// ---- TQelAnimate -----------------------------------------------------------------

TQelAnimate::TQelAnimate(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Wraps from kFrames - 1 back to 0, so frame_ always matches one of the dots drawn by
    // paintEvent.
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

void TQelAnimate::SetActive(bool active) {
  if (active) {
    timer_.start();
  } else {
    timer_.stop();
    // The remainder keeps the resting frame inside the ring even if the stop frame is kFrames or
    // more. Starting again goes on from whichever frame is current.
    frame_ = stopFrame_ % kFrames;
  }
  update();
}

void TQelAnimate::paintEvent(QPaintEvent*) {
  // Any value other than aviNone draws the same ring; the kind of animation makes no difference
  // here.
  if (commonAVI_ == aviNone) return;
  // A ring of dots, the current one dark.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // The dots have a radius of 4, so an inset of 6 leaves 2 pixels to the nearer edge. At 77 by 63
  // the ring's radius is 63 / 2 - 6 = 25.5.
  const double radius = std::min(width(), height()) / 2.0 - 6;
  for (int i = 0; i < kFrames; ++i) {
    // Saved and restored for each dot, since translate and rotate add to the current transform and
    // would otherwise pile up. Dot 0 is at the top and the rest follow clockwise.
    painter.save();
    painter.translate(centre);
    painter.rotate(360.0 * i / kFrames);
    painter.setPen(Qt::NoPen);
    painter.setBrush(i == frame_ ? palette().color(QPalette::WindowText)
                                 : palette().color(QPalette::Mid));
    painter.drawEllipse(QPointF(0, -radius), 4, 4);
    painter.restore();
  }
}

// ---- TQelWaitForm ----------------------------------------------------------------

TQelWaitForm::TQelWaitForm(TCommonAVI animation, TNotifyEvent onButtonClick,
                           const fiscal::WideString& buttonCaption)
    : TQelModalForm(kClientWidth, kClientHeight, QStringLiteral("WaitForm")),
      animate_(new TQelAnimate(this)),
      description_(new QLabel(this)),
      button_(AddButton("btnButton", QString(), 113, 68, 100, 25, mrCancel)) {
  animate_->setObjectName(QStringLiteral("Animate"));
  animate_->setGeometry(8, 4, 77, 63);
  animate_->SetStopFrame(8);
  description_->setObjectName(QStringLiteral("lblDescription"));
  description_->setGeometry(88, 12, 233, 47);
  description_->setWordWrap(true);
  description_->setTextFormat(Qt::PlainText);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetCancelButton(button_);
  SetDefaultButton(button_);

  // Replaces the title passed to the base constructor.
  setWindowTitle(ApplicationTitle());
  if (buttonCaption.empty()) {
    button_->hide();
  } else {
    button_->setText(fiscal::ToQString(buttonCaption));
    // The button keeps its mrCancel with or without a handler, so CheckCancel reports a press in
    // both cases. OnClick ignores an empty handler.
    OnClick(button_, std::move(onButtonClick));
  }
  animate_->SetCommonAVI(animation);
  animate_->SetActive(true);
}

std::unique_ptr<TQelWaitForm> TQelWaitForm::CreateWait(TCommonAVI animation,
                                                       TNotifyEvent onButtonClick,
                                                       const fiscal::WideString& buttonCaption) {
  return std::unique_ptr<TQelWaitForm>(
      new TQelWaitForm(animation, std::move(onButtonClick), buttonCaption));
}

std::unique_ptr<TQelWaitForm> TQelWaitForm::CreateShow(TCommonAVI animation,
                                                       TNotifyEvent onButtonClick,
                                                       const fiscal::WideString& buttonCaption) {
  auto form = CreateWait(animation, std::move(onButtonClick), buttonCaption);
  form->show();
  return form;
}

void TQelWaitForm::SetDescription(const fiscal::WideString& text) {
  description_->setText(fiscal::ToQString(text));
  // Before the form is shown there is nothing to repaint, so the text is just stored. Once it is
  // visible, serving events draws the new text at once, even if the caller goes straight back to
  // work.
  if (isVisible()) QCoreApplication::processEvents();
}

}  // namespace quillon
