// What the Shtrih driver object adds to a receipt of 10 items, a payment and
// the close: the commands go through the server link to a fake server object
// that the register model answers at once, so the measured time is all
// software. The counter added_pct relates it to the wire time of every byte
// of those exchanges at 115200 baud (ENQ, NAK, command frame, ACK, answer
// frame, ACK; 10 bits a byte). The print-wait pauses run on a clock that only
// adds them up (pause_ms a receipt), apart from both. Goal: under 2 per cent.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "driver/protocols/shtrih.h"
#include "emulators/shtrih/shtrih_register.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"

namespace {

using namespace quillon;

struct PauseClock final : TShtrihClock {
  std::int64_t paused = 0;
  std::int64_t NowMs() override { return paused; }
  void Sleep(std::int32_t ms) override { paused += ms; }
};

void BM_ShtrihReceiptOf10Items(benchmark::State& state) {
  fiscal::ScriptedUiServices ui;
  fiscal::ScopedUiServices scope(ui);
  test::TFakeServerLink fake;
  shtrih_emu::ShtrihRegister model;
  std::size_t wireBytes = 0;
  fake.Object().SetModel([&](const test::TFakeCall& call) {
    auto answer = model.Answer(call.Payload);
    wireBytes += 1 + 1 + (call.Payload.size() + 3) + 1 + (answer.size() + 3) + 1;
    return test::TFakeAnswer::Of(std::move(answer));
  });
  TProperty bag;
  TInternalShtrih device(bag, &fake.Link());
  PauseClock clock;
  device.SetClock(&clock);
  device.AccessPassword = 30;
  bag.Mode = 1;
  bag.Password = AnsiString(1, '1');  // cashier 1
  device.SetMode();

  std::int64_t receipts = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      bag.Quantity = 1 + i;
      bag.Price = 12.34;
      bag.Name = "ITEM";
      device.Registration();
    }
    bag.Summ = 1000;
    bag.TypeClose = 0;
    device.Payment();
    device.CloseCheck();
    fake.Object().ClearCalls();
    ++receipts;
  }
  const double wireSeconds = static_cast<double>(wireBytes) * 10 / 115200 / receipts;
  state.counters["wire_ms"] = wireSeconds * 1000;
  state.counters["pause_ms"] = static_cast<double>(clock.paused) / receipts;
  // Software time a receipt against its wire time.
  state.counters["added_pct"] =
      benchmark::Counter(wireSeconds / 100, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShtrihReceiptOf10Items)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
