#pragma once
// The register's operating parameters: the console listing, and the two
// tasks of their editing (read for the dialog, write what it returns).
//
// Which parameters a register has depends on its generation, model,
// firmware build and on whether its shift is open. One function,
// ParameterApplies, decides for every editable parameter both whether the
// dialog offers it and whether the writing task writes it, so a value the
// user can change is always written and nothing is offered that would be
// dropped.
//
// The tasks reach the register through IParamRegister; on the program's
// component that is TVorkelParamRegister. Their Read/Write members take the
// interface, so they run on any register the interface stands for.

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "service/kalvimo/vorkel_task.h"

namespace kalvimo {

// What the parameter steps depend on.
struct TParamState {
  int Gen = 0;
  vorkfprt::TVorkEcrModel Model = vorkfprt::memUnknown;
  int Sub = 0;
  // CheckEcrStatus (0): 1 shift open, -1 shift closed, 0 not reported.
  int ShiftStatus = 0;
  bool CapHeaderPrePrinting = false;
  bool CapEKLSupporting = false;
};

// The editable parameters, one per input of the parameters dialog (the four
// header pre-print boxes are one parameter: they are written together).
enum class TParamControl : int {
  kProtocol,
  kPrinterTimeout,
  kDisplayTimeout,
  kPrinterContrast,
  kLeading,
  kCutterDisabled,
  kNarrowPaper,
  kHeaderAlignment,
  kAutocut,
  kEconomicMode,
  kPaperJournal,
  kAutoCashOut,
  kDecimalPoint,
  kRoundupMode,
  kRoundupUnit,
  kHeaderPrePrint,
  kPaperAutoload,
  kFiscalInterval,
  kNonFiscalHeader,
  kEKLEnabled,
  kEKLZAutotesting,
  kI2CFrequency,
  kReportTotalMode,
  kCutterCount,
};
inline constexpr int kParamControlCount = static_cast<int>(TParamControl::kCutterCount) + 1;
using TParamControlSet = std::bitset<kParamControlCount>;

// True when the register in this state both offers and takes the parameter.
bool ParameterApplies(TParamControl control, const TParamState& state) noexcept;
// Every parameter that applies.
TParamControlSet AppliedParameters(const TParamState& state) noexcept;

// The component members the parameter tasks call.
class IParamRegister {
 public:
  virtual ~IParamRegister() = default;

  // ---- State kept since the last command (no exchange)
  virtual int Generation() const = 0;
  virtual vorkfprt::TVorkEcrModel EcrModel() const = 0;
  virtual int EcrSubVersion() const = 0;
  virtual int CheckEcrStatus(int bit) const = 0;
  virtual bool CapHeaderPrePrinting() const = 0;
  virtual bool CapDocInfoPreLoading() const = 0;
  virtual bool CapEKLSupporting() const = 0;

  // ---- Questions
  virtual fiscal::TDateTime QueryEcrDateTime() = 0;
  virtual WideString QuerySerialNumber() = 0;
  virtual WideString QueryTaxPayerNumber() = 0;
  virtual WideString QueryRegNumber() = 0;
  virtual WideString QueryHeaderLine(int line) = 0;
  // 0 no records, 1 records, 2 nearly full, 3 full.
  virtual int QueryEKLState() = 0;
  virtual int QueryPrinterTimeout() = 0;
  virtual int QueryDisplayTimeout() = 0;
  virtual int QueryPrinterContrast() = 0;
  virtual int QueryLeading() = 0;
  virtual int QueryOperNumber() = 0;
  virtual bool QueryHeaderAlignment() = 0;
  virtual bool QueryAutocut() = 0;
  virtual bool QueryEconomicMode() = 0;
  virtual bool QueryPaperJournal() = 0;
  virtual bool QueryFullJournal() = 0;
  virtual bool QueryParameterBool(int index) = 0;
  virtual int QueryParameterInt(int index) = 0;

