// TVorkelFPrt: properties, the command bracket, the error state, events and abort.

#include "component/vorkfprtvcl/vorkel_fprt.h"

#include <fmt/format.h>

#include <new>

#include "platform/registry/registry.h"
#include "platform/sysutils/exceptions.h"

namespace vorkfprt {

namespace {

constexpr std::u16string_view kNoError = u"Нет ошибки";
constexpr std::u16string_view kOutOfMemory = u"Недостаточно памяти для выполнения операции";
constexpr std::u16string_view kOsError = u"Ошибка операционной системы";
constexpr std::u16string_view kUnknownError = u"Неизвестная ошибка";
constexpr std::u16string_view kDetailPrefix = u":\r\n";

constexpr int kErrOutOfMemory = 16;
constexpr int kErrSystem = 17;
constexpr int kErrOther = 999;

// Device speed codes of command 'C'.
struct BaudCode {
  int Baud;
  char Code;
};
constexpr BaudCode kBaudCodes[] = {{9600, '0'}, {19200, '1'}, {57600, '2'}, {115200, '3'}};

constexpr std::u16string_view kBuiltInPassword = u"5829";
// The register keeps four password characters.
constexpr std::size_t kPasswordLength = 4;

std::atomic<TVorkTrafficLogMode> gTrafficLogMode{TVorkTrafficLogMode::Off};

// The default operator password: a setting of the user, the built-in value
// when there is none (or it could not be used).
WideString DefaultPassword() {
  try {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    if (reg.OpenKey(kVorkSettingsKey, false) && reg.ValueExists(kVorkDefaultPasswordValue)) {
      WideString value = fiscal::AnsiToWide(reg.ReadString(kVorkDefaultPasswordValue));
      if (value.size() <= kPasswordLength) return value;
    }
  } catch (const std::exception&) {
    // An unreadable store leaves the built-in value.
  }
  return WideString(kBuiltInPassword);
}

}  // namespace

TVorkelFPrt::TVorkelFPrt(fiscal::TComponent* owner)
    : fiscal::TComponent(owner),
      version_(fmt::format("{}.{} ({})", kVersionNumber / 256, kVersionNumber % 256, kBuildNumber)),
      password_(DefaultPassword()) {}

TVorkelFPrt::~TVorkelFPrt() {
  // No Close and no events from here: only the port and the logs go.
  std::lock_guard g(portMutex_);
  port_.reset();
  trafficLog_.Close();
}

void TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode mode) noexcept { gTrafficLogMode = mode; }

TVorkTrafficLogMode TVorkelFPrt::TrafficLogMode() noexcept { return gTrafficLogMode; }

// ---- Connection ------------------------------------------------------------

void TVorkelFPrt::SetActive(bool value) {
  if (value && !active_) {
    Open();
  } else if (!value && active_) {
    Close(false);
  } else {
    RunCommand([] {});
  }
}

void TVorkelFPrt::Open() {
  RunCommand([&] {
    // Opening an open connection fails and leaves it as it is.
    if (Connected()) throw EVorkConnOpened();
    try {
      active_ = true;
      if (!Designing() && !Loading()) {
        trafficLog_.Open(gTrafficLogMode);
        StartConnection();
        UpdateEcrStatus();
        UpdateDevStatus();
        if (values_.DocStatus == mdsUnknown) {
          values_.DocStatus = mdsClosed;
          DoStatusUpdate();
        }
      }
    } catch (...) {
      // Recorded before the forced Close (which writes the traffic log of a
      // failed exchange away); the bracket records it once more after the
      // Close has run its own, so the failure stays in the error state.
      HandleError();
      try {
        Close(true);
      } catch (...) {
      }
      throw;
    }
  });
}

void TVorkelFPrt::Close(bool force) {
  RunCommand([&] {
    if (!active_ && !force) throw EVorkConnClosed();
    ClosePort(force);
    active_ = false;
    ChangeConnState(mcsNone);
    ResetIdentification();
    ResetStatus();
    DropCachedReceipt();
    ResetDocuments();
    MarkCountersStale();
    values_ = RegisterValues{};
    values_.RewritesRemain = -1;
    values_.DaysRemain = -1;
    DoStatusUpdate();
    trafficLog_.Close();
  });
}

