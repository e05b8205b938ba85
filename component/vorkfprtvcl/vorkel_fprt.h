#pragma once
// TVorkelFPrt: drives one Vorkel fiscal register over one serial port. Every
// public operation runs on the caller's thread as a command: it clears the
// error state on entry, reports a failure as an EVorkError (and keeps it in
// ErrCode, ErrCodeEx and ErrMessage) and signals the command event on exit.

#include <atomic>
#include <bitset>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "component/vorkfprtvcl/vork_codecs.h"
#include "component/vorkfprtvcl/vork_errors.h"
#include "component/vorkfprtvcl/vork_models.h"
#include "component/vorkfprtvcl/vork_traffic_log.h"
#include "component/vorkfprtvcl/vork_types.h"
#include "platform/serial/serial_port.h"
#include "platform/sysutils/scope_guard.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "platform/types/datetime.h"
#include "platform/vcl/component.h"

namespace vorkfprt {

class TVorkelFPrt;

// (Sender, Data, DataSize)
using TVorkDataEvent = std::function<void(TVorkelFPrt& sender, const void* data, int size)>;
using TNotifyEvent = std::function<void(TVorkelFPrt& sender)>;

// Opens the serial port for a COM number; replaceable so that tests can
// attach a fake port.
using TVorkPortFactory = std::function<std::unique_ptr<fiscal::ISerialPort>(int portNum)>;

// Control bytes of the Vorkel line.
namespace ctl {
inline constexpr std::uint8_t STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, XON = 0x11,
                              XOFF = 0x13, ESC = 0x1B;
// The host's answers inside a printer or display error dialogue.
inline constexpr std::uint8_t Retry = 0x04, Cancel = 0x01, ExStatus = 0x07;
}  // namespace ctl

// Size of the reply header between STX and the data.
inline constexpr int kReplyHeaderSize = 15;

// Where the default operator password is kept (HKEY_CURRENT_USER).
inline constexpr const char* kVorkSettingsKey = "\\Software\\Velmora\\VorkelFPrt";
inline constexpr const char* kVorkDefaultPasswordValue = "DefaultPassword";

class TVorkelFPrt : public fiscal::TComponent, public TVorkCodecs {
 public:
  explicit TVorkelFPrt(fiscal::TComponent* owner = nullptr);
  ~TVorkelFPrt() override;
  TVorkelFPrt(const TVorkelFPrt&) = delete;
  TVorkelFPrt& operator=(const TVorkelFPrt&) = delete;

  // ---- Connection
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  virtual void Open();
  virtual void Close(bool force = false);
  // Checks that a register answers; a register that answers with a device
  // error counts as reachable.
  virtual void TestConnection();

  // ---- Version of the component
  static constexpr int kVersionNumber = 0x107;
  static constexpr int kBuildNumber = 101;
  int VersionNumber() const noexcept { return kVersionNumber; }
  int BuildNumber() const noexcept { return kBuildNumber; }
  const std::string& Version() const noexcept { return version_; }
  // A streamed value is kept apart and never changes Version.
  void SetVersion(const std::string& value) { streamedVersion_ = value; }

  // ---- Traffic log, chosen once by the program that links the component
  static void SetTrafficLogMode(TVorkTrafficLogMode mode) noexcept;
  static TVorkTrafficLogMode TrafficLogMode() noexcept;

  // ---- Link properties
  int PortNum() const noexcept { return portNum_; }
  void SetPortNum(int value);
  int BaudRate() const noexcept { return baudRate_; }
  void SetBaudRate(int value);
  const WideString& Password() const noexcept { return password_; }
  void SetPassword(const WideString& value);
  int InternalTimeout() const noexcept { return internalTimeout_; }
  void SetInternalTimeout(int value);
  int ExternalTimeout() const noexcept { return externalTimeout_; }
  void SetExternalTimeout(int value);
  bool RetryOperation() const noexcept { return retryOperation_; }
  void SetRetryOperation(bool value);
  bool CancelException() const noexcept { return cancelException_; }
  void SetCancelException(bool value) noexcept { cancelException_ = value; }
  bool SpecialDecoding() const noexcept { return specialDecoding_; }
  void SetSpecialDecoding(bool value) noexcept { specialDecoding_ = value; }

  bool Connected() const noexcept { return port_ != nullptr; }
  TVorkConnState ConnState() const noexcept { return connState_; }

  // ---- What identification fills in
  TVorkCodingType CodingType() const noexcept { return codingType_; }
  bool MultiPassword() const noexcept { return multiPassword_; }
  int Generation() const noexcept { return generation_; }
  // What the connected register's generation has and lacks.
  const TVorkGenerationRow& Gen() const noexcept { return GenerationRow(generation_); }
  TVorkProtocol Protocol() const noexcept { return protocol_; }

