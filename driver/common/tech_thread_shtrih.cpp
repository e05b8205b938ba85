/*
 * Runs one request as a strict sequence on the port: a session request, the framed command, then
 * the framed answer. RunExchange drives the steps, and the two retry wrappers turn exceptions
 * raised by the single-shot steps into further tries. A failure therefore travels as an exception
 * until a wrapper absorbs it or it leaves RunExchange. Command is only read here, while Answer and
 * AnswerLength are overwritten by every receive.
 */
#include "driver/common/tech_thread_shtrih.h"

#include <algorithm>
#include <array>

#include "driver/common/driver_errors.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {

namespace {

// Log lines of an exchange.
struct LogTexts {
  const AnsiString kSession{fiscal::WideToAnsi(u"  Запрос сеанса")};
  const AnsiString kAwait{fiscal::WideToAnsi(u"  Ожидание ответа")};
  const AnsiString kCommandAck{fiscal::WideToAnsi(u"  Прием подтверждения приема команды")};
  const AnsiString kAnswerLength{fiscal::WideToAnsi(u"  Прием длины данных ответа")};
  const AnsiString kAnswerCheck{fiscal::WideToAnsi(u"  Прием CRC данных ответа")};
  const AnsiString kAnswerAck{fiscal::WideToAnsi(u"  Подтверждение приема ответа")};
  const AnsiString kBadCheck{fiscal::WideToAnsi(u"    CRC не совпал")};
  const AnsiString kAnswerNak{fiscal::WideToAnsi(u"  Не подтверждение приема ответа")};
};

const LogTexts& Texts() {
  // Built on the first call and kept, so the conversions run once and the returned reference stays
  // valid.
  static const LogTexts texts;
  return texts;
}

}  // namespace

std::uint8_t ShtrihCheck(std::span<const std::uint8_t> data) {
  // Seeding with the size covers the length byte without storing it: for data 10 1E the result is
  // 02 ^ 10 ^ 1E = 0C. Empty data gives 0.
  std::uint8_t check = static_cast<std::uint8_t>(data.size());
  for (std::uint8_t b : data) check ^= b;
  return check;
}

TTechThreadShtrih::TTechThreadShtrih(fiscal::ThreadId callerThreadId, TQelLog* log, Options options)
    : TCustomTechThread(callerThreadId, log, std::move(options)) {
  SetDefaultTimeouts();
}

// The thread is stopped while this object is still whole; in the base destructor the RunExchange
// override would already be gone.
TTechThreadShtrih::~TTechThreadShtrih() { StopThread(); }

void TTechThreadShtrih::SetDefaultTimeouts() {
  ACKTimeout = 100;
  ENQCount = 10;
  ENQTimeout = 2000;
}

TTechThreadShtrih::TSession TTechThreadShtrih::SessionRequest() {
  const LogTexts& T = Texts();
  SetReadTimeouts(kShtrihByteInterval, ReadTotalMs(ACKTimeout));
  // Every reply counts, whatever it is, so that a chattering line cannot keep
  // the thread here; fewer than one attempt still makes one.
  int attempts = std::max<std::int32_t>(ENQCount, 1);
  for (;;) {
    // Drops leftovers before each ENQ, so a late reply to an earlier attempt is not taken for the
    // reply to this one.
    PurgeInput();
    AddLog(T.kSession);
    WriteByte(kShtrihENQ);
    AddLog(T.kAwait);
    std::uint8_t b = 0;
    try {
      b = ReadByte();
    } catch (const fiscal::EOSError&) {
      // The last silent attempt passes on the line error itself, whereas a last wrong byte ends in
      // Abort. With ENQCount 10, the tenth failure of either kind ends the loop.
      if (--attempts <= 0) throw;
      continue;
    }
    if (b == kShtrihNAK) return TSession::Ready;
    if (b == kShtrihACK) return TSession::AnswerPending;
    if (--attempts <= 0) Abort();
  }
}

void TTechThreadShtrih::SendCommand() {
  const LogTexts& T = Texts();
  const std::size_t n = static_cast<std::size_t>(CommandLength);
  const std::span<const std::uint8_t> data{Command.data(), n};
  AddLog(SharedLogTexts().Command);
  AddLog("    " + CommandDump());
  // Room for the largest frame, 255 data bytes plus STX, length and check. The copy below relies
  // on RunExchange having checked CommandLength. Data 10 1E goes out as 02 02 10 1E 0C.
  std::array<std::uint8_t, kShtrihMaxData + 3> frame{};
  frame[0] = kShtrihSTX;
  frame[1] = static_cast<std::uint8_t>(n);
  std::copy(data.begin(), data.end(), frame.begin() + 2);
  frame[n + 2] = ShtrihCheck(data);
  WritePort(frame.data(), n + 3);
  AddLog(T.kCommandAck);
  if (ReadByte() != kShtrihACK) Abort();
}

void TTechThreadShtrih::ReceiveAnswer() {
  const LogTexts& T = Texts();
  const TSharedLogTexts& S = SharedLogTexts();
  AddLog(S.AnswerStx);
  if (ReadByte() != kShtrihSTX) Abort();
  AddLog(T.kAnswerLength);
  // One byte, so 0 to 255. Zero skips the data read, and the check byte must then be 0.
  AnswerLength = ReadByte();
  AddLog(S.AnswerData);
  const std::size_t n = static_cast<std::size_t>(AnswerLength);
  if (n > 0) ReadPort(Answer.data(), n);
  AddLog("    " + AnswerDump(n));
  const std::uint8_t check = ShtrihCheck({Answer.data(), n});
  AddLog(T.kAnswerCheck);
  if (ReadByte() == check) {
    AddLog(T.kAnswerAck);
    WriteByte(kShtrihACK);
    return;
  }
  AddLog(T.kBadCheck);
  AddLog(T.kAnswerNak);
  WriteByte(kShtrihNAK);
  // Raises after the NAK, which hands control to ReceiveWithRetries for another try. Answer still
  // holds the rejected bytes.
  Abort();
}

void TTechThreadShtrih::SendWithRetries() {
  SetReadTimeouts(kShtrihByteInterval, ReadTotalMs(ACKTimeout));
  for (int attempt = 1;; ++attempt) {
    try {
      SendCommand();
      return;
    } catch (const fiscal::Exception&) {
      if (attempt >= kShtrihTries) throw;
    }
  }
}

void TTechThreadShtrih::ReceiveWithRetries() {
  SetReadTimeouts(kShtrihByteInterval, ReadTotalMs(ENQTimeout));
  for (int attempt = 1;; ++attempt) {
    try {
      ReceiveAnswer();
      return;
    } catch (const fiscal::Exception&) {
      if (attempt >= kShtrihTries) throw;
    }
    // The register says whether it still has the answer to give again.
    if (SessionRequest() == TSession::Ready) Abort();
  }
}

void TTechThreadShtrih::RunExchange() {
  // The length byte cannot carry more; such a command never reaches the line.
  if (CommandLength < 0 || static_cast<std::size_t>(CommandLength) > kShtrihMaxData) Abort();
  if (SessionRequest() == TSession::AnswerPending) {
    // An answer from before: collect it, acknowledge it and drop it.
    ReceiveWithRetries();
    // Anything but ready after the old answer was taken ends the exchange before the command is
    // sent.
    if (SessionRequest() != TSession::Ready) Abort();
  }
  SendWithRetries();
  ReceiveWithRetries();
  // Reached only when no step raised.
  ResultCode = kResultOk;
}

}  // namespace quillon
