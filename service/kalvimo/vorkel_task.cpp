/*
 * Runs one register operation on the worker thread and keeps what the main thread needs to report
 * it. Execute enters Run, which calls the subclass's Operate, waits, and then reads the extended
 * printer status again. The first error text on that path stays in failureText_, while the
 * exception itself goes on to the caller. ShowResult later reads values that the component still
 * holds, so another operation in between could change what is shown. The report bases store the
 * number PrintReport returns and print it from there.
 */
#include "service/kalvimo/vorkel_task.h"

#include <mutex>
#include <thread>

#include "component/vorkfprtvcl/vork_errors.h"
#include "platform/sysutils/exceptions.h"
#include "service/kalvimo/doc_type_names.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/kalvimo/task_texts.h"

namespace kalvimo {

namespace t = texts;
using vorkfprt::TVorkelFPrt;

namespace {

// Printer status bit of the extended status the register can be asked for.
constexpr int kExStatusBit = 30;

// The message of a task that has no component to work on.
constexpr std::u16string_view kNoDriverText = u"Нет компонента ККМ для выполнения команды";

std::mutex pauseMutex;
// Shared by all tasks, and read and replaced only under pauseMutex; an empty hook means a real
// sleep.
TVorkelTaskPause pauseHook;

// Generations whose reports carry the buying total.
bool BuyingSumsShown(int generation) { return generation == 6 || generation == 8; }

}  // namespace

void AddResultLine(IKalvimoConsole& console, std::u16string_view label, const WideString& value) {
  console.AddInfoLine(WideString(label) + value, kIconNone);
}

fiscal::WideString texts::FormatLabel(std::u16string_view label, long long n) {
  WideString out(label);
  // Only the first %d is replaced, and a label without one comes back unchanged. The 2 is the
  // length of %d.
  if (const auto at = out.find(u"%d"); at != WideString::npos) out.replace(at, 2, FormatNumber(n));
  return out;
}

WideString ExceptionMessage(const std::exception& e) {
  // The cast looks at the dynamic type, so a fiscal::Exception caught as std::exception still
  // gives its wide text without a conversion.
  if (const auto* x = dynamic_cast<const fiscal::Exception*>(&e)) return x->Message();
  return fiscal::Utf8ToWide(e.what());
}

// ---- TVorkelTask

TVorkelTask::TVorkelTask() : fiscal::TPOSBgCustomTask(true) {}
TVorkelTask::~TVorkelTask() = default;

void TVorkelTask::SetPause(TVorkelTaskPause pause) {
  std::lock_guard g(pauseMutex);
  pauseHook = std::move(pause);
}

void TVorkelTask::ShowResult(IKalvimoConsole&) {}

void TVorkelTask::Execute(fiscal::TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) {
  fiscal::TPOSBgCustomTask::Execute(worker, taskID, userID);
  Run();
}

// Throws instead of returning null, so callers on either thread can use the reference without a
// check.
TVorkelFPrt& TVorkelTask::Drv() const {
  if (!driver_) throw fiscal::Exception(WideString(kNoDriverText));
  return *driver_;
}

void TVorkelTask::RecordFailure(const std::exception& e) {
  // A later call must not overwrite the first text: TOperRedoTask records its error before it
  // cancels the document, and OperateAndPause then records the same exception again.
  if (failureText_) return;
  // ErrCode is the component's state at this moment, so call this before any further component
  // call. Without a driver only the exception's own message is left.
  if (driver_ && driver_->ErrCode() != 0)
    failureText_ = driver_->ErrMessage();
  else
    failureText_ = ExceptionMessage(e);
}

void TVorkelTask::OperateAndPause() {
  try {
    Drv();  // a task without a component fails here
    Operate();
  } catch (const std::exception& e) {
    RecordFailure(e);
    // A bare throw keeps the exception's type, which Run needs to recognise an EVorkEcrError.
    throw;
  }
  // The hook is copied under the lock and called after it is released, so a half-second wait does
  // not block SetPause or another task.
  TVorkelTaskPause pause;
  {
    std::lock_guard g(pauseMutex);
    pause = pauseHook;
  }
  if (pause)
    pause(kOperationPause);
  else
    std::this_thread::sleep_for(kOperationPause);
}

void TVorkelTask::RefreshExStatus() {
  TVorkelFPrt& d = Drv();
  if (d.CheckDevStatus(kExStatusBit) != 0) d.QueryDevExStatus();
}

// Only an EVorkEcrError leads to a status read after a failure; other errors, such as a missing
// component, leave at once.
void TVorkelTask::Run() {
  try {
    OperateAndPause();
  } catch (const vorkfprt::EVorkEcrError&) {
    // The register refused the operation: its printer status is read again
    // for the status list, but the refusal is what the task reports.
    try {
      RefreshExStatus();
    } catch (...) {
    }
    // The inner handler has ended by now, so this rethrows the register's refusal and not an error
    // of the refresh.
    throw;
  }
  try {
    // A failed refresh fails the task although Operate returned normally. It lies outside
    // OperateAndPause, so the error has to be recorded here.
    RefreshExStatus();
  } catch (const std::exception& e) {
    RecordFailure(e);
    throw;
  }
}

// ---- TInfoLastDocTask

void TInfoLastDocTask::Operate() { Drv().QueryLastDocInfo(); }

void TInfoLastDocTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  const int type = d.LastDocType();
  // Types outside 1 to 12 end after one line, before any name or number is looked up.
  if (type < 1 || type > 12) {
    AddResultLine(console, t::kDocTypeUnknownLine);
    return;
  }
  AddResultLine(console, t::kDocTypeLabel, GetDocTypeName(type));
  AddResultLine(console, t::kDocOperLabel, FormatNumber(d.LastDocOper()));
  AddResultLine(console, t::kDocNumberLabel, FormatNumber(d.LastDocNumber()));
  if (d.LastRecNumber() != 0)
    AddResultLine(console, t::kRecNumberLabel, FormatNumber(d.LastRecNumber()));
  if (d.LastRepNumber() != 0)
    AddResultLine(console, t::kRepNumberLabel, FormatNumber(d.LastRepNumber()));
  // An X or Z report on generation 8 gets separate sale and buying sums, a day opening gets no
  // sum, and the rest get one document sum. A Z report on generation 6 therefore shows the single
  // sum here.
  if ((type == vorkfprt::motXReport || type == vorkfprt::motZReport) && d.Generation() == 8) {
    AddResultLine(console, t::kSaleSumLabel, FormatSum(d.LastDocSum()));
    AddResultLine(console, t::kBuyingSumLabel, FormatSum(d.LastBuyingSum()));
  } else if (type != vorkfprt::motDayOpening) {
    AddResultLine(console, t::kDocSumLabel, FormatSum(d.LastDocSum()));
  }
  AddResultLine(console, t::kDocDateLabel, FormatDateTime(d.LastDocDate()));
}

