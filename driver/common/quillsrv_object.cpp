#include "driver/common/quillsrv_object.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_ornik.h"
#include "driver/common/tech_thread_shtrih.h"
#include "driver/common/tech_thread_velmora.h"
#include "platform/messages/message_numbers.h"
#include "platform/messages/thread_messages.h"

namespace quillon {

namespace {

// Log texts of the object.
constexpr const char16_t* kLogAckTimeout = u"Таймаут подтверждения = ";
constexpr const char16_t* kLogEnqCount = u"Количество попыток установить связь = ";
constexpr const char16_t* kLogEnqTimeout = u"Таймаут ответа = ";
constexpr const char16_t* kLogDefaults = u"Таймауты по умолчанию";
constexpr const char16_t* kLogCreatedRemote = u"Создание удаленного объекта нижнего уровня с ПК <";
constexpr const char16_t* kLogPort = u"Номер порта = ";
constexpr const char16_t* kLogBaud = u"Скорость обмена = ";
constexpr const char16_t* kLogConnected = u"Устройство включено = ";
constexpr const char16_t* kLogProtocol = u"Протокол = ";
constexpr const char16_t* kLogOldFreed = u"  Объект старого протокола разрушен";
constexpr const char16_t* kLogNewCreated = u"  Объект нового протокола создан";
constexpr const char16_t* kLogExchange = u"Запрос обмена";
constexpr const char16_t* kLogExchangeDone = u"Запрос обмена обработан";
constexpr const char16_t* kLogDestroying = u"Разрушение объекта нижнего уровня";
constexpr const char16_t* kLogCreatedLocal = u"Создание локального объекта нижнего уровня";

// Baud-rate indices a client may choose (1200..115200 baud).
constexpr std::array<std::int32_t, 9> kAcceptedBaudIndices = {3, 4, 5, 7, 9, 10, 12, 14, 18};

constexpr std::int32_t kFirstPort = 1;
constexpr std::int32_t kLastPort = 32;
constexpr std::int32_t kFirstProtocol = kKvProtocolOrnik1;
constexpr std::int32_t kLastProtocol = kKvProtocolShtrih;

// What the getters give while no exchange thread exists: the thread's defaults.
constexpr std::int32_t kNoThreadPort = 1;
constexpr std::int32_t kNoThreadBaudIndex = 5;

// The longest limit of a member's waits (about 24 days).
constexpr std::int64_t kMaxCallLimitMs = 0x7FFFFFFF;

// The line that closes an object's part of the log.
const AnsiString kLogEndLine(64, '#');

AnsiString Ansi(const char16_t* text) { return fiscal::WideToAnsi(text); }

AnsiString WithNumber(const char16_t* text, std::int32_t value) {
  return Ansi(text) + std::to_string(value);
}

std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

bool AcceptedBaudIndex(std::int32_t value) {
  return std::find(kAcceptedBaudIndices.begin(), kAcceptedBaudIndices.end(), value) !=
         kAcceptedBaudIndices.end();
}

}  // namespace

// The exchange thread's answers, counted as the thread reports them (its
// RequestDone hook, on the thread itself): a member waits on the count with a
// limit, and an answer that comes after its wait has given up is counted too,
// never taken for the answer to a later request. One per exchange thread,
// shared with it so that a thread left behind may still report.
class TQuillsrv45::TDoneCounter {
 public:
  // The thread has finished a request (or has started).
  void Received() {
    {
      std::lock_guard lock(mutex_);
      ++received_;
    }
    changed_.notify_all();
  }
  // One more answer is owed (a request posted, or the thread's start).
  void Expect() noexcept { ++expected_; }
  void Unexpect() noexcept { --expected_; }
  bool AllIn() const {
    std::lock_guard lock(mutex_);
    return received_ >= expected_;
  }
  // Waits until every answer owed is in; false when `until` comes first.
  bool WaitAll(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, until, [this] { return received_ >= expected_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t received_ = 0;  // guarded by mutex_
  std::uint64_t expected_ = 0;  // the owner's, under the object's lock
};

namespace {

// Leaves a thread that hangs to itself, with the log it writes to: it is
// told to close its port and end, which its loop does once its request has
// ended; a thread of its own then joins and frees it. Nobody waits for its
// answers.
void LeaveBehind(std::unique_ptr<TCustomTechThread> thread, std::shared_ptr<TQelLog> log) {
  thread->Terminate();
  fiscal::PostThreadMessage(thread->ThreadId(), fiscal::WM_TECH_CLOSEPORT, 0);
  fiscal::PostThreadMessage(thread->ThreadId(), fiscal::WM_TECH_QUIT);
  std::thread([thread = std::move(thread), log = std::move(log)]() mutable {
    thread->WaitFor();
    thread.reset();  // before the log it wrote to
  }).detach();
}

}  // namespace

std::shared_ptr<TQuillsrv45> TQuillsrv45::Create() { return Create(Options{}); }

std::shared_ptr<TQuillsrv45> TQuillsrv45::Create(Options options) {
  return std::shared_ptr<TQuillsrv45>(new TQuillsrv45(std::move(options)));
}

TQuillsrv45::TQuillsrv45(Options options)
    : options_(std::move(options)),
      log_(std::make_shared<TQelLog>(options_.LogFileName, TQelLog::kDefaultMaxSize,
                                     options_.LogClock)) {}

TQuillsrv45::~TQuillsrv45() {
  std::lock_guard lock(mutex_);
  BeginCall();
  if (!thread_) return;
  SetConnectedLocked(false);
  AddLog(Ansi(kLogDestroying));
  FreeThread();
  AddLog(Ansi(kLogOldFreed));
  AddLog(kLogEndLine);
}

std::chrono::milliseconds TQuillsrv45::CallLimit() {
  std::lock_guard lock(mutex_);
  // One wait for a thread that hangs, and the new thread's first wait.
  return ExchangeLimit() + options_.RequestMargin;
}

// --- IKvLocalServer ---

WideString TQuillsrv45::LSRemoteMachineName() {
  std::lock_guard lock(mutex_);
  return fiscal::AnsiToWide(remoteMachineName_);
}

void TQuillsrv45::SetLSRemoteMachineName(const WideString& value) {
  std::lock_guard lock(mutex_);
  remoteMachineName_ = fiscal::WideToAnsi(value);
}

WideString TQuillsrv45::LSRemoteApplicationName() {
  std::lock_guard lock(mutex_);
  return fiscal::AnsiToWide(remoteApplicationName_);
}

void TQuillsrv45::SetLSRemoteApplicationName(const WideString& value) {
  std::lock_guard lock(mutex_);
  remoteApplicationName_ = fiscal::WideToAnsi(value);
}

WideString TQuillsrv45::LSRemoteDriverName() {
  std::lock_guard lock(mutex_);
  return fiscal::AnsiToWide(remoteDriverName_);
}

void TQuillsrv45::SetLSRemoteDriverName(const WideString& value) {
  std::lock_guard lock(mutex_);
  remoteDriverName_ = fiscal::WideToAnsi(value);
}

WideString TQuillsrv45::LSVersion() {
  std::lock_guard lock(mutex_);
  return options_.Remote ? options_.Version : WideString();
}

bool TQuillsrv45::LSLogEnabled() {
  std::lock_guard lock(mutex_);
  return ThreadCaughtUp() ? log_->GetEnabled() : logOn_;
}

void TQuillsrv45::SetLSLogEnabled(bool value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  // The log is not switched under a request of the thread, which writes to it.
  if (!ThreadReady()) return;
  logOn_ = value;
  try {
    log_->SetEnabled(value);
  } catch (...) {
    // A log that cannot be opened or closed does not stop the device.
  }
  if (options_.Remote)
    AddLog(Ansi(kLogCreatedRemote) + remoteMachineName_ + ">");
  else
    AddLog(Ansi(kLogCreatedLocal));
}

// --- IKvPortConnect ---

std::int32_t TQuillsrv45::PCCommNumber() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->PortNumber : kNoThreadPort;
}

void TQuillsrv45::SetPCCommNumber(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetCommNumberLocked(value);
}

std::int32_t TQuillsrv45::PCBaudRate() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->BaudIndex : kNoThreadBaudIndex;
}

void TQuillsrv45::SetPCBaudRate(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetBaudRateLocked(value);
}

bool TQuillsrv45::PCConnected() {
  std::lock_guard lock(mutex_);
  return PortOpen();
}

void TQuillsrv45::SetPCConnected(bool value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetConnectedLocked(value);
}

std::int32_t TQuillsrv45::PCProtocol() {
  std::lock_guard lock(mutex_);
  return protocol_;
}

void TQuillsrv45::SetPCProtocol(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  if (value < kFirstProtocol || value > kLastProtocol) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (value == protocol_ && thread_) {
    SetResult(kResultOk);
    return;
  }
  // What the new thread takes over.
  const bool hadThread = thread_ != nullptr;
  const std::int32_t port = hadThread ? thread_->PortNumber : kNoThreadPort;
  const std::int32_t baud = hadThread ? thread_->BaudIndex : kNoThreadBaudIndex;
  const bool open = PortOpen();
  // A thread that hangs is left behind before the new one is made, so that
  // the new one gets a log of its own.
  if (hadThread && !ThreadReady()) LeaveThreadBehind();
  AddLog(WithNumber(kLogProtocol, value));

  // The new thread first: when it cannot be made, nothing has changed.
  std::shared_ptr<TDoneCounter> done;
  std::unique_ptr<TCustomTechThread> fresh = CreateThread(value, done);
  if (!fresh) return;
  if (thread_) {
    SetConnectedLocked(false);
    FreeThread();
    AddLog(Ansi(kLogOldFreed));
  }
  fresh->Log = log_.get();  // a thread left behind took the old log
  thread_ = std::move(fresh);
  done_ = std::move(done);
  protocol_ = value;
  portOpen_ = false;
  AddLog(Ansi(kLogNewCreated));
  if (hadThread) {
    SetBaudRateLocked(baud);
    SetCommNumberLocked(port);
    SetConnectedLocked(open);
  }
  // The switch itself succeeded; PCConnected tells whether the port came back.
  SetResult(kResultOk);
}

std::int32_t TQuillsrv45::PCACKTimeout() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ACKTimeout : 0;
}

