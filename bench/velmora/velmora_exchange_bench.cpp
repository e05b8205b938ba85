// What one Vorkel register command costs beyond its wire time: a short command
// and a 30-byte answer through the exchange thread, a real serial port on a
// pseudo-terminal and the register emulator answering at once. A
// pseudo-terminal moves bytes without wire time, so the whole measured time
// is what the software adds; the counter added_pct relates it to the wire
// time of every byte of the exchange at 115200 baud, after taking off what
// the same exchange costs when done by hand on the port against the same
// emulator (pty_us: the pseudo-terminal's and the emulator's own hops, which
// a real line replaces by its wire time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/tech_thread_velmora.h"
#include "emulators/vorkel/vorkel_server.h"
#include "bench/support/exchange_bench.h"
#include "platform/serial/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quillon;

const Bytes kCommand{'E', '5', '8', '2', '9', 0x00};  // letter, password, 00h
// The answer: its 15 header bytes and 15 data bytes.
constexpr std::size_t kAnswerData = 15;
constexpr std::size_t kAnswerSize = kVelmoraHeaderSize + kAnswerData;

Bytes FrameOf(const Bytes& command) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint8_t sum = 0;
  for (std::uint8_t b : command) sum = static_cast<std::uint8_t>(sum + b);
  Bytes f{kVelmoraSTX};
  f.insert(f.end(), command.begin(), command.end());
  f.push_back(static_cast<std::uint8_t>(kHex[sum >> 4]));
  f.push_back(static_cast<std::uint8_t>(kHex[sum & 0x0F]));
  f.push_back(kVelmoraETX);
  return f;
}

// Bytes of one exchange on the line: the command frame and the answer frame
// (STX, header and data, two check characters, ETX).
const std::size_t kWireBytes = (kCommand.size() + 4) + (kAnswerSize + 4);

// The same exchange done by hand on the port, byte for byte.
double RawExchangeSeconds(const std::string& path, int rounds) {
  auto port = fiscal::SerialPort::OpenPath(path);
  fiscal::CommTimeouts t;
  t.ReadTotalTimeoutConstant = 2000;
  port->SetTimeouts(t);
  const Bytes frame = FrameOf(kCommand);
  std::uint8_t buf[64];
  auto put = [&](const Bytes& b) { port->Write(b.data(), b.size()); };
  auto get = [&](std::size_t n) { return port->Read(buf, n) == n; };
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    put(frame);
    if (!get(kAnswerSize + 4)) return 0;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

void BM_VelmoraExchange(benchmark::State& state) {
  Bytes answer(kAnswerData);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x41 + i);
  vorkel_emu::VorkelServer server;
  server.With([&](vorkel_emu::VorkelEmulator& e) {
    vorkel_emu::Reply reply;
    reply.data.assign(answer.begin(), answer.begin() + kAnswerData);
    e.SetReply('E', reply);
  });
  server.Start();
  const double rawSeconds = RawExchangeSeconds(server.SlavePath(), 1000);
  if (rawSeconds == 0) {
    state.SkipWithError("hand-made exchange failed");
    return;
  }
  auto link = bench::LinkOnPath<TTechThreadVelmora>(server.SlavePath());
  if (!link.Request(fiscal::WM_TECH_OPENPORT) || link->ResultCode != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  std::copy(kCommand.begin(), kCommand.end(), link->Command.begin());
  link->CommandLength = static_cast<std::int32_t>(kCommand.size());
  link->IntProtocol = kVelmoraCommand;

  const double perExchange =
      bench::TimedExchanges(state, link, static_cast<std::int32_t>(kAnswerSize));
  link.Request(fiscal::WM_TECH_CLOSEPORT);
  server.Stop();
  if (perExchange > 0)
    bench::SetWireCounters(state, perExchange, rawSeconds, static_cast<double>(kWireBytes));
}
BENCHMARK(BM_VelmoraExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