  // ---- Identification (vork_ident.cpp)
  // Opens the port and identifies the register (command 'E'); on failure the
  // port is closed again.
  void StartConnection();
  // Reads the identification strings again.
  void QueryFirmwareInfo();
  TVorkEcrModel EcrModel() const noexcept { return ecrModel_; }
  // Protocol version (major * 256 + minor) and firmware build version.
  int EcrVersion() const noexcept { return ecrVersion_; }
  int EcrSubVersion() const noexcept { return ecrSubVersion_; }
  bool EKLZSupported() const noexcept { return eklzSupported_; }
  const WideString& SerialNumber() const noexcept { return serialNumber_; }
  const WideString& ModelName() const noexcept { return modelName_; }
  const WideString& Manufacturer() const noexcept { return manufacturer_; }
  const WideString& FirmwareVersion() const noexcept { return firmwareVersion_; }
  // The connected register is `model` with at least this version and build.
  bool CheckVersion(TVorkEcrModel model, int version, int subVersion) const noexcept;
  bool CapHeaderPrePrinting() const noexcept;
  bool CapQuickInfoQuering() const noexcept;
  bool CapDocInfoPreLoading() const noexcept;
  bool CapEKLSupporting() const noexcept;
  bool CapDocReprinting() const noexcept;

  // ---- Status (vork_status.cpp)
  // Bit sets of the same meaning for every model; the mask tells which bits
  // the connected model reports.
  int EcrStatus() const noexcept { return static_cast<int>(ecrStatus_); }
  int EcrStatusMask() const noexcept { return static_cast<int>(ecrStatusMask_); }
  int DevStatus() const noexcept { return static_cast<int>(devStatus_); }
  int DevStatusMask() const noexcept { return static_cast<int>(devStatusMask_); }
  // 1: the bit is set, -1: clear, 0: not reported by this model (or not 0..31).
  int CheckEcrStatus(int bit) const noexcept;
  int CheckDevStatus(int bit) const noexcept;
  // Reads the extended printer status (DevStatus bit 30 when valid). Inside an
  // OnPrinterError or OnDisplayError handler it asks with the single byte 0x07.
  void QueryDevExStatus();

  // ---- Parameters, last document, records and clock
  // Device parameters (vork_params.cpp): generations 3, 7, 8 and 9.
  int QueryPrinterTimeout();
  int QueryDisplayTimeout();
  int QueryPrinterContrast();
  int QueryLeading();
  int QueryOperNumber();
  bool QueryHeaderAlignment();
  bool QueryAutocut();
  bool QueryEconomicMode();
  bool QueryPaperJournal();
  bool QueryFullJournal();
  WideString QueryOperName(int n);
  bool QueryParameterBool(int index);
  int QueryParameterInt(int index);
  void SetPrinterTimeout(int value);
  void SetDisplayTimeout(int value);
  void SetPrinterContrast(int value);
  void SetLeading(int value);
  void SetCutterDisabled(bool flag);
  void SetNarrowPaper(bool flag);
  void SetHeaderAlignment(bool flag);
  void SetAutocut(bool flag);
  void SetEconomicMode(bool flag);
  void SetPaperJournal(bool flag);
  void SetFullJournal(bool flag);
  void SetParameterBool(int index, bool flag);
  void SetParameterInt(int index, int value);
  void SetProtocol(TVorkProtocol protocol);
  // Protocol and printer time-out; on generations 1, 2 and 6 the old
  // parameter block.
  void SetParameters(TVorkProtocol protocol, int timeout);

  // Last document (vork_lastdoc.cpp).
  void QueryLastDocInfo();

  // Records and clock (vork_records.cpp).
  void SynchronizeEcrDateTime();
  fiscal::TDateTime QueryEcrDateTime();
  int FiscalRewrite(const WideString& inspPassword, const WideString& regNumber,
                    const WideString& taxPayerNumber, const WideString& newInspPassword);
  void SetTax(int taxIndex, const WideString& name, int rate);
  int QueryTax(int taxIndex);  // rate in hundredths of a percent
  fiscal::Currency QueryCounter(int counter, bool cached);
  void QueryResourceInfo(bool print);
  WideString QuerySerialNumber();
  WideString QueryTaxPayerNumber();
  WideString QueryRegNumber();
  WideString QueryHeaderLine(int line);
  WideString QueryDepartName(int department);
  WideString QueryTitle(int title);
  void SetSerialNumber(const WideString& serial);
  void SetHeader(const WideString& line1, const WideString& line2, const WideString& line3,
                 const WideString& line4);
  void SetDepartName(int department, const WideString& name);
  void SetTitle(int title, const WideString& text);
  void SetOperPassword(int oper, const WideString& name, const WideString& password);

  // ---- Graphic header and EKLZ
  // Pictures are Height rows of Width bytes (Width 1..70, Height 1..120),
  // passed through in the order given. The byte forms take exactly
  // Width x Height bytes; the text forms two hexadecimal digits per byte, high
  // half first, in either case.
  // Graphic header (generations 3 and 7); printed at the head of documents.
  void EnableGraphicHeader(int width, int height, std::span<const std::uint8_t> data);
  void EnableGraphicHeader(int width, int height, const WideString& data);
  void DisableGraphicHeader();
  // Picture slots 0..7 and printing a picture at once (memTaFMD from build 4.0).
  void WriteGraphic(int number, int width, int height, std::span<const std::uint8_t> data);
  void WriteGraphic(int number, int width, int height, const WideString& data);
  void PrintGraphic(int width, int height, std::span<const std::uint8_t> data);
  void PrintGraphic(int width, int height, const WideString& data);