void TQuillsrv45::SetPCACKTimeout(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetTimeoutLocked(&TCustomTechThread::ACKTimeout, kLogAckTimeout, value);
}

std::int32_t TQuillsrv45::PCENQCount() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ENQCount : 0;
}

void TQuillsrv45::SetPCENQCount(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetTimeoutLocked(&TCustomTechThread::ENQCount, kLogEnqCount, value);
}

std::int32_t TQuillsrv45::PCENQTimeout() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ENQTimeout : 0;
}

void TQuillsrv45::SetPCENQTimeout(std::int32_t value) {
  std::lock_guard lock(mutex_);
  BeginCall();
  SetTimeoutLocked(&TCustomTechThread::ENQTimeout, kLogEnqTimeout, value);
}

void TQuillsrv45::PCSetDefault() {
  std::lock_guard lock(mutex_);
  BeginCall();
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  AddLog(Ansi(kLogDefaults));
  thread_->SetDefaultTimeouts();
}

// --- IKvError ---

std::int32_t TQuillsrv45::ERResult() {
  std::lock_guard lock(mutex_);
  return result_;
}

WideString TQuillsrv45::ERDescription() {
  std::lock_guard lock(mutex_);
  return fiscal::AnsiToWide(resultText_);
}

// --- IKvExecutive ---

