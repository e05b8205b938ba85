#pragma once
// The service program's device tasks, one class per register operation. Each
// takes its dialog's inputs in its constructor (in the order the dialog
// returns them), calls the component's members in Operate and writes its
// results in ShowResult; a task without ShowResult shows only the success
// line. Every console line of a result is added without icon.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/types/currency.h"
#include "platform/types/datetime.h"
#include "service/kalvimo/vorkel_task.h"

namespace kalvimo {

// After a document copy, a repeated operation or a reprinted document: five
// lines fed without a cut when the cutter is switched off or, if it is not,
// when the register does not cut by itself.
void FinalFeed(vorkfprt::TVorkelFPrt& driver);

// ---- Connection

class TConnOpenTask : public TVorkelTask {
 public:
  TConnOpenTask(int portNum, int baudRate, int internalTimeout, int externalTimeout,
                const WideString& password)
      : portNum_(portNum),
        baudRate_(baudRate),
        internalTimeout_(internalTimeout),
        externalTimeout_(externalTimeout),
        password_(password) {}
  // Closes a connection that is open, sets the link properties, opens.
  void Operate() override;

 private:
  int portNum_, baudRate_, internalTimeout_, externalTimeout_;
  WideString password_;
};

class TConnCloseTask : public TVorkelTask {
 public:
  void Operate() override;
};

// Sets the component's password. No status query after it.
class TConnChangePswdTask : public TVorkelTask {
 public:
  explicit TConnChangePswdTask(const WideString& password) : password_(password) {}
  void Operate() override;
  void Run() override;

 private:
  WideString password_;
};

// ---- Information

class TInfoFirmwareTask : public TVorkelTask {
 public:
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
};

class TInfoResourceTask : public TVorkelTask {
 public:
  explicit TInfoResourceTask(bool print) : print_(print) {}
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;

 private:
  bool print_;
};

// The five tax rates with their names and dates.
class TInfoTaxesTask : public TVorkelTask {
 public:
  struct Tax {
    int Rate = 0;  // hundredths of a percent
    WideString Name;
    fiscal::TDateTime Date = 0;
  };
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
  const std::array<Tax, 5>& Taxes() const noexcept { return taxes_; }

 private:
  std::array<Tax, 5> taxes_{};
};

// One counter: its sum appended to SumLine, its operation count to CountLine
// (when the counter has one, i.e. CountLine is not empty).
class TInfoCounterTask : public TVorkelTask {
 public:
  TInfoCounterTask(int counter, const WideString& sumLine, const WideString& countLine)
      : counter_(counter), sumLine_(sumLine), countLine_(countLine) {}
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
  const WideString& SumLine() const noexcept { return sumLine_; }
  const WideString& CountLine() const noexcept { return countLine_; }

 private:
  int counter_;
  WideString sumLine_, countLine_;
};

// Base of the tasks that read one numbered text.
class TInfoNumberedTextTask : public TVorkelTask {
 public:
  explicit TInfoNumberedTextTask(int number) : number_(number) {}
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
  int Number() const noexcept { return number_; }
  const WideString& Text() const noexcept { return text_; }

 protected:
  virtual WideString Query(vorkfprt::TVorkelFPrt& driver, int number) = 0;
  virtual std::u16string_view Label() const = 0;

 private:
  int number_;
  WideString text_;
};

class TInfoDepartNameTask : public TInfoNumberedTextTask {
 public:
  using TInfoNumberedTextTask::TInfoNumberedTextTask;

 protected:
  WideString Query(vorkfprt::TVorkelFPrt& driver, int number) override;
  std::u16string_view Label() const override;
};

class TInfoOperNameTask : public TInfoNumberedTextTask {
 public:
  using TInfoNumberedTextTask::TInfoNumberedTextTask;

