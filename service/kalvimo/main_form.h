#pragma once
// TMainForm: the service program's main window. It carries the visual
// register control, the status list, the information console and the two
// byte consoles, the status bar, the menus and the background worker that
// runs every register operation as a task.
//
// Threads. Tasks drive the control's component on the worker thread; every
// event that reaches the window from there (task start, completion and
// failure, each chunk of bytes, each printer or display error) is a call
// handed to the main thread through the worker's dispatcher, which the main
// thread serves from its event loop and whenever it waits for the worker
// itself (an abort, the stop at close). While such a call runs the worker
// thread waits, so the window reads the component only then, or while no
// task runs at all.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"
#include "service/kalvimo/byte_console.h"
#include "service/kalvimo/kalvimo_console.h"
#include "service/kalvimo/kalvimo_settings.h"
#include "service/kalvimo/status_display.h"
#include "service/pos_bg_worker.h"

class QAction;
class QActionGroup;
class QDialog;
class QIcon;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;

namespace vorkdocs {
class TVorkDocument;
class TVorkTemplate;
}  // namespace vorkdocs

namespace kalvimo {

class TVorkelTask;
class TKalvimoTaskHandlers;
struct TMainFormDialogs;

inline constexpr const char16_t* kApplicationTitle = u"Kalvimo 3.0";

// The four 16 x 16 images of the consoles and the status list (kIcon...).
class TImageList : public QObject {
 public:
  explicit TImageList(QObject* parent);
  // An empty icon for an index outside the list (kIconNone).
  QIcon Icon(int index) const;
  int Count() const noexcept { return static_cast<int>(icons_.size()); }