// ---- TOperReportTask

void TOperReportTask::Operate() { reportNumber_ = PrintReport(flags_); }

void TOperReportTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  // On this path reportNumber_ is not used: the report line comes from LastRepNumber and is left
  // out when that is 0.
  if (d.CapQuickInfoQuering()) {
    TInfoLastDocTask::ShowResult(console);
    return;
  }
  AddResultLine(console, t::kRepNumberLabel, FormatNumber(reportNumber_));
  AddResultLine(console, t::kSaleSumLabel, FormatSum(d.SaleSum()));
  if (BuyingSumsShown(d.Generation()))
    AddResultLine(console, t::kBuyingSumLabel, FormatSum(d.BuyingSum()));
}

// ---- TOperFReportTask

void TOperFReportTask::Operate() { reportNumber_ = PrintReport(password_); }

void TOperFReportTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  AddResultLine(console, t::kFReportNumberLabel, FormatNumber(reportNumber_));
  AddResultLine(console, t::kSerialNumberLabel, Quoted(d.SerialNumber()));
  AddResultLine(console, t::kRegNumberLabel, Quoted(d.RegNumber()));
  AddResultLine(console, t::kTaxPayerNumberLabel, Quoted(d.TaxPayerNumber()));
  const WideString* header[] = {&d.HeaderLine1(), &d.HeaderLine2(), &d.HeaderLine3(),
                                &d.HeaderLine4()};
  // Labels count from 1 and the array from 0, so n = 4 shows header[3], which is HeaderLine4.
  for (int n = 1; n <= 4; ++n)
    AddResultLine(console, t::FormatLabel(t::kHeaderLineFormat, n), Quoted(*header[n - 1]));
  AddResultLine(console, t::kReportDateLabel, FormatDateTime(d.ReportDate()));
  AddResultLine(console, t::kStartDateLabel, FormatDate(d.StartDate()));
  AddResultLine(console, t::kEndDateLabel, FormatDate(d.EndDate()));
  AddResultLine(console, t::kStartNumberLabel, FormatNumber(d.StartNumber()));
  AddResultLine(console, t::kEndNumberLabel, FormatNumber(d.EndNumber()));
  AddResultLine(console, t::kSaleSumLabel, FormatSum(d.SaleSum()));
  if (BuyingSumsShown(d.Generation()))
    AddResultLine(console, t::kBuyingSumLabel, FormatSum(d.BuyingSum()));
}

}  // namespace kalvimo
