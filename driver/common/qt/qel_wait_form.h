#pragma once
// The wait window: a busy indicator, a description and an optional button,
// shown without a modal loop (the thread's other windows disabled) or
// modally.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "driver/common/qt/qel_modal_form.h"
#include "platform/text/text.h"

namespace quillon {

// The platform's common animations, in its order.
enum TCommonAVI {
  aviNone,
  aviFindFolder,
  aviFindFile,
  aviFindComputer,
  aviCopyFiles,
  aviCopyFile,
  aviRecycleFile,
  aviEmptyRecycle,
  aviDeleteFile,
};

// A busy indicator standing in for the platform's animation control: while
// active it turns; inactive it shows its stop frame.
class TQelAnimate : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrames = 8;

  explicit TQelAnimate(QWidget* parent);

  TCommonAVI CommonAVI() const noexcept { return commonAVI_; }
  void SetCommonAVI(TCommonAVI animation) { commonAVI_ = animation; }
  bool Active() const noexcept { return timer_.isActive(); }
  void SetActive(bool active);
  int StopFrame() const noexcept { return stopFrame_; }
  void SetStopFrame(int frame) { stopFrame_ = frame; }
  int Frame() const noexcept { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TCommonAVI commonAVI_ = aviNone;
  int stopFrame_ = 0;
  int frame_ = 0;
  QTimer timer_;
};

class TQelWaitForm : public TQelModalForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 326;
  static constexpr int kClientHeight = 98;

  // The caption the application's title; with a button caption the button
  // shows it and a click runs `onButtonClick` and sets the modal result
  // mrCancel; without one the button is hidden. The animation plays.
  static std::unique_ptr<TQelWaitForm> CreateWait(TCommonAVI animation, TNotifyEvent onButtonClick,
                                                  const fiscal::WideString& buttonCaption);
  // CreateWait, then shown (not modally).
  static std::unique_ptr<TQelWaitForm> CreateShow(TCommonAVI animation, TNotifyEvent onButtonClick,
                                                  const fiscal::WideString& buttonCaption);

  // Shown as it is ("&" too); pending events are served when the form is
  // visible.
  void SetDescription(const fiscal::WideString& text);

  QPushButton* btnButton() const { return button_; }

 private:
  TQelWaitForm(TCommonAVI animation, TNotifyEvent onButtonClick,
               const fiscal::WideString& buttonCaption);

  TQelAnimate* animate_;
  QLabel* description_;
  QPushButton* button_;
};

}  // namespace quillon
