// A property read as 1C makes it (FindProp by the 1C name, then GetPropVal
// through the object's own dispatch and result convention) against the wire
// time of one status exchange of an ORNIK 2.x register at 115200 baud: the
// request frame, its answer of the status reply and the handshake bytes.
// share_pct is the read's time as a share of that wire time (goal: under 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "driver/automation/quillon_object.h"
#include "tests/support/fake_server_object.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quillon;

// ENQ/ACK before the request, ACK/EOT after the answer; request frame of the
// status command behind the access password; answer frame of 30 status bytes.
constexpr double kHandshakeBytes = 4;
constexpr double kRequestBytes = 8;
constexpr double kAnswerBytes = 30 + 6;
constexpr double kBitsPerByte = 10;  // start, eight data bits, stop
constexpr double kWireSeconds =
    (kHandshakeBytes + kRequestBytes + kAnswerBytes) * kBitsPerByte / 115200.0;

void BM_PropertyReadBy1CName(benchmark::State& state) {
  const fiscal::test::TempDir dir("qlin_bench");
  const fiscal::test::ScopedEnv registry("FISCAL_REGISTRY_DIR", dir.String());
  const auto server = std::make_shared<test::TFakeServerObject>();
  SetLocalServerFactories([&] { return server; }, [&](const AnsiString&) { return server; });
  {
    const auto ext = TQlinM45::Create().As<onec::ILanguageExtender>();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      std::int32_t n = -1;
      ext->FindProp(u"НомерПорта", &n);
      Variant v;
      ext->GetPropVal(n, &v);
      benchmark::DoNotOptimize(v);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["share_pct"] =
        100.0 * elapsed.count() / static_cast<double>(state.iterations()) / kWireSeconds;
  }
  SetLocalServerFactories({}, {});
}
BENCHMARK(BM_PropertyReadBy1CName);

}  // namespace

BENCHMARK_MAIN();
