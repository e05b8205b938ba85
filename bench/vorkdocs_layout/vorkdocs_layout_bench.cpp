// Laying out a composed receipt of 200 lines with the default layout: the
// time to measure and place every property, into a register that only counts
// them. On the line each property is one record; share_of_wire is the time
// measured here divided by those records' wire time at 115200 baud.

#include <benchmark/benchmark.h>

#include "component/vorkdocs/vork_layout.h"
#include "emulators/vorkel/vorkel_docs.h"
#include "tests/component/vorkdocs/recording_register.h"

namespace {

using namespace vorkdocs;

constexpr int kLines = 200;

void BM_DefaultLayout200Lines(benchmark::State& state) {
  TVorkSaleReceipt receipt;
  for (int i = 0; i < kLines; ++i) {
    TVorkReceiptItem& item = receipt.Items().Add();
    item.Name = u"Item of the benchmark receipt";
    item.Price = fiscal::Currency::FromUnits(10 + i);
    item.Quantity = 1000 + i;
    item.QuantityDigits = 3;
    item.TaxIndex = i % 5;
    if (i % 3 == 0) {
      auto& adj = item.Adjustments().AddPercentage();
      adj.Name = u"Discount";
      adj.Percent = -500;
    }
  }
  TVorkLayout layout;
  layout.SetDefaultLayout();
  testing::RecordingRegister reg;
  reg.generation = 7;
  reg.keepCalls = false;
  for (auto _ : state) {
    reg.callCount = 0;
    layout.Print(reg, receipt, 0, 0);
  }
  const double wire =
      static_cast<double>(reg.callCount) * vorkel_emu::kDocRecordV03Size * 10.0 / 115200.0;
  state.counters["properties"] = reg.callCount;
  state.counters["wire_us"] = wire * 1e6;
  state.counters["share_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DefaultLayout200Lines);

}  // namespace

BENCHMARK_MAIN();