  // State of the plain electronic tape.
  enum TVorkEKLState : std::uint8_t { meklEmpty, meklNonEmpty, meklAttention, meklFull };
  TVorkEKLState QueryEKLState();
  // The protected electronic tape (EKLZSupported): its status flags, activation,
  // reports and closing of the archive. Shift numbers are 1..9999, KPK numbers
  // 0..99999999; the ranges need no order.
  void EKLZQueryStatus();
  void EKLZActivate();
  void EKLZActivationReport();
  void EKLZDayReport(int dayNumber);
  void EKLZReportByNum(bool full, int fromDay, int toDay);
  void EKLZReportByDate(bool full, fiscal::TDateTime fromDate, fiscal::TDateTime toDate);
  void EKLZDocByNum(int kpkNumber);
  void EKLZControlByNum(int dayNumber);
  void EKLZCloseArchive();

  // ---- Receipts (vork_receipt.cpp)
  // The standard receipt of generations 1, 2, 6 and 8: held here until
  // CloseReceipt sends it as one 'K' frame. While it is held DocStatus reads
  // mdsReceipt and CurrentOper its operation type. A failed call leaves the
  // receipt as it was.
  void OpenReceipt(TVorkOperType operType);
  // adjPercent in signed hundredths of a percent; quantity scaled by
  // 10^quantityDigits (negative: no quantity). unitName and reserved are not
  // sent in a standard receipt.
  void AddReceiptItem(const WideString& name, fiscal::Currency price, bool tare, int department,
                      int code, int adjPercent, int quantity, int quantityDigits, int taxIndex,
                      const WideString& unitName, int reserved);
  void CancelReceipt();
  void CloseReceipt(const WideString& account, TVorkPayType payType, fiscal::Currency sum,
                    fiscal::Currency sum2, const WideString& payText, int copies,
                    TVorkOperInfo operInfo);
  // The largest price, payment or line total.
  static constexpr fiscal::Currency kMaxSum = fiscal::Currency::FromRaw(999'999'999'900);

  // ---- Reports and day operations (vork_reports.cpp)
  // Report flags of XReport and ZReport.
  static constexpr int kReportNoZeroes = 1;       // leave zero values out
  static constexpr int kReportByCashiers = 2;     // accumulated by cashiers
  static constexpr int kReportByDepartments = 4;  // accumulated by departments
  // Opens the shift and registers cashier Oper (0..99) under Name.
  void OpenDay(int oper, const WideString& name, bool fullJournal, TVorkProtocol protocol);
  // X and Z reports; they return the report number.
  int XReport(int flags);
  int ZReport(int flags);
  // A negative number asks for all departments or cashiers.
  int XReportByDep(int department, int flags);
  int XReportByOper(int oper, int flags);
  int PrintEKL(int reserved = 0);
  void RepeatOperation();
  void ReprintDocument();
  // Fiscal memory reports under the tax inspector's password (at most five
  // characters: a longer one is refused, nothing is sent). They return the
  // number of the last fiscal report. Shift numbers are 1..9999.
  int FiscalReportByNum(const WideString& password, bool full, int fromNumber, int toNumber);
  int FiscalReportByDate(const WideString& password, bool full, fiscal::TDateTime fromDate,
                         fiscal::TDateTime toDate);
  int FiscalReportAll(const WideString& password);
  // Lines -127..127; a negative count feeds backwards.
  void FeedAndCut(int lines, bool cut);
  // Non-fiscal text for the printer and text for the customer display. Open
  // starts the output, Close ends it. The text is sent with its escapes
  // interpreted: a backslash and one or two hexadecimal digits send that byte
  // as it is (e.g. "\0A" a line feed), a backslash before any other
  // character is dropped, "\\" sends one backslash. Callers that pass text
  // from outside must double its backslashes.
  void PrintNonFiscal(const WideString& text, bool open, bool close);
  void ShowDisplay(const WideString& text, bool open, bool close);
  // 9600, 19200, 57600 or 115200.
  void SetDisplayBaudRate(int rate);
  // Channel 1 or 2; OnTime and OffTime 0..127 in units of 10 ms; Count 0..255.
  void ExternalPulse(int channel, int onTime, int offTime, int count);
  // Prints the receipt header ahead of the receipt.
  void PrintHeader();

  // ---- Composed and custom documents (vork_docs.cpp, vork_docprops.cpp)
  // The custom document of generations 1, 2, 6 and 8 (a custom receipt, or a
  // form document on an inserted sheet) is held here until CloseCustomDoc
  // sends it as one 'N' or 'P' frame. The composed fiscal document of
  // generations 3, 7 and 9 is sent in 'S' portions; until the first portion
  // DocStatus reads mdsCached. A failed call leaves the document as it was.
  void OpenCustomDoc(bool form, TVorkOperType operType);
  void CancelCustomDoc();
  // flags: layout flags; hCopies, vCopies 0..9; offsets 0..99; fiscalIndex
  // the zero-based imprint carrying the fiscal sign (0..15).
  void CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies, int offset1,
                      int offset2, int offset3, int fiscalIndex);
  void OpenFiscalDoc(TVorkOperType operType);
  void CancelFiscalDoc(bool localOnly);
  void PrintFiscalDocBuffer();
  void CloseFiscalDoc();
  void CopyFiscalDoc();

