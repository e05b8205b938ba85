#pragma once
// The progress window of the driver's long operations: a status line, a
// gauge and an optional button, shown without a modal loop while the thread's
// other windows are disabled. Each step serves pending events, so a press of
// the button is seen at the next CheckCancel.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "driver/common/qt/qel_modal_form.h"
#include "platform/text/text.h"

namespace quillon {

class TQelProgressForm : public TQelModalForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 382;
  static constexpr int kClientHeight = 96;

  // The gauge's range is min..max and the caption the application's title.
  // An empty button caption hides the button; otherwise it shows that
  // caption, and a click runs `onButtonClick`, or without a handler sets the
  // modal result mrCancel (seen by CheckCancel).
  static std::unique_ptr<TQelProgressForm> CreateProgress(int min, int max,
                                                          const fiscal::WideString& buttonCaption,
                                                          TNotifyEvent onButtonClick);
  // CreateProgress, then shown (not modally).
  static std::unique_ptr<TQelProgressForm> CreateShow(int min, int max,
                                                      const fiscal::WideString& buttonCaption,
                                                      TNotifyEvent onButtonClick);

  int Position() const noexcept { return position_; }
  // The gauge's filled width in pixels at its last repaint.
  int FilledWidth() const noexcept { return filledWidth_; }

  // Position := position; the gauge is set (and repainted) only when its
  // filled width changes; then pending events are served.
  void SetPosition(int position);
  // SetPosition(Position + 1); true while Position is below the maximum.
  bool StepIt();
  void SetStatus(const fiscal::WideString& text);

 private:
  TQelProgressForm(int min, int max, const fiscal::WideString& buttonCaption,
                   TNotifyEvent onButtonClick);
  // The gauge's width x (position - min) / (max - min), inside 0..width; an
  // empty range is full from its maximum on.
  int FilledWidthAt(int position) const;

  QLabel* status_;
  QProgressBar* gauge_;
  QPushButton* button_;
  QTimer* timer_;
  int position_ = 0;
  int filledWidth_ = 0;
};

}  // namespace quillon
