// What a chunk of 64 bytes costs the main window's byte console, against the
// chunk's wire time at 115200 baud, with the console already holding
// nothing, a quarter of a megabyte or a megabyte: the cost must stay flat
// (only the last line is ever rewritten). Once for the console alone, once
// with the hand-over from the command's thread through the dispatcher (the
// pause after each chunk left out). The memo is brought up to date every
// five chunks, as the console's flush delay does at the line's full rate.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/kalvimo/main_form.h"

namespace {

using kalvimo::TMainForm;
using kalvimo::TMainFormOptions;

constexpr int kChunk = 64;
// The console writes its changes into the memo at most every 30 ms: at the
// line's full rate (a chunk every 5.6 ms) about five chunks a time.
constexpr int kChunksPerFlush = 5;

double ChunkWireSeconds() { return kChunk * 10.0 / 115200.0; }

std::vector<std::uint8_t> Chunk() {
  std::vector<std::uint8_t> bytes(kChunk);
  for (int i = 0; i < kChunk; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

std::unique_ptr<TMainForm> NewForm() {
  TMainFormOptions options;
  options.DataPause = std::chrono::milliseconds(0);
  options.SettingsPath = "/nonexistent/kalvimo-bench.ini";
  return std::make_unique<TMainForm>(options);
}

// Fills the sent-bytes console with `bytes` bytes, 61 at a time so that the
// measured chunks start in the middle of a line.
void Prefill(TMainForm& form, std::int64_t bytes) {
  std::vector<std::uint8_t> chunk(61, 0x41);
  for (std::int64_t done = 0; done < bytes; done += 61) {
    form.WMDataSent(chunk);
    if (done % (61 * kChunksPerFlush) == 0) form.SendConsole().Flush();
  }
  form.SendConsole().Flush();
}

void Report(benchmark::State& state) {
  const double wire = ChunkWireSeconds();
  state.counters["wire_us"] = wire * 1e6;
  state.counters["share_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConsoleChunk(benchmark::State& state) {
  auto form = NewForm();
  Prefill(*form, state.range(0));
  const auto chunk = Chunk();
  int n = 0;
  for (auto _ : state) {
    form->WMDataSent(chunk);
    if (++n % kChunksPerFlush == 0) form->SendConsole().Flush();
  }
  Report(state);
}
BENCHMARK(BM_ConsoleChunk)->Arg(0)->Arg(256 << 10)->Arg(1 << 20)->UseRealTime();

// A sender thread hands one chunk per iteration to the main thread and waits
// for it to be dumped, as the component's data event does.
void BM_ConsoleChunkHandedOver(benchmark::State& state) {
  auto form = NewForm();
  Prefill(*form, state.range(0));
  fiscal::TPOSBgDispatcher& dispatcher = form->BgWorker().SyncDispatcher();
  const auto chunk = Chunk();
  std::mutex m;
  std::condition_variable cv;
  std::int64_t requested = 0;
  std::atomic<std::int64_t> handled{0};
  bool stop = false;
  std::thread sender([&] {
    std::int64_t sent = 0;
    for (;;) {
      {
        std::unique_lock l(m);
        cv.wait(l, [&] { return stop || requested > sent; });
        if (stop) return;
      }
      dispatcher.Send([&] {
        form->WMDataSent(chunk);
        if ((sent + 1) % kChunksPerFlush == 0) form->SendConsole().Flush();
        return std::intptr_t{1};
      });
      ++sent;
      handled = sent;
      dispatcher.Wake();
    }
  });
  for (auto _ : state) {
    std::int64_t want;
    {
      std::lock_guard g(m);
      want = ++requested;
    }
    cv.notify_one();
    if (!dispatcher.ServeUntil([&] { return handled.load() >= want; }, std::chrono::seconds(5))) {
      state.SkipWithError("the chunk was not handed over");
      break;
    }
  }
  {
    std::lock_guard g(m);
    stop = true;
  }
  cv.notify_one();
  sender.join();
  Report(state);
}
BENCHMARK(BM_ConsoleChunkHandedOver)->Arg(0)->Arg(1 << 20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string home = (std::filesystem::temp_directory_path() / "kalvimo-bench").string();
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::setenv("FISCAL_REGISTRY_DIR", (home + "/registry").c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
