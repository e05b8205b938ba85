// The background worker's own cost: a task handed over (queued, started,
// its completion answered on the creating thread), compared with the wire
// time of the shortest register exchange at 115200 baud; and the CPU an
// active worker uses while it has nothing to do.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "service/pos_bg_worker.h"

namespace {

using fiscal::TPOSBgTask;
using fiscal::TPOSBgWorker;

// Request (STX, letter, password, 0x00, check, ETX) and a reply without data,
// 10 bits a byte.
double ShortestExchangeWireSeconds() {
  return static_cast<double>(10 + 1 + vorkfprt::kReplyHeaderSize + 3) * 10.0 / 115200.0;
}

void BM_TaskHandOver(benchmark::State& state) {
  TPOSBgWorker worker;
  std::atomic<int> completed{0};
  worker.SetOnTaskCompleteSync(
      [&](TPOSBgWorker*, std::int32_t, std::int32_t, TPOSBgTask*) { ++completed; });
  worker.SetActive(true);
  int expected = 0;
  for (auto _ : state) {
    worker.AddTask(nullptr, 0, 0);
    ++expected;
    if (!worker.SyncDispatcher().ServeUntil([&] { return completed == expected; },
                                            std::chrono::seconds(5))) {
      state.SkipWithError("task never completed");
      break;
    }
  }
  const double wire = ShortestExchangeWireSeconds();
  state.counters["wire_us"] = wire * 1e6;
  state.counters["share_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TaskHandOver)->UseRealTime();

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU of the whole process over 200 ms of an active, idle worker.
void BM_IdleCpu(benchmark::State& state) {
  TPOSBgWorker worker;
  worker.SetActive(true);
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["idle_cpu_ms_per_s"] = cpu * 1e3 / (0.2 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IdleCpu)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
