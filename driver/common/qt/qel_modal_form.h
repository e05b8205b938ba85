#pragma once
// The base of the driver's forms: TQelForm gives a dialog the platform
// form's modal results, default and cancel buttons; TQelModalForm keeps the
// thread's other windows disabled from its creation to its destruction, so
// that it behaves modally even when it is shown without a modal loop.
//
// GUI thread only.

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <vector>

namespace quillon {

// A click handler.
using TNotifyEvent = std::function<void()>;

// The application's title, the caption of the progress and wait forms.
QString ApplicationTitle();

// Modal results, numbered as the platform's.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TQelForm : public QDialog {
  Q_OBJECT

 public:
  // A dialog of a fixed client size, without border icons.
  TQelForm(int clientWidth, int clientHeight, const QString& caption);
  ~TQelForm() override;

  int ModalResult() const noexcept { return modalResult_; }
  // While ShowModal runs, a result other than mrNone closes the form.
  void SetModalResult(int result);
  // Shows the form and serves events until its modal result is set (or the
  // window is closed: mrCancel); returns the result.
  int ShowModal();

 protected:
  // A button named `name` with its caption and place. A click first sets
  // the form's modal result to the button's (unless that is mrNone), then
  // runs the click handlers connected after it.
  QPushButton* AddButton(const char* name, const QString& caption, int x, int y, int width,
                         int height, int modalResult = mrNone);
  static void SetButtonModalResult(QPushButton* button, int modalResult);
  // Runs `handler` (when there is one) on each click, after the modal result.
  void OnClick(QPushButton* button, TNotifyEvent handler);
  // Escape clicks the cancel button when it can be used; Enter the default
  // button (QDialog's own handling).
  void SetCancelButton(QPushButton* button) { cancelButton_ = button; }
  void SetDefaultButton(QPushButton* button);

  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int modalResult_ = mrNone;
  bool inModalLoop_ = false;
  QPointer<QPushButton> cancelButton_;
};

// Disables every other visible and enabled top-level window of the calling
// thread and remembers the window that was active. Restore (or the
// destructor) enables exactly those that still exist and activates the
// remembered one again (ActivateThreadWindow).
class TQelDisabledTaskWindows {
 public:
  explicit TQelDisabledTaskWindows(const QWidget* except);
  // The same, remembering `previous` in place of the active window.
  TQelDisabledTaskWindows(const QWidget* except, QWidget* previous);
  ~TQelDisabledTaskWindows() { Restore(); }
  TQelDisabledTaskWindows(const TQelDisabledTaskWindows&) = delete;
  TQelDisabledTaskWindows& operator=(const TQelDisabledTaskWindows&) = delete;

  void Restore();
  QWidget* PreviousWindow() const { return previous_.data(); }
  std::vector<QWidget*> DisabledWindows() const;

 private:
  QPointer<QWidget> previous_;
  std::vector<QPointer<QWidget>> disabled_;
  bool restored_ = false;
};

class TQelModalForm : public TQelForm {
  Q_OBJECT

 public:
  // Remembers the active window, then disables every other top-level window
  // of the thread.
  TQelModalForm(int clientWidth, int clientHeight, const QString& caption);
  // Hides the form, enables the windows its creation disabled and activates
  // the window that was active before.
  ~TQelModalForm() override;

  QWidget* PreviousWindow() const { return taskWindows_.PreviousWindow(); }
  std::vector<QWidget*> DisabledWindows() const { return taskWindows_.DisabledWindows(); }

  // Serves pending events; true when a button has set the modal result
  // mrCancel since the last call (the result is reset, so a press is
  // reported once).
  bool CheckCancel();

 private:
  TQelDisabledTaskWindows taskWindows_;
};

}  // namespace quillon
