// What one Shtrih exchange costs beyond the bare line: a short command and a
// 30-byte answer through the exchange thread on a real serial port on a
// pseudo-terminal, against a register that answers by script at once (the
// bytes the register emulator gives), each exchange next to the bare exchange
// of the same bytes (see bench/support/exchange_bench.h; goal: under 2 per
// cent of the wire time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/exchange_bench.h"
#include "driver/common/tech_thread_shtrih.h"
#include "emulators/shtrih/shtrih_server.h"
#include "platform/serial/serial_port.h"

namespace {

using quillon::bench::Bytes;
using namespace quillon;

const Bytes kCommand{0x11, 0x1E, 0x00, 0x00, 0x00};  // status query with its password
constexpr std::size_t kAnswerSize = 30;

Bytes FrameOf(const Bytes& data) {
  Bytes f{kShtrihSTX, static_cast<std::uint8_t>(data.size())};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(ShtrihCheck(data));
  return f;
}

// One exchange on the line as the emulator answers it: ENQ, NAK; command
// frame, ACK and the answer frame; ACK.
bench::LineScript Script() {
  Bytes answer(kAnswerSize);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x20 + i);
  shtrih_emu::ShtrihServer server;
  server.SetAnswer(kCommand, answer);
  server.Start();
  auto script = bench::RecordedScript(
      server.SlavePath(),
      {{{kShtrihENQ}, 1}, {FrameOf(kCommand), 1 + kAnswerSize + 3}, {{kShtrihACK}, 0}});
  server.Stop();
  return script;
}

const bench::ExchangeRequest kRequest{.Command = kCommand, .AnswerLength = kAnswerSize};

// The exchange thread driven as its own caller drives it.
void BM_ShtrihExchange(benchmark::State& state) {
  bench::ThreadExchanges<TTechThreadShtrih>(state, Script(), kRequest);
}
BENCHMARK(BM_ShtrihExchange)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The line protocol alone, run on the calling thread: what the exchange
// costs without the hand-overs to the thread and back.
void BM_ShtrihExchangeOnCaller(benchmark::State& state) {
  bench::OnCallerExchanges<TTechThreadShtrih>(state, Script(), kRequest);
}
BENCHMARK(BM_ShtrihExchangeOnCaller)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The same through the server object, as a driver makes it.
void BM_ShtrihExchangeThroughObject(benchmark::State& state) {
  bench::ObjectExchanges(state, Script(), kKvProtocolShtrih, kRequest);
}
BENCHMARK(BM_ShtrihExchangeThroughObject)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
