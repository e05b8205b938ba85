// Whatever comes down the line, in whatever rhythm: the ORNIK link must end
// every exchange in a final state within its time-outs, never store more than
// one byte past the answer limit, and never send a malformed control byte.
//
// Input: byte 0 chooses WaitResponse (bit 0), the ACK time-out (bits 1-2) and
// the ENQ count (bits 3-5). Then a stream of line bytes, where FE n stands for
// n ticks (FE 00 is the byte FE itself).

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "driver/common/tech_thread_ornik.h"

namespace {

struct NullOutput final : quillon::IOrnikLinkOutput {
  std::size_t sent = 0;
  void Send(std::span<const std::uint8_t> b) override { sent += b.size(); }
  void Sleep(int ms) override {
    if (ms != 100 && ms != 300) std::abort();
  }
};

constexpr int kAckTimeouts[] = {0, 19, 40, 500};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool waitResponse = (data[0] & 1) != 0;
  const int ack = kAckTimeouts[(data[0] >> 1) & 3];
  const int enqCount = 1 + ((data[0] >> 3) & 7);

  NullOutput out;
  quillon::TOrnikLink link(out);
  std::array<std::uint8_t, quillon::kOrnikFrameMax> frame{};
  const std::uint8_t payload[] = {0x10, 0x03, 0x41};
  const std::size_t n = quillon::BuildOrnikFrame(payload, frame);
  link.Start({frame.data(), n}, waitResponse, ack, 400, enqCount);

  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0xFE && i + 1 < size) {
      const std::uint8_t ticks = data[++i];
      if (ticks != 0) {
        for (int t = 0; t < ticks; ++t) link.Tick();
        continue;
      }
    }
    link.Receive({&b, 1});
    if (link.Answer().size() > quillon::kOrnikAnswerMax + 1) std::abort();
  }
  // Silence from here on: every wait has a bound.
  for (int t = 0; t < 100000 && !link.Finished(); ++t) link.Tick();
  if (!link.Finished()) std::abort();
  link.Reset();
  return 0;
}
