// A standard receipt of 100 lines, composed and sent through a
// pseudo-terminal to an emulated register that answers at once. On a real
// line its bytes take their wire time; overhead_of_wire is the time measured
// here divided by that wire time.

#include <benchmark/benchmark.h>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_receipt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace {

using fiscal::Currency;

constexpr int kLines = 100;

// Seconds the bytes take on the line at 115200 baud, 10 bits a byte.
double WireSeconds(std::size_t bytes) { return static_cast<double>(bytes) * 10.0 / 115200.0; }

void Compose(vorkfprt::TVorkelFPrt& fprt) {
  fprt.OpenReceipt(vorkfprt::motSale);
  for (int i = 0; i < kLines; ++i)
    fprt.AddReceiptItem(u"Item of the benchmark receipt", Currency::FromUnits(10 + i), false,
                        1 + i % 16, i, i % 3 == 0 ? -500 : 0, 1000 + i, 3, i % 5, u"", 0);
}

void SetCounters(benchmark::State& state, std::size_t bytes) {
  const double wire = WireSeconds(bytes);
  state.counters["wire_us"] = wire * 1e6;
  state.counters["overhead_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Open, 100 lines and close: the last-document query and the 'K' frame.
void BM_Receipt100Lines(benchmark::State& state) {
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile("TaK"));
  const auto printer =
      server.With([](vorkel_emu::VorkelEmulator& e) { return vorkel_emu::AttachReceipts(e); });
  server.Start();
  vorkfprt::TVorkelFPrt fprt;
  fprt.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  fprt.Open();
  for (auto _ : state) {
    // The register would keep every receipt it printed.
    state.PauseTiming();
    server.With([&](vorkel_emu::VorkelEmulator&) { printer->ClearPrinted(); });
    state.ResumeTiming();
    Compose(fprt);
    fprt.CloseReceipt(u"", vorkfprt::mptCash, Currency::FromUnits(99999), {}, u"", 0,
                      vorkfprt::moiNumber);
  }
  // 'J': request 10, reply 1 + header + 70 + 3. 'K': request 10 + data, reply 19.
  const std::size_t bytes = 10 + 1 + vorkfprt::kReplyHeaderSize + 70 + 3 + 10 + 75 + 82 * kLines +
                            1 + vorkfprt::kReplyHeaderSize + 3;
  SetCounters(state, bytes);
  fprt.Close();
  server.Stop();
}

// Composing alone (nothing is sent until the close), against the wire time
// of the 'K' frame it builds.
void BM_Compose100Lines(benchmark::State& state) {
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile("TaK"));
  server.Start();
  vorkfprt::TVorkelFPrt fprt;
  fprt.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  fprt.Open();
  for (auto _ : state) {
    Compose(fprt);
    fprt.CancelReceipt();
  }
  SetCounters(state, 10 + 75 + 82 * kLines);
  fprt.Close();
  server.Stop();
}

BENCHMARK(BM_Receipt100Lines)->UseRealTime();
BENCHMARK(BM_Compose100Lines)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