  // Positioned document properties: x 0..99, y 0..999 (0..99 on generations
  // 1, 2 and 6), valueX 0..39 (generations 6 and 8 only). Nothing is sent.
  void AddSerialNumber(int flags, int x, int y);
  void AddHeaderLine(int line, int flags, int x, int y);
  void AddDateTime(int flags, int x, int y);
  void AddOperInfo(TVorkOperInfo operInfo, int flags, int x, int y);
  void AddDocNumber(int flags, int x, int y);
  void AddReceiptNumber(int flags, int x, int y);
  void AddAccount(const WideString& account, int flags, int x, int y);
  void AddTaxPayerNumber(int flags, int x, int y);
  void AddItem(TVorkItemType itemType, fiscal::Currency amount, bool tare, int department, int code,
               int adjPercent, int quantity, int quantityDigits, int taxIndex,
               const WideString& unitName, int flags, int x, int y, int valueX);
  void AddDocPercentAdj(int adjPercent, int taxIndex, int flags, int x, int y, int valueX);
  void AddDocAmountAdj(fiscal::Currency amount, int taxIndex, int flags, int x, int y, int valueX);
  void AddTotal(int flags, int x, int y, int valueX);
  void AddPay(TVorkPayType payType, fiscal::Currency sum, fiscal::Currency sum2,
              const WideString& payText, int flags, int x, int y, int valueX);
  void AddChange(int flags, int x, int y, int valueX);
  void AddTaxSum(int taxIndex, int flags, int x, int y, int valueX);
  void AddFiscalSign(int flags, int x, int y);
  void AddEKLZData(int flags, int x, int y);
  void AddRegNumber(int flags, int x, int y);
  void AddGraphicHeader(int flags, int x, int y);
  void AddBarcode(int value1, int value2, int value3, int value4, int value5, bool option,
                  int flags, int x, int y);
  void AddCustom(const WideString& text, int flags, int x, int y);

  // ---- Values read from the register (kept until Close)
  TVorkDocStatus DocStatus() const noexcept {
    return ReceiptCached() ? mdsReceipt : FiscalDocCached() ? mdsCached : values_.DocStatus;
  }
  TVorkOperType CurrentOper() const noexcept {
    return ReceiptCached()     ? receiptOper_
           : FiscalDocCached() ? cachedDocOper_
                               : values_.CurrentOper;
  }
  int CounterCount() const noexcept { return values_.CounterCount; }
  const WideString& RegNumber() const noexcept { return values_.RegNumber; }
  const WideString& TaxPayerNumber() const noexcept { return values_.TaxPayerNumber; }
  const WideString& HeaderLine1() const noexcept { return values_.HeaderLines[0]; }
  const WideString& HeaderLine2() const noexcept { return values_.HeaderLines[1]; }
  const WideString& HeaderLine3() const noexcept { return values_.HeaderLines[2]; }
  const WideString& HeaderLine4() const noexcept { return values_.HeaderLines[3]; }
  fiscal::TDateTime StartDate() const noexcept { return values_.StartDate; }
  fiscal::TDateTime EndDate() const noexcept { return values_.EndDate; }
  int StartNumber() const noexcept { return values_.StartNumber; }
  int EndNumber() const noexcept { return values_.EndNumber; }
  fiscal::TDateTime ReportDate() const noexcept { return values_.ReportDate; }
  int ReportHour() const noexcept { return Hour(values_.ReportDate); }
  int ReportMin() const noexcept { return Minute(values_.ReportDate); }
  fiscal::Currency SaleSum() const noexcept { return values_.SaleSum; }
  fiscal::Currency BuyingSum() const noexcept { return values_.BuyingSum; }
  const WideString& TaxName() const noexcept { return values_.TaxName; }
  fiscal::TDateTime TaxDate() const noexcept { return values_.TaxDate; }
  int RewritesRemain() const noexcept { return values_.RewritesRemain; }
  int DaysRemain() const noexcept { return values_.DaysRemain; }
  int LastFiscalReport() const noexcept { return values_.LastFiscalReport; }
  int LastDayClosing() const noexcept { return values_.LastDayClosing; }
  fiscal::TDateTime DayDate() const noexcept { return values_.DayDate; }
  int DayHour() const noexcept { return Hour(values_.DayDate); }
  int DayMin() const noexcept { return Minute(values_.DayDate); }
  int LastDocOper() const noexcept { return values_.LastDocOper; }
  int LastDocNumber() const noexcept { return values_.LastDocNumber; }
  int LastRecNumber() const noexcept { return values_.LastRecNumber; }
  int LastRepNumber() const noexcept { return values_.LastRepNumber; }
  TVorkOperType LastDocType() const noexcept { return values_.LastDocType; }
  fiscal::Currency LastDocSum() const noexcept { return values_.LastDocSum; }
  fiscal::Currency LastBuyingSum() const noexcept { return values_.LastBuyingSum; }
  fiscal::TDateTime LastDocDate() const noexcept { return values_.LastDocDate; }
  int LastDocHour() const noexcept { return Hour(values_.LastDocDate); }
  int LastDocMin() const noexcept { return Minute(values_.LastDocDate); }
  int EcrHour() const noexcept { return Hour(values_.EcrDateTime); }
  int EcrMin() const noexcept { return Minute(values_.EcrDateTime); }
  bool EKLZActivated() const noexcept { return values_.EKLZActivated; }
  TVorkOperType EKLZOper() const noexcept { return values_.EKLZOper; }
  bool EKLZArchiving() const noexcept { return values_.EKLZArchiving; }
  bool EKLZReporting() const noexcept { return values_.EKLZReporting; }
  bool EKLZDayOpened() const noexcept { return values_.EKLZDayOpened; }
  bool EKLZFatalError() const noexcept { return values_.EKLZFatalError; }
  bool EKLZAttention() const noexcept { return values_.EKLZAttention; }
  int EKLZRest() const noexcept { return values_.EKLZRest; }