 protected:
  WideString Query(vorkfprt::TVorkelFPrt& driver, int number) override;
  std::u16string_view Label() const override;
};

class TInfoTitleTask : public TInfoNumberedTextTask {
 public:
  using TInfoNumberedTextTask::TInfoNumberedTextTask;

 protected:
  WideString Query(vorkfprt::TVorkelFPrt& driver, int number) override;
  std::u16string_view Label() const override;
};

class TInfoEKLZQueryStatusTask : public TVorkelTask {
 public:
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;
};

// ---- Programming

// Filled by the graphic header dialog after it is created.
class TProgGrHeaderTask : public TVorkelTask {
 public:
  // Mode 0 switches the graphic header off, 1 sets and switches it on, 2
  // stores the picture in slot PictureNumber, 3 prints it; any other mode
  // does nothing. Image: hexadecimal text, two digits a byte, Height rows of
  // Width bytes.
  std::uint8_t Mode = 0;
  int PictureNumber = 0;
  WideString Image;
  int Width = 0;
  int Height = 0;
  void Operate() override;
};

// Sets the link speed of the register and of the port.
class TProgEcrBaudTask : public TVorkelTask {
 public:
  explicit TProgEcrBaudTask(int baudRate) : baudRate_(baudRate) {}
  void Operate() override;

 private:
  int baudRate_;
};

class TProgDisplayBaudTask : public TVorkelTask {
 public:
  explicit TProgDisplayBaudTask(int baudRate) : baudRate_(baudRate) {}
  void Operate() override;

 private:
  int baudRate_;
};

// The register's one password (models without a password per operator).
class TProgPasswordTask : public TVorkelTask {
 public:
  explicit TProgPasswordTask(const WideString& password) : password_(password) {}
  void Operate() override;

 private:
  WideString password_;
};

// An operator's name and password (models with a password per operator). No
// status query after it.
class TProgOperPasswordTask : public TVorkelTask {
 public:
  TProgOperPasswordTask(int oper, const WideString& name, const WideString& password)
      : oper_(oper), name_(name), password_(password) {}
  void Operate() override;
  void Run() override;

 private:
  int oper_;
  WideString name_, password_;
};

class TProgDateTimeTask : public TVorkelTask {
 public:
  void Operate() override;
};

class TProgTaxTask : public TVorkelTask {
 public:
  // rate: hundredths of a percent.
  TProgTaxTask(int number, const WideString& name, int rate)
      : number_(number), name_(name), rate_(rate) {}
  void Operate() override;

 private:
  int number_;
  WideString name_;
  int rate_;
};

class TProgDepartNameTask : public TVorkelTask {
 public:
  TProgDepartNameTask(int number, const WideString& name) : number_(number), name_(name) {}
  void Operate() override;

 private:
  int number_;
  WideString name_;
};

class TProgTitleTask : public TVorkelTask {
 public:
  TProgTitleTask(int number, const WideString& text) : number_(number), text_(text) {}
  void Operate() override;

 private:
  int number_;
  WideString text_;
};

// Reads the serial number for its editing dialog; onComplete fills the
// dialog.
class TProgSerialNumberQueryTask : public TVorkelTask {
 public:
  explicit TProgSerialNumberQueryTask(TVorkelTaskEvent onComplete = {}) {
    OnComplete = std::move(onComplete);
  }
  void Operate() override;
  const WideString& SerialNumber() const noexcept { return serialNumber_; }

 private:
  WideString serialNumber_;
};

class TProgSerialNumberTask : public TVorkelTask {
 public:
  explicit TProgSerialNumberTask(const WideString& number) : number_(number) {}
  void Operate() override;

 private:
  WideString number_;
};

// Reads the four header lines (with the alternative decoding) for their
// editing dialog; onComplete fills the dialog.
class TProgHeaderQueryTask : public TVorkelTask {
 public:
  explicit TProgHeaderQueryTask(TVorkelTaskEvent onComplete = {}) {
    OnComplete = std::move(onComplete);
  }
  void Operate() override;
  const std::array<WideString, 4>& Lines() const noexcept { return lines_; }

