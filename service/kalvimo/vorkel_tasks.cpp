/*
 * Carries out the single register operations on top of the task bases. Each Operate hands the
 * values stored in the task to the component reached through Drv(), and errors leave as exceptions
 * for OperateAndPause to record. Results reach ShowResult by two routes: some tasks copy them into
 * their own fields on the worker thread, others leave them in the component and read them there
 * later. Reports plug in through PrintReport, numbered texts through Query and Label, and repeats
 * through Redo, while the base keeps the order of steps around them.
 */
#include "service/kalvimo/vorkel_tasks.h"

#include "platform/sysutils/scope_guard.h"
#include "service/kalvimo/doc_type_names.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/kalvimo/task_texts.h"

namespace kalvimo {

namespace t = texts;
using vorkfprt::TVorkelFPrt;

namespace {

// Printer status bit: the cutter is switched off.
constexpr int kCutterOffBit = 21;
// Lines fed after a non-fiscal text.
constexpr int kNonFiscalFeedV03 = 5;
constexpr int kNonFiscalFeed = 10;
constexpr int kFinalFeedLines = 5;

// The generations that get the final feed in TOperRedoTask and the shorter feed in
// TOperNonFiscalTask.
bool IsV03(int generation) { return generation == 3 || generation == 7 || generation == 9; }

}  // namespace

void FinalFeed(TVorkelFPrt& driver) {
  // The order saves a query: when the cutter is reported off, QueryAutocut is not called. Only a
  // positive status counts as off; 0 or a negative value leaves the decision to QueryAutocut.
  if (driver.CheckDevStatus(kCutterOffBit) > 0 || !driver.QueryAutocut())
    driver.FeedAndCut(kFinalFeedLines, false);
}

// ---- Connection

void TConnOpenTask::Operate() {
  TVorkelFPrt& d = Drv();
  if (d.Active()) d.Close(false);
  // The link properties are set between Close and Open so that the new connection starts with
  // them. If Open throws, the previous connection is already closed.
  d.SetPortNum(portNum_);
  d.SetBaudRate(baudRate_);
  d.SetInternalTimeout(internalTimeout_);
  d.SetExternalTimeout(externalTimeout_);
  d.SetPassword(password_);
  d.Open();
}

void TConnCloseTask::Operate() { Drv().Close(false); }

void TConnChangePswdTask::Operate() { Drv().SetPassword(password_); }
// Leaves out RefreshExStatus both after success and after an EVorkEcrError; the pause and the
// recording of a failure remain.
void TConnChangePswdTask::Run() { OperateAndPause(); }

// ---- Information

void TInfoFirmwareTask::Operate() { Drv().QueryFirmwareInfo(); }

// Shows what QueryFirmwareInfo left in the component. Nothing is copied into the task, so Drv()
// throws here if Driver has been cleared.
void TInfoFirmwareTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  AddResultLine(console, t::kSerialNumberLabel, Quoted(d.SerialNumber()));
  AddResultLine(console, t::kModelNameLabel, Quoted(d.ModelName()));
  AddResultLine(console, t::kManufacturerLabel, Quoted(d.Manufacturer()));
  AddResultLine(console, t::kFirmwareLabel, Quoted(d.FirmwareVersion()));
}

void TInfoResourceTask::Operate() { Drv().QueryResourceInfo(print_); }

void TInfoResourceTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  AddResultLine(console, t::kRewritesLabel, FormatNumber(d.RewritesRemain()));
  AddResultLine(console, t::kDaysLabel, FormatNumber(d.DaysRemain()));
  AddResultLine(console, t::kLastFiscalReportLabel, FormatNumber(d.LastFiscalReport()));
  AddResultLine(console, t::kLastDayClosingLabel, FormatNumber(d.LastDayClosing()));
  // Only a positive answer shows the day's date; 0 or a negative one gives the closed text.
  AddResultLine(
      console, t::kDayDateLabel,
      d.CheckEcrStatus(0) <= 0 ? WideString(t::kDayClosedText) : FormatDateTime(d.DayDate()));
  // Shown from generation 7 on; generation 6 ends with the day line.
  if (d.Generation() > 6) AddResultLine(console, t::kEKLZRestLabel, FormatNumber(d.EKLZRest()));
}

