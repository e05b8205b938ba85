#pragma once
// The exchange thread of Shtrih registers: the session request (ENQ answered
// NAK when the register is ready, ACK while it holds an answer not yet
// collected), the frame STX, length, data, XOR check, and the send and
// receive retries. Reads and writes block inside the exchange request.

#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/common/tech_thread.h"

namespace quillon {

inline constexpr std::uint8_t kShtrihSTX = 0x02;
inline constexpr std::uint8_t kShtrihENQ = 0x05;
inline constexpr std::uint8_t kShtrihACK = 0x06;
inline constexpr std::uint8_t kShtrihNAK = 0x15;

// The length byte limits a frame to this many data bytes.
inline constexpr std::size_t kShtrihMaxData = 255;
// Tries of sending the command and of receiving the answer.
inline constexpr int kShtrihTries = 10;
// Longest pause between two bytes of one read, ms.
inline constexpr std::uint32_t kShtrihByteInterval = 100;

// XOR of the length byte and every data byte (data.size() <= kShtrihMaxData).
std::uint8_t ShtrihCheck(std::span<const std::uint8_t> data);

class TTechThreadShtrih final : public TCustomTechThread {
 public:
  ~TTechThreadShtrih() override;

  void SetDefaultTimeouts() override;  // 100 ms, 10 attempts, 2000 ms

 private:
  friend class TCustomTechThread;
  TTechThreadShtrih(fiscal::ThreadId callerThreadId, TQelLog* log, Options options);

  enum class TSession { Ready, AnswerPending };

  void RunExchange() override;
  // Every step below raises on failure (EOSError for the line, EAbort for a
  // wrong byte or exhausted tries).
  TSession SessionRequest();
  void SendCommand();
  void ReceiveAnswer();
  void SendWithRetries();
  void ReceiveWithRetries();

  void WriteByte(std::uint8_t b) { WritePort(&b, 1); }
  std::uint8_t ReadByte() {
    std::uint8_t b = 0;
    ReadPort(&b, 1);
    return b;
  }
};

}  // namespace quillon