 private:
  std::array<WideString, 4> lines_;
};

class TProgHeaderTask : public TVorkelTask {
 public:
  TProgHeaderTask(const WideString& line1, const WideString& line2, const WideString& line3,
                  const WideString& line4)
      : lines_{line1, line2, line3, line4} {}
  void Operate() override;

 private:
  std::array<WideString, 4> lines_;
};

// ---- Operations

class TOperOpenDayTask : public TVorkelTask {
 public:
  TOperOpenDayTask(int oper, const WideString& name, bool fullJournal,
                   vorkfprt::TVorkProtocol protocol)
      : oper_(oper), name_(name), fullJournal_(fullJournal), protocol_(protocol) {}
  void Operate() override;

 private:
  int oper_;
  WideString name_;
  bool fullJournal_;
  vorkfprt::TVorkProtocol protocol_;
};

class TOperXReportTask : public TOperReportTask {
 public:
  using TOperReportTask::TOperReportTask;

 protected:
  std::int32_t PrintReport(std::int32_t flags) override;
};

class TOperXReportByDepTask : public TOperReportTask {
 public:
  TOperXReportByDepTask(int department, std::int32_t flags)
      : TOperReportTask(flags), department_(department) {}

 protected:
  std::int32_t PrintReport(std::int32_t flags) override;

 private:
  int department_;
};

class TOperXReportByOperTask : public TOperReportTask {
 public:
  TOperXReportByOperTask(int oper, std::int32_t flags) : TOperReportTask(flags), oper_(oper) {}

 protected:
  std::int32_t PrintReport(std::int32_t flags) override;

 private:
  int oper_;
};

class TOperZReportTask : public TOperReportTask {
 public:
  using TOperReportTask::TOperReportTask;

 protected:
  std::int32_t PrintReport(std::int32_t flags) override;
};

class TOperPrintEKLTask : public TOperReportTask {
 public:
  explicit TOperPrintEKLTask(std::int32_t flags = 0) : TOperReportTask(flags) {}

 protected:
  std::int32_t PrintReport(std::int32_t flags) override;
};

// A copy of the last document, then the final feed.
class TOperPrintCopyTask : public TVorkelTask {
 public:
  void Operate() override;
};

class TOperPrintHeaderTask : public TVorkelTask {
 public:
  void Operate() override;
};

// Base of the repeat and reprint tasks: when the operation fails while a
// composed document is open, the document is cancelled before the error
// goes on (a failure of the cancel does not replace the error); after
// success generations 3, 7 and 9 get the final feed. The last-document lines
// follow when the register reports them quickly.
class TOperRedoTask : public TInfoLastDocTask {
 public:
  void Operate() override;
  void ShowResult(IKalvimoConsole& console) override;

 protected:
  virtual void Redo(vorkfprt::TVorkelFPrt& driver) = 0;
};

class TOperRepeatTask : public TOperRedoTask {
 protected:
  void Redo(vorkfprt::TVorkelFPrt& driver) override;
};

class TOperReprintDocumentTask : public TOperRedoTask {
 protected:
  void Redo(vorkfprt::TVorkelFPrt& driver) override;
};

// onTime and offTime in units of 10 ms.
class TOperExtDeviceTask : public TVorkelTask {
 public:
  TOperExtDeviceTask(int channel, int onTime, int offTime, int count)
      : channel_(channel), onTime_(onTime), offTime_(offTime), count_(count) {}
  void Operate() override;

 private:
  int channel_, onTime_, offTime_, count_;
};

// Non-fiscal text; with feed, from generation 2 on, the paper is fed (5
// lines on generations 3, 7 and 9, else 10) and cut.
class TOperNonFiscalTask : public TVorkelTask {
 public:
  TOperNonFiscalTask(const WideString& text, bool feed) : text_(text), feed_(feed) {}
  void Operate() override;

