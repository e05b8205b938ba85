// A device task's hand-over through the window's handlers: queued, started
// (caption lines, the component handed over), run, completed (success line,
// result lines, request count), compared with the wire time of the shortest
// register exchange at 115200 baud. The operation itself does nothing, so
// the figure is what the framework adds to every command.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "service/kalvimo/kalvimo_task_handlers.h"
#include "service/kalvimo/vorkel_task.h"

namespace {

using kalvimo::IKalvimoConsole;
using kalvimo::TVorkelTask;
using kalvimo::WideString;

// Request (STX, letter, password, 0x00, check, ETX) and a reply without data,
// 10 bits a byte.
double ShortestExchangeWireSeconds() {
  return static_cast<double>(10 + 1 + vorkfprt::kReplyHeaderSize + 3) * 10.0 / 115200.0;
}

// Keeps what it is told in the least a window would: a count of lines.
class CountingConsole : public IKalvimoConsole {
 public:
  void AddInfoLine(const WideString& text, int) override { chars += text.size(); }
  void AddByteConsoleCaption(std::string_view caption) override { chars += caption.size(); }
  void ResetByteCounts() override {}
  void ScrollConsolesToEnd() override {}
  bool TakeStatusChanged() override { return false; }
  void UpdateStatusList() override {}
  void UpdateRequestCount(int) override {}
  std::size_t chars = 0;
};

// An operation that does nothing and shows one result line.
class EmptyTask : public TVorkelTask {
 public:
  explicit EmptyTask(std::atomic<int>& done) : done_(done) {
    SetCaption(u"Информация о версии ПО");
    OnComplete = [this](TVorkelTask&) { ++done_; };
  }
  void Operate() override {}
  void ShowResult(IKalvimoConsole& console) override {
    console.AddInfoLine(u"Версия ПО:                      \"1.07\"", kalvimo::kIconNone);
  }

 private:
  std::atomic<int>& done_;
};

void BM_DeviceTaskHandOver(benchmark::State& state) {
  TVorkelTask::SetPause([](std::chrono::milliseconds) {});
  vorkfprt::TVorkelFPrt component;  // not connected: no status query follows
  fiscal::TPOSBgWorker worker;
  CountingConsole console;
  kalvimo::TKalvimoTaskHandlers handlers(console, worker, component);
  handlers.Attach();
  worker.SetActive(true);
  std::atomic<int> done{0};
  int expected = 0;
  for (auto _ : state) {
    worker.AddTask(new EmptyTask(done));
    ++expected;
    if (!worker.SyncDispatcher().ServeUntil([&] { return done == expected; },
                                            std::chrono::seconds(5))) {
      state.SkipWithError("task never completed");
      break;
    }
  }
  worker.SetActive(false);
  TVorkelTask::SetPause({});
  const double wire = ShortestExchangeWireSeconds();
  state.counters["wire_us"] = wire * 1e6;
  state.counters["share_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(console.chars);
}
BENCHMARK(BM_DeviceTaskHandOver)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
