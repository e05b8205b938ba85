// The serial link and the Vorkel frames: port set-up, request and reply
// frames, the busy and error dialogues, time-outs and reply checks.

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <thread>

#include "component/vorkfprtvcl/vork_commands.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/scope_guard.h"

namespace vorkfprt {

namespace {

// Time-outs right after opening: 50 ms per byte, no interval limit.
constexpr fiscal::CommTimeouts kOpenTimeouts = {.ReadTotalTimeoutMultiplier = 50,
                                                .WriteTotalTimeoutMultiplier = 50};
constexpr std::uint32_t kPerByteTimeout = 50;
// Never wait for a control byte for less than this, whatever the time-out.
constexpr int kMinLineWait = 50;

void YieldOnce() { std::this_thread::yield(); }

}  // namespace

// ---- Port ------------------------------------------------------------------

void TVorkelFPrt::OpenPort() {
  std::unique_ptr<fiscal::ISerialPort> port =
      portFactory_ ? portFactory_(portNum_) : fiscal::SerialPort::Open(portNum_);
  if (!port) throw fiscal::EOSError(ENODEV);
  // Binary mode, XON/XOFF on output, 8N1, modem lines left down.
  fiscal::CommSettings settings;
  settings.BaudRate = static_cast<std::uint32_t>(baudRate_);
  settings.ByteSize = 8;
  settings.Parity = fiscal::Parity::None;
  settings.StopBits = 1;
  settings.OutX = true;
  settings.XonChar = static_cast<char>(ctl::XON);
  settings.XoffChar = static_cast<char>(ctl::XOFF);
  port->SetSettings(settings);  // a failure closes the new port again
  port->SetTimeouts(kOpenTimeouts);
  std::lock_guard g(portMutex_);
  port_ = std::move(port);
}

void TVorkelFPrt::ClosePort(bool /*ignoreError*/) {
  // Closing a descriptor cannot fail in a way a caller could act on.
  std::unique_ptr<fiscal::ISerialPort> old;
  {
    std::lock_guard g(portMutex_);
    old = std::move(port_);
  }
}

void TVorkelFPrt::ClearPort() {
  if (!port_) throw EVorkConnClosed();
  port_->Purge();
  xoffReported_ = false;
}

void TVorkelFPrt::CheckAbort() {
  if (abortRequested_) throw EVorkRequestAborted();
}

template <class F>
std::size_t TVorkelFPrt::PortCall(F call) {
  inTransfer_ = true;
  fiscal::ScopeGuard endTransfer([&] { inTransfer_ = false; });
  CheckAbort();
  const std::size_t n = call();
  CheckAbort();
  return n;
}

void TVorkelFPrt::NoResponse() {
  ChangeConnState(mcsNoResponse);
  retryOperation_ = false;
  {
    fiscal::ScopeGuard idle([&] { ChangeConnState(mcsIdle); });
    DoNoResponse();
  }
  if (!retryOperation_) throw EVorkNoResponse();
  StartLineDeadline(lineBusy_ ? BusyLimit() : -1);
}

void TVorkelFPrt::StartLineDeadline(int ms) {
  lineDeadline_ = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(std::max(ms < 0 ? currentTimeout_ : ms, kMinLineWait));
}

void TVorkelFPrt::StartReplyWait() {
  lineBusy_ = false;
  StartLineDeadline();
}

int TVorkelFPrt::BusyLimit() const noexcept { return std::max(currentTimeout_, externalTimeout_); }

void TVorkelFPrt::RegisterBusy() {
  if (lineBusy_) return;
  lineBusy_ = true;
  StartLineDeadline(BusyLimit());
}

bool TVorkelFPrt::LineDeadlinePassed() const {
  return std::chrono::steady_clock::now() >= lineDeadline_;
}

void TVorkelFPrt::SendData(const void* data, int count) {
  auto p = static_cast<const std::uint8_t*>(data);
  int remaining = std::max(count, 0);
  int position = 0;  // of the next byte within data
  bool holdTimed = false;
  fiscal::ScopeGuard idle([&] { ChangeConnState(mcsIdle); });
  while (remaining > 0) {
    if (!port_) throw EVorkConnClosed();
    ChangeConnState(mcsWriting);
    const std::size_t written =
        PortCall([&] { return port_->Write(p + position, static_cast<std::size_t>(remaining)); });

    if (written > 0) {
      if (xoffReported_) {
        xoffReported_ = false;
        const std::uint8_t xon = ctl::XON;
        DoDataReceive(&xon, 1);
      }
      const int n = static_cast<int>(written);
      const int from = std::max(pendingSecret_.Offset, position);
      const int to = std::min(pendingSecret_.Offset + pendingSecret_.Count, position + n);
      sendSecret_ = to > from ? SecretRange{from - position, to - from} : SecretRange{};
      {
        fiscal::ScopeGuard reported([&] { sendSecret_ = {}; });
        DoDataSend(p + position, n);
      }
      position += n;
      remaining -= n;
      holdTimed = false;
    }
    if (remaining == 0) break;

    // The write stalled. Under an XOFF hold we wait for the register, but no
    // longer than the command's time-out.
    if (port_->Status().XoffHold) {
      if (!xoffReported_) {
        xoffReported_ = true;
        const std::uint8_t xoff = ctl::XOFF;
        DoDataReceive(&xoff, 1);
      }
      if (!holdTimed) {
        StartLineDeadline();
        holdTimed = true;
        continue;
      }
      if (!LineDeadlinePassed()) continue;
    }
    NoResponse();
    holdTimed = false;
  }
  if (port_) port_->Flush();
}

int TVorkelFPrt::ReceiveData(void* data, int count, bool wait) {
  auto p = static_cast<std::uint8_t*>(data);
  int total = 0;
  count = std::max(count, 0);
  fiscal::ScopeGuard idle([&] { ChangeConnState(mcsIdle); });
  for (;;) {
    if (!port_) throw EVorkConnClosed();
    ChangeConnState(mcsReading);
    const std::size_t got =
        PortCall([&] { return port_->Read(p + total, static_cast<std::size_t>(count - total)); });
    if (got > 0) {
      DoDataReceive(p + total, static_cast<int>(got));
      total += static_cast<int>(got);
    }
    if (!wait || total >= count) break;
    NoResponse();
  }
  return total;
}

// ---- Time-outs ------------------------------------------------------------

void TVorkelFPrt::CorrectTimeouts(char command, TVorkCmdType cmdType) {
  const bool internal = cmdType == mctInternal || (cmdType == mctProtocol && protocol_ == mprBS);
  int t = internal ? internalTimeout_ : externalTimeout_;
  // Some commands wait longer. Saturated: the setters take any time-out up to
  // the largest Integer.
  if (const TVorkCommandInfo* c = FindCommand(command))
    t = t > INT_MAX - c->ExtraMs ? INT_MAX : t + c->ExtraMs;
  const auto tt = static_cast<std::uint32_t>(t);
  internalTimeoutInUse_ = internal;
  externalTimeoutInUse_ = !internal;
  currentTimeout_ = t;
  fiscal::ScopeGuard notInUse([&] { ClearTimeoutsInUse(); });
  if (!port_) throw EVorkConnClosed();
  port_->SetTimeouts({.ReadIntervalTimeout = tt,
                      .ReadTotalTimeoutMultiplier = kPerByteTimeout,
                      .ReadTotalTimeoutConstant = tt,
                      .WriteTotalTimeoutMultiplier = kPerByteTimeout,
                      .WriteTotalTimeoutConstant = tt});
  notInUse.Dismiss();
}

void TVorkelFPrt::ClearTimeoutsInUse() noexcept {
  internalTimeoutInUse_ = false;
  externalTimeoutInUse_ = false;
}

// ---- Request frames ------------------------------------------------------

void TVorkelFPrt::EncodePassword(const WideString& password, std::uint8_t (&out)[5]) const {
  // Four characters in the register's code page, padded with 0x00; the fifth
  // byte is the 0x00 that follows the password in the frame.
  EncodeString(password, out, 5, codingType_, false);
}

std::uint8_t TVorkelFPrt::StartRequest(char command) {
  trafficLog_.RequestStarted();
  ClearPort();
  const std::uint8_t stx = ctl::STX;
  SendData(&stx, 1);
  std::uint8_t head[6];
  head[0] = static_cast<std::uint8_t>(command);
  std::uint8_t pwd[5];
  EncodePassword(password_, pwd);
  std::memcpy(head + 1, pwd, 5);
  SendFramePart(head, 6, {1, 4});
  return CountBCC(head, 6);
}

void TVorkelFPrt::DataRequest(const void* data, int count, std::uint8_t& sum) {
  if (count <= 0) return;
  SendFramePart(data, count, {0, std::min(requestDataSecret_, count)});
  sum = static_cast<std::uint8_t>(sum + CountBCC(data, count));
}

void TVorkelFPrt::SendFramePart(const void* data, int count, SecretRange secret, bool checkValue) {
  pendingSecret_ = secret;
  checkValueInLog_ = checkValue;
  fiscal::ScopeGuard sent([&] {
    pendingSecret_ = {};
    checkValueInLog_ = false;
  });
  SendData(data, count);
}

void TVorkelFPrt::FinishRequest(std::uint8_t sum) {
  std::uint8_t check[2];
  ByteToHex(sum, check);
  // Every request carries the password, and the check value gives away its
  // byte sum: the traffic log masks it too.
  SendFramePart(check, 2, {}, true);
  const std::uint8_t etx = ctl::ETX;
  SendData(&etx, 1);
  YieldOnce();
}

void TVorkelFPrt::SendRequest(char command, const void* data, int count) {
  const std::span<const std::uint8_t> part(static_cast<const std::uint8_t*>(data),
                                           static_cast<std::size_t>(std::max(count, 0)));
  SendRequestParts(command, {&part, 1});
}

void TVorkelFPrt::SendRequestParts(char command,
                                   std::span<const std::span<const std::uint8_t>> parts) {
  // A secret mark covers the start of the data, that is of the first part.
  const int secret = requestDataSecret_;
  requestDataSecret_ = 0;
  std::uint8_t sum = StartRequest(command);
  {
    fiscal::ScopeGuard unmark([&] { requestDataSecret_ = 0; });
    for (std::size_t i = 0; i < parts.size(); ++i) {
      requestDataSecret_ = i == 0 ? secret : 0;
      DataRequest(parts[i].data(), static_cast<int>(parts[i].size()), sum);
    }
  }
  FinishRequest(sum);
}

void TVorkelFPrt::SendControlByte(std::uint8_t byte) { SendData(&byte, 1); }

// ---- Replies ---------------------------------------------------------------

bool TVorkelFPrt::WaitResponse(char command) {
  for (;;) {
    std::uint8_t b = 0;
    ReceiveData(&b, 1, true);
    if (b == ctl::STX) return true;
    if (b == ctl::ACK) {
      RegisterBusy();
      if (LineDeadlinePassed()) NoResponse();
      YieldOnce();
      return false;
    }
    if (b != ctl::ENQ) {
      // Line noise: skipped, but it may not hold the command past its time-out.
      if (LineDeadlinePassed()) NoResponse();
      continue;
    }

    // ENQ: the printer (or, for '^', the display) reports an error and waits
    // for our answer. Dialogues count against the wait as ACKs do.
    RegisterBusy();
    std::uint8_t status[2];
    ReceiveData(status, 2, true);
    YieldOnce();
    std::uint8_t devStatus = 0;
    try {
      devStatus = HexToByte(status);
    } catch (const EVorkBadResponse&) {
      // Do not leave the register inside its dialogue.
      SendControlByte(ctl::Cancel);
      throw;
    }
    rawDevStatus_ = devStatus;
    UpdateDevStatus();

    const bool display = command == '^';
    {
      ChangeConnState(display ? mcsDisplayError : mcsPrinterError);
      fiscal::ScopeGuard idle([&] { ChangeConnState(mcsIdle); });
      retryOperation_ = false;
      if (const std::exception_ptr handlerFailure = RunErrorHandler(display)) {
        // Cancel, drain the register's answer, then report the handler's failure.
        CorrectTimeouts(command, mctExternal);
        SendControlByte(ctl::Cancel);
        YieldOnce();
        ReadUntilStx(command);
        try {
          ReceiveResponse(command, nullptr, -1);
        } catch (const EVorkEcrError& e) {
          if (e.CodeEx() != ecr::kInterrupted) throw;
        }
        std::rethrow_exception(handlerFailure);
      }
      if (retryOperation_) {
        SendControlByte(ctl::Retry);
      } else {
        CorrectTimeouts(command, mctExternal);
        cancelled_ = true;
        SendControlByte(ctl::Cancel);
      }
      YieldOnce();
    }
    // A register that answers every answer with a new dialogue is silent.
    if (LineDeadlinePassed()) NoResponse();
  }
}

std::exception_ptr TVorkelFPrt::RunErrorHandler(bool display) {
  // The handler's time (an operator reading a message) is not the register's,
  // and its own exchanges have waits of their own.
  const auto deadline = lineDeadline_;
  const bool busy = lineBusy_;
  const auto start = std::chrono::steady_clock::now();
  ++handlerDepth_;
  fiscal::ScopeGuard after([&] {
    --handlerDepth_;
    lineDeadline_ = deadline + (std::chrono::steady_clock::now() - start);
    lineBusy_ = busy;
  });
  try {
    if (display)
      DoDisplayError();
    else
      DoPrinterError();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void TVorkelFPrt::ReadUntilStx(char /*command*/) {
  StartReplyWait();
  for (;;) {
    std::uint8_t b = 0;
    ReceiveData(&b, 1, true);
    if (b == ctl::STX) return;
    if (LineDeadlinePassed()) NoResponse();
  }
}

void TVorkelFPrt::WaitAndReceiveResponse(char command, void* data, TVorkCmdType cmdType,
                                         int count) {
  StartReplyWait();
  if (!WaitResponse(command)) {
    if (Gen().AckSwitchesToExternal && cmdType != mctExternal)
      CorrectTimeouts(command, mctExternal);
    // Busy: WaitResponse charges every further ACK to the busy limit.
    while (!WaitResponse(command)) continue;
  }
  ReceiveResponse(command, data, count);
}

void TVorkelFPrt::ReadExact(std::uint8_t* data, int count, std::uint8_t* sum) {
  int got = 0;
  while (got < count) {
    const int n = ReceiveData(data + got, count - got, false);
    if (std::find(data + got, data + got + n, ctl::ETX) != data + got + n)
      throw EVorkBadResponse(defect::kBadSize);
    got += n;
    if (got >= count) break;
    NoResponse();
  }
  if (sum) *sum = static_cast<std::uint8_t>(*sum + CountBCC(data, count));
}

void TVorkelFPrt::ReceiveResponse(char command, void* data, int count) {
  std::uint8_t header[kReplyHeaderSize];
  std::uint8_t sum = 0;
  ReadExact(header, kReplyHeaderSize, &sum);

  // A reply that reports an error carries no data. An error field that does not
  // decode is judged below; until then the data are read as announced.
  std::uint16_t errorCode = 0;
  bool errorReadable = true;
  try {
    errorCode = HexToWord(std::span(header + 7, 4));
  } catch (const EVorkBadResponse&) {
    errorReadable = false;
  }
  if (errorReadable && errorCode != 0) count = 0;

  std::uint8_t check[2];
  std::uint8_t end = 0;
  if (count >= 0) {
    ReadExact(static_cast<std::uint8_t*>(data), count, &sum);
    ReadExact(check, 2, nullptr);
    ReceiveData(&end, 1, true);
  } else {
    // Unknown length: everything before the last three bytes (the check value
    // and ETX) is data. A register that never sends ETX is charged to the
    // command's time-out.
    std::uint8_t window[3];
    int inWindow = 0;
    StartLineDeadline();
    for (;;) {
      std::uint8_t b = 0;
      ReceiveData(&b, 1, true);
      if (inWindow == 3) {
        sum = static_cast<std::uint8_t>(sum + window[0]);
        window[0] = window[1];
        window[1] = window[2];
        window[2] = b;
      } else {
        window[inWindow++] = b;
      }
      if (b == ctl::ETX) break;
      if (LineDeadlinePassed()) NoResponse();
    }
    if (inWindow < 3) throw EVorkBadResponse(defect::kBadFormat);
    check[0] = window[0];
    check[1] = window[1];
    end = window[2];
  }
  YieldOnce();

  if (end != ctl::ETX && command != 'C') throw EVorkBadResponse(defect::kUnexpectedData);
  if (HexToByte(check) != sum) throw EVorkBadResponse(defect::kBadChecksum);
  const std::uint8_t separators[] = {header[1], header[6], header[11], header[14]};
  CheckSeparators(separators);

  rawEcrStatus_ = HexToWord(std::span(header + 2, 4));
  UpdateEcrStatus();
  rawDevStatus_ = HexToByte(std::span(header + 12, 2));
  UpdateDevStatus();
  errorCode = HexToWord(std::span(header + 7, 4));

  if (errorCode != 0) throw EVorkEcrError(errorCode);
  if (command != 'I' && command != 'O' && header[0] != static_cast<std::uint8_t>(command))
    throw EVorkBadResponse(defect::kUnexpectedData);
}

// ---- Transfers -------------------------------------------------------------

void TVorkelFPrt::Transfer(char command, TVorkCmdType cmdType, const void* request,
                           int requestCount, void* reply, int replyCount) {
  const std::span<const std::uint8_t> part(static_cast<const std::uint8_t*>(request),
                                           static_cast<std::size_t>(std::max(requestCount, 0)));
  TransferParts(command, cmdType, {&part, 1},
                [&] { WaitAndReceiveResponse(command, reply, cmdType, replyCount); });
}

void TVorkelFPrt::TransferParts(char command, TVorkCmdType cmdType,
                                std::span<const std::span<const std::uint8_t>> parts,
                                const std::function<void()>& receive) {
  fiscal::ScopeGuard notInUse([&] { ClearTimeoutsInUse(); });
  CorrectTimeouts(command, cmdType);
  SendRequestParts(command, parts);
  if (receive)
    receive();
  else
    WaitAndReceiveResponse(command, nullptr, cmdType, 0);
}

void TVorkelFPrt::TransferOut(char command, TVorkCmdType cmdType, const void* request,
                              int requestCount) {
  Transfer(command, cmdType, request, requestCount, nullptr, 0);
}

void TVorkelFPrt::TransferIn(char command, TVorkCmdType cmdType, void* reply, int replyCount) {
  Transfer(command, cmdType, nullptr, 0, reply, replyCount);
}

void TVorkelFPrt::TransferSimple(char command, TVorkCmdType cmdType) {
  Transfer(command, cmdType, nullptr, 0, nullptr, 0);
}

void TVorkelFPrt::Transfer(char command, const void* request, int requestCount, void* reply,
                           int replyCount) {
  Transfer(command, CommandType(command), request, requestCount, reply, replyCount);
}

void TVorkelFPrt::TransferOut(char command, const void* request, int requestCount) {
  TransferOut(command, CommandType(command), request, requestCount);
}

void TVorkelFPrt::TransferIn(char command, void* reply, int replyCount) {
  TransferIn(command, CommandType(command), reply, replyCount);
}

void TVorkelFPrt::TransferSimple(char command) { TransferSimple(command, CommandType(command)); }

void TVorkelFPrt::TransferParts(char command, std::span<const std::span<const std::uint8_t>> parts,
                                const std::function<void()>& receive) {
  TransferParts(command, CommandType(command), parts, receive);
}

bool TVorkelFPrt::SendTextStream(char command, const void* data, int count) {
  if (count <= 0) return false;
  if (protocol_ == mprXOnXoff) {
    SendData(data, count);
    return false;
  }
  auto p = static_cast<const std::uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    SendData(p + i, 1);
    StartReplyWait();
    if (WaitResponse(command)) {
      ReceiveResponse(command, nullptr, 0);
      return true;
    }
  }
  return false;
}

}  // namespace vorkfprt