void TQuillsrv45::SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
                        bool waitResponse, std::int32_t intProtocol,
                        std::span<const TTechSecretRange> commandSecrets,
                        std::span<const TTechSecretRange> answerSecrets) {
  std::lock_guard lock(mutex_);
  BeginCall();
  answer.clear();
  // A command that does not fit the thread's buffer is refused whole: sending
  // a cut command would run a different operation on the register.
  if (command.size() > kTechBufferSize) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  const auto n = static_cast<std::int32_t>(command.size());
  std::copy(command.begin(), command.end(), thread_->Command.begin());
  thread_->WaitResponse = waitResponse;
  thread_->IntProtocol = intProtocol;
  thread_->CommandLength = n;
  thread_->CommandSecrets.assign(commandSecrets.begin(), commandSecrets.end());
  thread_->AnswerSecrets.assign(answerSecrets.begin(), answerSecrets.end());
  commandLength_ = n;
  AddLog(Ansi(kLogExchange));
  Request(fiscal::WM_TECH_EXCHANGE);
  if (!ThreadCaughtUp()) return;  // -1: the thread did not answer in time
  AddLog(Ansi(kLogExchangeDone));
  if (result_ != kResultOk) return;
  const auto m = static_cast<std::size_t>(std::clamp<std::int32_t>(
      thread_->AnswerLength, 0, static_cast<std::int32_t>(kTechBufferSize)));
  answerLength_ = static_cast<std::int32_t>(m);
  answer.assign(thread_->Answer.begin(), thread_->Answer.begin() + static_cast<std::ptrdiff_t>(m));
}

