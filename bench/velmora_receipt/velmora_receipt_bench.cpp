// Composing and serialising a Vorkel receipt of 200 named lines, per line,
// against the time its fields take on the wire at 115200 baud (goal: the PC's
// part under 1% of it).

#include <benchmark/benchmark.h>

#include <array>

#include "driver/protocols/velmora_receipt.h"

namespace {

constexpr int kLines = 200;
// A named line is two fields; a byte is ten bits on the line.
constexpr double kWireSecondsPerLine = 2.0 * quillon::kVelmoraFieldSize * 10 / 115200.0;

void ComposeAndSerialise(benchmark::State& state) {
  std::array<std::uint8_t, 16734> buffer{};
  // 200 named lines need more than the 92 lines of one receipt: three receipts.
  for (auto _ : state) {
    int composed = 0;
    while (composed < kLines) {
      quillon::TReceipt receipt;
      receipt.Open(quillon::TReceipt::kSale, 40);
      for (int i = 0; i < 40 && composed < kLines; ++i, ++composed)
        receipt.Registration("Item", 1999, 1500);
      benchmark::DoNotOptimize(receipt.Close(0, buffer));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["wire_s_per_line"] = kWireSecondsPerLine;
  state.counters["pc_share_of_wire"] = benchmark::Counter(
      kLines * kWireSecondsPerLine,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ComposeAndSerialise)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
