// What the ORNIK 2.x record reading adds to its exchanges: a PLU report of
// 100 records (BeginReport, 100 GetRecord, EndReport; six 0x46 reads a
// record) through the object, against the same 600 payloads sent raw to the
// same server object, both through the exchange thread to an emulated
// register on a pseudo-terminal. Reported: the wire time of those exchanges
// at 115200 baud (payload and answer bytes with the line's framing, 10 bits
// a byte), the raw and object times, and added_pct, the object's share
// beyond the raw run (goal: under 2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/interleaved.h"
#include "driver/protocols/ornik2.h"
#include "tests/driver/protocols/ornik2_line.h"

namespace {

using namespace quillon;

constexpr int kCom = 24;
constexpr int kRecords = 100;
// Per exchange beyond payload and answer: ENQ, ACK, STX, ETX, check byte
// and EOT each way.
constexpr double kFramingBytes = 12;
constexpr double kBitsPerSecond = 115200;

void BM_Ornik2PluReportOf100Records(benchmark::State& state) {
  test::Ornik2Line line(kCom, "ornik2_records_bench", 14);
  line.Start();
  TLocalServer& link = line.link_;
  link.SetLogEnabled(false);
  TProperty& bag = line.bag_;
  TInternal& host = line.host_;
  host.GetStatus();

  std::vector<std::vector<std::uint8_t>> raw;
  for (int plu = 1; plu <= kRecords; ++plu)
    for (std::uint8_t field = 1; field <= 6; ++field)
      raw.push_back({0x27, 0x06, 0x46, 0x01, static_cast<std::uint8_t>(plu >> 8),
                     static_cast<std::uint8_t>(plu), field});

  const auto executive = link.GetExecutive();
  double wireBytes = 0;
  const auto runRaw = [&] {
    std::vector<std::uint8_t> answer;
    wireBytes = 0;
    for (const auto& payload : raw) {
      executive->SERun(payload, answer, true, 0, {}, {});
      wireBytes += static_cast<double>(payload.size() + answer.size()) + kFramingBytes;
    }
  };
  const auto runObject = [&] {
    bag.ReportType = 16;
    bag.FirstRecord = 1;
    bag.LastRecord = kRecords;
    host.BeginReport();
    for (int i = 0; i < kRecords; ++i) host.GetRecord();
    host.EndReport();
  };
  bench::Interleaving runs;
  if (!bench::InterleavedRuns(state, runObject, runRaw, runs)) return;
  // Medians of the iterations, seconds.
  const double rawSeconds = bench::Median(runs.Bases), objectSeconds = bench::Median(runs.Times);
  state.counters["exchanges"] = static_cast<double>(raw.size());
  state.counters["wire_ms_115200"] = wireBytes * 10 * 1000 / kBitsPerSecond;
  state.counters["raw_ms"] = rawSeconds * 1000;
  state.counters["object_ms"] = objectSeconds * 1000;
  state.counters["added_pct"] = (objectSeconds - rawSeconds) * 100 / rawSeconds;
  link.GetPortConnect()->SetPCConnected(false);
}
BENCHMARK(BM_Ornik2PluReportOf100Records)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
