#include "driver/common/tech_thread_velmora.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "driver/common/driver_errors.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {

namespace {

// Log lines of an exchange.
struct LogTexts {
  const AnsiString kEcrCommand{fiscal::WideToAnsi(u"  Посылка команды ККМ")};
  const AnsiString kPrinterCommand{fiscal::WideToAnsi(u"  Посылка команды принтера")};
  const AnsiString kPrinterEnd{fiscal::WideToAnsi(u"  Окончание обмена с принтером")};
  const AnsiString kPrinterError{fiscal::WideToAnsi(u"  Ошибка принтера")};
  const AnsiString kPrinterErrorAgain{fiscal::WideToAnsi(u"  Ошибка принтера повторилась")};
};

const LogTexts& Texts() {
  static const LogTexts texts;
  return texts;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The register error "operation interrupted by the user", as the header shows it.
constexpr std::array<std::uint8_t, 4> kInterruptedCode{'0', '0', '0', 'A'};

// Value of a hex digit in either case, or -1.
int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint8_t SumOf(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return sum;
}

}  // namespace

TTechThreadVelmora::TTechThreadVelmora(fiscal::ThreadId callerThreadId, TQelLog* log,
                                       Options options)
    : TCustomTechThread(callerThreadId, log, std::move(options)) {
  SetDefaultTimeouts();
}

TTechThreadVelmora::~TTechThreadVelmora() { StopThread(); }

void TTechThreadVelmora::SetDefaultTimeouts() {
  ACKTimeout = 0;
  ENQCount = 0;
  ENQTimeout = 8000;
}

void TTechThreadVelmora::SendEcrCommand() {
  const LogTexts& T = Texts();
  // A command carries at least its letter.
  if (CommandLength < 1 || static_cast<std::size_t>(CommandLength) > kTechBufferSize) Abort();
  const std::size_t n = static_cast<std::size_t>(CommandLength);
  const std::uint8_t sum = SumOf(Command.data(), n);
  SetReadTimeouts(kVelmoraCommandInterval, ReadTotalMs(ENQTimeout));
  AddLog(T.kEcrCommand);
  // The password sits in the four bytes after the letter, declared or not.
  std::vector<TTechSecretRange> secrets = CommandSecrets;
  secrets.push_back(kVelmoraPassword);
  AddLog("    " + MaskedHexDump({Command.data(), n}, secrets));
  std::vector<std::uint8_t> frame;
  frame.reserve(n + 4);
  frame.push_back(kVelmoraSTX);
  frame.insert(frame.end(), Command.begin(), Command.begin() + static_cast<std::ptrdiff_t>(n));
  frame.push_back(static_cast<std::uint8_t>(kHexDigits[sum >> 4]));
  frame.push_back(static_cast<std::uint8_t>(kHexDigits[sum & 0x0F]));
  frame.push_back(kVelmoraETX);
  lastLetter_ = Command[0];
  WritePort(frame.data(), frame.size());
}

void TTechThreadVelmora::PrinterError() {
  std::array<std::uint8_t, 2> status{};
  ReadPort(status.data(), status.size());
  // The register stays in its error dialogue until it gets an answer: the
  // cancel goes out even when the status is garbled and the exchange fails.
  WriteByte(kVelmoraCancel);
  if (HexValue(status[0]) < 0 || HexValue(status[1]) < 0) Abort();
  printerStatus_ = status;
}

bool TTechThreadVelmora::SendPrinterCommand() {
  const LogTexts& T = Texts();
  if (CommandLength < 0 || static_cast<std::size_t>(CommandLength) > kTechBufferSize) Abort();
  SetReadTimeouts(kVelmoraStreamInterval, ReadTotalMs(ENQTimeout));
  AddLog(T.kPrinterCommand);
  AddLog("    " + CommandDump());
  for (std::int32_t i = 0; i < CommandLength; ++i) {
    WriteByte(Command[static_cast<std::size_t>(i)]);
    const std::uint8_t b = ReadByte();
    if (b == kVelmoraACK) continue;
    if (b != kVelmoraENQ) Abort();
    PrinterError();
    return true;  // the rest of the stream is dropped
  }
  return false;
}

void TTechThreadVelmora::EndPrinterExchange() {
  AddLog(Texts().kPrinterEnd);
  const std::uint8_t end[2] = {kVelmoraESC, kVelmoraESC};
  WritePort(end, sizeof end);
}

void TTechThreadVelmora::ReceiveAnswer(std::size_t maxLength, bool printerErrorBefore) {
  const LogTexts& T = Texts();
  const TSharedLogTexts& S = SharedLogTexts();
  AddLog(S.AnswerStx);
  // Busy bytes count against the answer time-out: a register that has said
  // nothing but "busy" for ENQTimeout has no link. A printer error starts a
  // new run.
  const auto busyLimit = std::chrono::milliseconds(ReadTotalMs(ENQTimeout));
  auto busyUntil = std::chrono::steady_clock::now() + busyLimit;
  int errors = 0;
  bool frame = false;
  while (!frame) {
    const std::uint8_t b = ReadByte();
    if (b == kVelmoraACK) {
      if (std::chrono::steady_clock::now() >= busyUntil) throw fiscal::EOSError(ETIMEDOUT);
      continue;
    }
    if (b == kVelmoraSTX) {
      frame = true;
    } else if (b == kVelmoraENQ) {
      AddLog(T.kPrinterError);
      PrinterError();
      busyUntil = std::chrono::steady_clock::now() + busyLimit;
      if (++errors >= 2) {
        AddLog(T.kPrinterErrorAgain);
        break;
      }
    } else {
      Abort();
    }
  }

  if (!frame) {
    // No answer frame: the header is made here, for this command, with the
    // register status last reported and the printer status of the error.
    Answer.fill(0);
    Answer[0] = lastLetter_;
    std::copy(lastStatus_.begin(), lastStatus_.end(), Answer.begin() + kVelmoraStatusOffset);
    std::copy(kInterruptedCode.begin(), kInterruptedCode.end(),
              Answer.begin() + kVelmoraErrorOffset);
    std::copy(printerStatus_.begin(), printerStatus_.end(), Answer.begin() + kVelmoraPrinterOffset);
    AnswerLength = static_cast<std::int32_t>(kVelmoraHeaderSize);
    return;
  }

  AddLog(S.AnswerData);
  std::size_t count = 0;
  bool ended = false;
  while (count < maxLength) {
    const std::uint8_t b = ReadByte();
    Answer[count++] = b;
    if (b == kVelmoraETX) {
      ended = true;
      break;
    }
  }
  // Only the speed change may end without its end byte.
  if (count < 3 || (!ended && lastLetter_ != kVelmoraSpeedLetter)) Abort();
  const std::size_t n = count - 3;
  AnswerLength = static_cast<std::int32_t>(n);
  AddLog("    " + AnswerDump(n));
  const int hi = HexValue(Answer[n]);
  const int lo = HexValue(Answer[n + 1]);
  if (hi < 0 || lo < 0 || ((hi << 4) | lo) != SumOf(Answer.data(), n)) Abort();

  if (n >= kVelmoraHeaderSize)
    std::copy_n(Answer.begin() + kVelmoraStatusOffset, lastStatus_.size(), lastStatus_.begin());
  if (errors > 0 || printerErrorBefore) {
    if (n < kVelmoraErrorOffset + kInterruptedCode.size()) Abort();
    std::copy(kInterruptedCode.begin(), kInterruptedCode.end(),
              Answer.begin() + kVelmoraErrorOffset);
  }
}

void TTechThreadVelmora::RunExchange() {
  switch (IntProtocol) {
    case kVelmoraCommand:
      SendEcrCommand();
      ReceiveAnswer(Command[0] == kVelmoraSpeedLetter ? kVelmoraHeaderSize + 3 : kTechBufferSize,
                    false);
      break;
    case kVelmoraStreamWithAnswer: {
      bool printerError = false;
      std::exception_ptr failure;
      try {
        printerError = SendPrinterCommand();
      } catch (...) {
        failure = std::current_exception();
      }
      // The stream is ended also when sending failed; that failure is the one reported.
      try {
        EndPrinterExchange();
      } catch (...) {
        if (!failure) throw;
      }
      if (failure) std::rethrow_exception(failure);
      ReceiveAnswer(kTechBufferSize, printerError);
      break;
    }
    case kVelmoraStream:
      if (SendPrinterCommand()) {
        // The text did not all get printed: a failure, not a success. The
        // register answers the cancel with a reply frame (error 10, as to any
        // cancel); it is taken off the line first, or the next command would
        // take it for its own answer.
        try {
          ReceiveAnswer(kTechBufferSize, true);
        } catch (...) {
        }
        Abort();
      }
      break;
    default:
      Abort();  // no such kind of exchange
  }
  ResultCode = kResultOk;
}

}  // namespace quillon
