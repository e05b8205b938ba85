// One request and its reply through a pseudo-terminal against an emulator that
// answers at once. On a real line the same bytes take their wire time; the
// time measured here is what the software adds on top of it.

#include <benchmark/benchmark.h>

#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace {

class BenchFPrt : public vorkfprt::TVorkelFPrt {
 public:
  using TVorkelFPrt::RunCommand;
};

// Seconds the bytes take on the line at 115200 baud, 10 bits a byte.
double WireSeconds(std::size_t bytes) { return static_cast<double>(bytes) * 10.0 / 115200.0; }

void Exchange(benchmark::State& state, std::size_t replyData) {
  vorkel_emu::VorkelServer server;
  server.With([&](vorkel_emu::VorkelEmulator& e) {
    e.SetReply('E', {0, 0, 0, vorkel_emu::Bytes(replyData, 'A')});
  });
  server.Start();
  BenchFPrt fprt;
  fprt.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  fprt.OpenPort();
  std::vector<std::uint8_t> reply(replyData);
  for (auto _ : state) {
    fprt.RunCommand([&] {
      fprt.TransferIn('E', vorkfprt::mctInternal, reply.data(), static_cast<int>(replyData));
    });
  }
  // Request: STX, letter, password, 0x00, check, ETX. Reply: STX, header, data, check, ETX.
  const std::size_t bytes = 10 + 1 + vorkfprt::kReplyHeaderSize + replyData + 3;
  const double wire = WireSeconds(bytes);
  state.counters["wire_us"] = wire * 1e6;
  state.counters["overhead_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fprt.ClosePort(true);
  server.Stop();
}

// Open (port set-up, identification, status) and Close of a register of the
// newest generation; Close sends nothing.
void BM_OpenAndClose(benchmark::State& state) {
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile(vorkel_emu::DefaultProfileName()));
  server.Start();
  vorkfprt::TVorkelFPrt fprt;
  fprt.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  for (auto _ : state) {
    fprt.Open();
    fprt.Close();
  }
  const std::size_t bytes = 10 + 1 + vorkfprt::kReplyHeaderSize + 101 + 3;
  const double wire = WireSeconds(bytes);
  state.counters["wire_us"] = wire * 1e6;
  state.counters["overhead_of_wire"] = benchmark::Counter(
      wire, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  server.Stop();
}

// overhead_of_wire: time per exchange divided by the wire time of its bytes.
void BM_ShortCommand(benchmark::State& state) { Exchange(state, 0); }
void BM_IdentificationReply(benchmark::State& state) { Exchange(state, 101); }

BENCHMARK(BM_ShortCommand)->UseRealTime();
BENCHMARK(BM_IdentificationReply)->UseRealTime();
BENCHMARK(BM_OpenAndClose)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
