/*
 * Connects the abstract UI requests of core code to the driver's Qt forms. Progress and wait
 * requests create a form, fill in its texts and return a small adapter that forwards each call to
 * it. The adapter owns the form, so destroying it closes the form and enables the windows the form
 * had disabled. Progress bar requests go to free functions, and the modal wait returns only after
 * its form has closed.
 */
#include "driver/common/qt/qel_ui_services.h"

#include "driver/common/qt/common_progress_bar.h"
#include "driver/common/qt/qel_progress_form.h"
#include "driver/common/qt/qel_wait_form.h"

namespace quillon {

namespace {

void SetCaption(QWidget& form, const fiscal::WideString& caption) {
  // An empty caption keeps the application title that the form gave itself when it was created.
  if (!caption.empty()) form.setWindowTitle(fiscal::ToQString(caption));
}

class ProgressFormWindow : public fiscal::ProgressWindow {
 public:
  explicit ProgressFormWindow(std::unique_ptr<TQelProgressForm> form) : form_(std::move(form)) {}
  void SetPosition(int position) override { form_->SetPosition(position); }
  bool StepIt() override { return form_->StepIt(); }
  void SetStatus(const fiscal::WideString& text) override { form_->SetStatus(text); }
  bool CheckCancel() override { return form_->CheckCancel(); }

 private:
  std::unique_ptr<TQelProgressForm> form_;
};

class WaitFormWindow : public fiscal::WaitWindow {
 public:
  explicit WaitFormWindow(std::unique_ptr<TQelWaitForm> form) : form_(std::move(form)) {}
  void SetDescription(const fiscal::WideString& text) override { form_->SetDescription(text); }
  bool CheckCancel() override { return form_->CheckCancel(); }

 private:
  std::unique_ptr<TQelWaitForm> form_;
};

std::unique_ptr<TQelWaitForm> WaitFormFor(const fiscal::WaitOptions& options, bool show) {
  // No click handler is passed: the button already carries mrCancel, which is what CheckCancel
  // looks for.
  auto form = show ? TQelWaitForm::CreateShow(aviFindFile, nullptr, options.buttonCaption)
                   : TQelWaitForm::CreateWait(aviFindFile, nullptr, options.buttonCaption);
  SetCaption(*form, options.caption);
  form->SetDescription(options.description);
  return form;
}

}  // namespace

bool TQelUiServices::ShowWaitModal(const fiscal::WaitOptions& options) {
  // Created without being shown, because ShowModal shows it once the texts are in place.
  auto form = WaitFormFor(options, false);
  bool pressed = false;
  // ShowModal's result cannot tell a click from a closed window, as both give mrCancel, hence the
  // separate flag. The form's own slot was connected earlier and ends the loop, yet this one still
  // runs within the same click, before exec() returns. Escape counts as a press too, because it
  // clicks the button.
  QObject::connect(form->btnButton(), &QPushButton::clicked, form.get(),
                   [&pressed] { pressed = true; });
  form->ShowModal();
  return pressed;
}

std::unique_ptr<fiscal::ProgressWindow> TQelUiServices::ShowProgress(
    const fiscal::ProgressOptions& options) {
  // Without a handler the form gives its button mrCancel, so a press reaches the caller through
  // the adapter's CheckCancel.
  auto form = TQelProgressForm::CreateShow(options.minimum, options.maximum, options.buttonCaption,
                                           nullptr);
  SetCaption(*form, options.caption);
  form->SetStatus(options.status);
  return std::make_unique<ProgressFormWindow>(std::move(form));
}

std::unique_ptr<fiscal::WaitWindow> TQelUiServices::ShowWait(const fiscal::WaitOptions& options) {
  return std::make_unique<WaitFormWindow>(WaitFormFor(options, true));
}

void TQelUiServices::StartProgressBar(const fiscal::WideString& description, int maximum,
                                      std::function<void()> onCancel) {
  quillon::StartProgressBar(nullptr, description, maximum, std::move(onCancel));
}

// The qualification matters: inside this class the bare name means the member, which would call
// itself without end.
bool TQelUiServices::StepProgressBar() { return quillon::StepProgressBar(); }

void TQelUiServices::StopProgressBar() { quillon::StopProgressBar(); }

}  // namespace quillon
