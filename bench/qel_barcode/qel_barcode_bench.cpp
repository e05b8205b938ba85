// What drawing a barcode costs against sending it: an EAN-13 with its text
// at module width 3, as the ORNIK 2.x barcode printing makes it (bar height
// 1, so the register gets row 0 and the text rows). The counter gen_pct
// relates the time of one Generate to the wire time of the dot lines it
// yields at 115200 baud (8N1), counting only the lines' data bytes, so the
// true share is smaller still (goal: under 1).

#include <benchmark/benchmark.h>

#include <chrono>

#include "driver/common/qel_generate_barcode.h"

namespace {

using namespace quillon;

void BM_Ean13WithTextAtScale3(benchmark::State& state) {
  std::int64_t lineBytes = 0;
  const auto start = std::chrono::steady_clock::now();
  std::int64_t runs = 0;
  for (auto _ : state) {
    TQelGenerateBarcode b;
    b.SetSymbology(kSymbologyEanUpc);
    b.SetBarHeight(1);
    b.SetShowText(true);
    b.SetCodeHasCheckDigit(true);
    b.SetCode("4006381333931");
    b.SetScale(3);
    b.Generate();
    lineBytes = static_cast<std::int64_t>(b.BarBitmap().RowBytes()) * b.GetHeight();
    benchmark::DoNotOptimize(b.BarBitmap().ScanLine(0));
    ++runs;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double wireSeconds = static_cast<double>(lineBytes) * 10.0 / 115200.0;
  state.counters["line_bytes"] = static_cast<double>(lineBytes);
  state.counters["wire_us"] = wireSeconds * 1e6;
  state.counters["gen_pct"] =
      runs == 0 ? 0 : 100.0 * elapsed.count() / static_cast<double>(runs) / wireSeconds;
}
BENCHMARK(BM_Ean13WithTextAtScale3);

}  // namespace

BENCHMARK_MAIN();