// --- internals ---

void TQuillsrv45::BeginCall() { gaveUp_ = false; }

std::chrono::milliseconds TQuillsrv45::ExchangeLimit() const {
  std::int64_t ms = options_.RequestMargin.count();
  if (thread_) {
    // Every connection attempt's acknowledgement wait and two answer waits.
    const std::int64_t ack = std::max<std::int32_t>(thread_->ACKTimeout, 0);
    const std::int64_t count = std::max<std::int32_t>(thread_->ENQCount, 0);
    const std::int64_t enq = std::max<std::int32_t>(thread_->ENQTimeout, 0);
    ms += (count + 1) * ack + 2 * enq;
  }
  return std::chrono::milliseconds(std::min<std::int64_t>(ms, kMaxCallLimitMs));
}

void TQuillsrv45::SetResult(std::int32_t code, AnsiString text) {
  result_ = code;
  resultText_ = std::move(text);
}

bool TQuillsrv45::ThreadCaughtUp() const { return !thread_ || done_->AllIn(); }

bool TQuillsrv45::ThreadReady() {
  if (!thread_) return true;
  // A member waits for a thread that hangs once, not at every step.
  if (done_->WaitAll(gaveUp_ ? Now() : Now() + ExchangeLimit())) {
    portOpen_ = thread_->IsPortOpen();
    return true;
  }
  gaveUp_ = true;
  SetResult(kResultNoLink);
  return false;
}

bool TQuillsrv45::PortOpen() const {
  if (!thread_) return false;
  return ThreadCaughtUp() ? thread_->IsPortOpen() : portOpen_;
}

void TQuillsrv45::AddLog(const AnsiString& text) {
  if (ThreadCaughtUp()) log_->Add(text);
}

void TQuillsrv45::SetConnectedLocked(bool value) {
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  if (thread_->IsPortOpen() == value) {
    SetResult(kResultOk);
    return;
  }
  AddLog(Ansi(kLogConnected) + (value ? "1" : "0"));
  thread_->OwnerText =
      "\\\\" + remoteMachineName_ + "\\" + remoteApplicationName_ + "\\" + remoteDriverName_;
  Request(value ? fiscal::WM_TECH_OPENPORT : fiscal::WM_TECH_CLOSEPORT);
}

void TQuillsrv45::SetCommNumberLocked(std::int32_t value) {
  if (value < kFirstPort || value > kLastPort) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  if (value == thread_->PortNumber) {
    SetResult(kResultOk);
    return;
  }
  AddLog(WithNumber(kLogPort, value));
  const bool open = thread_->IsPortOpen();
  SetConnectedLocked(false);
  if (!ThreadCaughtUp()) return;
  thread_->PortNumber = value;
  SetConnectedLocked(open);
}