void TInfoTaxesTask::Operate() {
  TVorkelFPrt& d = Drv();
  for (std::size_t i = 0; i < taxes_.size(); ++i) {
    // TaxName and TaxDate take no number and belong to the tax just queried, so read both before
    // the next QueryTax. The index goes out as it is, 0 to 4, unlike header lines, which count
    // from 1.
    taxes_[i].Rate = d.QueryTax(static_cast<int>(i));
    taxes_[i].Name = d.TaxName();
    taxes_[i].Date = d.TaxDate();
  }
}

void TInfoTaxesTask::ShowResult(IKalvimoConsole& console) {
  for (std::size_t i = 0; i < taxes_.size(); ++i) {
    const Tax& tax = taxes_[i];
    // The label shows the same number that was queried, so the first tax appears as 0.
    AddResultLine(console, t::FormatLabel(t::kTaxFormat, static_cast<long long>(i)),
                  Quoted(tax.Name));
    // Rate is in hundredths of a percent: 1800 stands for 18 percent.
    AddResultLine(console, t::kTaxValueLabel, FormatTaxRate(tax.Rate));
    AddResultLine(console, t::kTaxDateLabel, FormatDate(tax.Date));
  }
}

void TInfoCounterTask::Operate() {
  TVorkelFPrt& d = Drv();
  // The value is appended to the label text given to the constructor, so a second run of the same
  // object would append it twice. An empty countLine_ stays empty, which skips both the count here
  // and its line in ShowResult.
  sumLine_ += FormatSum(d.QueryCounter(counter_, false));
  if (!countLine_.empty()) countLine_ += FormatNumber(d.CounterCount());
}

void TInfoCounterTask::ShowResult(IKalvimoConsole& console) {
  AddResultLine(console, sumLine_);
  if (!countLine_.empty()) AddResultLine(console, countLine_);
}

// The text is copied into the task on the worker thread, so ShowResult does not touch the
// component. number_ serves both the query and the label, which keeps the two in step.
void TInfoNumberedTextTask::Operate() { text_ = Query(Drv(), number_); }

void TInfoNumberedTextTask::ShowResult(IKalvimoConsole& console) {
  AddResultLine(console, t::FormatLabel(Label(), number_), Quoted(text_));
}

WideString TInfoDepartNameTask::Query(TVorkelFPrt& driver, int number) {
  return driver.QueryDepartName(number);
}
std::u16string_view TInfoDepartNameTask::Label() const { return t::kDepartNameFormat; }

WideString TInfoOperNameTask::Query(TVorkelFPrt& driver, int number) {
  return driver.QueryOperName(number);
}
std::u16string_view TInfoOperNameTask::Label() const { return t::kOperNameFormat; }

WideString TInfoTitleTask::Query(TVorkelFPrt& driver, int number) {
  return driver.QueryTitle(number);
}
std::u16string_view TInfoTitleTask::Label() const { return t::kTitleFormat; }

void TInfoEKLZQueryStatusTask::Operate() { Drv().EKLZQueryStatus(); }

// Each flag has a line for either state, so the output has seven lines whatever the status is.
void TInfoEKLZQueryStatusTask::ShowResult(IKalvimoConsole& console) {
  const TVorkelFPrt& d = Drv();
  AddResultLine(console, d.EKLZActivated() ? t::kEKLZActivatedLine : t::kEKLZNotActivatedLine);
  AddResultLine(console, t::kEKLZOperLabel, GetDocTypeName(d.EKLZOper()));
  AddResultLine(console, d.EKLZArchiving() ? t::kEKLZArchivingOnLine : t::kEKLZArchivingOffLine);
  AddResultLine(console, d.EKLZReporting() ? t::kEKLZReportingOnLine : t::kEKLZReportingOffLine);
  AddResultLine(console, d.EKLZDayOpened() ? t::kEKLZDayOpenedLine : t::kEKLZDayClosedLine);
  AddResultLine(console, d.EKLZFatalError() ? t::kEKLZFatalErrorLine : t::kEKLZNoFatalErrorLine);
  AddResultLine(console, d.EKLZAttention() ? t::kEKLZAttentionLine : t::kEKLZNoAttentionLine);
}

// ---- Programming

