#pragma once
// TVorkelFPrt: drives one Vorkel fiscal register over one serial port. Every
// public operation runs on the caller's thread as a command: it clears the
// error state on entry, reports a failure as an EVorkError (and keeps it in
// ErrCode, ErrCodeEx and ErrMessage) and signals the command event on exit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <chrono>
#include <type_traits>

#include "component/vorkfprtvcl/vork_codecs.h"
#include "component/vorkfprtvcl/vork_errors.h"
#include "component/vorkfprtvcl/vork_types.h"
#include "platform/serial/serial_port.h"
#include "platform/text/text.h"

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

class TVorkelFPrt : public TVorkCodecs {
 public:
  TVorkelFPrt();
  virtual ~TVorkelFPrt();
  TVorkelFPrt(const TVorkelFPrt&) = delete;
  TVorkelFPrt& operator=(const TVorkelFPrt&) = delete;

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
  TVorkProtocol Protocol() const noexcept { return protocol_; }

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
  void Transfer(char command, TVorkCmdType cmdType, const void* request, int requestCount,
                void* reply, int replyCount);
  void TransferOut(char command, TVorkCmdType cmdType, const void* request, int requestCount);
  void TransferIn(char command, TVorkCmdType cmdType, void* reply, int replyCount);
  void TransferSimple(char command, TVorkCmdType cmdType);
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
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      try {
        body();
      } catch (...) {
        HandleError();
        FinishCmd();
        throw;
      }
      FinishCmd();
    } else {
      std::invoke_result_t<F&> result{};
      try {
        result = body();
      } catch (...) {
        HandleError();
        FinishCmd();
        throw;
      }
      FinishCmd();
      return result;
    }
  }

  // ---- Status hooks run for every well-formed reply
  virtual void UpdateEcrStatus();
  virtual void UpdateDevStatus();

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
  void NoResponse();  // the no-response event, or EVorkNoResponse without a retry
  void ReadExact(std::uint8_t* data, int count, std::uint8_t* sum);
  void ReadUntilStx(char command);
  void SendControlByte(std::uint8_t byte);
  void EncodePassword(const WideString& password, std::uint8_t (&out)[5]) const;

  // Deadline of the current wait for a control byte: ACKs, stray bytes and an
  // XOFF hold may not keep a command waiting past its time-out.
  // (ms < 0: the running transfer's time-out)
  void StartLineDeadline(int ms = -1);
  bool LineDeadlinePassed() const;

  std::unique_ptr<fiscal::ISerialPort> port_;
  // Guards replacing port_ against AbortRequest on another thread.
  std::mutex portMutex_;
  TVorkPortFactory portFactory_;

  int portNum_ = 1;
  int baudRate_ = 9600;
  WideString password_ = u"5829";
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

  std::atomic<bool> inTransfer_{false};
  std::atomic<bool> abortRequested_{false};

  SecretRange sendSecret_{};
  SecretRange pendingSecret_{};  // within the buffer SendData is writing
  int requestDataSecret_ = 0;
  bool xoffReported_ = false;

  // The lock and the manual-reset command event. The event is signalled while
  // no command runs; nested commands keep it reset until the outermost ends,
  // so that AbortRequest cannot miss the command it was meant to end.
  std::mutex lock_;
  int commandDepth_ = 0;
  std::atomic<std::thread::id> commandThread_{};
  bool selfAbort_ = false;
  std::mutex eventMutex_;
  std::condition_variable eventCond_;
  bool commandEvent_ = true;
};

}  // namespace vorkfprt
