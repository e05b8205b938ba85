// What one Vorkel register command costs beyond the bare line: a short
// command and a 30-byte answer through the exchange thread on a real serial
// port on a pseudo-terminal, against a register that answers by script at
// once (the bytes the register emulator gives), each exchange next to the
// bare exchange of the same bytes (see bench/support/exchange_bench.h; goal:
// under 2 per cent of the wire time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/exchange_bench.h"
#include "driver/common/tech_thread_velmora.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace {

using quillon::bench::Bytes;
using namespace quillon;

const Bytes kCommand{'E', '5', '8', '2', '9', 0x00};  // letter, password, 00h
// The answer: its 15 header bytes and 15 data bytes.
constexpr std::size_t kAnswerData = 15;
constexpr std::size_t kAnswerSize = kVelmoraHeaderSize + kAnswerData;

Bytes FrameOf(const Bytes& command) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint8_t sum = 0;
  for (std::uint8_t b : command) sum = static_cast<std::uint8_t>(sum + b);
  Bytes f{kVelmoraSTX};
  f.insert(f.end(), command.begin(), command.end());
  f.push_back(static_cast<std::uint8_t>(kHex[sum >> 4]));
  f.push_back(static_cast<std::uint8_t>(kHex[sum & 0x0F]));
  f.push_back(kVelmoraETX);
  return f;
}

// One exchange on the line as the emulator answers it: the command frame and
// the answer frame (STX, header and data, two check characters, ETX).
bench::LineScript Script() {
  Bytes answer(kAnswerData);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x41 + i);
  vorkel_emu::VorkelServer server;
  server.With([&](vorkel_emu::VorkelEmulator& e) {
    vorkel_emu::Reply reply;
    reply.data.assign(answer.begin(), answer.begin() + kAnswerData);
    e.SetReply('E', reply);
  });
  server.Start();
  auto script = bench::RecordedScript(server.SlavePath(), {{FrameOf(kCommand), kAnswerSize + 4}});
  server.Stop();
  return script;
}

const bench::ExchangeRequest kRequest{
    .Command = kCommand, .IntProtocol = kVelmoraCommand, .AnswerLength = kAnswerSize};

// The exchange thread driven as its own caller drives it.
void BM_VelmoraExchange(benchmark::State& state) {
  bench::ThreadExchanges<TTechThreadVelmora>(state, Script(), kRequest);
}
BENCHMARK(BM_VelmoraExchange)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The line protocol alone, run on the calling thread: what the exchange
// costs without the hand-overs to the thread and back.
void BM_VelmoraExchangeOnCaller(benchmark::State& state) {
  bench::OnCallerExchanges<TTechThreadVelmora>(state, Script(), kRequest);
}
BENCHMARK(BM_VelmoraExchangeOnCaller)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// The same through the server object, as a driver makes it.
void BM_VelmoraExchangeThroughObject(benchmark::State& state) {
  bench::ObjectExchanges(state, Script(), kKvProtocolVorkel, kRequest);
}
BENCHMARK(BM_VelmoraExchangeThroughObject)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
