// What one Shtrih exchange costs beyond its wire time: a short command and a
// 30-byte answer through the exchange thread, a real serial port on a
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

#include "driver/common/tech_thread_shtrih.h"
#include "emulators/shtrih/shtrih_server.h"
#include "bench/support/exchange_bench.h"
#include "platform/serial/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quillon;

const Bytes kCommand{0x11, 0x1E, 0x00, 0x00, 0x00};  // status query with its password
constexpr std::size_t kAnswerSize = 30;

Bytes FrameOf(const Bytes& data) {
  Bytes f{kShtrihSTX, static_cast<std::uint8_t>(data.size())};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(ShtrihCheck(data));
  return f;
}

// Bytes of one exchange on the line: ENQ, NAK; command frame, ACK; answer
// frame, ACK.
const std::size_t kWireBytes = 1 + 1 + (kCommand.size() + 3) + 1 + (kAnswerSize + 3) + 1;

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
    put({kShtrihENQ});
    if (!get(1) || buf[0] != kShtrihNAK) return 0;
    put(frame);
    if (!get(1) || !get(kAnswerSize + 3)) return 0;  // ACK, then the answer frame
    put({kShtrihACK});
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

void BM_ShtrihExchange(benchmark::State& state) {
  Bytes answer(kAnswerSize);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x20 + i);
  shtrih_emu::ShtrihServer server;
  server.SetAnswer(kCommand, answer);
  server.Start();
  const double rawSeconds = RawExchangeSeconds(server.SlavePath(), 1000);
  if (rawSeconds == 0) {
    state.SkipWithError("hand-made exchange failed");
    return;
  }
  auto link = bench::LinkOnPath<TTechThreadShtrih>(server.SlavePath());
  if (!link.Request(fiscal::WM_TECH_OPENPORT) || link->ResultCode != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  std::copy(kCommand.begin(), kCommand.end(), link->Command.begin());
  link->CommandLength = static_cast<std::int32_t>(kCommand.size());
  const double perExchange =
      bench::TimedExchanges(state, link, static_cast<std::int32_t>(kAnswerSize));
  link.Request(fiscal::WM_TECH_CLOSEPORT);
  server.Stop();
  if (perExchange > 0)
    bench::SetWireCounters(state, perExchange, rawSeconds, static_cast<double>(kWireBytes));
}
BENCHMARK(BM_ShtrihExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