  // ---- Raw status of the last reply
  std::uint16_t RawEcrStatus() const noexcept { return rawEcrStatus_; }
  std::uint8_t RawDevStatus() const noexcept { return rawDevStatus_; }

  // ---- Error state of the last command
  int ErrCode() const noexcept { return errCode_; }
  int ErrCodeEx() const noexcept { return errCodeEx_; }
  const WideString& ErrMessage() const noexcept { return errMessage_; }

  // ---- Events
  TVorkDataEvent OnDataSend;
  TVorkDataEvent OnDataReceive;
  TNotifyEvent OnNoResponse;
  TNotifyEvent OnPrinterError;
  TNotifyEvent OnDisplayError;
  TNotifyEvent OnStatusUpdate;
  TNotifyEvent OnConnStateUpdate;

  // While OnDataSend runs: the bytes of the chunk being reported that are a
  // password (offset and count within the chunk; count 0 when there are none),
  // so that consoles and logs can mask them.
  struct SecretRange {
    int Offset = 0;
    int Count = 0;
  };
  SecretRange DataSendSecret() const noexcept { return sendSecret_; }

  // Ends a running command from another thread: the command fails with
  // EVorkRequestAborted at once, and this call returns after it has ended.
  virtual void AbortRequest();

  // ---- Port
  void SetPortFactory(TVorkPortFactory factory) { portFactory_ = std::move(factory); }
  virtual void OpenPort();
  virtual void ClosePort(bool ignoreError);
  virtual void ClearPort();
  virtual void SendData(const void* data, int count);
  virtual int ReceiveData(void* data, int count, bool wait);

  // ---- Frames
  std::uint8_t StartRequest(char command);
  void DataRequest(const void* data, int count, std::uint8_t& sum);
  void FinishRequest(std::uint8_t sum);
  void SendRequest(char command, const void* data, int count);
  bool WaitResponse(char command);
  // count: exact length of the reply data, or negative for a reply of unknown
  // length (its data are checked but not stored).
  void ReceiveResponse(char command, void* data, int count);
  void WaitAndReceiveResponse(char command, void* data, TVorkCmdType cmdType, int count);
  void CorrectTimeouts(char command, TVorkCmdType cmdType);
  // A transfer has ended: neither time-out is in use any more.
  void ClearTimeoutsInUse() noexcept;
  void Transfer(char command, TVorkCmdType cmdType, const void* request, int requestCount,
                void* reply, int replyCount);
  void TransferOut(char command, TVorkCmdType cmdType, const void* request, int requestCount);
  void TransferIn(char command, TVorkCmdType cmdType, void* reply, int replyCount);
  void TransferSimple(char command, TVorkCmdType cmdType);
  // One request whose data are written part by part (each part reported on
  // its own), then the reply: `receive` reads it (default: a reply without
  // data). Time-outs of the command's class; both in-use flags are cleared
  // however it ends.
  void TransferParts(char command, TVorkCmdType cmdType,
                     std::span<const std::span<const std::uint8_t>> parts,
                     const std::function<void()>& receive = {});
  // The same with the time-out class the command table gives the letter.
  void Transfer(char command, const void* request, int requestCount, void* reply, int replyCount);
  void TransferOut(char command, const void* request, int requestCount);
  void TransferIn(char command, void* reply, int replyCount);
  void TransferSimple(char command);
  void TransferParts(char command, std::span<const std::span<const std::uint8_t>> parts,
                     const std::function<void()>& receive = {});
  // The raw text stream that follows commands '6' and '^': one block under
  // XON/XOFF, else byte by byte with a control byte awaited after each. Returns
  // true when the register began its reply during the stream (the reply, which
  // carries no data, has then been read).
  bool SendTextStream(char command, const void* data, int count);
  // Marks the first `count` bytes of the next request's data as a password
  // (for DataSendSecret); cleared when that request has been sent.
  void MarkRequestDataSecret(int count) noexcept { requestDataSecret_ = count; }

  // Text in the register's code page with the connected register's coding.
  WideString DecodeString(std::span<const std::uint8_t> str, TVorkCodingType coding) const {
    return TVorkCodecs::DecodeString(str, coding, specialDecoding_);
  }
  using TVorkCodecs::EncodeString;

 protected:
  // ---- Event dispatchers
  virtual void DoDataSend(const void* data, int size);
  virtual void DoDataReceive(const void* data, int size);
  virtual void DoNoResponse();
  virtual void DoPrinterError();
  virtual void DoDisplayError();
  virtual void DoStatusUpdate();
  virtual void DoConnStateUpdate();
  void ChangeConnState(TVorkConnState state);

  // ---- Command bracket and error state
  virtual void StartCmd();
  virtual void SetError(int code, int codeEx, const WideString& msg);
  virtual void ClearError();
  // Inside a catch block: records the exception being handled.
  virtual void HandleError();
  virtual void FinishCmd();

  // Runs body as a command: StartCmd, body, FinishCmd; a failure is recorded
  // by HandleError and re-raised.
  template <class F>
  decltype(auto) RunCommand(F&& body) {
    StartCmd();
    fiscal::ScopeGuard finish([&] { FinishCmd(); });
    try {
      return body();
    } catch (...) {
      HandleError();
      throw;
    }
  }

