/*
 * Runs a serial port on a thread of its own: requests arrive as thread messages, Execute hands
 * them to ServeRequest, and the outcome stands in ResultCode and ResultText before ReportDone
 * tells the waiting side. Opening and closing keep the port table in step with port_, the one
 * handle that the shared read, write and settings helpers reach through Port(). An exchange gets
 * its logging and failure handling here, while its bytes are left to the protocol class's
 * RunExchange. The request handlers are noexcept, so failures of hooks and port end as result
 * codes or log lines.
 */
#include "driver/common/tech_thread.h"

#include <cerrno>
#include <future>

#include "driver/common/driver_errors.h"
#include "driver/common/qel_str_utils.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {

// Each byte takes three characters in the dump, so byte i is masked by overwriting positions 3i
// and 3i+1: 01 A0 5C with Offset 1 and Count 1 gives "01 ** 5C ". A range that runs past the end
// is cut to the bytes present, and one with a negative offset or no count is skipped.
AnsiString MaskedHexDump(std::span<const std::uint8_t> bytes,
                         std::span<const TTechSecretRange> secrets) {
  AnsiString out = BytesToHexDump(bytes.data(), bytes.size());
  for (const TTechSecretRange& r : secrets) {
    if (r.Count <= 0 || r.Offset < 0) continue;
    const std::size_t from = static_cast<std::size_t>(r.Offset);
    const std::size_t to = std::min(bytes.size(), from + static_cast<std::size_t>(r.Count));
    for (std::size_t i = from; i < to; ++i) {
      out[3 * i] = '*';
      out[3 * i + 1] = '*';
    }
  }
  return out;
}

// Does not start the thread: Create calls Start only once the whole object of class T exists,
// because the loop calls T's overrides.
TCustomTechThread::TCustomTechThread(fiscal::ThreadId callerThreadId, TQelLog* log, Options options)
    : CallerThreadId(callerThreadId),
      Log(log),
      IpcPorts(options.IpcPorts ? std::move(options.IpcPorts) : GetIpcPorts()),
      openPort_(options.OpenPort ? std::move(options.OpenPort)
                                 : PortFactory([](int n) -> std::unique_ptr<fiscal::ISerialPort> {
                                     return fiscal::SerialPort::Open(n);
                                   })),
      requestDone_(std::move(options.RequestDone)) {}

TCustomTechThread::~TCustomTechThread() {
  // A protocol class has stopped the thread in its own destructor; this only
  // covers a thread that never started.
  if (thread_.joinable()) {
    Terminate();
    fiscal::PostThreadMessage(threadId_, fiscal::WM_TECH_QUIT, fiscal::CurrentThreadId());
    thread_.join();
  }
}

// Waiting for the id keeps the local promise alive while the lambda uses it and makes threadId_
// valid before a request is posted. The queue is made before the id is handed over, so a message
// always finds one.
void TCustomTechThread::Start() {
  std::promise<fiscal::ThreadId> ready;
  auto id = ready.get_future();
  thread_ = std::thread([this, &ready] {
    fiscal::EnsureThreadQueue();
    ready.set_value(fiscal::CurrentThreadId());
    Execute();
  });
  threadId_ = id.get();
}

void TCustomTechThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Must run while the derived object still exists, because the loop and ClosePortRequest both call
// its virtual hooks. After the join port_ has no other user, so the calling thread can close it.
void TCustomTechThread::StopThread() noexcept {
  if (thread_.joinable()) {
    // The flag goes first: a thread woken by the message before the flag is set would see no
    // reason to end and would wait again.
    Terminate();
    fiscal::PostThreadMessage(threadId_, fiscal::WM_TECH_QUIT, fiscal::CurrentThreadId());
    thread_.join();
  }
  // The server object closes the port before it lets a thread go; if it did
  // not, the port is released here so that the port table keeps no stale claim.
  if (IsPortOpen()) ClosePortRequest();
}

// Terminated() is looked at only when the queue is empty, so requests posted ahead of WM_TECH_QUIT
// are still served and answered.
void TCustomTechThread::Execute() {
  fiscal::ThreadMessage msg;
  fiscal::PeekMessage(msg);  // the queue exists from here on
  ReportDone(CallerThreadId);
  while (!Terminated()) {
    fiscal::WaitMessage();
    // WM_TECH_QUIT and anything else that is no request only wake the loop.
    while (fiscal::PeekMessage(msg)) {
      if (ServeRequest(msg.Msg)) ReportDone(static_cast<fiscal::ThreadId>(msg.WParam));
    }
  }
}

void TCustomTechThread::ReportDone(fiscal::ThreadId to) noexcept {
  if (requestDone_) requestDone_();
  if (to != 0) fiscal::PostThreadMessage(to, fiscal::WM_TECH_DONE);
}

