// What one ORNIK exchange costs beyond the bare line: a short request and a
// 30-byte answer through the exchange thread on a real serial port on a
// pseudo-terminal, against a register that answers by script at once, each
// exchange next to the bare exchange of the same bytes (see
// bench/support/exchange_bench.h; goal: under 2 per cent of the wire time).
//
// A second benchmark measures the CPU the exchange thread uses while the port
// is open and nothing is in progress (goal: none).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/exchange_bench.h"
#include "driver/common/tech_thread_ornik.h"

namespace {

using quillon::bench::Bytes;
using namespace quillon;

const Bytes kCommand{0x00, 0x00, 0x45};  // password prefix and a status query

Bytes FrameOf(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// One exchange on the line: the handshake both ways, the command frame and
// the register's 30-byte answer frame.
bench::LineScript Script() {
  Bytes answer(30);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x20 + i);
  return {{{kOrnikENQ}, {kOrnikACK}},
          {FrameOf(kCommand), {kOrnikACK}},
          {{kOrnikEOT}, {kOrnikENQ}},
          {{kOrnikACK}, FrameOf(answer)},
          {{kOrnikACK}, {kOrnikEOT}}};
}

const bench::ExchangeRequest kRequest{
    .Command = kCommand, .WaitResponse = true, .AnswerLength = 30};

// The exchange thread driven as its own caller drives it.
void BM_OrnikExchange(benchmark::State& state) {
  bench::ThreadExchanges<TTechThreadOrnik>(state, Script(), kRequest);
}
BENCHMARK(BM_OrnikExchange)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The line protocol alone, run on the calling thread: what the exchange
// costs without the hand-overs to the thread and back.
void BM_OrnikExchangeOnCaller(benchmark::State& state) {
  bench::OnCallerExchanges<TTechThreadOrnik>(state, Script(), kRequest);
}
BENCHMARK(BM_OrnikExchangeOnCaller)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The same through the server object, as a driver makes it.
void BM_OrnikExchangeThroughObject(benchmark::State& state) {
  bench::ObjectExchanges(state, Script(), kKvProtocolOrnik2, kRequest);
}
BENCHMARK(BM_OrnikExchangeThroughObject)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

// CPU time of every thread of the process but the calling one, seconds.
double OtherThreadsCpuSeconds() {
  const std::string self = std::to_string(::gettid());
  double total = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    if (e.path().filename().string() == self) continue;
    std::ifstream in(e.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

void BM_OrnikIdleCpu(benchmark::State& state) {
  bench::ScriptedPty line(Script());
  auto thread = bench::LinkOnPath<TTechThreadOrnik>(line.SlavePath());
  if (!thread.Request(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != 0)
    return state.SkipWithError("port did not open");
  double cpu = 0;
  for (auto _ : state) {
    const double before = OtherThreadsCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cpu += OtherThreadsCpuSeconds() - before;
  }
  thread.Request(fiscal::WM_TECH_CLOSEPORT);
  state.counters["idle_cpu_us_per_s"] = cpu * 1e6 / (0.2 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OrnikIdleCpu)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
