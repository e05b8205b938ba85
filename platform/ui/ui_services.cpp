/*
 * Answers user-interface requests from a queue of scripted answers and records what was asked, and
 * keeps the pointer to the services in use. A dialog takes the front answer if its type fits; one
 * that does not fit stays queued and marks the request as a mismatch. Progress and wait windows
 * hold the index of their record and report positions, statuses, checks and closing into it.
 * mutex_ guards the queue, the records and the bar; helpers such as Record and StopBar expect it
 * to be held, while the functions the windows call lock it themselves.
 */
#include "platform/ui/ui_services.h"

#include <atomic>
#include <climits>

namespace fiscal {

// The order of the buttons matters, as DefaultMessageBoxAnswer picks one by position.
std::vector<int> MessageBoxButtons(std::uint32_t flags) {
  using namespace mb;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int DefaultMessageBoxAnswer(std::uint32_t flags) {
  const std::vector<int> buttons = MessageBoxButtons(flags);
  // The default-button field becomes a zero-based index: 1 with MB_YESNO gives IDNO, while 2 is
  // past the end and falls back to IDYES.
  const std::size_t index = (flags & mb::MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

namespace {

ScriptedUiServices& BuiltInServices() {
  static ScriptedUiServices services;
  return services;
}

std::atomic<UiServices*> g_current{nullptr};

}  // namespace

UiServices& CurrentUiServices() {
  UiServices* current = g_current.load(std::memory_order_acquire);
  return current != nullptr ? *current : BuiltInServices();
}

UiServices* SetCurrentUiServices(UiServices* services) {
  // Hands back the previous pointer for the caller to restore; it is null if none was installed,
  // and passing null selects the built-in services.
  return g_current.exchange(services, std::memory_order_acq_rel);
}

// A progress or wait window of the scripted services: it only reports back.
class ScriptedUiServices::Window : public ProgressWindow, public WaitWindow {
 public:
  Window(ScriptedUiServices& owner, std::size_t index, int cancelAt, int maximum)
      : owner_(owner),
        alive_(owner.alive_),
        index_(index),
        cancelAt_(cancelAt),
        maximum_(maximum) {}
  ~Window() override {
    // The token is tested before owner_ is touched, as the window may outlive its services or a
    // Clear.
    if (!alive_.expired()) owner_.WindowClosed(index_);
  }
  void SetPosition(int position) override {
    position_ = position;
    if (!alive_.expired()) owner_.WindowPosition(index_, position);
  }
  bool StepIt() override {
    SetPosition(position_ < INT_MAX ? position_ + 1 : position_);
    // With a maximum of 3, the first two steps return true and the third returns false.
    return position_ < maximum_;
  }
  void SetStatus(const WideString& text) override {
    if (!alive_.expired()) owner_.WindowStatus(index_, text);
  }
  void SetDescription(const WideString& text) override { SetStatus(text); }
  bool CheckCancel() override { return !alive_.expired() && owner_.WindowCheck(index_, cancelAt_); }

 private:
  ScriptedUiServices& owner_;
  std::weak_ptr<bool> alive_;
  std::size_t index_;
  int cancelAt_;
  int maximum_;
  int position_ = 0;
};

ScriptedUiServices::ScriptedUiServices(WideString title)
    : title_(std::move(title)), alive_(std::make_shared<bool>(true)) {}

ScriptedUiServices::~ScriptedUiServices() {
  // Give the process's instance back if this one is still installed.
  UiServices* self = this;
  // Exchanging only on a match leaves another installed instance alone; a failed exchange writes
  // the current pointer into self, hence the local copy.
  g_current.compare_exchange_strong(self, nullptr);
}

void ScriptedUiServices::QueueButton(int button) {
  std::lock_guard lock(mutex_);
  answers_.push_back({Answer::Type::Button, button, {}});
}

void ScriptedUiServices::QueueText(WideString text) {
  std::lock_guard lock(mutex_);
  answers_.push_back({Answer::Type::Text, 0, std::move(text)});
}

void ScriptedUiServices::QueueCancel() {
  std::lock_guard lock(mutex_);
  answers_.push_back({Answer::Type::Cancel, 0, {}});
}

// The count is used up by the next progress window, wait window or progress bar, and 0 means no
// cancel.
void ScriptedUiServices::CancelAfterChecks(int n) {
  std::lock_guard lock(mutex_);
  cancelAfter_ = n;
}

void ScriptedUiServices::SetApplicationTitle(WideString title) {
  std::lock_guard lock(mutex_);
  title_ = std::move(title);
}

std::vector<ScriptedUiServices::Request> ScriptedUiServices::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so later reports from open windows do not show in it.
  return requests_;
}

std::size_t ScriptedUiServices::PendingAnswers() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

void ScriptedUiServices::Clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  requests_.clear();
  cancelAfter_ = 0;
  processMessagesCalls_ = 0;
  bar_.reset();
  // An old window's index could otherwise point at a request recorded after the clear.
  alive_ = std::make_shared<bool>(true);  // windows still open stop reporting
}

WideString ScriptedUiServices::ApplicationTitle() const {
  std::lock_guard lock(mutex_);
  return title_;
}

// Reads title_ without locking, so the caller must hold mutex_.
WideString ScriptedUiServices::CaptionOr(const WideString& caption) const {
  return caption.empty() ? title_ : caption;
}

std::size_t ScriptedUiServices::Record(Request request) {
  requests_.push_back(std::move(request));
  // The index stays valid until Clear, because requests are only appended.
  return requests_.size() - 1;
}

int ScriptedUiServices::MessageBox(const WideString& text, const WideString& caption,
                                   std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::MessageBox;
  r.caption = CaptionOr(caption);
  r.text = text;
  r.flags = flags;
  r.answer = DefaultMessageBoxAnswer(flags);
  if (!answers_.empty()) {
    if (answers_.front().type == Answer::Type::Button) {
      r.answer = answers_.front().button;
      answers_.pop_front();
    } else {
      r.mismatch = true;
    }
  }
  const int answer = r.answer;
  Record(std::move(r));
  return answer;
}

std::optional<WideString> ScriptedUiServices::RecordTextRequest(Request request) {
  if (!answers_.empty()) {
    const Answer& a = answers_.front();
    if (a.type == Answer::Type::Text) {
      // a refers to the front element, so its text is copied before pop_front destroys it.
      request.textAnswer = a.text;
      answers_.pop_front();
    } else if (a.type == Answer::Type::Cancel) {
      // A cancel is used up without touching textAnswer, unlike a queued button, which stays.
      answers_.pop_front();
    } else {
      request.mismatch = true;
    }
  }
  std::optional<WideString> answer = request.textAnswer;
  Record(std::move(request));
  return answer;
}

std::optional<WideString> ScriptedUiServices::AskText(const TextQuestion& question) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::AskText;
  r.caption = CaptionOr(question.caption);
  r.text = question.prompt;
  return RecordTextRequest(std::move(r));
}

std::optional<WideString> ScriptedUiServices::AskFileName(const FileQuestion& question) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::FileName;
  r.caption = CaptionOr(question.caption);
  r.text = question.filter;
  r.file = question;
  return RecordTextRequest(std::move(r));
}

