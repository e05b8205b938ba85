// What the ORNIK 2.x driver object adds to its exchanges: every value and
// caption purpose of a model 14 register read through the object (mapping,
// coding, checks) against the same payloads sent raw to the same server
// object, both through the exchange thread to an emulated register on a
// pseudo-terminal. Each iteration times both runs, in turns; added_pct is
// the object's share beyond the raw run (goal: under 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/interleaved.h"
#include "driver/common/driver_errors.h"
#include "driver/protocols/ornik2.h"
#include "tests/driver/protocols/ornik2_line.h"

namespace {

using namespace quillon;

constexpr int kCom = 23;

void BM_Ornik2AllPurposesOfModel14(benchmark::State& state) {
  test::Ornik2Line line(kCom, "ornik2_bench", 14);
  line.Start();
  TLocalServer& link = line.link_;
  link.SetLogEnabled(false);
  TProperty& bag = line.bag_;
  TInternalOrnik_2_x& device = line.device_;
  TInternal& host = line.host_;
  host.GetStatus();

  // The purposes the model has, and their 0x46 payloads.
  std::vector<std::int32_t> values, captions;
  std::vector<std::vector<std::uint8_t>> raw;
  const auto read = [&](const TInternalOrnik_2_x::TTableAddress& a) {
    raw.push_back({0x27, 0x06, 0x46, a.Table, static_cast<std::uint8_t>(a.Row >> 8),
                   static_cast<std::uint8_t>(a.Row), a.Field});
  };
  for (std::int32_t p = 0; p < 196; ++p) try {
      const auto a = device.MapValuePurpose(p);
      if (a.Kind == 3) continue;  // no value coding of its own
      values.push_back(p);
      read(a);
    } catch (const EErrorDrv&) {
    }
  for (std::int32_t p = 0; p < 201; ++p) try {
      read(device.MapCaptionPurpose(p));
      captions.push_back(p);
    } catch (const EErrorDrv&) {
    }

  const auto executive = link.GetExecutive();
  const auto runRaw = [&] {
    std::vector<std::uint8_t> answer;
    for (const auto& payload : raw) executive->SERun(payload, answer, true, 0, {}, {});
  };
  const auto runObject = [&] {
    for (std::int32_t p : values) {
      bag.ValuePurpose = p;
      host.GetValue();
    }
    for (std::int32_t p : captions) {
      bag.CaptionPurpose = p;
      host.GetCaption();
    }
  };
  bench::Interleaving runs;
  if (!bench::InterleavedRuns(state, runObject, runRaw, runs)) return;
  // Medians of the iterations, seconds.
  const double rawSeconds = bench::Median(runs.Bases), objectSeconds = bench::Median(runs.Times);
  state.counters["exchanges"] = static_cast<double>(raw.size());
  state.counters["raw_ms"] = rawSeconds * 1000;
  state.counters["object_ms"] = objectSeconds * 1000;
  state.counters["added_pct"] = (objectSeconds - rawSeconds) * 100 / rawSeconds;
  link.GetPortConnect()->SetPCConnected(false);
}
BENCHMARK(BM_Ornik2AllPurposesOfModel14)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
