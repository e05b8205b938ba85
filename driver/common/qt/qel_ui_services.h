#pragma once
// The driver's UI services for programs with Qt Widgets: the progress,
// progress-bar and wait requests of core code show the driver's own forms
// (TQelProgressForm, TfrmProgress, TQelWaitForm); everything else is the
// platform's Qt services. GUI thread only.

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

class TQelUiServices : public fiscal::QtUiServices {
 public:
  // TQelWaitForm with the file-search animation, shown modally; true when
  // its button closed it.
  bool ShowWaitModal(const fiscal::WaitOptions& options) override;
  // TQelProgressForm: its button, when it has one, reports through
  // CheckCancel.
  std::unique_ptr<fiscal::ProgressWindow> ShowProgress(
      const fiscal::ProgressOptions& options) override;
  // TQelWaitForm with the file-search animation, shown without a modal loop.
  std::unique_ptr<fiscal::WaitWindow> ShowWait(const fiscal::WaitOptions& options) override;
  // TfrmProgress: StartProgressBar, StepProgressBar, StopProgressBar.
  void StartProgressBar(const fiscal::WideString& description, int maximum,
                        std::function<void()> onCancel) override;
  bool StepProgressBar() override;
  void StopProgressBar() override;
};

}  // namespace quillon
