#pragma once
// What the wizards show besides their own forms: the error dialog, the
// progress dialog and the selection of the settings to export. Programs show
// the Qt forms; tests install a TScriptedWizardUi, which records every
// request and answers from a queue without ever blocking.
//
// GUI thread only. The current instance is process-wide for the library that
// holds this unit.

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "wizards/common/wizard_controls.h"
#include "wizards/common/wizard_page.h"

namespace quillon::wizards {

// The caption of every dialog the wizards show.
QString WizardCaption();

// One node of the selection tree, in the order the nodes are added: a parent
// always comes before its children.
struct TSelectionNode {
  QString name;
  int parent = -1;  // index of the parent node; -1 for a top-level node
  // A tree state (TTreeState): as the dialog starts, and
  // after OK as the user left it.
  int state = kStateChecked;
};
using TSelectionTree = std::vector<TSelectionNode>;

class TWizardUi {
 public:
  virtual ~TWizardUi() = default;

  // The modal error dialog with the wizards' caption.
  virtual void ShowError(const QString& text) = 0;
  // The progress dialog (one at a time: showing it again replaces the one
  // shown), its bar at 0 of `steps`; the other windows take no input while
  // it is shown.
  virtual void ShowProgress(const QString& caption, const QString& text, int steps) = 0;
  // One step of the bar; nothing without a progress dialog.
  virtual void StepProgress() = 0;
  // Closes the progress dialog; nothing without one.
  virtual void HideProgress() = 0;
  // The modal selection of the settings to export (`exporting`) or import:
  // the tree with the states of `nodes`; true on OK, with the states chosen
  // in `nodes`. On cancel `nodes` is left as it was.
  virtual bool SelectSettings(TSelectionTree& nodes, bool exporting) = 0;
};

// The current instance; never null. Without one installed: the Qt forms.
TWizardUi& CurrentWizardUi();
// Installs `ui` (nullptr: the Qt forms again) and returns the one installed
// before (nullptr for the Qt forms). The caller keeps ownership.
TWizardUi* SetCurrentWizardUi(TWizardUi* ui);

// Installs an instance for a scope and puts the previous one back.
class ScopedWizardUi {
 public:
  explicit ScopedWizardUi(TWizardUi& ui) : previous_(SetCurrentWizardUi(&ui)) {}
  ~ScopedWizardUi() { SetCurrentWizardUi(previous_); }
  ScopedWizardUi(const ScopedWizardUi&) = delete;
  ScopedWizardUi& operator=(const ScopedWizardUi&) = delete;

 private:
  TWizardUi* previous_;
};

// Through the current instance; they raise nothing.
void ShowWizardError(const QString& text) noexcept;
void ShowWizardProgress(const QString& caption, const QString& text, int steps) noexcept;
void StepWizardProgress() noexcept;
void HideWizardProgress() noexcept;

// The message of an exception as the wizards show it.
QString ExceptionText(const std::exception& e);
// Inside a catch block: the caught exception's message in the error dialog,
// followed by "!" unless `appendExclamation` is false.
void ShowCaughtWizardError(bool appendExclamation = true) noexcept;

// The page list's progress over the current instance.
class TWizardUiProgress final : public IWizardProgress {
 public:
  void Begin(const QString& caption, const QString& text, int steps) override;
  void Step() override;
  void End() override;
};
IWizardProgress& WizardUiProgress();

// Records every request; answers the selections from a queue (an empty queue
// cancels). Never blocks.
class TScriptedWizardUi : public TWizardUi {
 public:
  enum class Kind { Error, Progress, Selection };

  struct Request {
    Kind kind = Kind::Error;
    QString caption;         // progress
    QString text;            // error text, progress text
    int steps = 0;           // progress: the steps it was shown with
    int stepped = 0;         // progress: StepProgress calls while it was shown
    bool closed = false;     // progress: hidden (or replaced)
    bool exporting = false;  // selection
    TSelectionTree offered;  // selection: the tree as it was offered
    bool accepted = false;   // selection: answered OK
  };

  // OK, node i taking states[i] (nodes beyond the list keep theirs).
  void QueueSelection(std::vector<int> states);
  // OK with the tree as offered.
  void QueueSelectionOk();
  void QueueSelectionCancel();

  const std::vector<Request>& Requests() const noexcept { return requests_; }
  // The texts of the error requests, in order.
  std::vector<QString> Errors() const;
  // The last progress request; null when there was none.
  const Request* LastProgress() const;
  // Steps made while no progress dialog was shown.
  int StraySteps() const noexcept { return straySteps_; }
  std::size_t PendingSelections() const noexcept { return selections_.size(); }
  void Clear();

  void ShowError(const QString& text) override;
  void ShowProgress(const QString& caption, const QString& text, int steps) override;
  void StepProgress() override;
  void HideProgress() override;
  bool SelectSettings(TSelectionTree& nodes, bool exporting) override;

 private:
  // nullopt: cancel; an empty list: the tree as offered.
  std::deque<std::optional<std::vector<int>>> selections_;
  std::vector<Request> requests_;
  std::optional<std::size_t> openProgress_;
  int straySteps_ = 0;
};

}  // namespace quillon::wizards