  // ---- Writes
  virtual void SetPrinterTimeout(int value) = 0;
  virtual void SetDisplayTimeout(int value) = 0;
  virtual void SetPrinterContrast(int value) = 0;
  virtual void SetLeading(int value) = 0;
  virtual void SetCutterDisabled(bool flag) = 0;
  virtual void SetNarrowPaper(bool flag) = 0;
  virtual void SetHeaderAlignment(bool flag) = 0;
  virtual void SetAutocut(bool flag) = 0;
  virtual void SetEconomicMode(bool flag) = 0;
  virtual void SetPaperJournal(bool flag) = 0;
  virtual void SetFullJournal(bool flag) = 0;
  virtual void SetParameterBool(int index, bool flag) = 0;
  virtual void SetParameterInt(int index, int value) = 0;
  virtual void SetProtocol(vorkfprt::TVorkProtocol protocol) = 0;
  virtual void SetParameters(vorkfprt::TVorkProtocol protocol, int timeout) = 0;
};

// The interface on the register component.
class TVorkelParamRegister : public IParamRegister {
 public:
  explicit TVorkelParamRegister(vorkfprt::TVorkelFPrt& driver) : d_(driver) {}

  int Generation() const override { return d_.Generation(); }
  vorkfprt::TVorkEcrModel EcrModel() const override { return d_.EcrModel(); }
  int EcrSubVersion() const override { return d_.EcrSubVersion(); }
  int CheckEcrStatus(int bit) const override { return d_.CheckEcrStatus(bit); }
  bool CapHeaderPrePrinting() const override { return d_.CapHeaderPrePrinting(); }
  bool CapDocInfoPreLoading() const override { return d_.CapDocInfoPreLoading(); }
  bool CapEKLSupporting() const override { return d_.CapEKLSupporting(); }

  fiscal::TDateTime QueryEcrDateTime() override { return d_.QueryEcrDateTime(); }
  WideString QuerySerialNumber() override { return d_.QuerySerialNumber(); }
  WideString QueryTaxPayerNumber() override { return d_.QueryTaxPayerNumber(); }
  WideString QueryRegNumber() override { return d_.QueryRegNumber(); }
  WideString QueryHeaderLine(int line) override { return d_.QueryHeaderLine(line); }
  int QueryEKLState() override { return d_.QueryEKLState(); }
  int QueryPrinterTimeout() override { return d_.QueryPrinterTimeout(); }
  int QueryDisplayTimeout() override { return d_.QueryDisplayTimeout(); }
  int QueryPrinterContrast() override { return d_.QueryPrinterContrast(); }
  int QueryLeading() override { return d_.QueryLeading(); }
  int QueryOperNumber() override { return d_.QueryOperNumber(); }
  bool QueryHeaderAlignment() override { return d_.QueryHeaderAlignment(); }
  bool QueryAutocut() override { return d_.QueryAutocut(); }
  bool QueryEconomicMode() override { return d_.QueryEconomicMode(); }
  bool QueryPaperJournal() override { return d_.QueryPaperJournal(); }
  bool QueryFullJournal() override { return d_.QueryFullJournal(); }
  bool QueryParameterBool(int index) override { return d_.QueryParameterBool(index); }
  int QueryParameterInt(int index) override { return d_.QueryParameterInt(index); }