 private:
  WideString text_;
  bool feed_;
};

class TOperDisplayTask : public TVorkelTask {
 public:
  explicit TOperDisplayTask(const WideString& text) : text_(text) {}
  void Operate() override;

 private:
  WideString text_;
};

// ---- Tax inspector

class TOperFiscalRewriteTask : public TVorkelTask {
 public:
  TOperFiscalRewriteTask(const WideString& inspPassword, const WideString& regNumber,
                         const WideString& taxPayerNumber, const WideString& newInspPassword)
      : texts_{inspPassword, regNumber, taxPayerNumber, newInspPassword} {}
  void Operate() override;
  // The rewrite's number, or the fiscalisation when it is 0.
  void ShowResult(IKalvimoConsole& console) override;
  std::int32_t RewriteNumber() const noexcept { return rewriteNumber_; }

 private:
  std::array<WideString, 4> texts_;
  std::int32_t rewriteNumber_ = 0;
};

class TOperFReportByNumTask : public TOperFReportTask {
 public:
  TOperFReportByNumTask(const WideString& password, bool full, int firstShift, int lastShift)
      : TOperFReportTask(password), full_(full), firstShift_(firstShift), lastShift_(lastShift) {}

 protected:
  std::int32_t PrintReport(const WideString& password) override;

 private:
  bool full_;
  int firstShift_, lastShift_;
};

class TOperFReportByDateTask : public TOperFReportTask {
 public:
  TOperFReportByDateTask(const WideString& password, bool full, fiscal::TDateTime firstDate,
                         fiscal::TDateTime lastDate)
      : TOperFReportTask(password), full_(full), firstDate_(firstDate), lastDate_(lastDate) {}

 protected:
  std::int32_t PrintReport(const WideString& password) override;

 private:
  bool full_;
  fiscal::TDateTime firstDate_, lastDate_;
};

class TOperFReportAllTask : public TOperFReportTask {
 public:
  using TOperFReportTask::TOperFReportTask;

 protected:
  std::int32_t PrintReport(const WideString& password) override;
};

// ---- EKLZ journal

class TOperEKLZActivateTask : public TVorkelTask {
 public:
  void Operate() override;
};

class TOperEKLZCloseArchiveTask : public TVorkelTask {
 public:
  void Operate() override;
};

class TOperEKLZActivationRepTask : public TVorkelTask {
 public:
  void Operate() override;
};

class TOperEKLZDayRepTask : public TVorkelTask {
 public:
  explicit TOperEKLZDayRepTask(int shift) : shift_(shift) {}
  void Operate() override;

 private:
  int shift_;
};

class TOperEKLZRepByNumTask : public TVorkelTask {
 public:
  TOperEKLZRepByNumTask(bool full, int firstShift, int lastShift)
      : full_(full), firstShift_(firstShift), lastShift_(lastShift) {}
  void Operate() override;

 private:
  bool full_;
  int firstShift_, lastShift_;
};

class TOperEKLZRepByDateTask : public TVorkelTask {
 public:
  TOperEKLZRepByDateTask(bool full, fiscal::TDateTime firstDate, fiscal::TDateTime lastDate)
      : full_(full), firstDate_(firstDate), lastDate_(lastDate) {}
  void Operate() override;

 private:
  bool full_;
  fiscal::TDateTime firstDate_, lastDate_;
};

// number: the document's KPK number.
class TOperEKLZDocByNumTask : public TVorkelTask {
 public:
  explicit TOperEKLZDocByNumTask(int number) : number_(number) {}
  void Operate() override;

 private:
  int number_;
};

class TOperEKLZControlByNumTask : public TVorkelTask {
 public:
  explicit TOperEKLZControlByNumTask(int shift) : shift_(shift) {}
  void Operate() override;

 private:
  int shift_;
};

}  // namespace kalvimo