void TProgGrHeaderTask::Operate() {
  TVorkelFPrt& d = Drv();
  // Only mode 2 uses PictureNumber, and mode 0 ignores the picture altogether. Width counts bytes,
  // not dots: Width 2 and Height 3 make 6 bytes, or 12 hexadecimal digits in Image.
  switch (Mode) {
    case 0:
      d.DisableGraphicHeader();
      break;
    case 1:
      d.EnableGraphicHeader(Width, Height, Image);
      break;
    case 2:
      d.WriteGraphic(PictureNumber, Width, Height, Image);
      break;
    case 3:
      d.PrintGraphic(Width, Height, Image);
      break;
    // An unknown mode is no error: the task still pauses, refreshes the status and counts as
    // successful.
    default:
      break;
  }
}

// Uses the member that TConnOpenTask sets before Open, but here the task neither closes nor
// reopens the connection.
void TProgEcrBaudTask::Operate() { Drv().SetBaudRate(baudRate_); }

void TProgDisplayBaudTask::Operate() { Drv().SetDisplayBaudRate(baudRate_); }

// Makes the same call as TConnChangePswdTask but keeps the base Run, so a status refresh follows.
void TProgPasswordTask::Operate() { Drv().SetPassword(password_); }

void TProgOperPasswordTask::Operate() { Drv().SetOperPassword(oper_, name_, password_); }
void TProgOperPasswordTask::Run() { OperateAndPause(); }

void TProgDateTimeTask::Operate() { Drv().SynchronizeEcrDateTime(); }

void TProgTaxTask::Operate() { Drv().SetTax(number_, name_, rate_); }

void TProgDepartNameTask::Operate() { Drv().SetDepartName(number_, name_); }

void TProgTitleTask::Operate() { Drv().SetTitle(number_, text_); }

void TProgSerialNumberQueryTask::Operate() {
  TVorkelFPrt& d = Drv();
  // Generation 2 gets the number out of the firmware information, generation 3 through a query of
  // its own. Either way it is copied into the task, where OnComplete can read it.
  if (d.Generation() < 3) {
    d.QueryFirmwareInfo();
    serialNumber_ = d.SerialNumber();
  } else {
    serialNumber_ = d.QuerySerialNumber();
  }
}

void TProgSerialNumberTask::Operate() { Drv().SetSerialNumber(number_); }

void TProgHeaderQueryTask::Operate() {
  TVorkelFPrt& d = Drv();
  d.SetSpecialDecoding(true);
  // The guard switches the special decoding off again even when a QueryHeaderLine throws;
  // otherwise later texts would be read with it too.
  fiscal::ScopeGuard restore([&d] { d.SetSpecialDecoding(false); });
  for (int n = 1; n <= 4; ++n) lines_[static_cast<std::size_t>(n - 1)] = d.QueryHeaderLine(n);
}

void TProgHeaderTask::Operate() { Drv().SetHeader(lines_[0], lines_[1], lines_[2], lines_[3]); }

// ---- Operations

void TOperOpenDayTask::Operate() { Drv().OpenDay(oper_, name_, fullJournal_, protocol_); }

// TOperReportTask::Operate passes its flags_ in and keeps the returned number for ShowResult. The
// overrides below differ only in the component member called and its extra argument.
std::int32_t TOperXReportTask::PrintReport(std::int32_t flags) { return Drv().XReport(flags); }

std::int32_t TOperXReportByDepTask::PrintReport(std::int32_t flags) {
  return Drv().XReportByDep(department_, flags);
}

std::int32_t TOperXReportByOperTask::PrintReport(std::int32_t flags) {
  return Drv().XReportByOper(oper_, flags);
}

std::int32_t TOperZReportTask::PrintReport(std::int32_t flags) { return Drv().ZReport(flags); }

std::int32_t TOperPrintEKLTask::PrintReport(std::int32_t flags) { return Drv().PrintEKL(flags); }

void TOperPrintCopyTask::Operate() {
  TVorkelFPrt& d = Drv();
  d.CopyFiscalDoc();
  // Reached only if the copy succeeded; a failed copy feeds no paper.
  FinalFeed(d);
}

void TOperPrintHeaderTask::Operate() { Drv().PrintHeader(); }

