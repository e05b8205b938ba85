#pragma once
// The ORNIK line's control bytes and its frame, the same in both directions
// and for both protocol generations:
//
//   STX, the payload with a DLE before every DLE or ETX byte, ETX, check
//
// where check is the XOR of every byte after STX up to and including ETX,
// the stuffing DLEs included. The payload 01 03 goes out as
// 02 01 10 03 03 11.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ornik_emu {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kNak = 0x15;

// The whole frame for a payload.
Bytes FrameOf(std::span<const std::uint8_t> payload);

// Takes a frame apart byte by byte, from the byte after STX on.
class FrameReceiver {
 public:
  enum class Result {
    kMore,      // the frame goes on
    kComplete,  // the check byte came: see CheckOk() and Payload()
    kTooLong,   // the payload passed the limit; the frame is dropped
  };

  explicit FrameReceiver(std::size_t maxPayload) : maxPayload_(maxPayload) {}

  // Starts a new frame (STX has just been received).
  void Start();
  Result Feed(std::uint8_t b);

  const Bytes& Payload() const noexcept { return payload_; }
  bool CheckOk() const noexcept { return checkOk_; }

 private:
  std::size_t maxPayload_;
  Bytes payload_;
  std::uint8_t check_ = 0;
  bool dlePending_ = false;
  bool etxSeen_ = false;
  bool checkOk_ = false;
};

}  // namespace ornik_emu
