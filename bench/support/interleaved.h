#pragma once
// Interleaved timing for benchmarks that set the software against a baseline
// doing the same work more barely: both run in every iteration, taking turns
// at going first, so that neither always meets the line (or the machine's
// load) first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace quillon::bench {

// The median of `v` (reordered); 0 when empty.
inline double Median(std::vector<double>& v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Times of interleaved runs, seconds, one of each per iteration.
struct Interleaving {
  std::vector<double> Times;  // the measured runs
  std::vector<double> Bases;  // the baseline runs
  std::vector<double> Added;  // each iteration's difference
};

// Every iteration runs `measured` and `baseline` (each false when it failed,
// or void when it fails only by throwing), in turn first; the iteration's
// time is the measured one (the benchmark uses UseManualTime). False, with
// the benchmark skipped, when a run failed.
template <class Measured, class Baseline>
bool InterleavedRuns(benchmark::State& state, Measured&& measured, Baseline&& baseline,
                     Interleaving& out) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto& run, double& seconds) {
    const auto t = Clock::now();
    bool ok = true;
    if constexpr (std::is_void_v<decltype(run())>)
      run();
    else
      ok = run();
    seconds = std::chrono::duration<double>(Clock::now() - t).count();
    return ok;
  };
  for (auto _ : state) {
    const bool baseFirst = (out.Times.size() & 1) == 0;
    double base = 0, took = 0;
    if ((baseFirst && !timed(baseline, base)) || !timed(measured, took) ||
        (!baseFirst && !timed(baseline, base))) {
      state.SkipWithError("an exchange failed");
      return false;
    }
    state.SetIterationTime(took);
    out.Times.push_back(took);
    out.Bases.push_back(base);
    out.Added.push_back(took - base);
  }
  return !out.Times.empty();
}

}  // namespace quillon::bench
