/*
 * Builds frames and takes them apart; both directions run the check over the stuffed bytes, so
 * stuffing and check must change together.
 */
#include "emulators/ornik/ornik_frame.h"

namespace ornik_emu {

Bytes FrameOf(std::span<const std::uint8_t> payload) {
  Bytes out;
  out.reserve(payload.size() * 2 + 3);
  out.push_back(kStx);
  std::uint8_t check = 0;
  auto put = [&](std::uint8_t b) {
    out.push_back(b);
    check ^= b;
  };
  for (std::uint8_t b : payload) {
    if (b == kDle || b == kEtx) put(kDle);
    put(b);
  }
  put(kEtx);
  out.push_back(check);
  return out;
}

void FrameReceiver::Start() {
  payload_.clear();
  check_ = 0;
  dlePending_ = false;
  etxSeen_ = false;
  checkOk_ = false;
}

FrameReceiver::Result FrameReceiver::Feed(std::uint8_t b) {
  // Tested first, because the check byte may itself equal DLE or ETX.
  if (etxSeen_) {
    checkOk_ = b == check_;
    etxSeen_ = false;
    return Result::kComplete;
  }
  check_ ^= b;
  // After a DLE any byte is data: 10 03 adds 03 and does not end the frame.
  if (dlePending_) {
    dlePending_ = false;
    payload_.push_back(b);
  } else if (b == kDle) {
    dlePending_ = true;
  } else if (b == kEtx) {
    etxSeen_ = true;
  } else {
    payload_.push_back(b);
  }
  return payload_.size() > maxPayload_ ? Result::kTooLong : Result::kMore;
}

}  // namespace ornik_emu