  void Loaded() override;

  // Everything the component reads from the register besides identification
  // and status; Close puts it back to these values (the resources to -1).
  struct RegisterValues {
    TVorkDocStatus DocStatus = mdsUnknown;
    TVorkOperType CurrentOper = motUnknown;
    int CounterCount = 0;
    WideString RegNumber, TaxPayerNumber;
    WideString HeaderLines[4];
    fiscal::TDateTime StartDate = 0, EndDate = 0, ReportDate = 0;
    int StartNumber = 0, EndNumber = 0;
    fiscal::Currency SaleSum, BuyingSum;
    WideString TaxName;
    fiscal::TDateTime TaxDate = 0;
    int RewritesRemain = 0, DaysRemain = 0, LastFiscalReport = 0, LastDayClosing = 0;
    fiscal::TDateTime DayDate = 0;
    int LastDocOper = 0, LastDocNumber = 0, LastRecNumber = 0, LastRepNumber = 0;
    TVorkOperType LastDocType = motUnknown;
    fiscal::Currency LastDocSum, LastBuyingSum;
    fiscal::TDateTime LastDocDate = 0;
    fiscal::TDateTime EcrDateTime = 0;  // the register clock last read
    bool EKLZActivated = false, EKLZArchiving = false, EKLZReporting = false, EKLZDayOpened = false,
         EKLZFatalError = false, EKLZAttention = false;
    TVorkOperType EKLZOper = motUnknown;
    int EKLZRest = 0;
  };
  RegisterValues values_;

  static int Hour(fiscal::TDateTime t) noexcept { return fiscal::DecodeDateTime(t).hour; }
  static int Minute(fiscal::TDateTime t) noexcept { return fiscal::DecodeDateTime(t).minute; }

  // ---- Graphic header and EKLZ internals
  // One '3' frame with the 13-byte graphic head and the picture text (hex
  // digits and a 0x00), sent as two data blocks of one request.
  void SendGraphic(std::span<const std::uint8_t, 13> head, std::span<const std::uint8_t> text);
  // The status word of the journal (parameter 318).
  std::uint16_t QueryEKLZStatusWord();
  // A journal report 'Y': kind and up to two encoded 9-byte arguments.
  void EKLZReport(char kind, std::span<const std::uint8_t> first,
                  std::span<const std::uint8_t> second);

  // ---- Receipts internals (vork_receipt.cpp)
  static constexpr int kReceiptHeaderSize = 75;
  static constexpr int kReceiptItemSize = 82;
  static constexpr int kMaxReceiptItems = 196;
  static constexpr int kPriceDataSize = 38;     // generations other than 3, 7, 9
  static constexpr int kPriceDataV03Size = 46;  // generations 3, 7, 9
  static constexpr int kReceiptPayInfoSize = 21;
  // The device operation code of a document header.
  std::uint8_t ConvertOperType(TVorkOperType operType) const;
  // The type a document is opened and kept as: the register knows the types
  // modulo 128.
  static TVorkOperType ReducedOperType(TVorkOperType operType) noexcept {
    return static_cast<TVorkOperType>(operType % 128);
  }
  // Fills the price block of a line (kPriceDataV03Size bytes on generations
  // 3, 7 and 9, else kPriceDataSize; data must hold that many) for the open
  // document (CurrentOper, DocStatus) and returns the line flags.
  std::uint16_t FillPriceData(TVorkItemType itemType, fiscal::Currency amount, bool tare,
                              int department, int code, int adjPercent, int quantity,
                              int quantityDigits, int taxIndex, const WideString& unitName,
                              std::span<std::uint8_t> data) const;
  // Fills the payment field (all of dest) and returns the payment kind character.
  char FillPayInfo(TVorkPayType payType, fiscal::Currency sum, fiscal::Currency sum2,
                   const WideString& payText, std::span<std::uint8_t> dest) const;
  // Lines a standard receipt may have on the connected register.
  int ReceiptItemLimit() const noexcept;
  bool ReceiptCached() const noexcept { return receiptOpen_ && Connected(); }
  void ResetReceipt() noexcept;

  bool receiptOpen_ = false;
  TVorkOperType receiptOper_ = motUnknown;
  std::uint8_t receiptHeader_[kReceiptHeaderSize] = {};
  std::uint8_t receiptItems_[kMaxReceiptItems][kReceiptItemSize] = {};
  int receiptItemCount_ = 0;

  // ---- Reports internals (vork_reports.cpp)
  // Report '5' (generations 1, 2, 6, 8).
  int PrintReport(bool z, bool noZeroes);
  // Report '_' of ReportType (generations 3, 7, 9); number < 0: none given.
  int PrintReportV03(char reportType, bool noZeroes, bool byCashiers, bool byDepartments,
                     int number);
  // After device error 10: whether the register printed the report after all
  // (the last document's number moved on from docNumberBefore); then the
  // sums are taken from the last document and reportNumber is set.
  bool ReportPrintedAfterAll(int docNumberBefore, int& reportNumber);
  // Fiscal memory report 'B' of Kind with its two 8-byte arguments.
  int FiscalReport(const WideString& password, char kind, std::span<const std::uint8_t, 8> from,
                   std::span<const std::uint8_t, 8> to);
  // Command '6' or '^' and its text stream.
  void SendDevData(char cmd, const WideString& text, bool open, bool close);

