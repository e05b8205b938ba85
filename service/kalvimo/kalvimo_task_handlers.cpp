/*
 * Shows a task's start, success and failure on the console and lends it the device component
 * between its start and its end. The start writes the captions and then sets the driver;
 * completion and failure both clear it, then refresh the status list if it changed and update the
 * request count. A failure also empties the queue. With the console switched off, the driver is
 * still cleared but the console is left alone.
 */
#include "service/kalvimo/kalvimo_task_handlers.h"

#include "platform/sysutils/scope_guard.h"
#include "service/kalvimo/task_texts.h"
#include "service/kalvimo/vorkel_task.h"

namespace kalvimo {

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";
constexpr std::size_t kOemBufferSize = 1024;

bool IsBlank(char16_t c) { return c <= u' '; }

WideString Trimmed(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return WideString(s.substr(b, e - b));
}

}  // namespace

// Empty lines vanish because the rest is trimmed after each cut. "A", CR LF, CR LF, " B", CR LF,
// "C" gives A with the error icon, then B and C without one.
std::vector<TConsoleLine> SplitErrorText(const WideString& text) {
  std::vector<TConsoleLine> lines;
  std::size_t at = text.find(kLineBreak);
  if (at == WideString::npos) {
    lines.push_back({text, kIconError});
    return lines;
  }
  lines.push_back({text.substr(0, at), kIconError});
  WideString rest = Trimmed(std::u16string_view(text).substr(at + kLineBreak.size()));
  while ((at = rest.find(kLineBreak)) != WideString::npos) {
    lines.push_back({rest.substr(0, at), kIconNone});
    rest = Trimmed(std::u16string_view(rest).substr(at + kLineBreak.size()));
  }
  // A text that ends in CR LF leaves an empty rest and adds no blank line.
  if (!rest.empty()) lines.push_back({rest, kIconNone});
  return lines;
}

WideString TaskErrorText(const fiscal::TPOSBgTask* task, const vorkfprt::TVorkelFPrt* component,
                         const std::exception& e) {
  // dynamic_cast of a null pointer gives null, so a missing task falls through to the component or
  // the exception.
  const auto* vt = dynamic_cast<const TVorkelTask*>(task);
  if (vt && vt->FailureText()) return *vt->FailureText() + u".";
  if (component && component->ErrCode() != 0) return component->ErrMessage() + u".";
  return ExceptionMessage(e) + u".";
}

std::string CaptionToOem(const WideString& caption) {
  std::string out;
  for (char16_t c : caption) {
    // Each character gives one byte, so the text stops at 1023 bytes and leaves one for the
    // terminating zero.
    if (out.size() + 1 >= kOemBufferSize) break;
    const int b = fiscal::WideToCp866(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

void TKalvimoTaskHandlers::TaskStart(fiscal::TPOSBgTask* task) {
  auto* vt = dynamic_cast<TVorkelTask*>(task);
  if (!vt || !consoleEnabled_) return;
  console_.AddInfoLine(vt->Caption(), kIconInfo);
  console_.AddByteConsoleCaption(CaptionToOem(vt->Caption()));
  console_.ScrollConsolesToEnd();
  console_.ResetByteCounts();
  vt->SetDriver(&proxy_);
}

void TKalvimoTaskHandlers::TaskComplete(fiscal::TPOSBgTask* task) {
  auto* vt = dynamic_cast<TVorkelTask*>(task);
  if (!consoleEnabled_) {
    if (vt) vt->SetDriver(nullptr);
    return;
  }
  if (vt) {
    console_.AddInfoLine(WideString(texts::kSuccessLine), kIconSuccess);
    // The guard clears the driver even if ShowResult throws. It ends with this block, so
    // OnComplete below runs when the task no longer has the component.
    fiscal::ScopeGuard clear([vt] { vt->SetDriver(nullptr); });
    vt->ShowResult(console_);
  }
  if (console_.TakeStatusChanged()) console_.UpdateStatusList();
  console_.ScrollConsolesToEnd();
  if (vt && vt->OnComplete) vt->OnComplete(*vt);
  console_.UpdateRequestCount(worker_.QueuedCount());
}

void TKalvimoTaskHandlers::TaskError(fiscal::TPOSBgTask* task, const std::exception& e) {
  // One failed operation drops every operation queued behind it.
  worker_.CancelAll();
  auto* vt = dynamic_cast<TVorkelTask*>(task);
  // The error text below reads proxy_ directly, so the task's own pointer can be cleared first.
  if (vt) vt->SetDriver(nullptr);
  if (!consoleEnabled_) return;
  for (const TConsoleLine& line : SplitErrorText(TaskErrorText(task, &proxy_, e)))
    console_.AddInfoLine(line.Text, line.Icon);
  if (console_.TakeStatusChanged()) console_.UpdateStatusList();
  console_.ScrollConsolesToEnd();
  console_.UpdateRequestCount(worker_.QueuedCount());
}

// The lambdas keep this pointer, so the handlers must outlive the worker's use of these events.
void TKalvimoTaskHandlers::Attach() {
  worker_.SetOnTaskStartSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                    fiscal::TPOSBgTask* task, bool&) { TaskStart(task); });
  worker_.SetOnTaskCompleteSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                       fiscal::TPOSBgTask* task) { TaskComplete(task); });
  worker_.SetOnTaskErrorSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                    fiscal::TPOSBgTask* task, const std::exception& e,
                                    bool&) { TaskError(task, e); });
}

}  // namespace kalvimo