void TVorkelFPrt::TestConnection() {
  RunCommand([&] {
    try {
      if (Connected()) {
        QueryFirmwareInfo();
      } else {
        const TVorkConnState before = connState_;
        StartConnection();
        ClosePort(true);
        ChangeConnState(before);
      }
    } catch (const EVorkEcrError&) {
      // A register that answers with a device error is reachable.
      if (!active_ && Connected()) ClosePort(true);
    }
  });
}

void TVorkelFPrt::Loaded() {
  fiscal::TComponent::Loaded();
  if (active_) Open();
}

// ---- Property setters ----------------------------------------------------

void TVorkelFPrt::SetPortNum(int value) {
  RunCommand([&] {
    if (value < 1 || value > 24) throw EVorkInvalidArg(arg::kPortNum);
    if (Connected()) throw EVorkConnOpened();
    portNum_ = value;
  });
}

void TVorkelFPrt::SetBaudRate(int value) {
  RunCommand([&] {
    if (value == baudRate_) return;
    const BaudCode* code = nullptr;
    for (const auto& c : kBaudCodes)
      if (c.Baud == value) code = &c;
    if (!code) throw EVorkInvalidArg(arg::kBaudRate);
    if (Connected()) {
      if (value > 19200 && !Gen().HighSpeedLink) throw EVorkInvalidArg(arg::kBaudRateUnsupported);
      const std::uint8_t request[2] = {static_cast<std::uint8_t>(code->Code), 0x00};
      TransferOut('C', request, 2);
      fiscal::CommSettings settings = port_->GetSettings();
      settings.BaudRate = static_cast<std::uint32_t>(value);
      port_->SetSettings(settings);
    }
    baudRate_ = value;
  });
}

void TVorkelFPrt::SetPassword(const WideString& value) {
  RunCommand([&] {
    if (value == password_) return;
    // The register keeps four characters: a longer password would be cut.
    if (value.size() > kPasswordLength) throw EVorkInvalidArg(arg::kNone);
    if (Connected() && !multiPassword_) {
      std::uint8_t request[5];
      EncodePassword(value, request);
      MarkRequestDataSecret(4);
      TransferOut('7', request, 5);
    }
    password_ = value;
  });
}

void TVorkelFPrt::SetInternalTimeout(int value) {
  RunCommand([&] {
    if (value < 0) throw EVorkInvalidArg(arg::kTimeout);
    if (internalTimeoutInUse_ && port_) {
      fiscal::CommTimeouts t = port_->GetTimeouts();
      if (t.ReadTotalTimeoutConstant != static_cast<std::uint32_t>(value)) {
        t.ReadTotalTimeoutConstant = static_cast<std::uint32_t>(value);
        port_->SetTimeouts(t);
      }
      currentTimeout_ = value;
    }
    internalTimeout_ = value;
  });
}

void TVorkelFPrt::SetExternalTimeout(int value) {
  RunCommand([&] {
    if (value < 0) throw EVorkInvalidArg(arg::kTimeout);
    if (externalTimeoutInUse_ && port_) {
      fiscal::CommTimeouts t = port_->GetTimeouts();
      if (t.ReadTotalTimeoutConstant != static_cast<std::uint32_t>(value)) {
        t.ReadTotalTimeoutConstant = static_cast<std::uint32_t>(value);
        port_->SetTimeouts(t);
      }
      currentTimeout_ = value;
    }
    externalTimeout_ = value;
  });
}

void TVorkelFPrt::SetRetryOperation(bool value) {
  RunCommand([&] { retryOperation_ = value; });
}

// ---- Command bracket -----------------------------------------------------

void TVorkelFPrt::StartCmd() {
  if (commandThread_.load() == std::this_thread::get_id()) {
    // A bracket inside the running command (a nested operation, or one that
    // an event handler calls) passes the lock: an AbortRequest may hold it
    // while it waits for this very command to end.
    ++commandDepth_;
  } else {
    std::lock_guard g(lock_);
    if (commandDepth_++ == 0) {
      commandThread_ = std::this_thread::get_id();
      cancelled_ = false;
      std::lock_guard e(eventMutex_);
      commandEvent_ = false;
    }
  }
  ClearError();
}

void TVorkelFPrt::FinishCmd() {
  if (--commandDepth_ > 0) return;  // the outermost command signals and owns the cancel
  if (selfAbort_) {
    // An abort asked for by a handler of this very command ends with it.
    selfAbort_ = false;
    abortRequested_ = false;
  }
  commandThread_ = std::thread::id{};
  {
    std::lock_guard e(eventMutex_);
    commandEvent_ = true;
    eventCond_.notify_all();
  }
  if (cancelException_ && cancelled_) {
    try {
      throw EVorkOperationCancelled();
    } catch (...) {
      HandleError();
      throw;
    }
  }
}

