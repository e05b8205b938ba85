#pragma once
// The main window's handling of its worker's synchronous task events: the
// start hand-over (caption lines, the component handed to the task), the
// completion (success line, results, status refresh, callback) and the
// failure (the queue dropped, the error text on the console).
//
// The window owns one TKalvimoTaskHandlers and calls its three members from
// the worker's OnTaskStartSync, OnTaskCompleteSync and OnTaskErrorSync (or
// lets Attach assign them). They run on the main thread while the worker
// thread waits, so the component may be read there.

#include <exception>
#include <string>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "service/kalvimo/kalvimo_console.h"
#include "service/pos_bg_worker.h"

namespace kalvimo {

// One line for the information console.
struct TConsoleLine {
  WideString Text;
  int Icon = kIconNone;
  bool operator==(const TConsoleLine&) const = default;
};

// The lines of an error text: without CR LF the whole text with the error
// icon. Else the part before the first CR LF with the error icon; the rest is
// trimmed of blanks and control characters at both ends, and while it holds
// a CR LF the part before it is a line without icon and the part after it,
// trimmed again, the new rest; a final rest that is not empty is the last
// line without icon.
std::vector<TConsoleLine> SplitErrorText(const WideString& text);

// The text a failed task shows, with its final full stop: the task's
// recorded failure when it is a device task that recorded one, else the
// component's ErrMessage when its ErrCode is not 0, else the exception's
// message.
WideString TaskErrorText(const fiscal::TPOSBgTask* task, const vorkfprt::TVorkelFPrt* component,
                         const std::exception& e);

// A caption in code page 866, as much as fits a 1024-byte buffer with its
// terminating zero; characters the code page lacks become '?'.
std::string CaptionToOem(const WideString& caption);

class TKalvimoTaskHandlers {
 public:
  // proxy: the component handed to every task (the visual control's).
  TKalvimoTaskHandlers(IKalvimoConsole& console, fiscal::TPOSBgWorker& worker,
                       vorkfprt::TVorkelFPrt& proxy)
      : console_(console), worker_(worker), proxy_(proxy) {}

  // OnTaskStartSync: the caption on the information console (info icon) and
  // in the byte consoles, the byte counts reset, the component handed over.
  // Never cancels.
  void TaskStart(fiscal::TPOSBgTask* task);
  // OnTaskCompleteSync: the success line, ShowResult (Driver cleared after it
  // whatever happens), the status list when it changed, OnComplete, the
  // request count.
  void TaskComplete(fiscal::TPOSBgTask* task);
  // OnTaskErrorSync: drops every queued task, shows the error text split at
  // CR LF, clears Driver, refreshes the status list when it changed and the
  // request count. The worker records the task as failed.
  void TaskError(fiscal::TPOSBgTask* task, const std::exception& e);

  // Assigns the three to the worker's Sync task events.
  void Attach();

  // While the window closes: off makes the three leave the console and the
  // window alone. A task that starts then gets no component (it fails
  // without touching the register); a completion or failure still clears
  // the task's component, and a failure still drops the queue, but results,
  // OnComplete and error lines are not shown. On by default.
  void SetConsoleEnabled(bool enabled) noexcept { consoleEnabled_ = enabled; }
  bool ConsoleEnabled() const noexcept { return consoleEnabled_; }

 private:
  IKalvimoConsole& console_;
  fiscal::TPOSBgWorker& worker_;
  vorkfprt::TVorkelFPrt& proxy_;
  bool consoleEnabled_ = true;
};

}  // namespace kalvimo
