#pragma once
// Device tasks of the service program: every register operation is a task
// object that the main window creates with its dialog's inputs and queues on
// the background worker. The worker runs it on its own thread against the
// register component the window hands over when the task starts; the
// results are written to the information console on the main thread.
//
// A task's life: created and filled on the main thread; captioned and queued
// by the window; started (TKalvimoTaskHandlers::TaskStart sets Driver); run
// on the worker thread (Run); shown (ShowResult, OnComplete) or reported as
// failed on the main thread, after which Driver is cleared; freed by the
// worker on its own thread (free mode 1). A task cancelled while queued is
// freed without being started.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/text/text.h"
#include "service/kalvimo/kalvimo_console.h"
#include "service/pos_bg_worker.h"

namespace kalvimo {

class TVorkelTask;

using TVorkelTaskEvent = std::function<void(TVorkelTask& sender)>;
// Waits after an operation that succeeded (replaceable for tests).
using TVorkelTaskPause = std::function<void(std::chrono::milliseconds)>;

class TVorkelTask : public fiscal::TPOSBgCustomTask {
 public:
  // After every operation that returns normally the task waits this long
  // before it reads the register's status again.
  static constexpr std::chrono::milliseconds kOperationPause{500};

  TVorkelTask();
  ~TVorkelTask() override;
  TVorkelTask(const TVorkelTask&) = delete;
  TVorkelTask& operator=(const TVorkelTask&) = delete;

  // The operation's name as the consoles show it; set before the task is
  // queued.
  const WideString& Caption() const noexcept { return caption_; }
  void SetCaption(const WideString& value) { caption_ = value; }
  // The register component the task works on (not owned); written only on
  // the main thread, before the task runs and after it has been reported.
  vorkfprt::TVorkelFPrt* Driver() const noexcept { return driver_; }
  void SetDriver(vorkfprt::TVorkelFPrt* value) noexcept { driver_ = value; }

  // Called on the main thread after a successful run, after ShowResult.
  TVorkelTaskEvent OnComplete;

  // The device operation (worker thread).
  virtual void Operate() = 0;
  // Writes the task's results to the information console (main thread,
  // Driver still set). The base shows nothing.
  virtual void ShowResult(IKalvimoConsole& console);
  // Worker thread: Operate, the pause after success, and the refresh of the
  // extended printer status when the model reports it (after success, and
  // after a device error before that error goes on). Fails without a
  // component.
  virtual void Run();
  void Execute(fiscal::TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) override;

  // The text of the error the run failed with, without a final full stop:
  // the component's ErrMessage when its ErrCode was not 0 at that moment,
  // else the exception's message. It is taken at the first failure, so a
  // clean-up that fails afterwards (and changes the component's error state)
  // does not replace it. Unset while the task has not failed.
  const std::optional<WideString>& FailureText() const noexcept { return failureText_; }

  // Replaces the pause of every task (empty: a real sleep). Set it while no
  // task runs.
  static void SetPause(TVorkelTaskPause pause);

 protected:
  // Driver, or the failure of a task that has no component.
  vorkfprt::TVorkelFPrt& Drv() const;
  // Run's first two steps: Operate, then the pause.
  void OperateAndPause();
  // Records e as the failure unless one is recorded already.
  void RecordFailure(const std::exception& e);
  // The extended printer status query, when the model reports status bit 30.
  void RefreshExStatus();

 private:
  WideString caption_;
  vorkfprt::TVorkelFPrt* driver_ = nullptr;
  std::optional<WideString> failureText_;
};

// The message of any exception: an EVorkError's or the class library's own
// text, else what() read as UTF-8.
WideString ExceptionMessage(const std::exception& e);

// Adds a result line to the information console: the label, then the
// value, without icon.
void AddResultLine(IKalvimoConsole& console, std::u16string_view label,
                   const WideString& value = {});

// The last document's data (QueryLastDocInfo).
class TInfoLastDocTask : public TVorkelTask {
 public:
  void Operate() override;
  // The last-document lines: type, operator, document, receipt and report
  // numbers, sums and date; only the type line for an unknown type.
  void ShowResult(IKalvimoConsole& console) override;
};

// Base of the reports that print under report flags and return a number.
class TOperReportTask : public TInfoLastDocTask {
 public:
  explicit TOperReportTask(std::int32_t flags) : flags_(flags) {}
  std::int32_t Flags() const noexcept { return flags_; }
  std::int32_t ReportNumber() const noexcept { return reportNumber_; }

  void Operate() override;
  // The last-document lines when the register reports them quickly, else
  // the report number and the fiscal sums.
  void ShowResult(IKalvimoConsole& console) override;

 protected:
  virtual std::int32_t PrintReport(std::int32_t flags) = 0;

 private:
  std::int32_t flags_;
  std::int32_t reportNumber_ = 0;
};

// Base of the fiscal-memory reports, taken under the tax inspector's
// password.
class TOperFReportTask : public TVorkelTask {
 public:
  explicit TOperFReportTask(const WideString& password) : password_(password) {}
  const WideString& Password() const noexcept { return password_; }
  std::int32_t ReportNumber() const noexcept { return reportNumber_; }

  void Operate() override;
  // Report number, the register's identity and header, the report's period,
  // shifts and fiscal sums.
  void ShowResult(IKalvimoConsole& console) override;

 protected:
  virtual std::int32_t PrintReport(const WideString& password) = 0;

 private:
  WideString password_;
  std::int32_t reportNumber_ = 0;
};

}  // namespace kalvimo