void TQuillsrv45::SetBaudRateLocked(std::int32_t value) {
  if (!AcceptedBaudIndex(value)) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  if (value == thread_->BaudIndex) {
    SetResult(kResultOk);
    return;
  }
  AddLog(WithNumber(kLogBaud, value));
  const bool open = thread_->IsPortOpen();
  SetConnectedLocked(false);
  if (!ThreadCaughtUp()) return;
  thread_->BaudIndex = static_cast<std::uint8_t>(value);
  SetConnectedLocked(open);
}

void TQuillsrv45::SetTimeoutLocked(std::int32_t TCustomTechThread::*field, const char16_t* logText,
                                   std::int32_t value) {
  if (value < 0) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (!ThreadReady()) return;
  AddLog(WithNumber(logText, value));
  (*thread_).*field = value;
}

void TQuillsrv45::Request(std::uint32_t msg) {
  done_->Expect();
  // No message answers: the thread reports to done_ itself.
  if (!fiscal::PostThreadMessage(thread_->ThreadId(), msg, 0, 0)) {
    // The thread has no queue any more: nothing was done.
    done_->Unexpect();
    SetResult(kResultNoLink);
    return;
  }
  const auto limit = msg == fiscal::WM_TECH_EXCHANGE ? ExchangeLimit() : options_.RequestMargin;
  if (!done_->WaitAll(Now() + limit)) {
    gaveUp_ = true;
    SetResult(kResultNoLink);
    return;
  }
  SetResult(thread_->ResultCode, thread_->ResultText);
  portOpen_ = thread_->IsPortOpen();
}

std::unique_ptr<TCustomTechThread> TQuillsrv45::MakeProtocolThread(
    std::int32_t protocol, fiscal::ThreadId caller, TQelLog* log,
    const TCustomTechThread::Options& options) {
  switch (protocol) {
    case kKvProtocolOrnik1:
    case kKvProtocolOrnik2:
      return TCustomTechThread::Create<TTechThreadOrnik>(caller, log, options);
    case kKvProtocolVorkel:
      return TCustomTechThread::Create<TTechThreadVelmora>(caller, log, options);
    case kKvProtocolShtrih:
      return TCustomTechThread::Create<TTechThreadShtrih>(caller, log, options);
    default:
      return nullptr;
  }
}

std::unique_ptr<TCustomTechThread> TQuillsrv45::CreateThread(std::int32_t protocol,
                                                             std::shared_ptr<TDoneCounter>& done) {
  std::unique_ptr<TCustomTechThread> thread;
  try {
    done = std::make_shared<TDoneCounter>();
    done->Expect();  // the thread says once that it is ready
    TCustomTechThread::Options options = options_.Thread;
    options.RequestDone = [done] { done->Received(); };
    const auto& make = options_.MakeThread ? options_.MakeThread : MakeProtocolThread;
    thread = make(protocol, 0, log_.get(), options);
    if (!thread) throw fiscal::Exception(u"no exchange thread for this protocol");
  } catch (const std::exception& e) {
    done.reset();
    SetResult(kResultPortUnavailable, " (" + MessageOf(e) + ")");
    return nullptr;
  }
  if (!done->WaitAll(Now() + options_.RequestMargin)) {
    // A thread that does not even start (it writes nothing before it has).
    LeaveBehind(std::move(thread), log_);
    SetResult(kResultNoLink);
    return nullptr;
  }
  return thread;
}

void TQuillsrv45::FreeThread() {
  if (!ThreadReady()) {
    LeaveThreadBehind();
    return;
  }
  // The thread's destructor sets its terminate flag, wakes its loop with
  // WM_TECH_QUIT and waits for its end.
  thread_.reset();
  done_.reset();
}

void TQuillsrv45::LeaveThreadBehind() {
  LeaveBehind(std::move(thread_), log_);
  done_.reset();
  portOpen_ = false;
  gaveUp_ = false;  // the next thread is waited for afresh
  // The object goes on with a log of its own (off while the old one holds
  // the file).
  log_ =
      std::make_shared<TQelLog>(options_.LogFileName, TQelLog::kDefaultMaxSize, options_.LogClock);
  try {
    if (logOn_) log_->SetEnabled(true);
  } catch (...) {
  }
}

}  // namespace quillon
