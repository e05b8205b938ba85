#pragma once
// The common part of the exchange-thread benchmarks: the thread on a port
// path, the timed exchanges as a benchmark's iterations, and the counters
// that relate the time to the exchange's wire time at 115200 baud.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/common/tech_thread_link.h"

namespace quillon::bench {

// A thread of class T whose port is the device `path`, at 115200 baud.
template <class T>
test::TechLink<T> LinkOnPath(const std::string& path) {
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(path);
  };
  test::TechLink<T> link(std::move(o));
  link->BaudIndex = 18;
  return link;
}

// Runs the thread's command as the benchmark's iterations; the seconds per
// exchange, or 0 when one failed or gave an answer of another length.
template <class T>
double TimedExchanges(benchmark::State& state, test::TechLink<T>& link,
                      std::int32_t answerLength) {
  std::int64_t exchanges = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!link.Request(fiscal::WM_TECH_EXCHANGE) || link->ResultCode != 0 ||
        link->AnswerLength != answerLength) {
      state.SkipWithError("exchange failed");
      return 0;
    }
    ++exchanges;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return exchanges == 0 ? 0 : elapsed.count() / static_cast<double>(exchanges);
}

// wire_us: the exchange's bytes at 115200 baud (8N1); pty_us: the same
// exchange done by hand on the pseudo-terminal; added_pct: the time beyond
// the hand-made exchange against the wire time.
inline void SetWireCounters(benchmark::State& state, double perExchange, double rawSeconds,
                            double wireBytes) {
  const double wireSeconds = wireBytes * 10.0 / 115200.0;
  state.counters["wire_bytes"] = wireBytes;
  state.counters["wire_us"] = wireSeconds * 1e6;
  state.counters["pty_us"] = rawSeconds * 1e6;
  state.counters["added_pct"] = 100.0 * (perExchange - rawSeconds) / wireSeconds;
}

}  // namespace quillon::bench