void TVorkelFPrt::SetError(int code, int codeEx, const WideString& msg) {
  errCode_ = code;
  errCodeEx_ = codeEx;
  errMessage_ = msg;
}

void TVorkelFPrt::ClearError() { SetError(0, 0, WideString(kNoError)); }

void TVorkelFPrt::HandleError() {
  if (commandDepth_ <= 1) cancelled_ = false;
  // The traffic log keeps the exchanges that ended in a malformed reply or a
  // device error.
  try {
    throw;
  } catch (const EVorkBadResponse&) {
    trafficLog_.ExchangeFailed();
  } catch (const EVorkEcrError&) {
    trafficLog_.ExchangeFailed();
  } catch (...) {
    trafficLog_.DropHeld();
  }
  try {
    throw;
  } catch (const EVorkError& e) {
    SetError(e.Code(), e.CodeEx(), e.Message());
  } catch (const std::bad_alloc&) {
    SetError(kErrOutOfMemory, 0, WideString(kOutOfMemory));
  } catch (const fiscal::EOSError& e) {
    WideString text(kOsError);
    text += kDetailPrefix;
    text += fiscal::SysErrorMessage(e.ErrorCode());
    text += fiscal::AsciiToWide(fmt::format(" ({})", e.ErrorCode()));
    SetError(kErrSystem, e.ErrorCode(), text);
  } catch (const fiscal::Exception& e) {
    SetError(kErrOther, 0, e.Message());
  } catch (const std::exception& e) {
    SetError(kErrOther, 0, fiscal::Utf8ToWide(e.what()));
  } catch (...) {
    SetError(kErrOther, 0, WideString(kUnknownError));
  }
}

// ---- Abort ---------------------------------------------------------------

void TVorkelFPrt::AbortRequest() {
  if (commandThread_.load() == std::this_thread::get_id()) {
    // Called by a handler of the running command: waiting for that command
    // would never end; it fails at its next port call instead.
    if (Connected()) {
      abortRequested_ = true;
      selfAbort_ = true;
    }
    return;
  }
  std::lock_guard g(lock_);
  {
    std::lock_guard p(portMutex_);
    if (!port_) return;
    abortRequested_ = true;
    port_->Interrupt();  // a blocked read or write returns at once
  }
  {
    std::unique_lock e(eventMutex_);
    eventCond_.wait(e, [&] { return commandEvent_; });
  }
  std::lock_guard p(portMutex_);
  abortRequested_ = false;
  if (port_) port_->ClearInterrupt();
}

// ---- Events --------------------------------------------------------------

void TVorkelFPrt::DoDataSend(const void* data, int size) {
  if (checkValueInLog_)
    trafficLog_.Sent(data, size, 0, size);
  else
    trafficLog_.Sent(data, size, sendSecret_.Offset, sendSecret_.Count);
  if (OnDataSend) OnDataSend(*this, data, size);
  if (!Connected()) throw EVorkConnClosed();
}

void TVorkelFPrt::DoDataReceive(const void* data, int size) {
  trafficLog_.Received(data, size);
  if (OnDataReceive) OnDataReceive(*this, data, size);
  if (!Connected()) throw EVorkConnClosed();
}

void TVorkelFPrt::DoNoResponse() {
  if (OnNoResponse) OnNoResponse(*this);
  if (!Connected()) throw EVorkConnClosed();
}

void TVorkelFPrt::DoPrinterError() {
  if (OnPrinterError) OnPrinterError(*this);
  if (!Connected()) throw EVorkConnClosed();
}

void TVorkelFPrt::DoDisplayError() {
  if (OnDisplayError) OnDisplayError(*this);
  if (!Connected()) throw EVorkConnClosed();
}

void TVorkelFPrt::DoStatusUpdate() {
  if (OnStatusUpdate) OnStatusUpdate(*this);
}

void TVorkelFPrt::DoConnStateUpdate() {
  if (OnConnStateUpdate) OnConnStateUpdate(*this);
}

void TVorkelFPrt::ChangeConnState(TVorkConnState state) {
  if (state == connState_) return;
  connState_ = state;
  DoConnStateUpdate();
}

}  // namespace vorkfprt
