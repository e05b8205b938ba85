#pragma once
// The exchange thread of Vorkel registers. Per request IntProtocol picks the
// kind of exchange:
//   0  register command: STX, the command (letter, password, 00h, data), the
//      8-bit sum as two upper-case hex characters, ETX; then the answer frame;
//   1  text stream with answer: the bytes one at a time, each acknowledged,
//      then ESC ESC and the answer frame;
//   2  text stream without answer.
// Any other kind fails without touching the line.
//
// While the thread waits for an answer the register may send ACK (busy) for up
// to ENQTimeout (then the exchange fails), and ENQ with two hex characters of
// printer status for a printer or display error; the thread answers every
// error with cancel (01h) at once, even one whose status is garbled (the
// exchange then fails). A second error while waiting ends the wait without an
// answer frame. Whenever a printer error was reported during an exchange, the
// answer handed on carries the register error 000Ah ("interrupted"), so the
// payload layer never takes such an exchange for a success.
//
// The exchange log shows the password of a register command masked, whether
// the caller declared it secret or not. The frame's check characters, which
// would give away the password's byte sum, never reach the log.
//
// The answer's check characters are accepted in either case. The answer to
// the speed change 'C' is taken as its 15 header bytes and the two check
// characters whatever its end byte is (it may arrive garbled at the new speed).

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/common/tech_thread.h"

namespace quillon {

inline constexpr std::uint8_t kVelmoraSTX = 0x02;
inline constexpr std::uint8_t kVelmoraETX = 0x03;
inline constexpr std::uint8_t kVelmoraENQ = 0x05;
inline constexpr std::uint8_t kVelmoraACK = 0x06;
inline constexpr std::uint8_t kVelmoraESC = 0x1B;
inline constexpr std::uint8_t kVelmoraCancel = 0x01;

// Kinds of exchange (IntProtocol).
inline constexpr std::int32_t kVelmoraCommand = 0;
inline constexpr std::int32_t kVelmoraStreamWithAnswer = 1;
inline constexpr std::int32_t kVelmoraStream = 2;

// The answer's header: echoed letter, 00h, status (4 hex), 00h, error code
// (4 hex), 00h, printer status (2 hex), 00h. Offsets into Answer.
inline constexpr std::size_t kVelmoraHeaderSize = 15;
inline constexpr std::size_t kVelmoraStatusOffset = 2;
inline constexpr std::size_t kVelmoraErrorOffset = 7;
inline constexpr std::size_t kVelmoraPrinterOffset = 12;
// Where a register command carries the operator's password.
inline constexpr TTechSecretRange kVelmoraPassword{.Offset = 1, .Count = 4};
// The speed change command, whose answer's end byte is not checked.
inline constexpr std::uint8_t kVelmoraSpeedLetter = 'C';

// Read time-outs: the pause allowed between two bytes, ms.
inline constexpr std::uint32_t kVelmoraCommandInterval = 200;
inline constexpr std::uint32_t kVelmoraStreamInterval = 5000;

class TTechThreadVelmora final : public TCustomTechThread {
 public:
  ~TTechThreadVelmora() override;

  void SetDefaultTimeouts() override;  // 0, 0, 8000 ms (only ENQTimeout is used)

 private:
  friend class TCustomTechThread;
  TTechThreadVelmora(fiscal::ThreadId callerThreadId, TQelLog* log, Options options);

  void RunExchange() override;
  // Every step raises on failure (EOSError for the line, EAbort for a wrong
  // byte, a bad hex digit or a bad check).
  void SendEcrCommand();
  // True when the printer reported an error and the rest of the stream was dropped.
  bool SendPrinterCommand();
  void EndPrinterExchange();
  void ReceiveAnswer(std::size_t maxLength, bool printerErrorBefore);
  // ENQ came: reads the printer status and answers with cancel (then raises
  // when the status is not two hex digits).
  void PrinterError();

  void WriteByte(std::uint8_t b) { WritePort(&b, 1); }
  std::uint8_t ReadByte() {
    std::uint8_t b = 0;
    ReadPort(&b, 1);
    return b;
  }

  // The letter of the last register command sent (it opened the stream).
  std::uint8_t lastLetter_ = 0;
  // Status characters of the last well-formed answer; printer status of the
  // last printer error.
  std::array<std::uint8_t, 4> lastStatus_{'0', '0', '0', '0'};
  std::array<std::uint8_t, 2> printerStatus_{'0', '0'};
};

}  // namespace quillon
