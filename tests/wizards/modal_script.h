#pragma once
// Drives the modal windows of a test while a modal loop runs: a timer polls
// the top modal window and runs the script's steps in order, each until it
// answers true. A script that has not finished by its deadline closes every
// modal window, so a stuck test fails fast instead of hanging.

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QFont;
class QTabWidget;
class QWidget;

namespace fiscal::automation {
class Variant;
}

namespace quillon::wizards::test {

class TModalScript {
 public:
  // A step sees the top modal window; true: done, on to the next step. A
  // step posts its clicks (Click) rather than making them, so no step blocks
  // in a nested modal loop.
  using Step = std::function<bool(QWidget* top)>;

  explicit TModalScript(std::vector<Step> steps,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20));
  ~TModalScript();

  bool Finished() const noexcept { return next_ == steps_.size(); }
  // Empty, or what went wrong (the step that timed out).
  const std::string& Failure() const noexcept { return failure_; }

 private:
  void Tick();

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::chrono::milliseconds deadline_;
  QElapsedTimer elapsed_;
  QTimer timer_;
  std::string failure_;
};

// The wizard's main form when it is the top modal window; otherwise null.
QWidget* WizardForm(QWidget* top);
// Posts a click of the named button of `window`; false when there is none
// or it is disabled.
bool Click(QWidget* window, const char* name);
// The texts of the labels of a dialog other than the wizard form, joined by
// "\n"; empty for the wizard form or a window without labels.
std::string DialogText(QWidget* top);
// Posts a click on the first push button of a dialog other than the form.
void CloseDialog(QWidget* top);

// The form's tab control; posts a change of its tab, as a click does (the
// read of the tab may open a dialog).
QTabWidget* WizardTabs(QWidget* form);
void SelectWizardTab(QWidget* form, int index);

// True while a progress window is shown: a read or write is under way (it
// lets the event loop run once when it opens).
bool WizardBusy();

// A step on the wizard form: waits until `ready` holds, then runs `act`.
TModalScript::Step OnForm(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> act);
TModalScript::Step OnForm(std::function<void(QWidget*)> act);

// Loads the plug-in file as the driver does, runs its WizardShow over
// `driver` while `steps` play the user, and unloads it as soon as WizardShow
// returns; what goes wrong fails the running test.
void RunPlugin(const char* plugin, bool readOnly, const QFont& font,
               fiscal::automation::Variant& driver, std::vector<TModalScript::Step> steps);

}  // namespace quillon::wizards::test