  // ---- Documents internals (vork_docs.cpp, vork_docprops.cpp)
  static constexpr int kMaxDocProperties = 300;
  static constexpr int kDocPropertyV03Size = 61;  // the largest record (V03)
  static constexpr int kCustomDocHeaderSize = 24;
  static constexpr int kFiscalDocHeadSize = 9;
  static constexpr int kInitialFiscalSignX = -27;
  // Appends one property record in the connected register's layout; checks
  // capacity, positions and placement. A failed record is not counted.
  void AddDocProperty(std::uint8_t code, std::uint16_t flags, const void* data, int size, int x,
                      int y, int valueX, bool useValueX);
  void AddDocProperty(std::uint8_t code, std::uint16_t flags, int x, int y, int valueX,
                      bool useValueX);
  // One 'S' frame with the properties held.
  void SendFiscalData(bool close, bool cancel);
  std::uint16_t ConvertFlagsV03(int flags) const noexcept;
  int DocPropertySize() const noexcept;
  bool HasDocProperty(int code) const noexcept {
    return code >= 0 && code < 256 && docPropCodes_[static_cast<std::size_t>(code)];
  }
  // portion: after an 'S' portion, which keeps the vertical placement limits.
  void ResetDocProperties(bool portion) noexcept;
  // What Close must forget of the documents: the properties, the limits and a
  // composed document opened only here.
  void ResetDocuments() noexcept;
  bool FiscalDocCached() const noexcept { return cachedDocOper_ != motUnknown && Connected(); }
  // The state checks every property method begins with.
  void CheckDocPropertyState() const;

  std::uint8_t docProps_[kMaxDocProperties][kDocPropertyV03Size] = {};
  int docPropCount_ = 0;
  std::bitset<256> docPropCodes_;
  int docPayKind_ = 0;
  int fiscalSignX_ = kInitialFiscalSignX;
  int fiscalSignY_ = INT_MAX;
  int eklzDataY_ = INT_MAX;
  int maxRequiredY_ = -1;
  std::uint8_t customDocHeader_[kCustomDocHeaderSize] = {};
  TVorkOperType cachedDocOper_ = motUnknown;

  // ---- Status hooks run for every well-formed reply (vork_status.cpp)
  virtual void UpdateEcrStatus();
  virtual void UpdateDevStatus();

  // ---- Identification and status internals (vork_ident.cpp, vork_status.cpp)
  // What Close forgets of identification and status.
  void ResetIdentification();
  void ResetStatus();
  // Decodes the printer status byte and then the five extended status bytes.
  void UpdateDevStatus(std::span<const std::uint8_t, 5> ex);
  // The register reports an open document (or none at all): a standard receipt
  // held locally is no longer valid.
  virtual void DropCachedReceipt();

  TVorkEcrModel ecrModel_ = memUnknown;
  int ecrVersion_ = 0;
  int ecrSubVersion_ = 0;
  bool eklzSupported_ = false;
  WideString serialNumber_, modelName_, manufacturer_, firmwareVersion_;

  std::uint32_t ecrStatus_ = 0, ecrStatusMask_ = 0;
  std::uint32_t devStatus_ = 0, devStatusMask_ = 0;
  // An extended status query runs: status changes are reported once, after it,
  // against the DevStatus it started with.
  bool exQueryRunning_ = false;
  std::uint32_t devStatusBeforeExQuery_ = 0;

 private:
  bool BeginExQuery() noexcept;
  void EndExQuery(bool wasRunning);
  void ReceiveExStatusInDialogue(std::uint8_t (&reply)[45]);
  void ReadIdentification(std::uint8_t (&reply)[101]);
  bool ExStatusSupported() const noexcept;

 protected:
  // ---- Parameters, records internals
  // Size of a parameter value: 40 bytes and the terminating 0x00.
  static constexpr int kParameterValueSize = 41;
  void InternalQueryParameter(int number, std::uint8_t (&value)[kParameterValueSize]);
  WideString InternalQueryParameterStr(int number);
  int InternalQueryParameterInt(int number);
  void InternalSetParameter(std::uint16_t number, int value);

  // The last-document record, decoded.
  struct TVorkDocInfo {
    TVorkOperType OperType = motUnknown;
    fiscal::TDateTime Date = 0;
    int Oper = 0, DocNumber = 0, RecNumber = 0, RepNumber = 0;
    fiscal::Currency DocSum, BuyingSum;
  };
  // Size of the record for the connected register.
  int DocInfoSize() const noexcept;
  // Receives the reply of cmd carrying the record (the command table gives
  // the time-out class); the forms without info decode into the
  // last-document properties.
  void DocInfoResponse(char cmd, TVorkDocInfo& info);
  void DocInfoResponse(char cmd);
  void DocInfoCommand(char cmd, const void* data, int size, TVorkDocInfo& info);
  void DocInfoCommand(char cmd, const void* data, int size);
  void InternalLastDocInfo(TVorkDocInfo& info);
  // The last document's number, 0 when there is none.
  int InternalDocNumber(TVorkOperType& operType);
  int InternalDocNumber();
  // After device error 10 the register may have printed the document all the
  // same: reads the last document into info and tells whether it is a new one
  // (its number is not numberBefore) of type `oper` (any type when none is
  // given). The interrupted exchange stays for the traffic log until the
  // command's outcome is known.
  bool PrintedAfterInterruption(int numberBefore, std::optional<TVorkOperType> oper,
                                TVorkDocInfo& info);