bool TCustomTechThread::ServeRequest(std::uint32_t msg) noexcept {
  switch (msg) {
    case fiscal::WM_TECH_OPENPORT:
      OpenPortRequest();
      return true;
    case fiscal::WM_TECH_CLOSEPORT:
      ClosePortRequest();
      return true;
    case fiscal::WM_TECH_EXCHANGE:
      ExchangeRequest();
      return true;
    default:
      return false;
  }
}

// Refuses while the thread runs, since two threads would then use port_ and the fields at once.
bool TCustomTechThread::ServeOnCaller(std::uint32_t msg) {
  if (thread_.joinable()) return false;
  return ServeRequest(msg);
}

// An open port is reported as success without being touched, so a changed PortNumber or BaudIndex
// counts only after a close.
void TCustomTechThread::OpenPortRequest() noexcept {
  if (IsPortOpen()) {
    ResultCode = kResultOk;
    ResultText.clear();
    RequestEnded();
    return;
  }
  // Settings outside the tables never reach the port.
  if (BaudIndex >= kBaudRateTable.size() || ParityIndex >= kParityTable.size() ||
      kParityTable[ParityIndex] > 2) {
    ResultCode = kResultInvalidValue;
    ResultText.clear();
    RequestEnded();
    return;
  }
  // The claim is checked before the device is opened and registered only after the settings and
  // the hook have succeeded, so a failure on the way leaves no claim to take back.
  try {
    IpcPorts->CheckPortFree(PortNumber);
    port_ = openPort_(PortNumber);
    if (!port_) throw fiscal::EOSError(ENODEV);
    ApplyPortSettings();
    PortOpened();
    IpcPorts->RegisterPort(PortNumber, OwnerText);
    ResultCode = kResultOk;
    ResultText.clear();
  } catch (const std::exception& e) {
    if (port_) {
      try {
        PortClosing();
      } catch (...) {
      }
      port_.reset();
    }
    if (const auto* busy = dynamic_cast<const EIpcPorts*>(&e)) {
      ResultCode = kResultPortBusy;
      ResultText = fiscal::WideToAnsi(busy->Message());
    } else {
      ResultCode = kResultPortUnavailable;
      ResultText.clear();
    }
  } catch (...) {
    port_.reset();
    ResultCode = kResultPortUnavailable;
    ResultText.clear();
  }
  RequestEnded();
}

// Closing a closed port is a success too. UnregisterPort is given the current PortNumber, which
// must therefore stay unchanged while the port is open.
void TCustomTechThread::ClosePortRequest() noexcept {
  if (IsPortOpen()) {
    // The handle is closed whatever the port table says; a failed release is
    // only logged (the table frees claims of ended processes by itself).
    try {
      IpcPorts->UnregisterPort(PortNumber);
    } catch (const fiscal::Exception& e) {
      AddLog(fiscal::WideToAnsi(e.Message()));
    } catch (const std::exception& e) {
      AddLog(AnsiString(e.what()));
    } catch (...) {
    }
    try {
      PortClosing();
    } catch (...) {
    }
    port_.reset();
  }
  ResultCode = kResultOk;
  ResultText.clear();
  RequestEnded();
}

// The secret ranges hold for one exchange and must be set again before the next. ResultText ends
// empty; the cause of a failure goes to the log alone.
void TCustomTechThread::ExchangeRequest() noexcept {
  if (IsPortOpen())
    LoggedExchange();
  else
    ResultCode = kResultDeviceNotEnabled;
  ResultText.clear();
  CommandSecrets.clear();
  AnswerSecrets.clear();
  RequestEnded();
}

// An exception from LineReady comes before the first log line; begun shows this, and the line is
// then added so that the failure still stands between the first and the last line.
void TCustomTechThread::LoggedExchange() noexcept {
  const TSharedLogTexts& T = SharedLogTexts();
  bool begun = false;
  bool failed = false;
  AnsiString cause;
  try {
    if (!LineReady()) {
      ResultCode = kResultNoLink;
      return;
    }
    AddLog(T.Begin);
    begun = true;
    AnswerLength = 0;
    RunExchange();
  } catch (const std::exception& e) {
    failed = true;
    cause = FailureText(e);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    if (!begun) AddLog(T.Begin);
    ExchangeFailed(cause);
  }
  AddLog(T.End);
}

void TCustomTechThread::ExchangeFailed(const AnsiString& cause) noexcept {
  AddLog(FailureLine(cause));
  ResultCode = kResultNoLink;
  // What the register sent is out of step now; what was written still goes.
  try {
    PurgeInput();
  } catch (...) {
  }
}

// Raises EBADF on a closed port, so the helpers built on it need no check of their own.
fiscal::ISerialPort& TCustomTechThread::Port() {
  if (!port_) throw fiscal::EOSError(EBADF);
  return *port_;
}

void TCustomTechThread::PurgePort() { Port().Purge(); }

