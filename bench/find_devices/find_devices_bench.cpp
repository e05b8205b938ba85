// The device search over two silent lines (pseudo-terminals that nobody
// answers on) with every protocol and speed checked, against the sum of the
// time-outs its attempts must wait: each attempt of ORNIK 1.x, ORNIK 2.x and
// Shtrih waits the acknowledge time-out once (100 ms, one enquiry), each
// Velmora attempt its answer time-out (250 ms). added_pct is what the search
// takes beyond that sum, as a share of it (goal: under 5). The exchanges are
// counted in the exchange log, which must hold one per attempt.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/forms/find_devices.h"
#include "platform/serial/pseudo_terminal.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quillon;

constexpr int kPorts = 2;
constexpr int kSpeeds = std::size(kAllowedBaudRates);
// Attempts per combination: two built-in passwords, the user's own, none.
constexpr int kTries = 4;
// The wait of one failing attempt of protocols 0..3.
constexpr double kAttemptMs[] = {kFindAckTimeout * kFindEnqCount, kFindAckTimeout* kFindEnqCount,
                                 kFindEnqTimeout, kFindAckTimeout* kFindEnqCount};

// A pseudo-terminal whose output is read and dropped, so that the driver's
// writes never wait for room.
class SilentLine {
 public:
  SilentLine()
      : drain_([this] {
          char buf[256];
          while (!stop_) pty_.Read(buf, sizeof buf, std::chrono::milliseconds(-1));
        }) {}
  ~SilentLine() {
    stop_ = true;
    pty_.Wake();
    drain_.join();
  }
  const std::string& Path() const { return pty_.SlavePath(); }

 private:
  fiscal::PseudoTerminal pty_;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

int CountLines(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

void BM_SearchOfTwoSilentPorts(benchmark::State& state) {
  const fiscal::test::TempDir dir("find_bench");
  const fiscal::test::ScopedEnv registry("FISCAL_REGISTRY_DIR", dir.String());
  SilentLine lines[kPorts];
  std::vector<std::unique_ptr<fiscal::test::ScopedEnv>> ports;
  for (int n = 1; n <= 32; ++n) {
    const std::string path =
        n <= kPorts ? lines[n - 1].Path() : dir.String() + "/absent" + std::to_string(n);
    ports.push_back(
        std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(n), path));
  }
  const std::string log = (dir.Path() / "log.txt").string();
  fiscal::ScriptedUiServices ui;
  const fiscal::ScopedUiServices scopedUi(ui);
  const test::ScopedServerObject server(log);
  {
    const Variant driver = Variant::Dispatch(TQlinM45::Create().As<automation::IDispatch>().Get());
    const TDriverVariant calls(driver);
    calls.Put(u"AccessPassword", Variant::Int32(2706));
    calls.Internal()->GetLocalServer()->SetLogEnabled(true);
    calls.Internal()->GetLogicalDevices()->SetLowLevelLogEnabled(true);
    TfrmFind form(driver);
    form.FormShow();
    if (form.lvPortNumber->count() != kPorts) state.SkipWithError("the two lines do not open");
    double timeouts = 0;
    for (int p = 0; p < 4; ++p) timeouts += kPorts * kSpeeds * kTries * kAttemptMs[p];
    const int exchangesBefore = CountLines(log, "Начало обмена");
    double seconds = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      form.btnStart->click();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double exchanges = (CountLines(log, "Начало обмена") - exchangesBefore) / iterations;
    if (exchanges != 4 * kPorts * kSpeeds * kTries)
      state.SkipWithError("not one exchange per attempt");
    state.counters["exchanges"] = exchanges;
    state.counters["timeouts_us"] = timeouts * 1000;
    state.counters["added_pct"] = 100.0 * (seconds / iterations * 1000 - timeouts) / timeouts;
    state.counters["goal_pct"] = 5;
  }
}
BENCHMARK(BM_SearchOfTwoSilentPorts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
