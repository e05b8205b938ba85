// What the ORNIK 1.x driver object adds to a cached read of 100 PLU records
// (BeginReport with CacheReport on: two probes and two cell reads per
// record): the object's run against the same payloads sent raw to the same
// server object, both through the exchange thread to the ORNIK 1.x register
// model on a pseudo-terminal. A pseudo-terminal moves bytes without wire
// time; added_pct is the object's time beyond the raw run against the wire
// time of every byte of the exchanges at 115200 baud (goal: under 2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/interleaved.h"
#include "driver/protocols/ornik1.h"
#include "emulators/ornik/ornik1_register.h"
#include "emulators/ornik/ornik_frame.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quillon;

constexpr int kCom = 24;
constexpr int kRecords = 100;
// ENQ, ACK, the command frame, ACK, EOT, ENQ, ACK, the answer frame, ACK, EOT.
constexpr double kHandshakeBytes = 8;

void BM_Ornik1CachedReadOf100Records(benchmark::State& state) {
  ornik_emu::Ornik1Register reg;
  ornik_emu::OrnikServer server(ornik_emu::Ornik1Answers(reg));
  server.Start();
  const fiscal::test::TempDir dir("ornik1_bench");
  const fiscal::test::ScopedEnv registry("FISCAL_REGISTRY_DIR", dir.String());
  const fiscal::test::ScopedEnv com("FISCAL_COM" + std::to_string(kCom), server.SlavePath());
  TLocalServer link(test::InProcessServer((dir.Path() / "log.txt").string()),
                    test::NoEquipmentServer());
  test::OpenOrnikLine(link, kCom, kKvProtocolOrnik1);
  link.SetLogEnabled(false);
  TProperty bag;
  TInternalOrnik_1_x device(bag, &link);
  TInternal& host = device;
  host.GetStatus();
  bag.ReportType = 16;
  bag.FirstRecord = 1;
  bag.LastRecord = kRecords;
  bag.CacheReport = true;

  // The same payloads raw, and the bytes of their exchanges on the line.
  std::vector<std::vector<std::uint8_t>> raw = {{0x46, 1, 0, 1, 1}, {0x46, 1, 0, 101, 1}};
  for (std::uint8_t row = 1; row <= kRecords; ++row)
    for (std::uint8_t field : {1, 2}) raw.push_back({0x46, 1, 0, row, field});
  double wireBytes = 0;
  for (const auto& payload : raw) {
    const auto answer = server.With([&](ornik_emu::OrnikEmulator&) { return reg.Handle(payload); });
    wireBytes += kHandshakeBytes + static_cast<double>(ornik_emu::FrameOf(payload).size()) +
                 static_cast<double>(ornik_emu::FrameOf(answer.value()).size());
  }

  const auto executive = link.GetExecutive();
  const auto runRaw = [&] {
    std::vector<std::uint8_t> answer;
    for (const auto& payload : raw) executive->SERun(payload, answer, true, 0, {}, {});
  };
  const auto runObject = [&] {
    host.BeginReport();
    host.EndReport();
  };
  bench::Interleaving runs;
  if (!bench::InterleavedRuns(state, runObject, runRaw, runs)) return;
  // Medians of the iterations, seconds.
  const double rawSeconds = bench::Median(runs.Bases), objectSeconds = bench::Median(runs.Times);
  const double wireSeconds = wireBytes * 10.0 / 115200.0;
  state.counters["exchanges"] = static_cast<double>(raw.size());
  state.counters["wire_ms"] = wireSeconds * 1000;
  state.counters["raw_ms"] = rawSeconds * 1000;
  state.counters["object_ms"] = objectSeconds * 1000;
  state.counters["added_pct"] = (objectSeconds - rawSeconds) * 100 / wireSeconds;
  link.GetPortConnect()->SetPCConnected(false);
}
BENCHMARK(BM_Ornik1CachedReadOf100Records)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