  void SetPrinterTimeout(int value) override { d_.SetPrinterTimeout(value); }
  void SetDisplayTimeout(int value) override { d_.SetDisplayTimeout(value); }
  void SetPrinterContrast(int value) override { d_.SetPrinterContrast(value); }
  void SetLeading(int value) override { d_.SetLeading(value); }
  void SetCutterDisabled(bool flag) override { d_.SetCutterDisabled(flag); }
  void SetNarrowPaper(bool flag) override { d_.SetNarrowPaper(flag); }
  void SetHeaderAlignment(bool flag) override { d_.SetHeaderAlignment(flag); }
  void SetAutocut(bool flag) override { d_.SetAutocut(flag); }
  void SetEconomicMode(bool flag) override { d_.SetEconomicMode(flag); }
  void SetPaperJournal(bool flag) override { d_.SetPaperJournal(flag); }
  void SetFullJournal(bool flag) override { d_.SetFullJournal(flag); }
  void SetParameterBool(int index, bool flag) override { d_.SetParameterBool(index, flag); }
  void SetParameterInt(int index, int value) override { d_.SetParameterInt(index, value); }
  void SetProtocol(vorkfprt::TVorkProtocol protocol) override { d_.SetProtocol(protocol); }
  void SetParameters(vorkfprt::TVorkProtocol protocol, int timeout) override {
    d_.SetParameters(protocol, timeout);
  }

 private:
  vorkfprt::TVorkelFPrt& d_;
};

// The state the parameter steps read from the register.
TParamState ParamStateOf(const IParamRegister& reg);

// The values of the editable parameters; what is not read stays 0 or false.
struct TParameterValues {
  vorkfprt::TVorkProtocol Protocol = vorkfprt::mprUnknown;  // written only
  std::int32_t PrinterTimeout = 0;
  std::int32_t DisplayTimeout = 0;
  std::int32_t PrinterContrast = 0;
  std::int32_t Leading = 0;     // units of 0.125 mm
  bool CutterDisabled = false;  // written only
  bool NarrowPaper = false;     // written only
  bool HeaderAlignment = false;
  bool Autocut = false;
  bool EconomicMode = false;  // the short journal form
  bool PaperJournal = false;
  bool AutoCashOut = false;
  bool DecimalPoint = false;
  std::int32_t RoundupMode = 0;
  std::int32_t RoundupUnit = 0;
  bool HeaderPrePrint1 = false;
  bool HeaderPrePrint2 = false;
  bool HeaderPrePrint3 = false;
  bool HeaderPrePrint4 = false;
  bool PaperAutoload = false;
  std::int32_t FiscalInterval = 0;
  bool NonFiscalHeader = false;
  bool EKLEnabled = false;
  bool EKLZAutotesting = false;
  std::int32_t I2CFrequency = 0;  // v stands for 5 v + 5 kHz
  std::int32_t ReportTotalMode = 0;
  std::int32_t CutterCount = 0;

  bool operator==(const TParameterValues&) const = default;
};

// The line spacing in millimetres: whole millimetres, the decimal comma,
// then the eighths as thousandths (3 gives "0,375", 8 gives "1,0").
WideString FormatLeading(int units);

// The register's parameters on the information console, one line each.
class TInfoParametersTask : public TVorkelTask {
 public:
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
  // Fills Lines from the register.
  void Read(IParamRegister& reg);
  const std::vector<WideString>& Lines() const noexcept { return lines_; }

 private:
  std::vector<WideString> lines_;
};

// Reads the editable parameters for the dialog; onComplete fills it.
class TProgParametersQueryTask : public TVorkelTask {
 public:
  explicit TProgParametersQueryTask(TVorkelTaskEvent onComplete = {}) {
    OnComplete = std::move(onComplete);
  }
  void Operate() override;
  void Read(IParamRegister& reg);
  const TParameterValues& Values() const noexcept { return values_; }

 private:
  TParameterValues values_;
};

// Writes the parameters that apply to the register (ParameterApplies), in
// the register's order: the EKL switch, the journal modes, protocol and
// printer timeout, paper and cutter, the printer settings, then the
// numbered parameters of the newer builds. A failure stops the task; what
// was written before it stays written.
class TProgParametersTask : public TVorkelTask {
 public:
  TProgParametersTask() = default;
  explicit TProgParametersTask(const TParameterValues& values) : values_(values) {}
  void Operate() override;
  void Write(IParamRegister& reg);
  const TParameterValues& Values() const noexcept { return values_; }
  TParameterValues& Values() noexcept { return values_; }

 private:
  TParameterValues values_;
};

}  // namespace kalvimo