  // The computer clock; replaceable for tests (default fiscal::Now).
  using TVorkClock = std::function<fiscal::TDateTime()>;
  void SetClock(TVorkClock clock) { clock_ = std::move(clock); }
  fiscal::TDateTime ClockNow() const { return clock_ ? clock_() : fiscal::Now(); }

  void SetEcrDateTime(fiscal::TDateTime value);
  int FiscalRewriteDate(const WideString& inspPassword, const WideString& regNumber,
                        const WideString& taxPayerNumber, const WideString& newInspPassword,
                        fiscal::TDateTime date);
  void SetTaxDate(int taxIndex, const WideString& name, int rate, fiscal::TDateTime date);
  // Every fiscal operation calls this before it sends: the counters it
  // changes are read again next time. Close must call it too.
  void MarkCountersStale() noexcept { countersValid_ = false; }
  bool CountersValid() const noexcept { return countersValid_; }

  static constexpr int kCounterBlockSize = 332;
  TVorkClock clock_;
  bool countersValid_ = false;
  std::uint8_t counterBlock_[kCounterBlockSize] = {};

  // Fields that identification sets.
  TVorkCodingType codingType_ = mctGeneral;
  bool multiPassword_ = false;
  int generation_ = 0;
  TVorkProtocol protocol_ = mprUnknown;
  std::uint16_t rawEcrStatus_ = 0;
  std::uint8_t rawDevStatus_ = 0;
  // Set when a printer or display error was answered with cancel.
  bool cancelled_ = false;
  // Depth of running printer or display error handlers.
  int handlerDepth_ = 0;

 private:
  void CheckAbort();
  // One read or write call on the port: the in-transfer flag set around it,
  // the abort flag polled before and after. Returns the call's count.
  template <class F>
  std::size_t PortCall(F call);
  void NoResponse();  // the no-response event, or EVorkNoResponse without a retry
  // The printer or display error event; returns its failure (the dialogue
  // answers it before reporting it).
  std::exception_ptr RunErrorHandler(bool display);
  void ReadExact(std::uint8_t* data, int count, std::uint8_t* sum);
  void ReadUntilStx(char command);
  void SendControlByte(std::uint8_t byte);
  // Writes one part of a request frame, `secret` of its bytes a password (for
  // DataSendSecret); checkValue: the part is the check value, which the
  // traffic log masks whole.
  void SendFramePart(const void* data, int count, SecretRange secret, bool checkValue = false);
  void SendRequestParts(char command, std::span<const std::span<const std::uint8_t>> parts);
  void EncodePassword(const WideString& password, std::uint8_t (&out)[5]) const;

  // Deadline of the current wait for a control byte: ACKs, error dialogues,
  // stray bytes and an XOFF hold may not keep a command waiting past its
  // time-out. (ms < 0: the running transfer's time-out)
  void StartLineDeadline(int ms = -1);
  bool LineDeadlinePassed() const;
  // A wait for a reply begins: the command's time-out until the register
  // shows it is busy (RegisterBusy: an ACK or an error dialogue), from then on
  // the busy limit, counted once for all the ACKs and dialogues that follow.
  void StartReplyWait();
  void RegisterBusy();
  // A register may stay busy while it prints, but not for longer than the
  // longest time-out we know of: then it counts as silent.
  int BusyLimit() const noexcept;

  bool active_ = false;
  std::string version_;
  std::string streamedVersion_;
  TVorkTrafficLog trafficLog_;

  std::unique_ptr<fiscal::ISerialPort> port_;
  // Guards replacing port_ against AbortRequest on another thread.
  std::mutex portMutex_;
  TVorkPortFactory portFactory_;

  int portNum_ = 1;
  int baudRate_ = 9600;
  WideString password_;
  int internalTimeout_ = 1000;
  int externalTimeout_ = 30000;
  bool retryOperation_ = false;
  bool cancelException_ = false;
  bool specialDecoding_ = false;

  TVorkConnState connState_ = mcsNone;
  int errCode_ = 0;
  int errCodeEx_ = 0;
  WideString errMessage_;

  // Time-out of the running transfer and which one it is.
  int currentTimeout_ = 0;
  bool internalTimeoutInUse_ = false;
  bool externalTimeoutInUse_ = false;
  std::chrono::steady_clock::time_point lineDeadline_{};
  bool lineBusy_ = false;

  std::atomic<bool> inTransfer_{false};
  std::atomic<bool> abortRequested_{false};

  SecretRange sendSecret_{};
  SecretRange pendingSecret_{};   // within the buffer SendData is writing
  bool checkValueInLog_ = false;  // SendData writes a request's check value
  int requestDataSecret_ = 0;
  bool xoffReported_ = false;

  // The lock and the manual-reset command event. The event is signalled while
  // no command runs; nested commands keep it reset until the outermost ends,
  // so that AbortRequest cannot miss the command it was meant to end. Only
  // the outermost bracket takes the lock: the brackets a command opens on its
  // own thread pass it, while a command of another thread waits for an abort
  // to end.
  std::mutex lock_;
  int commandDepth_ = 0;
  std::atomic<std::thread::id> commandThread_{};
  bool selfAbort_ = false;
  std::mutex eventMutex_;
  std::condition_variable eventCond_;
  bool commandEvent_ = true;
};

}  // namespace vorkfprt