 private:
  std::array<QIcon, 4> icons_;
};

struct TMainFormOptions {
  // The pause after each chunk of bytes handed to a console, on the thread
  // of the command.
  std::chrono::milliseconds DataPause{5};
  // The settings file; empty: KalvimoSettingsPath().
  std::string SettingsPath;
};

class TMainForm : public QMainWindow, public IKalvimoConsole {
 public:
  explicit TMainForm(TMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  vorkfprt::TVorkelFPrtCtrl& VorkelFPrt() noexcept { return *vorkelFPrt_; }
  fiscal::TPOSBgWorker& BgWorker() noexcept { return *bgWorker_; }
  QAction* Action(std::string_view name) const;
  // The text of status bar panel 0..4.
  QString StatusPanelText(int panel) const;
  TByteConsole& SendConsole() noexcept { return sendConsole_; }
  TByteConsole& ReceiveConsole() noexcept { return receiveConsole_; }
  bool Closing() const noexcept { return closing_; }

  // Queues a task under a caption (its first "&" removed, "..." appended
  // when it does not end so). The byte consoles are cleared first when no
  // task is queued or running.
  void RunTask(const WideString& caption, std::unique_ptr<TVorkelTask> task);
  // Sees each task RunTask queues, captioned, before the worker has it
  // (for checks of the commands).
  void SetTaskObserver(std::function<void(const TVorkelTask&)> observer) {
    taskObserver_ = std::move(observer);
  }

  // ---- IKalvimoConsole
  void AddInfoLine(const WideString& text, int icon) override;
  void AddByteConsoleCaption(std::string_view oemCaption) override;
  void ResetByteCounts() override;
  void ScrollConsolesToEnd() override;
  bool TakeStatusChanged() override;
  void UpdateStatusList() override;
  void UpdateRequestCount(int n) override;

  void AddStatusLine(const WideString& text, int icon);

  // ---- What the component's events hand to the main thread
  // A chunk written to the register; the masked bytes (a password) are shown
  // as '*'.
  void WMDataSent(std::span<const std::uint8_t> bytes, TMaskedRange masked = {});
  void WMDataReceived(std::span<const std::uint8_t> bytes, TMaskedRange masked = {});
  // A printer or display error: asks whether to retry; 1 for yes. Once the
  // window closes the answer is 0 without a question; an abort while the
  // question is open makes it 0 too.
  int WMDeviceError();

  // ---- Closing
  // True when the window may close: at once with no request pending, else
  // when the user confirms (the running request is then aborted).
  bool FormCloseQuery();
  // Stops the worker (the queue cancelled, the running command aborted, the
  // thread ended, its calls served meanwhile) and writes the settings.
  void FormClose();

  // Placement of the window as the settings file keeps it.
  TWindowPlacement WindowPlacement() const;
  void SetWindowPlacement(const TWindowPlacement& placement);
  // Shows the window in the state its placement names.
  void ShowPlaced();
  // Width of the status panel beside the consoles.
  int StatusWidth() const;
  void SetStatusWidth(int width);

  // The dialogs, each created once with the window, in creation order.
  std::vector<QDialog*> Dialogs() const;
  // True while the edit step of a query-then-edit command waits for the
  // main thread.
  bool EditPending() const noexcept { return editsPending_ > 0; }

  // ---- Action handlers (main thread). A handler that raises shows the
  // error and queues nothing.
  // Connection
  void ConnOpenActionExecute();
  void ConnCloseActionExecute();
  void ConnChangePswdActionExecute();
  void ConnAbortRequestActionExecute();
  void ConnCatchOutputActionExecute();
  void ConnCatchInputActionExecute();
  void ConnQuitActionExecute();
  // Consoles
  void TermInfoActionExecute() { SetActiveConsole(0); }
  void TermSendActionExecute() { SetActiveConsole(1); }
  void TermReceiveActionExecute() { SetActiveConsole(2); }
  void TermClearActionExecute();
  void TermPageControlChange();
  // Operations
  void OperOpenDayActionExecute();
  void OperRegUserActionExecute();
  void OperXReportActionExecute();
  void OperZReportActionExecute();
  void OperPrintEKLActionExecute();
  void OperSaleActionExecute();
  void OperSaleRefundActionExecute();
  void OperSaleVoidActionExecute();
  void OperBuyingActionExecute();
  void OperBuyingRefundActionExecute();
  void OperBuyingVoidActionExecute();
  void OperCashInActionExecute();
  void OperCashOutActionExecute();
  void OperFormDocActionExecute();
  void OperPrintCopyActionExecute();
  void OperRepeatActionExecute();
  void OperReprintDocumentActionExecute();
  void OperPrintHeaderActionExecute();
  void OperFiscalRewriteActionExecute();
  void OperFReportByNumActionExecute();
  void OperFReportByDateActionExecute();
  void OperFReportAllActionExecute();
  void OperEKLZActivateActionExecute();
  void OperEKLZCloseArchiveActionExecute();
  void OperEKLZActivationRepActionExecute();
  void OperEKLZDayRepActionExecute();
  void OperEKLZRepByNumActionExecute();
  void OperEKLZRepByDateActionExecute();
  void OperEKLZDocByNumActionExecute();
  void OperEKLZControlByNumActionExecute();
  void OperNonFiscalActionExecute();
  void OperDisplayActionExecute();
  void OperExtDeviceActionExecute();
  // Programming
  void ProgPasswordActionExecute();
  void ProgEcrBaudActionExecute();
  void ProgDisplayBaudActionExecute();
  void ProgDateTimeActionExecute();
  void ProgParametersActionExecute();
  void ProgTaxActionExecute();
  void ProgDepartNameActionExecute();
  void ProgHeaderActionExecute();
  void ProgGrHeaderActionExecute();
  void ProgSerialNumberActionExecute();
  void ProgTitleActionExecute();
  // Information
  void InfoParametersActionExecute();
  void InfoFirmwareActionExecute();
  void InfoResourceActionExecute();
  void InfoLastDocActionExecute();
  void InfoTaxesActionExecute();
  void InfoCounterActionExecute();
  void InfoDepartNameActionExecute();
  void InfoOperNameActionExecute();
  void InfoTitleActionExecute();
  void InfoEKLZQueryStatusActionExecute();
  // Help. No help file ships with the program: contents and index ask the
  // dialogs' help handler for context 0.
  void HelpContentActionExecute();
  void HelpIndexActionExecute();
  void HelpAboutActionExecute();

  // Runs the entry dialog of a document type (the cash dialog for 5 and 6,
  // else the receipt dialog), then RunDocumentTask.
  void RunDocumentOperation(const WideString& caption, int docType);
  // Queues the document task that prints `document` by `layout`.
  void RunDocumentTask(const WideString& caption, std::unique_ptr<vorkdocs::TVorkDocument> document,
                       std::unique_ptr<vorkdocs::TVorkTemplate> layout);

  // ---- Query-then-edit: the reading task's completion fills the dialog
  // and posts the edit step, which runs the dialog when the main thread
  // takes it and queues the writing task.
  void SerialNumberQueried(TVorkelTask& sender);
  void HeaderQueried(TVorkelTask& sender);
  void ParametersQueried(TVorkelTask& sender);
  void WMEditSerialNumber();
  void WMEditHeader();
  void WMEditParameters();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Sets the enabled states of the commands after a status refresh; the
  // menus that come with their dialogs add their rules here.
  virtual void UpdateActionStates(const TStatusSnapshot& state);

 private:
  void BuildLayout();
  void BuildMenus();
  void FormCreate();
  void ReadSettings();
  TKalvimoSettings CurrentSettings() const;
  void SetActiveConsole(int index);
  void ConnectHandlers();
  // Runs a handler; what it raises is shown in an error box.
  void Guarded(const std::function<void()>& handler);
  // The caption of a menu command.
  WideString ActionCaption(std::string_view action) const;
  // Queues a task under the caption of a menu command.
  void RunActionTask(std::string_view action, std::unique_ptr<TVorkelTask> task);
  // What the commands read of the register and the link: the component now
  // when no task runs, else as the last status refresh read it.
  const TStatusSnapshot& CurrentState();
  // Shift opening and cashier registration: one dialog, one task.
  void OpenDayOrRegister(std::string_view action);
  // Posts an edit step to the main thread's queue.
  void PostEdit(void (TMainForm::*edit)());
  // Calls the control's AbortRequest on a helper thread while this thread
  // serves the worker's calls, so that a command waiting for the main thread
  // can end. Inside a call of the worker it returns at once and the abort
  // ends the command when the call has returned.
  void AbortRequestServing();
  // Waits, serving the worker, for an abort under way to end; false (and no
  // wait) inside a call of the worker while it has not.
  bool JoinAbort();
  void StopWorker();
  std::intptr_t SendToMainThread(const std::function<std::intptr_t()>& call);

  // On the thread of the command.
  void VorkelFPrtDataSend(vorkfprt::TVorkelFPrt& sender, const void* chunk, int size);
  void VorkelFPrtDataReceive(vorkfprt::TVorkelFPrt& sender, const void* chunk, int size);
  void VorkelFPrtDeviceError(vorkfprt::TVorkelFPrt& sender);
  void VorkelFPrtStatusUpdate(vorkfprt::TVorkelFPrt& sender);
  void PauseAfterData() const;

  TMainFormOptions options_;
  QWidget* statusPanel_ = nullptr;
  vorkfprt::TVorkelFPrtCtrl* vorkelFPrt_ = nullptr;
  QListWidget* statusList_ = nullptr;
  QSplitter* statusSplitter_ = nullptr;
  QTabWidget* termPageControl_ = nullptr;
  QListWidget* termInfoList_ = nullptr;
  QPlainTextEdit* termSend_ = nullptr;
  QPlainTextEdit* termReceive_ = nullptr;
  std::array<QLabel*, 5> statusPanels_{};
  TImageList* imageList_ = nullptr;
  QActionGroup* termActions_ = nullptr;
  TStatusSnapshot state_;  // as the last status refresh read it
  std::unique_ptr<TMainFormDialogs> dialogs_;
  int editsPending_ = 0;
  std::function<void(const TVorkelTask&)> taskObserver_;
  TByteConsole sendConsole_;
  TByteConsole receiveConsole_;
  TWindowPlacement placement_;  // as last read or applied: flags, show state, min and max positions

  std::atomic<bool> statusChanged_{false};
  int statusWidth_ = 0;
  bool shown_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::unique_ptr<fiscal::TPOSBgWorker> bgWorker_;
  std::unique_ptr<TKalvimoTaskHandlers> handlers_;
  std::thread abortHelper_;
  std::atomic<bool> abortDone_{false};
  bool abortedInCall_ = false;  // an abort came while the worker waited for a call
};

}  // namespace kalvimo
