#pragma once
// UI services shown with Qt Widgets, for programs that have a user interface.
// Call from the GUI thread only, with a QApplication alive.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/ui_services.h"

namespace fiscal {

QString ToQString(const WideString& text);
WideString FromQString(const QString& text);

// Activates `window` when it still exists, is enabled and visible, and is a
// top-level window of the calling thread.
void ActivateThreadWindow(QWidget* window);

class QtUiServices : public UiServices {
 public:
  QtUiServices() = default;

  // QGuiApplication::applicationDisplayName().
  WideString ApplicationTitle() const override;
  // Application-modal: the other windows take no input while it is shown; the
  // window active before gets the focus back afterwards, also when showing
  // fails.
  int MessageBox(const WideString& text, const WideString& caption, std::uint32_t flags) override;
  std::optional<WideString> AskText(const TextQuestion& question) override;
  std::optional<WideString> AskFileName(const FileQuestion& question) override;
  bool ShowWaitModal(const WaitOptions& options) override;
  std::unique_ptr<ProgressWindow> ShowProgress(const ProgressOptions& options) override;
  std::unique_ptr<WaitWindow> ShowWait(const WaitOptions& options) override;
  // The bar is a progress window of ShowProgress with the button "Отмена".
  void StartProgressBar(const WideString& description, int maximum,
                        std::function<void()> onCancel) override;
  bool StepProgressBar() override;
  void StopProgressBar() override;
  void ProcessMessages() override;

 private:
  std::unique_ptr<ProgressWindow> bar_;
  std::function<void()> barCancel_;
  bool barCancelled_ = false;
};

}  // namespace fiscal
