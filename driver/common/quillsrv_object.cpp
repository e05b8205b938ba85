#include "driver/common/quillsrv_object.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

// The line that closes an object's part of the log.
const AnsiString kLogEndLine(64, '#');

AnsiString Ansi(const char16_t* text) { return fiscal::WideToAnsi(text); }

AnsiString WithNumber(const char16_t* text, std::int32_t value) {
  return Ansi(text) + std::to_string(value);
}

bool AcceptedBaudIndex(std::int32_t value) {
  return std::find(kAcceptedBaudIndices.begin(), kAcceptedBaudIndices.end(), value) !=
         kAcceptedBaudIndices.end();
}

}  // namespace

std::shared_ptr<TQuillsrv45> TQuillsrv45::Create() { return Create(Options{}); }

std::shared_ptr<TQuillsrv45> TQuillsrv45::Create(Options options) {
  return std::shared_ptr<TQuillsrv45>(new TQuillsrv45(std::move(options)));
}

TQuillsrv45::TQuillsrv45(Options options)
    : options_(std::move(options)),
      log_(options_.LogFileName, TQelLog::kDefaultMaxSize, options_.LogClock) {}

TQuillsrv45::~TQuillsrv45() {
  std::lock_guard lock(mutex_);
  if (!thread_) return;
  SetConnectedLocked(false);
  log_.Add(Ansi(kLogDestroying));
  FreeThread();
  log_.Add(Ansi(kLogOldFreed));
  log_.Add(kLogEndLine);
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
  return log_.GetEnabled();
}

void TQuillsrv45::SetLSLogEnabled(bool value) {
  std::lock_guard lock(mutex_);
  try {
    log_.SetEnabled(value);
  } catch (...) {
    // A log that cannot be opened or closed does not stop the device.
  }
  if (options_.Remote)
    log_.Add(Ansi(kLogCreatedRemote) + remoteMachineName_ + ">");
  else
    log_.Add(Ansi(kLogCreatedLocal));
}

// --- IKvPortConnect ---

std::int32_t TQuillsrv45::PCCommNumber() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->PortNumber : kNoThreadPort;
}

void TQuillsrv45::SetPCCommNumber(std::int32_t value) {
  std::lock_guard lock(mutex_);
  SetCommNumberLocked(value);
}

std::int32_t TQuillsrv45::PCBaudRate() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->BaudIndex : kNoThreadBaudIndex;
}

void TQuillsrv45::SetPCBaudRate(std::int32_t value) {
  std::lock_guard lock(mutex_);
  SetBaudRateLocked(value);
}

bool TQuillsrv45::PCConnected() {
  std::lock_guard lock(mutex_);
  return thread_ && thread_->IsPortOpen();
}

void TQuillsrv45::SetPCConnected(bool value) {
  std::lock_guard lock(mutex_);
  SetConnectedLocked(value);
}

std::int32_t TQuillsrv45::PCProtocol() {
  std::lock_guard lock(mutex_);
  return protocol_;
}

void TQuillsrv45::SetPCProtocol(std::int32_t value) {
  std::lock_guard lock(mutex_);
  if (value < kFirstProtocol || value > kLastProtocol) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (value != protocol_ || !thread_) {
    log_.Add(WithNumber(kLogProtocol, value));
    const bool hadThread = thread_ != nullptr;
    std::int32_t port = kNoThreadPort;
    std::int32_t baud = kNoThreadBaudIndex;
    bool open = false;
    if (hadThread) {
      port = thread_->PortNumber;
      baud = thread_->BaudIndex;
      open = thread_->IsPortOpen();
      SetConnectedLocked(false);
      FreeThread();
      log_.Add(Ansi(kLogOldFreed));
    }
    protocol_ = value;
    CreateThread(value);
    log_.Add(Ansi(kLogNewCreated));
    if (hadThread) {
      SetBaudRateLocked(baud);
      SetCommNumberLocked(port);
      SetConnectedLocked(open);
    }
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
  SetTimeoutLocked(&TCustomTechThread::ACKTimeout, kLogAckTimeout, value);
}

std::int32_t TQuillsrv45::PCENQCount() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ENQCount : 0;
}

void TQuillsrv45::SetPCENQCount(std::int32_t value) {
  std::lock_guard lock(mutex_);
  SetTimeoutLocked(&TCustomTechThread::ENQCount, kLogEnqCount, value);
}

std::int32_t TQuillsrv45::PCENQTimeout() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ENQTimeout : 0;
}

void TQuillsrv45::SetPCENQTimeout(std::int32_t value) {
  std::lock_guard lock(mutex_);
  SetTimeoutLocked(&TCustomTechThread::ENQTimeout, kLogEnqTimeout, value);
}

void TQuillsrv45::PCSetDefault() {
  std::lock_guard lock(mutex_);
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  log_.Add(Ansi(kLogDefaults));
  thread_->SetDefaultTimeouts();
}

