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

void BM_ShtrihExchange(benchmark::State& state) {
  const bench::LineScript script = Script();
  bench::ScriptedLines lines(script);
  auto link = bench::LinkOnPath<TTechThreadShtrih>(lines.measured.SlavePath());
  if (!link.Request(fiscal::WM_TECH_OPENPORT) || link->ResultCode != 0)
    return state.SkipWithError("port did not open");
  std::copy(kCommand.begin(), kCommand.end(), link->Command.begin());
  link->CommandLength = static_cast<std::int32_t>(kCommand.size());
  bench::InterleavedExchanges(state, lines, script, [&] {
    return bench::ThreadExchange(link, static_cast<std::int32_t>(kAnswerSize));
  });
  link.Request(fiscal::WM_TECH_CLOSEPORT);
}
BENCHMARK(BM_ShtrihExchange)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The same through the server object, as a driver makes it.
void BM_ShtrihExchangeThroughObject(benchmark::State& state) {
  const bench::LineScript script = Script();
  bench::ScriptedLines lines(script);
  auto object = bench::ObjectOnPath(lines.measured.SlavePath(), kKvProtocolShtrih);
  if (!object) return state.SkipWithError("port did not open");
  bench::InterleavedExchanges(state, lines, script, [&] {
    return bench::ObjectExchange(*object, kCommand, false, 0, kAnswerSize);
  });
  object->SetPCConnected(false);
}
BENCHMARK(BM_ShtrihExchangeThroughObject)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