// Returns true when the wait ends by its button: with no answer queued, or with one of another
// type. Only a queued cancel returns false.
bool ScriptedUiServices::TakeCancel(Request& request) {
  if (answers_.empty()) return true;
  if (answers_.front().type != Answer::Type::Cancel) {
    request.mismatch = true;
    return true;
  }
  answers_.pop_front();
  return false;
}

bool ScriptedUiServices::ShowWaitModal(const WaitOptions& options) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::WaitModal;
  r.caption = CaptionOr(options.caption);
  r.text = options.description;
  r.wait = options;
  // No window object is handed out that could mark the end later.
  r.closed = true;
  const bool byButton = TakeCancel(r);
  r.answer = byButton ? mb::IDOK : mb::IDCANCEL;
  Record(std::move(r));
  return byButton;
}

std::unique_ptr<ProgressWindow> ScriptedUiServices::ShowProgress(const ProgressOptions& options) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::Progress;
  r.caption = CaptionOr(options.caption);
  r.text = options.status;
  r.progress = options;
  const std::size_t index = Record(std::move(r));
  const int cancelAt = cancelAfter_;
  // Cleared so that one CancelAfterChecks call affects a single window.
  cancelAfter_ = 0;
  return std::make_unique<Window>(*this, index, cancelAt, options.maximum);
}

