// What the ORNIK 2.x driver object adds to a receipt of 10 named lines, a
// discount, a payment and the close: the commands go through the server link
// to a fake server object that the register model answers at once, so the
// measured time is all software. The counter added_pct relates it to the
// wire time of every byte of those exchanges at 115200 baud (ENQ, ACK,
// command frame, ACK, EOT, ENQ, ACK, answer frame, ACK, EOT; 10 bits a
// byte). Goal: under 2 per cent.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "driver/common/tech_thread_ornik.h"
#include "driver/protocols/ornik2.h"
#include "emulators/ornik/ornik2_register.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"

namespace {

using namespace quillon;

std::size_t FrameLength(const std::vector<std::uint8_t>& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> frame{};
  return BuildOrnikFrame(payload, frame);
}

void BM_Ornik2ReceiptOf10Lines(benchmark::State& state) {
  fiscal::ScriptedUiServices ui;
  fiscal::ScopedUiServices scope(ui);
  test::TFakeServerLink fake;
  ornik_emu::Ornik2Profile profile;
  profile.accessPassword = 2706;
  ornik_emu::Ornik2Register model(profile);
  std::size_t wireBytes = 0;
  fake.Object().SetModel([&](const test::TFakeCall& call) {
    auto answer = model.Handle(call.Payload).value_or(std::vector<std::uint8_t>{});
    wireBytes += 8 + FrameLength(call.Payload) + FrameLength(answer);
    return test::TFakeAnswer::Of(std::move(answer));
  });
  TProperty bag;
  TInternalOrnik_2_x device(bag, &fake.Link());
  device.AccessPassword = 2706;
  TInternal& host = device;
  host.GetStatus();
  bag.Mode = 1;
  bag.Password = AnsiString(1, '1');  // the cashier's mode
  host.SetMode();
  wireBytes = 0;

  std::int64_t receipts = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      bag.Quantity = 1 + i;
      bag.Price = 12.34;
      bag.Department = 1;
      bag.Name = AnsiString("ITEM");
      host.Registration();
    }
    bag.Destination = 0;
    bag.Summ = 1;
    host.SummDiscount();
    bag.Summ = 1000;
    bag.TypeClose = 0;
    host.Payment();
    host.CloseCheck();
    fake.Object().ClearCalls();
    ++receipts;
  }
  const double wireSeconds = static_cast<double>(wireBytes) * 10 / 115200 / receipts;
  state.counters["wire_ms"] = wireSeconds * 1000;
  // Software time a receipt against its wire time.
  state.counters["added_pct"] =
      benchmark::Counter(wireSeconds / 100, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_Ornik2ReceiptOf10Lines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
