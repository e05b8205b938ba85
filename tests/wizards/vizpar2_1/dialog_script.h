#pragma once
// Drives a modal settings dialog from a timer while it runs its own loop:
// each tick finds the open dialog and runs the next step once that step's
// condition holds. A deadline closes whatever dialog is still open, so a
// test never waits on the modal loop for longer than that.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <vector>

namespace quillon::wizards::test {

class DialogScript {
 public:
  // A step: false while its condition does not hold yet, true once done.
  using Step = std::function<bool(QDialog& dialog)>;

  DialogScript(std::vector<Step> steps, int deadlineMs)
      : steps_(std::move(steps)), deadlineMs_(deadlineMs) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(20);
  }

  bool TimedOut() const noexcept { return timedOut_; }
  bool Done() const noexcept { return next_ == steps_.size(); }
  std::size_t StepsDone() const noexcept { return next_; }

  // Common steps.
  static bool TabsShown(QDialog& d) {
    const auto* tabs = d.findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
    return tabs != nullptr && tabs->isVisible();
  }
  static Step Click(const char* button) {
    return [button](QDialog& d) {
      auto* b = d.findChild<QPushButton*>(QString::fromLatin1(button));
      if (b == nullptr || !b->isVisible() || !b->isEnabled()) return false;
      b->click();
      return true;
    };
  }

 private:
  void Tick() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (clock_.elapsed() > deadlineMs_) {
      timedOut_ = true;
      timer_.stop();
      if (dialog != nullptr) dialog->done(QDialog::Rejected);
      return;
    }
    if (dialog == nullptr || dialog->objectName() != QStringLiteral("frmWizard21")) return;
    if (next_ < steps_.size() && steps_[next_](*dialog)) ++next_;
  }

  std::vector<Step> steps_;
  int deadlineMs_;
  std::size_t next_ = 0;
  bool timedOut_ = false;
  QElapsedTimer clock_;
  QTimer timer_;
};

}  // namespace quillon::wizards::test