void TOperRedoTask::Operate() {
  TVorkelFPrt& d = Drv();
  try {
    Redo(d);
  } catch (const std::exception& e) {
    // The failure is what the task reports, whatever the clean-up does to
    // the component's error state.
    RecordFailure(e);
    // Read after the failure, so it tells what the failed operation left behind. Only an opened,
    // totalled or completed document is cancelled; in other states the error goes on directly.
    const vorkfprt::TVorkDocStatus status = d.DocStatus();
    if (status == vorkfprt::mdsOpened || status == vorkfprt::mdsTotal ||
        status == vorkfprt::mdsCompleted) {
      try {
        d.CancelFiscalDoc(false);
      } catch (...) {
      }
    }
    // Rethrows the error from Redo with its type, so Run can still react to an EVorkEcrError.
    throw;
  }
  // Generation 7 gets the feed, generation 8 does not.
  if (IsV03(d.Generation())) FinalFeed(d);
}

// Unlike TOperReportTask there is no fallback: without quick information nothing is written.
void TOperRedoTask::ShowResult(IKalvimoConsole& console) {
  if (Drv().CapQuickInfoQuering()) TInfoLastDocTask::ShowResult(console);
}

void TOperRepeatTask::Redo(TVorkelFPrt& driver) { driver.RepeatOperation(); }

void TOperReprintDocumentTask::Redo(TVorkelFPrt& driver) { driver.ReprintDocument(); }

// The times are passed on unscaled in units of 10 ms, so an onTime_ of 50 means half a second.
void TOperExtDeviceTask::Operate() { Drv().ExternalPulse(channel_, onTime_, offTime_, count_); }

void TOperNonFiscalTask::Operate() {
  TVorkelFPrt& d = Drv();
  d.PrintNonFiscal(text_, true, true);
  // Generation 1 prints the text without a feed. Generation 7 feeds 5 lines and generation 8 feeds
  // 10; both cut, whereas FinalFeed passes false and does not.
  if (feed_ && d.Generation() >= 2)
    d.FeedAndCut(IsV03(d.Generation()) ? kNonFiscalFeedV03 : kNonFiscalFeed, true);
}

void TOperDisplayTask::Operate() { Drv().ShowDisplay(text_, true, true); }

// ---- Tax inspector

void TOperFiscalRewriteTask::Operate() {
  // The order is inspector's password, registration number, taxpayer number, new inspector's
  // password. All four are WideString, so the compiler would not notice a swap here or in the
  // constructor.
  rewriteNumber_ = Drv().FiscalRewrite(texts_[0], texts_[1], texts_[2], texts_[3]);
}

void TOperFiscalRewriteTask::ShowResult(IKalvimoConsole& console) {
  // Zero is also the initial value, but ShowResult follows only a successful run, so here it is
  // the register's answer.
  if (rewriteNumber_ != 0)
    AddResultLine(console, t::kRewriteNumberLabel, FormatNumber(rewriteNumber_));
  else
    AddResultLine(console, t::kFiscalisedLine);
}

std::int32_t TOperFReportByNumTask::PrintReport(const WideString& password) {
  return Drv().FiscalReportByNum(password, full_, firstShift_, lastShift_);
}

std::int32_t TOperFReportByDateTask::PrintReport(const WideString& password) {
  return Drv().FiscalReportByDate(password, full_, firstDate_, lastDate_);
}

// Takes neither a range nor the full flag, unlike the two reports above.
std::int32_t TOperFReportAllTask::PrintReport(const WideString& password) {
  return Drv().FiscalReportAll(password);
}

// ---- EKLZ journal

void TOperEKLZActivateTask::Operate() { Drv().EKLZActivate(); }

void TOperEKLZCloseArchiveTask::Operate() { Drv().EKLZCloseArchive(); }

void TOperEKLZActivationRepTask::Operate() { Drv().EKLZActivationReport(); }

void TOperEKLZDayRepTask::Operate() { Drv().EKLZDayReport(shift_); }

// Takes a shift range like TOperFReportByNumTask, but without a password, and it keeps no report
// number, so the base ShowResult stays and adds no lines.
void TOperEKLZRepByNumTask::Operate() { Drv().EKLZReportByNum(full_, firstShift_, lastShift_); }

void TOperEKLZRepByDateTask::Operate() { Drv().EKLZReportByDate(full_, firstDate_, lastDate_); }

// number_ is a document's KPK number, while the control report below takes a shift; both are plain
// int and easily confused.
void TOperEKLZDocByNumTask::Operate() { Drv().EKLZDocByNum(number_); }

void TOperEKLZControlByNumTask::Operate() { Drv().EKLZControlByNum(shift_); }

}  // namespace kalvimo
