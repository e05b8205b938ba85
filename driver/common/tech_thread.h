#pragma once
// The exchange thread framework: one thread owns one serial port, opens and
// closes it and runs exchanges of the command in its buffer, on request of the
// low-level server object.
//
// Protocol between the server object and a thread (see message_numbers.h):
//  - Create<T>(...) starts the thread; it posts WM_TECH_DONE to CallerThreadId
//    once when it is ready, and only then may requests be posted.
//  - Between requests the server object writes the public settings fields
//    (PortNumber, BaudIndex, time-outs, OwnerText, Command, CommandLength,
//    CommandSecrets, AnswerSecrets, WaitResponse, IntProtocol) and reads the
//    results (ResultCode, ResultText, Answer, AnswerLength, IsPortOpen()).
//  - WM_TECH_OPENPORT, WM_TECH_CLOSEPORT and WM_TECH_EXCHANGE carry the id of
//    the thread to answer in wParam; the thread posts exactly one WM_TECH_DONE
//    to it when the request is finished, whatever its outcome. A caller
//    that waits on Options::RequestDone instead gives 0 (no answer posted).
//  - Terminate() and WM_TECH_QUIT end the loop; the destructor does both and
//    waits for the thread, and releases a port still open.
//  - CreateUnstarted<T>(...) makes an object without its thread, whose
//    requests ServeOnCaller runs on the calling thread (fuzz targets and
//    benchmarks of a line protocol alone).
//
// An exchange is logged between "Начало обмена" and "Окончание обмена" (all
// but one that LineReady refuses at once); one that fails by an exception
// logs "    Неудача (" + its cause + ")!!!" before its last line.
//
// Result codes: 0, -1 no link, -3 port unavailable, -6 invalid value (open
// with BaudIndex or ParityIndex outside the tables), -11 device not enabled
// (exchange on a closed port), -14 port busy (ResultText: the port table's
// message). The message queue gives the happens-before between the two sides,
// so the fields need no lock as long as the server object keeps to the rules.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "driver/common/ipc_ports.h"
#include "driver/common/qel_log.h"
#include "platform/messages/thread_messages.h"
#include "platform/serial/serial_port.h"

namespace quillon {

// Size of the command and answer buffers.
inline constexpr std::size_t kTechBufferSize = 16738;

// Line speeds by BaudIndex, bits per second.
// clang-format off
inline constexpr std::array<std::int32_t, 24> kBaudRateTable = {
    110,   300,   600,   1200,  2400,   4800,   7200,   9600,   12800,  14400,  19200,  28800,
    38400, 56000, 57600, 62500, 76800, 92160, 115200, 128000, 230400, 256000, 460800, 921600};
// clang-format on
// Parity codes by ParityIndex: none, odd, even, mark, space (only none is used).
inline constexpr std::array<std::int32_t, 5> kParityTable = {0, 1, 2, 3, 4};

// Modem-line functions of EscapeFunction.
enum class TEscapeCode : std::uint8_t { ecSetRts = 3, ecClrRts = 4, ecSetDtr = 5, ecClrDtr = 6 };

// Bytes of the command that are secret (passwords): the log shows them masked.
struct TTechSecretRange {
  std::int32_t Offset = 0;  // from the first command byte
  std::int32_t Count = 0;
};

// Hex dump of bytes ("01 A0 "), with the bytes inside `secrets` shown as "** ".
AnsiString MaskedHexDump(std::span<const std::uint8_t> bytes,
                         std::span<const TTechSecretRange> secrets);

class TCustomTechThread {
 public:
  // Opens the device of COMn; throws (fiscal::EOSError) when it cannot.
  using PortFactory = std::function<std::unique_ptr<fiscal::ISerialPort>(int portNumber)>;
  struct Options {
    PortFactory OpenPort;                 // empty: fiscal::SerialPort::Open
    std::shared_ptr<IIpcPorts> IpcPorts;  // empty: GetIpcPorts()
    // Called on the thread once it is ready and at the end of every request,
    // just before its WM_TECH_DONE is posted: a caller may wait on it instead
    // (with 0 for the thread to answer, which no message then reaches). Not
    // called for requests of ServeOnCaller.
    std::function<void()> RequestDone;
  };

  // Makes a thread of class T and starts it. The caller then waits for the
  // first WM_TECH_DONE (GetMessage filtered to it) before it posts a request.
  template <class T>
  static std::unique_ptr<T> Create(fiscal::ThreadId callerThreadId, TQelLog* log,
                                   Options options = {}) {
    std::unique_ptr<T> t(new T(callerThreadId, log, std::move(options)));
    t->Start();
    return t;
  }

  // Makes an object of class T whose thread never starts: ServeOnCaller then
  // runs its requests on the calling thread, as the loop would, and nothing
  // posts WM_TECH_DONE. For fuzz targets and benchmarks of a line protocol
  // alone; the server object always uses Create.
  template <class T>
  static std::unique_ptr<T> CreateUnstarted(TQelLog* log, Options options = {}) {
    return std::unique_ptr<T>(new T(0, log, std::move(options)));
  }
  // Serves WM_TECH_OPENPORT, WM_TECH_CLOSEPORT or WM_TECH_EXCHANGE of an
  // object made by CreateUnstarted; false (and nothing done) for any other
  // message, or when the object's thread runs.
  bool ServeOnCaller(std::uint32_t msg);

