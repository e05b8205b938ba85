#pragma once
// UI services: every message box, modal question, progress window and wait
// window that core code raises goes through the process's current UiServices.
// Programs install the Qt implementation (platform/ui_qt); tests and the
// equipment server use ScriptedUiServices, which records each request and
// answers from a queue, so nothing ever blocks on a modal loop.
//
// When no instance has been installed, the current one is a process-wide
// ScriptedUiServices with an empty queue: every question gets its default
// answer (see ScriptedUiServices).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace fiscal {

// Message box flags and answers, numbered as the system's message box.
namespace mb {
inline constexpr std::uint32_t MB_OK = 0x0000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x0001;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr std::uint32_t MB_YESNO = 0x0004;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr std::uint32_t MB_TYPEMASK = 0x000F;
inline constexpr std::uint32_t MB_ICONERROR = 0x0010;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr std::uint32_t MB_ICONWARNING = 0x0030;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x0040;
inline constexpr std::uint32_t MB_ICONMASK = 0x00F0;
inline constexpr std::uint32_t MB_DEFBUTTON1 = 0x0000;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x0100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x0200;
inline constexpr std::uint32_t MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
}  // namespace mb

// The buttons a message box of these flags shows, left to right.
std::vector<int> MessageBoxButtons(std::uint32_t flags);
// The answer of the box's default button (MB_DEFBUTTONn, the first button
// when n is out of range).
int DefaultMessageBoxAnswer(std::uint32_t flags);

// A progress window that the caller steps; destroyed (closed) with its object.
// Its position starts at 0.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void SetPosition(int position) = 0;
  // SetPosition(position + 1); true while the position is below the maximum.
  virtual bool StepIt() = 0;
  virtual void SetStatus(const WideString& text) = 0;
  // True once for each press of the cancel button since the last call.
  virtual bool CheckCancel() = 0;
};

// A wait window shown without a modal loop; closed with its object.
class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
  virtual void SetDescription(const WideString& text) = 0;
  // True once for each press of its button since the last call.
  virtual bool CheckCancel() = 0;
};

struct ProgressOptions {
  WideString caption;  // empty: the application's title
  WideString status;
  int minimum = 0;
  int maximum = 100;
  WideString buttonCaption;  // empty: no button
};

struct WaitOptions {
  WideString caption;  // empty: the application's title
  WideString description;
  WideString buttonCaption;  // empty: no button
};

struct TextQuestion {
  WideString caption;
  WideString prompt;
  WideString initial;
  int maxDigits = 0;  // above 0: a digits-only entry of at most this many digits
};

struct FileQuestion {
  WideString caption;        // empty: the application's title
  WideString filter;         // e.g. u"Файлы (*.xch);;Все файлы (*)"
  WideString defaultSuffix;  // added to a name typed without one, e.g. u"xch"
  WideString initialPath;    // folder or file
  bool save = false;         // a save request (asks before overwriting); else the file must exist
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // The application's title (message box captions, progress captions).
  virtual WideString ApplicationTitle() const = 0;
  // A modal message box with the title as caption when `caption` is empty;
  // answers one of the mb::ID... values.
  virtual int MessageBox(const WideString& text, const WideString& caption,
                         std::uint32_t flags) = 0;
  // A modal question for a line of text; the answer, or nothing when cancelled.
  virtual std::optional<WideString> AskText(const TextQuestion& question) = 0;
  // A modal file request; the chosen path, or nothing when cancelled.
  virtual std::optional<WideString> AskFileName(const FileQuestion& question) = 0;
  // A modal wait window with one button; returns when it closes: true when
  // its button closed it.
  virtual bool ShowWaitModal(const WaitOptions& options) = 0;
  virtual std::unique_ptr<ProgressWindow> ShowProgress(const ProgressOptions& options) = 0;
  virtual std::unique_ptr<WaitWindow> ShowWait(const WaitOptions& options) = 0;

  // The one progress bar of the process, with a cancel button. Starting it
  // again stops the bar shown before. A press of the button calls `onCancel`
  // (on the thread that steps the bar, inside StepProgressBar) and makes
  // every later StepProgressBar false. Without a bar StepProgressBar only
  // lets the user interface serve what is pending, and is true.
  virtual void StartProgressBar(const WideString& description, int maximum,
                                std::function<void()> onCancel) = 0;
  virtual bool StepProgressBar() = 0;
  virtual void StopProgressBar() = 0;
  // Lets the user interface serve what is pending (a no-op without one).
  virtual void ProcessMessages() = 0;
};

// The process's current instance; never null.
UiServices& CurrentUiServices();
// Installs `services` (nullptr: back to the built-in scripted instance) and
// returns the one installed before. The caller keeps ownership and must
// outlive its installation.
UiServices* SetCurrentUiServices(UiServices* services);

