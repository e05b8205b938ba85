// What one Shtrih exchange costs beyond its wire time: a short command and a
// 30-byte answer through the exchange thread, a real serial port on a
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

#include "driver/common/tech_thread_shtrih.h"
#include "emulators/shtrih/shtrih_server.h"
#include "platform/serial/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quillon;

const Bytes kCommand{0x11, 0x1E, 0x00, 0x00, 0x00};  // status query with its password
constexpr std::size_t kAnswerSize = 30;

class FreePorts final : public IIpcPorts {
 public:
  void RegisterPort(int, const AnsiString&) override {}
  void UnregisterPort(int) override {}
  void CheckPortFree(int) override {}
};

Bytes FrameOf(const Bytes& data) {
  Bytes f{kShtrihSTX, static_cast<std::uint8_t>(data.size())};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(ShtrihCheck(data));
  return f;
}

// Bytes of one exchange on the line: ENQ, NAK; command frame, ACK; answer
// frame, ACK.
const std::size_t kWireBytes = 1 + 1 + (kCommand.size() + 3) + 1 + (kAnswerSize + 3) + 1;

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
    put({kShtrihENQ});
    if (!get(1) || buf[0] != kShtrihNAK) return 0;
    put(frame);
    if (!get(1) || !get(kAnswerSize + 3)) return 0;  // ACK, then the answer frame
    put({kShtrihACK});
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

struct Link {
  std::unique_ptr<TTechThreadShtrih> thread;

  explicit Link(const std::string& path) {
    TCustomTechThread::Options o;
    o.IpcPorts = std::make_shared<FreePorts>();
    o.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(path);
    };
    thread = TCustomTechThread::Create<TTechThreadShtrih>(fiscal::CurrentThreadId(), nullptr,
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

void BM_ShtrihExchange(benchmark::State& state) {
  Bytes answer(kAnswerSize);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x20 + i);
  shtrih_emu::ShtrihServer server;
  server.SetAnswer(kCommand, answer);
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
BENCHMARK(BM_ShtrihExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