// --- IKvError ---

std::int32_t TQuillsrv45::ERResult() {
  std::lock_guard lock(mutex_);
  return thread_ ? thread_->ResultCode : noThreadResult_;
}

WideString TQuillsrv45::ERDescription() {
  std::lock_guard lock(mutex_);
  return fiscal::AnsiToWide(thread_ ? thread_->ResultText : noThreadText_);
}

// --- IKvExecutive ---

void TQuillsrv45::SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
                        bool waitResponse, std::int32_t intProtocol,
                        std::span<const TTechSecretRange> commandSecrets,
                        std::span<const TTechSecretRange> answerSecrets) {
  std::lock_guard lock(mutex_);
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
  const auto n = static_cast<std::int32_t>(command.size());
  std::copy(command.begin(), command.end(), thread_->Command.begin());
  thread_->WaitResponse = waitResponse;
  thread_->IntProtocol = intProtocol;
  thread_->CommandLength = n;
  thread_->CommandSecrets.assign(commandSecrets.begin(), commandSecrets.end());
  thread_->AnswerSecrets.assign(answerSecrets.begin(), answerSecrets.end());
  commandLength_ = n;
  log_.Add(Ansi(kLogExchange));
  Request(fiscal::WM_TECH_EXCHANGE);
  log_.Add(Ansi(kLogExchangeDone));
  if (thread_->ResultCode != kResultOk) return;
  const auto m = static_cast<std::size_t>(
      std::clamp<std::int32_t>(thread_->AnswerLength, 0, static_cast<std::int32_t>(kTechBufferSize)));
  answerLength_ = static_cast<std::int32_t>(m);
  answer.assign(thread_->Answer.begin(), thread_->Answer.begin() + static_cast<std::ptrdiff_t>(m));
}

// --- internals ---

void TQuillsrv45::SetResult(std::int32_t code) {
  if (thread_) {
    thread_->ResultCode = code;
    thread_->ResultText.clear();
  } else {
    noThreadResult_ = code;
    noThreadText_.clear();
  }
}

void TQuillsrv45::SetConnectedLocked(bool value) {
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  if (thread_->IsPortOpen() == value) {
    SetResult(kResultOk);
    return;
  }
  log_.Add(Ansi(kLogConnected) + (value ? "1" : "0"));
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
  if (value == thread_->PortNumber) {
    SetResult(kResultOk);
    return;
  }
  log_.Add(WithNumber(kLogPort, value));
  const bool open = thread_->IsPortOpen();
  SetConnectedLocked(false);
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
  if (value == thread_->BaudIndex) {
    SetResult(kResultOk);
    return;
  }
  log_.Add(WithNumber(kLogBaud, value));
  const bool open = thread_->IsPortOpen();
  SetConnectedLocked(false);
  thread_->BaudIndex = static_cast<std::uint8_t>(value);
  SetConnectedLocked(open);
}

void TQuillsrv45::SetTimeoutLocked(std::int32_t TCustomTechThread::*field,
                                   const char16_t* logText, std::int32_t value) {
  if (value < 0) {
    SetResult(kResultInvalidValue);
    return;
  }
  if (!thread_) {
    SetResult(kResultDeviceNotEnabled);
    return;
  }
  log_.Add(WithNumber(logText, value));
  (*thread_).*field = value;
}

void TQuillsrv45::Request(std::uint32_t msg) {
  const fiscal::ThreadId self = fiscal::CurrentThreadId();
  if (!fiscal::PostThreadMessage(thread_->ThreadId(), msg, self, 0)) {
    // The thread has no queue any more: nothing was done.
    SetResult(kResultNoLink);
    return;
  }
  fiscal::ThreadMessage done;
  fiscal::GetMessage(done, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE);
}

void TQuillsrv45::CreateThread(std::int32_t protocol) {
  const fiscal::ThreadId self = fiscal::CurrentThreadId();
  switch (protocol) {
    case kKvProtocolOrnik1:
    case kKvProtocolOrnik2:
      thread_ = TCustomTechThread::Create<TTechThreadOrnik>(self, &log_, options_.Thread);
      break;
    case kKvProtocolVorkel:
      thread_ = TCustomTechThread::Create<TTechThreadVelmora>(self, &log_, options_.Thread);
      break;
    case kKvProtocolShtrih:
      thread_ = TCustomTechThread::Create<TTechThreadShtrih>(self, &log_, options_.Thread);
      break;
    default:
      return;
  }
  fiscal::ThreadMessage ready;
  fiscal::GetMessage(ready, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE);
}

void TQuillsrv45::FreeThread() {
  // The thread's destructor sets its terminate flag, wakes its loop with
  // WM_TECH_QUIT and waits for its end.
  thread_.reset();
}

}  // namespace quillon