// Installs an instance for a scope and puts the previous one back.
class ScopedUiServices {
 public:
  explicit ScopedUiServices(UiServices& services) : previous_(SetCurrentUiServices(&services)) {}
  ~ScopedUiServices() { SetCurrentUiServices(previous_); }
  ScopedUiServices(const ScopedUiServices&) = delete;
  ScopedUiServices& operator=(const ScopedUiServices&) = delete;

 private:
  UiServices* previous_;
};

// Records every request and answers from a queue. Thread-safe.
//
// Answers, taken in order by the requests that need one:
//   message box   the queued button; default button when the queue is empty
//   text question the queued text or a cancel; cancel when the queue is empty
//   file request  the queued text (a path) or a cancel; cancel when the queue is empty
//   modal wait    closed by its button, unless a cancel is queued
// A queued answer of the wrong kind is not consumed: the request gets its
// default and the mismatch is recorded (Request::mismatch) for the test to see.
// Progress and wait windows record their steps into the request that opened
// them; CancelAfterChecks(n) makes the n-th CheckCancel of the next window
// report a press (1 = the first call). The progress bar is a request of its
// own: each step records the bar's position, and with CancelAfterChecks(n)
// before its start its n-th step sees the press.
class ScriptedUiServices : public UiServices {
 public:
  enum class Kind { MessageBox, AskText, WaitModal, Progress, Wait, ProgressBar, FileName };

  struct Request {
    Kind kind = Kind::MessageBox;
    WideString caption;
    WideString text;                       // message text, prompt, status or description
    std::uint32_t flags = 0;               // message box
    int answer = 0;                        // message box: the button given; modal wait:
                                           // IDOK closed by its button, else IDCANCEL
    std::optional<WideString> textAnswer;  // text question, file request
    FileQuestion file;                     // file request as asked
    ProgressOptions progress;              // progress window (or bar: status, maximum) as opened
    WaitOptions wait;                      // wait windows as opened
    std::vector<int> positions;            // SetPosition and StepIt calls; the bar's steps
    std::vector<WideString> statuses;      // SetStatus / SetDescription calls
    int checks = 0;                        // CheckCancel calls
    bool closed = false;                   // window object destroyed
    bool mismatch = false;                 // the queued answer did not fit this request
  };

  explicit ScriptedUiServices(WideString title = u"");
  ~ScriptedUiServices() override;

  void QueueButton(int button);
  void QueueText(WideString text);
  void QueueCancel();  // cancels a text question, closes a modal wait without its button
  void CancelAfterChecks(int n);
  void SetApplicationTitle(WideString title);

  std::vector<Request> Requests() const;
  std::size_t PendingAnswers() const;
  void Clear();

  WideString ApplicationTitle() const override;
  int MessageBox(const WideString& text, const WideString& caption, std::uint32_t flags) override;
  std::optional<WideString> AskText(const TextQuestion& question) override;
  std::optional<WideString> AskFileName(const FileQuestion& question) override;
  bool ShowWaitModal(const WaitOptions& options) override;
  std::unique_ptr<ProgressWindow> ShowProgress(const ProgressOptions& options) override;
  std::unique_ptr<WaitWindow> ShowWait(const WaitOptions& options) override;
  void StartProgressBar(const WideString& description, int maximum,
                        std::function<void()> onCancel) override;
  bool StepProgressBar() override;
  void StopProgressBar() override;
  void ProcessMessages() override;
  int ProcessMessagesCalls() const;

 private:
  struct Answer {
    enum class Type { Button, Text, Cancel } type;
    int button = 0;
    WideString text;
  };
  class Window;

  WideString CaptionOr(const WideString& caption) const;  // under lock
  std::size_t Record(Request request);                    // under lock
  // The answer to a request that takes only a cancel; false for a cancel.
  bool TakeCancel(Request& request);  // under lock
  // Records a request answered by a queued text or cancel; its answer (under lock).
  std::optional<WideString> RecordTextRequest(Request request);
  void StopBar();  // under lock
  // Window callbacks.
  void WindowPosition(std::size_t index, int position);
  void WindowStatus(std::size_t index, const WideString& text);
  bool WindowCheck(std::size_t index, int cancelAt);
  void WindowClosed(std::size_t index);

  mutable std::mutex mutex_;
  WideString title_;
  std::deque<Answer> answers_;
  std::vector<Request> requests_;
  int cancelAfter_ = 0;
  int processMessagesCalls_ = 0;
  struct Bar {
    std::size_t index = 0;
    int position = 0;
    int cancelAt = 0;
    bool cancelled = false;
    std::function<void()> onCancel;
  };
  std::optional<Bar> bar_;
  std::shared_ptr<bool> alive_;
};

}  // namespace fiscal
