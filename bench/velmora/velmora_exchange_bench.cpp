// What one Vorkel register command costs beyond its wire time: a short command
// and a 30-byte answer through the exchange thread, a real serial port on a
// pseudo-terminal and the register emulator answering at once. A
// pseudo-terminal moves bytes without wire time, so the whole measured time
// is what the software adds; the counter added_pct relates it to the wire
// time of every byte of the exchange at 115200 baud, after taking off what
// the same exchange costs when done by hand on the port against the same
// emulator (pty_us: the pseudo-terminal's and the emulator's own hops, which
// a real line replaces by its wire time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/tech_thread_velmora.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quillon;

const Bytes kCommand{'E', '5', '8', '2', '9', 0x00};  // letter, password, 00h
// The answer: its 15 header bytes and 15 data bytes.
constexpr std::size_t kAnswerData = 15;
constexpr std::size_t kAnswerSize = kVelmoraHeaderSize + kAnswerData;

class FreePorts final : public IIpcPorts {
 public:
  void RegisterPort(int, const AnsiString&) override {}
  void UnregisterPort(int) override {}
  void CheckPortFree(int) override {}
};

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

// Bytes of one exchange on the line: the command frame and the answer frame
// (STX, header and data, two check characters, ETX).
const std::size_t kWireBytes = (kCommand.size() + 4) + (kAnswerSize + 4);

// The same exchange done by hand on the port, byte for byte.
double RawExchangeSeconds(const std::string& path, int rounds) {
  auto port = fiscal::SerialPort::OpenPath(path);
  fiscal::CommTimeouts t;
  t.ReadTotalTimeoutConstant = 2000;
  port->SetTimeouts(t);
  const Bytes frame = FrameOf(kCommand);
  std::uint8_t buf[64];
  auto put = [&](const Bytes& b) { port->Write(b.data(), b.size()); };
  auto get = [&](std::size_t n) { return port->Read(buf, n) == n; };
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    put(frame);
    if (!get(kAnswerSize + 4)) return 0;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

struct Link {
  std::unique_ptr<TTechThreadVelmora> thread;

  explicit Link(const std::string& path) {
    TCustomTechThread::Options o;
    o.IpcPorts = std::make_shared<FreePorts>();
    o.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(path);
    };
    thread = TCustomTechThread::Create<TTechThreadVelmora>(fiscal::CurrentThreadId(), nullptr,
                                                          std::move(o));
    fiscal::ThreadMessage m;
    fiscal::GetMessage(m, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE);
    thread->BaudIndex = 18;
  }
  std::int32_t Request(std::uint32_t msg) {
    fiscal::PostThreadMessage(thread->ThreadId(), msg, fiscal::CurrentThreadId());
    fiscal::ThreadMessage m;
    fiscal::GetMessage(m, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE);
    return thread->ResultCode;
  }
};

void BM_VelmoraExchange(benchmark::State& state) {
  Bytes answer(kAnswerData);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x41 + i);
  vorkel_emu::VorkelServer server;
  server.With([&](vorkel_emu::VorkelEmulator& e) {
    vorkel_emu::Reply reply;
    reply.data.assign(answer.begin(), answer.begin() + kAnswerData);
    e.SetReply('E', reply);
  });
  server.Start();
  const double rawSeconds = RawExchangeSeconds(server.SlavePath(), 1000);
  if (rawSeconds == 0) {
    state.SkipWithError("hand-made exchange failed");
    return;
  }
  Link link(server.SlavePath());
  if (link.Request(fiscal::WM_TECH_OPENPORT) != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  std::copy(kCommand.begin(), kCommand.end(), link.thread->Command.begin());
  link.thread->CommandLength = static_cast<std::int32_t>(kCommand.size());
  link.thread->IntProtocol = kVelmoraCommand;

  std::int64_t exchanges = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (link.Request(fiscal::WM_TECH_EXCHANGE) != 0 ||
        link.thread->AnswerLength != static_cast<std::int32_t>(kAnswerSize)) {
      state.SkipWithError("exchange failed");
      break;
    }
    ++exchanges;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  link.Request(fiscal::WM_TECH_CLOSEPORT);
  server.Stop();
  if (exchanges == 0) return;
  const double wireSeconds = static_cast<double>(kWireBytes) * 10.0 / 115200.0;  // 8N1
  const double perExchange = elapsed.count() / static_cast<double>(exchanges);
  state.counters["wire_bytes"] = static_cast<double>(kWireBytes);
  state.counters["wire_us"] = wireSeconds * 1e6;
  state.counters["pty_us"] = rawSeconds * 1e6;
  state.counters["added_pct"] = 100.0 * (perExchange - rawSeconds) / wireSeconds;
}
BENCHMARK(BM_VelmoraExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