void TCustomTechThread::PurgeInput() { Port().PurgeInput(); }

void TCustomTechThread::WritePort(const void* buffer, std::size_t count) {
  const std::size_t n = Port().Write(buffer, count);
  if (n != count) {
    PurgePort();
    throw fiscal::EOSError(ETIMEDOUT);
  }
}

void TCustomTechThread::ReadPort(void* buffer, std::size_t count) {
  const std::size_t n = Port().Read(buffer, count);
  if (n != count) {
    PurgeInput();
    throw fiscal::EOSError(ETIMEDOUT);
  }
}

void TCustomTechThread::SetReadTimeouts(std::uint32_t interval, std::uint32_t total) {
  fiscal::CommTimeouts t;
  t.ReadIntervalTimeout = interval;
  t.ReadTotalTimeoutConstant = total;
  Port().SetTimeouts(t);
}

// Starts from the port's present settings, so fields not named below keep their values. BaudIndex
// 7, for instance, gives 9600 bits per second.
void TCustomTechThread::ApplyPortSettings() {
  if (BaudIndex >= kBaudRateTable.size() || ParityIndex >= kParityTable.size())
    throw fiscal::EOSError(EINVAL);
  fiscal::CommSettings s = Port().GetSettings();
  s.BaudRate = static_cast<std::uint32_t>(kBaudRateTable[BaudIndex]);
  switch (kParityTable[ParityIndex]) {
    case 0:
      s.Parity = fiscal::Parity::None;
      break;
    case 1:
      s.Parity = fiscal::Parity::Odd;
      break;
    case 2:
      s.Parity = fiscal::Parity::Even;
      break;
    default:
      throw fiscal::EOSError(EINVAL);  // mark and space: no such line here
  }
  s.StopBits = 1;
  s.ByteSize = 8;
  s.OutX = false;  // binary mode only: no flow control
  s.Dtr = false;   // both lines held off
  s.Rts = false;
  Port().SetSettings(s);
}

void TCustomTechThread::EscapeFunction(TEscapeCode code) {
  fiscal::CommSettings s = Port().GetSettings();
  fiscal::CommSettings want = s;
  switch (code) {
    case TEscapeCode::ecSetDtr:
      want.Dtr = true;
      break;
    case TEscapeCode::ecClrDtr:
      want.Dtr = false;
      break;
    case TEscapeCode::ecSetRts:
      want.Rts = true;
      break;
    case TEscapeCode::ecClrRts:
      want.Rts = false;
      break;
  }
  if (want == s) return;
  try {
    Port().SetSettings(want);
  } catch (const fiscal::EOSError& e) {
    // A pseudo-terminal has no modem lines: nothing to drive, not a failure.
    if (e.ErrorCode() != ENOTTY && e.ErrorCode() != EINVAL) throw;
  }
}

// A negative length counts as 0 and one above kTechBufferSize is cut, so the dump never reads
// outside Command.
AnsiString TCustomTechThread::CommandDump() const {
  const std::size_t n =
      std::min(kTechBufferSize, static_cast<std::size_t>(std::max<std::int32_t>(CommandLength, 0)));
  return MaskedHexDump({Command.data(), n}, CommandSecrets);
}

AnsiString TCustomTechThread::AnswerDump(std::size_t count) const {
  return MaskedHexDump({Answer.data(), std::min(count, kTechBufferSize)}, AnswerSecrets);
}

std::uint32_t TCustomTechThread::ReadTotalMs(std::int32_t ms) noexcept {
  return static_cast<std::uint32_t>(std::max<std::int32_t>(ms, 1));
}

AnsiString TCustomTechThread::FailureText(const std::exception& e) {
  if (const auto* f = dynamic_cast<const fiscal::Exception*>(&e))
    return fiscal::WideToAnsi(f->Message());
  return AnsiString(e.what());
}

// The texts are converted once, at the first call, and then shared by the threads; the language
// makes that first initialization thread-safe.
const TCustomTechThread::TSharedLogTexts& TCustomTechThread::SharedLogTexts() {
  static const TSharedLogTexts texts{
      .Begin = fiscal::WideToAnsi(u"Начало обмена"),
      .End = fiscal::WideToAnsi(u"Окончание обмена"),
      .Command = fiscal::WideToAnsi(u"  Посылка команды"),
      .AnswerStx = fiscal::WideToAnsi(u"  Прием STX ответа"),
      .AnswerData = fiscal::WideToAnsi(u"  Прием данных ответа"),
  };
  return texts;
}

AnsiString TCustomTechThread::FailureLine(const AnsiString& cause) {
  static const AnsiString kFailure = fiscal::WideToAnsi(u"    Неудача");
  static const AnsiString kMark = "!!!";
  return cause.empty() ? kFailure + kMark : kFailure + " (" + cause + ")" + kMark;
}

}  // namespace quillon
