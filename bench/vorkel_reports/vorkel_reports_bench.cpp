// A non-fiscal document of 40 lines (PrintNonFiscal with Open and Close)
// through a pseudo-terminal against an emulator that answers at once, under
// each link protocol. On a real line the bytes take their wire time; the time
// measured here is what the software adds on top of it. Under BS every text
// byte waits for its ACK, so the wire time counts each byte and its answer.

#include <benchmark/benchmark.h>

#include <string>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace {

constexpr int kLines = 40;
constexpr std::size_t kLineChars = 36;  // and the line feed

// Seconds the bytes take on the line at 115200 baud, 10 bits a byte.
double WireSeconds(std::size_t bytes) { return static_cast<double>(bytes) * 10.0 / 115200.0; }

void PrintDocument(benchmark::State& state, vorkel_emu::LinkProtocol protocol) {
  vorkel_emu::Profile profile = *vorkel_emu::FindProfile("TdK");
  profile.UseProtocol(protocol);
  vorkel_emu::VorkelServer server(profile);
  server.Start();
  vorkfprt::TVorkelFPrt fprt;
  fprt.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  fprt.Open();

  std::u16string text;
  for (int i = 0; i < kLines; ++i) text += std::u16string(kLineChars, u'A' + i % 26) + u"\\0A";
  for (auto _ : state) fprt.PrintNonFiscal(text, true, true);

  // The opening frame and its reply, the text with ESC ESC, the final reply.
  const std::size_t frame = 10, reply = 1 + vorkfprt::kReplyHeaderSize + 3;
  const std::size_t stream = kLines * (kLineChars + 1) + 2;
  const std::size_t acks = protocol == vorkel_emu::LinkProtocol::kBS ? stream - 1 : 0;
  const double wire = WireSeconds(frame + reply + stream + acks + reply);
  state.counters["wire_us"] = wire * 1e6;
  state.counters["overhead_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fprt.Close();
  server.Stop();
}

void BM_NonFiscal40LinesBS(benchmark::State& state) {
  PrintDocument(state, vorkel_emu::LinkProtocol::kBS);
}
void BM_NonFiscal40LinesXonXoff(benchmark::State& state) {
  PrintDocument(state, vorkel_emu::LinkProtocol::kXonXoff);
}

BENCHMARK(BM_NonFiscal40LinesBS)->UseRealTime();
BENCHMARK(BM_NonFiscal40LinesXonXoff)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
