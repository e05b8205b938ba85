#pragma once
// The process's one progress bar window, for operations that step a count
// of records: StartProgressBar makes and shows it with the thread's other
// windows disabled, StepProgressBar advances it, StopProgressBar frees it
// and gives the windows and the focus back.
//
// GUI thread only.

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

#include "driver/common/qt/qel_modal_form.h"
#include "platform/text/text.h"

namespace quillon {

class TfrmProgress : public TQelForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 241;
  static constexpr int kClientHeight = 85;

  TfrmProgress();
  ~TfrmProgress() override;

  QProgressBar* Gauge() const { return gauge_; }
  QLabel* Description() const { return description_; }
  QPushButton* btnBreak() const { return break_; }

  // Set between StartProgressBar and StopProgressBar.
  QWidget* PreviousWindow() const;
  std::vector<QWidget*> DisabledWindows() const;

 private:
  friend void StartProgressBar(const QFont*, const fiscal::WideString&, int, TNotifyEvent);
  friend void StopProgressBar();

  QProgressBar* gauge_;
  QLabel* description_;
  QPushButton* break_;
  std::optional<TQelDisabledTaskWindows> taskWindows_;
};

// The form between StartProgressBar and StopProgressBar, else none.
TfrmProgress* ProgressForm();

// Makes the form (a form still shown is stopped first): `font`'s attributes
// when one is given, gauge 0 of `maximum`, the description, `onCancel` as
// the click handler of "Отмена"; then disables the thread's other windows,
// shows the form and serves pending events.
void StartProgressBar(const QFont* font, const fiscal::WideString& description, int maximum,
                      TNotifyEvent onCancel);
// With a form: the gauge one further, pending events served; false once
// "Отмена" has been pressed (or the bar was stopped meanwhile). Without one:
// pending events served, true.
bool StepProgressBar();
// Hides and frees the form, enables the windows it disabled and activates
// the window that was active before it. Nothing without a form.
void StopProgressBar();

}  // namespace quillon
