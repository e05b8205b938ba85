/*
 * Routes the wizards' errors, progress and selection requests to one replaceable object, the Qt
 * forms unless another is installed. The free functions look that object up at each call and
 * swallow what it throws, so they can be used in noexcept code and in catch blocks. The scripted
 * implementation appends each error, progress and selection request to a list and takes selection
 * answers from the front of a queue. The index of the open progress request ties later steps and
 * the closing to the right record.
 */
#include "wizards/common/wizard_ui.h"

#include <exception>

#include "wizards/common/wizard_forms.h"
#include "wizards/common/wizard_settings.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kCaption[] = "Параметры оборудования";
// clang-format on

// The Qt forms.
class TQtWizardUi final : public TWizardUi {
 public:
  void ShowError(const QString& text) override {
    ShowErrorForm(WizardCaption(), text);
  }
  void ShowProgress(const QString& caption, const QString& text, int steps) override {
    ShowProgressForm(caption, text, steps);
  }
  void StepProgress() override { StepProgressForm(); }
  void HideProgress() override { HideProgressForm(); }
  bool SelectSettings(TSelectionTree& nodes, bool exporting) override {
    return RunSelectSettingsDialog(nodes, exporting);
  }
};

TQtWizardUi& QtWizardUi() {
  static TQtWizardUi ui;
  return ui;
}

// A reference to the pointer, so the getter and the setter share one slot; null stands for the Qt
// forms.
TWizardUi*& Installed() {
  static TWizardUi* ui = nullptr;
  return ui;
}

}  // namespace

QString WizardCaption() { return QString::fromUtf8(kCaption); }

TWizardUi& CurrentWizardUi() {
  TWizardUi* ui = Installed();
  return ui != nullptr ? *ui : QtWizardUi();
}

// Returning the old pointer lets scopes nest, provided they are undone in reverse order.
TWizardUi* SetCurrentWizardUi(TWizardUi* ui) {
  TWizardUi* previous = Installed();
  Installed() = ui;
  return previous;
}

void ShowWizardError(const QString& text) noexcept {
  try {
    // An exception leaving this noexcept function would end the program, so a failure to show the
    // error is dropped.
    CurrentWizardUi().ShowError(text);
  } catch (...) {
  }
}

void ShowWizardProgress(const QString& caption, const QString& text, int steps) noexcept {
  try {
    CurrentWizardUi().ShowProgress(caption, text, steps);
  } catch (...) {
  }
}

void StepWizardProgress() noexcept {
  try {
    CurrentWizardUi().StepProgress();
  } catch (...) {
  }
}

void HideWizardProgress() noexcept {
  try {
    CurrentWizardUi().HideProgress();
  } catch (...) {
  }
}

QString ExceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }

void ShowCaughtWizardError(bool appendExclamation) noexcept {
  QString text;
  // Rethrowing is the way to reach the message of an exception of unknown type. Outside a catch
  // block, or for a type not derived from std::exception, the text stays empty.
  if (const std::exception_ptr caught = std::current_exception()) {
    try {
      std::rethrow_exception(caught);
    } catch (const std::exception& e) {
      text = ExceptionText(e);
    } catch (...) {
    }
  }
  if (appendExclamation) text += u'!';
  ShowWizardError(text);
}

void TWizardUiProgress::Begin(const QString& caption, const QString& text, int steps) {
  ShowWizardProgress(caption, text, steps);
}

void TWizardUiProgress::Step() { StepWizardProgress(); }

void TWizardUiProgress::End() { HideWizardProgress(); }

IWizardProgress& WizardUiProgress() {
  static TWizardUiProgress progress;
  return progress;
}

// ---- TScriptedWizardUi ------------------------------------------------------------

void TScriptedWizardUi::QueueSelection(std::vector<int> states) {
  selections_.emplace_back(std::move(states));
}

// An empty list still counts as an answer, so the selection is accepted and no state changes;
// nullopt cancels.
void TScriptedWizardUi::QueueSelectionOk() { selections_.emplace_back(std::vector<int>{}); }

void TScriptedWizardUi::QueueSelectionCancel() { selections_.emplace_back(std::nullopt); }

std::vector<QString> TScriptedWizardUi::Errors() const {
  std::vector<QString> texts;
  for (const Request& r : requests_) {
    if (r.kind == Kind::Error) texts.push_back(r.text);
  }
  return texts;
}

const TScriptedWizardUi::Request* TScriptedWizardUi::LastProgress() const {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    // Points into the request vector, so the pointer holds only until the next request or Clear.
    if (it->kind == Kind::Progress) return &*it;
  }
  return nullptr;
}

void TScriptedWizardUi::Clear() {
  selections_.clear();
  requests_.clear();
  openProgress_.reset();
  straySteps_ = 0;
}

void TScriptedWizardUi::ShowError(const QString& text) {
  Request r;
  r.kind = Kind::Error;
  r.caption = WizardCaption();
  r.text = text;
  requests_.push_back(std::move(r));
}

void TScriptedWizardUi::ShowProgress(const QString& caption, const QString& text, int steps) {
  // Marks a dialog still open as closed before the index moves on to the new request.
  HideProgress();
  Request r;
  r.kind = Kind::Progress;
  r.caption = caption;
  r.text = text;
  r.steps = steps;
  requests_.push_back(std::move(r));
  // An index rather than a pointer: an error recorded while the dialog is open may reallocate the
  // vector.
  openProgress_ = requests_.size() - 1;
}

void TScriptedWizardUi::StepProgress() {
  if (openProgress_)
    ++requests_[*openProgress_].stepped;
  else
    ++straySteps_;
}

void TScriptedWizardUi::HideProgress() {
  if (openProgress_) requests_[*openProgress_].closed = true;
  openProgress_.reset();
}

bool TScriptedWizardUi::SelectSettings(TSelectionTree& nodes, bool exporting) {
  Request r;
  r.kind = Kind::Selection;
  r.exporting = exporting;
  // Copied before the answer is applied, so the record keeps the states as they were offered.
  r.offered = nodes;
  std::optional<std::vector<int>> answer;
  if (!selections_.empty()) {
    answer = std::move(selections_.front());
    selections_.pop_front();
  }
  r.accepted = answer.has_value();
  // Recorded before the cancel return, so cancelled selections are listed too.
  requests_.push_back(std::move(r));
  if (!answer) return false;
  // The shorter list sets the limit: with three nodes and two queued states the third node keeps
  // its own.
  for (std::size_t i = 0; i < answer->size() && i < nodes.size(); ++i)
    nodes[i].state = (*answer)[i];
  return true;
}

}  // namespace quillon::wizards