std::unique_ptr<WaitWindow> ScriptedUiServices::ShowWait(const WaitOptions& options) {
  std::lock_guard lock(mutex_);
  Request r;
  r.kind = Kind::Wait;
  r.caption = CaptionOr(options.caption);
  r.text = options.description;
  r.wait = options;
  const std::size_t index = Record(std::move(r));
  const int cancelAt = cancelAfter_;
  cancelAfter_ = 0;
  return std::make_unique<Window>(*this, index, cancelAt, 0);
}

void ScriptedUiServices::StopBar() {
  if (!bar_) return;
  if (bar_->index < requests_.size()) requests_[bar_->index].closed = true;
  bar_.reset();
}

void ScriptedUiServices::StartProgressBar(const WideString& description, int maximum,
                                          std::function<void()> onCancel) {
  std::lock_guard lock(mutex_);
  // Only one bar exists at a time, so one still running is closed in its record first.
  StopBar();
  Request r;
  r.kind = Kind::ProgressBar;
  r.caption = title_;
  r.text = description;
  r.progress.status = description;
  r.progress.maximum = maximum;
  Bar bar;
  bar.index = Record(std::move(r));
  bar.cancelAt = cancelAfter_;
  bar.onCancel = std::move(onCancel);
  cancelAfter_ = 0;
  bar_ = std::move(bar);
}

bool ScriptedUiServices::StepProgressBar() {
  std::function<void()> pressed;
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    ++processMessagesCalls_;
    if (!bar_) return true;
    if (bar_->position < INT_MAX) ++bar_->position;
    requests_[bar_->index].positions.push_back(bar_->position);
    const int step = ++requests_[bar_->index].checks;
    // The cancel fires once: with cancelAt 3 the third step picks up the handler and returns
    // false, and later steps return false without running it again.
    if (!bar_->cancelled && bar_->cancelAt > 0 && step == bar_->cancelAt) {
      bar_->cancelled = true;
      // Copied out, because the handler may call StopProgressBar, which destroys the bar and its
      // own function.
      pressed = bar_->onCancel;
    }
    cancelled = bar_->cancelled;
  }
  // The handler may call back into the services.
  if (pressed) pressed();
  return !cancelled;
}

void ScriptedUiServices::StopProgressBar() {
  std::lock_guard lock(mutex_);
  StopBar();
}

void ScriptedUiServices::ProcessMessages() {
  std::lock_guard lock(mutex_);
  ++processMessagesCalls_;
}

int ScriptedUiServices::ProcessMessagesCalls() const {
  std::lock_guard lock(mutex_);
  return processMessagesCalls_;
}

void ScriptedUiServices::WindowPosition(std::size_t index, int position) {
  std::lock_guard lock(mutex_);
  // The index is checked again under the lock, as a Clear may have emptied the list after the
  // window tested its token.
  if (index < requests_.size()) requests_[index].positions.push_back(position);
}

void ScriptedUiServices::WindowStatus(std::size_t index, const WideString& text) {
  std::lock_guard lock(mutex_);
  if (index < requests_.size()) requests_[index].statuses.push_back(text);
}

bool ScriptedUiServices::WindowCheck(std::size_t index, int cancelAt) {
  std::lock_guard lock(mutex_);
  if (index >= requests_.size()) return false;
  const int n = ++requests_[index].checks;
  // Unlike the bar, this reports the cancel on one check alone: cancelAt 2 gives false, true,
  // false.
  return cancelAt > 0 && n == cancelAt;
}

void ScriptedUiServices::WindowClosed(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Marks only the record; the request stays in the list for Requests to return.
  if (index < requests_.size()) requests_[index].closed = true;
}

}  // namespace fiscal