  virtual ~TCustomTechThread();
  TCustomTechThread(const TCustomTechThread&) = delete;
  TCustomTechThread& operator=(const TCustomTechThread&) = delete;

  // Loads the protocol's default ACKTimeout, ENQTimeout and ENQCount.
  virtual void SetDefaultTimeouts() = 0;

  fiscal::ThreadId ThreadId() const noexcept { return threadId_; }
  void Terminate() noexcept { terminated_.store(true, std::memory_order_release); }
  bool Terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }
  // Waits for the thread's end (after Terminate and a message).
  void WaitFor();
  bool IsPortOpen() const noexcept { return port_ != nullptr; }

  // Fields of the server object (see the top of this file).
  fiscal::ThreadId CallerThreadId;
  TQelLog* Log;  // not owned; may be null
  std::shared_ptr<IIpcPorts> IpcPorts;
  std::uint8_t ParityIndex = 0;
  std::int32_t PortNumber = 1;
  std::uint8_t BaudIndex = 5;
  std::int32_t ACKTimeout = 0;  // ms
  std::int32_t ENQTimeout = 0;  // ms
  std::int32_t ENQCount = 0;
  std::array<std::uint8_t, kTechBufferSize> Answer{};
  std::array<std::uint8_t, kTechBufferSize> Command{};
  // The secret bytes of Command and of Answer; both cleared at the end of
  // every exchange request.
  std::vector<TTechSecretRange> CommandSecrets;
  std::vector<TTechSecretRange> AnswerSecrets;
  bool WaitResponse = false;
  std::int32_t IntProtocol = 0;
  std::int32_t ResultCode = 0;
  std::int32_t CommandLength = 0;
  std::int32_t AnswerLength = 0;
  AnsiString ResultText;
  AnsiString OwnerText;

 protected:
  TCustomTechThread(fiscal::ThreadId callerThreadId, TQelLog* log, Options options);

  // A total read time-out in milliseconds for the port: 0 would mean a read
  // without limit, so the shortest wait is used instead.
  static std::uint32_t ReadTotalMs(std::int32_t ms) noexcept;
  // The text of a failure for the log, in the driver's code page.
  static AnsiString FailureText(const std::exception& e);

  // Log lines that more than one protocol writes.
  struct TSharedLogTexts {
    AnsiString Begin;       // the first line of every exchange
    AnsiString End;         // its last line
    AnsiString Command;     // the command is sent
    AnsiString AnswerStx;   // the answer's STX is awaited
    AnsiString AnswerData;  // the answer's data bytes follow
  };
  static const TSharedLogTexts& SharedLogTexts();
  // The log line of a failed exchange, naming its cause when there is one.
  static AnsiString FailureLine(const AnsiString& cause);

  // Every protocol class's destructor calls this first: ends the loop, waits
  // for the thread and releases a port still open.
  void StopThread() noexcept;

  // Hooks of the protocol classes, run on the exchange thread.
  // After the port settings on open (may raise: the open then fails with -3).
  virtual void PortOpened() {}
  // Before the handle of an open port is closed.
  virtual void PortClosing() {}
  // At the end of every request.
  virtual void RequestEnded() {}
  // Before an exchange is logged: false when the line is out of step, and
  // the exchange then fails at once with -1.
  virtual bool LineReady() { return true; }
  // One exchange of Command on the open port, between the first and the last
  // line of its log: sets ResultCode (0 or -1), Answer and AnswerLength
  // (which starts at 0). An exception fails the exchange: its cause is
  // logged, the result is -1 and the input is purged.
  virtual void RunExchange() = 0;

  // Shared port operations; every failure raises fiscal::EOSError.
  fiscal::ISerialPort& Port();
  // Both directions: only where a write failed, so that its rest never goes.
  void PurgePort();
  // The input only: every other purge, so that a byte just written to the
  // register (a NAK, a cancel) still reaches it.
  void PurgeInput();
  void WritePort(const void* buffer, std::size_t count);  // all or raise (purges both ways)
  void ReadPort(void* buffer, std::size_t count);  // exactly count or raise (purges the input)
  void SetReadTimeouts(std::uint32_t interval, std::uint32_t total);
  void ApplyPortSettings();
  // Modem lines; a port without them (a pseudo-terminal) is left alone.
  void EscapeFunction(TEscapeCode code);

  void AddLog(const AnsiString& text) noexcept {
    if (Log != nullptr) Log->Add(text);
  }
  // Hex dump of the command with its secret bytes masked.
  AnsiString CommandDump() const;
  // Hex dump of the first `count` answer bytes with their secret bytes masked.
  AnsiString AnswerDump(std::size_t count) const;

 private:
  void Start();
  void Execute();
  // Runs a request; false for any other message.
  bool ServeRequest(std::uint32_t msg) noexcept;
  void OpenPortRequest() noexcept;
  void ClosePortRequest() noexcept;
  void ExchangeRequest() noexcept;
  void LoggedExchange() noexcept;
  void ExchangeFailed(const AnsiString& cause) noexcept;

  // Tells the server object (RequestDone) and posts WM_TECH_DONE to `to`.
  void ReportDone(fiscal::ThreadId to) noexcept;

  PortFactory openPort_;
  std::function<void()> requestDone_;
  std::unique_ptr<fiscal::ISerialPort> port_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  fiscal::ThreadId threadId_ = 0;
};

}  // namespace quillon
