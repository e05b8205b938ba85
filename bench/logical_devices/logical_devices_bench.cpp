// Loading and saving the full list of logical devices (99, each with a
// protected access password), as the driver does when its first automation
// object starts and its last one ends. The store is a fresh folder under
// $TMPDIR: a save's time includes the flush of its file system.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "driver/protocols/quillon_logical_devices.h"

namespace {

class Store {
 public:
  Store() {
    std::string templ = (std::filesystem::temp_directory_path() / "benchdev.XXXXXX").string();
    if (::mkdtemp(templ.data())) dir_ = templ;
    ::setenv("FISCAL_REGISTRY_DIR", dir_.c_str(), 1);
  }
  ~Store() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    ::unsetenv("FISCAL_REGISTRY_DIR");
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

 private:
  std::string dir_;
};

void Fill(quillon::TLogicalDevices& list) {
  for (std::int32_t n = 1; n <= quillon::kMaxDeviceNumber; ++n) {
    quillon::TLogicalDevice& d = list.CreateDevice();
    d.SetName("Касса " + std::to_string(n));
    d.SetMachineName(n % 3 ? "" : "pos-server-" + std::to_string(n));
    d.SetCommN(n % 32 + 1);
    d.SetBaudRate(static_cast<std::uint8_t>(n % 19));
    d.SetProtocol(static_cast<std::uint8_t>(n % 4));
    d.SetAccessPassword(n * 101 % 10000);
  }
}

void BM_Load99Devices(benchmark::State& state) {
  Store store;
  {
    quillon::TLogicalDevices list(nullptr);
    Fill(list);
    list.Save();
  }
  for (auto _ : state) {
    quillon::TLogicalDevices list(nullptr);
    list.Load();
    if (list.GetCount() != quillon::kMaxDeviceNumber) state.SkipWithError("lost devices");
  }
}
BENCHMARK(BM_Load99Devices)->Unit(benchmark::kMillisecond);

void BM_Save99Devices(benchmark::State& state) {
  Store store;
  quillon::TLogicalDevices list(nullptr);
  Fill(list);
  list.Save();
  for (auto _ : state) list.Save();
}
BENCHMARK(BM_Save99Devices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
