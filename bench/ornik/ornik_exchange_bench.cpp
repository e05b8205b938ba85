// What one ORNIK exchange costs beyond its wire time: a short request and a
// 30-byte answer through the exchange thread, a real serial port on a
// pseudo-terminal and a register that answers at once. A pseudo-terminal
// moves bytes without wire time, so the whole measured time is what the
// software adds; the counter added_pct relates it to the wire time of every
// byte of the handshake at 115200 baud (goal: under 2), after taking off what
// the same handshake costs when done by hand on the port (pty_us: the
// pseudo-terminal's own hops, which a real line replaces by its wire time).
//
// A second benchmark measures the CPU the exchange thread uses while the port
// is open and nothing is in progress (goal: none).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/exchange_bench.h"
#include "driver/common/tech_thread_ornik.h"
#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quillon;

Bytes FrameOf(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// The register: ACK to ENQ and to a frame, its answer after the host's EOT.
class QuickRegister {
 public:
  QuickRegister(fiscal::PseudoTerminal& pty, Bytes answer)
      : pty_(pty), answer_(FrameOf(answer)), worker_([this] { Run(); }) {}
  ~QuickRegister() {
    stop_ = true;
    pty_.Wake();
    worker_.join();
  }
  std::size_t BytesSeen() const { return seen_; }
  std::size_t BytesSent() const { return sent_; }

 private:
  void Send(const Bytes& b) {
    pty_.Write(b.data(), b.size());
    sent_ += b.size();
  }
  void Run() {
    std::uint8_t buf[512];
    while (!stop_) {
      const std::size_t n = pty_.Read(buf, sizeof buf, std::chrono::milliseconds(500));
      seen_ += n;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = buf[i];
        if (inFrame_) {
          if (afterEtx_) {
            inFrame_ = afterEtx_ = false;
            Send({kOrnikACK});
          } else if (dle_) {
            dle_ = false;
          } else if (b == kOrnikDLE) {
            dle_ = true;
          } else if (b == kOrnikETX) {
            afterEtx_ = true;
          }
        } else if (b == kOrnikENQ) {
          Send({kOrnikACK});
        } else if (b == kOrnikSTX) {
          inFrame_ = true;
        } else if (b == kOrnikEOT) {
          phase_ = 1;
          Send({kOrnikENQ});
        } else if (b == kOrnikACK) {
          if (phase_ == 1) {
            phase_ = 2;
            Send(answer_);
          } else if (phase_ == 2) {
            phase_ = 0;
            Send({kOrnikEOT});
          }
        }
      }
    }
  }

  fiscal::PseudoTerminal& pty_;
  Bytes answer_;
  bool inFrame_ = false, dle_ = false, afterEtx_ = false;
  int phase_ = 0;
  std::atomic<std::size_t> seen_{0}, sent_{0};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// The same handshake done by hand on the port, byte for byte: what the
// pseudo-terminal itself costs per exchange.
double RawHandshakeSeconds(fiscal::PseudoTerminal& pty, const Bytes& command, int rounds) {
  auto port = fiscal::SerialPort::OpenPath(pty.SlavePath());
  fiscal::CommTimeouts t;
  t.ReadTotalTimeoutConstant = 2000;
  port->SetTimeouts(t);
  const Bytes frame = FrameOf(command);
  std::uint8_t buf[64];
  auto put = [&](const Bytes& b) { port->Write(b.data(), b.size()); };
  auto get = [&](std::size_t n) { return port->Read(buf, n) == n; };
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    put({kOrnikENQ});
    get(1);
    put(frame);
    get(1);
    put({kOrnikEOT});
    get(1);
    put({kOrnikACK});
    get(33);  // STX, 30 bytes, ETX, check
    put({kOrnikACK});
    if (!get(1)) return 0;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

struct Link {
  fiscal::PseudoTerminal pty;
  std::optional<test::TechLink<TTechThreadOrnik>> thread;

  Link() {
    const std::string prefix = "bench" + std::to_string(::getpid()) + "_";
    ::setenv("FISCAL_IPC_PREFIX", prefix.c_str(), 1);
    ::setenv("FISCAL_COM9", pty.SlavePath().c_str(), 1);
    thread.emplace();
    (*thread)->PortNumber = 9;
    (*thread)->BaudIndex = 18;
  }
};

void BM_OrnikExchange(benchmark::State& state) {
  Link link;
  Bytes answer(30);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x20 + i);
  const Bytes command{0x00, 0x00, 0x45};  // password prefix and a status query
  double rawSeconds = 0;
  {
    QuickRegister raw(link.pty, answer);
    rawSeconds = RawHandshakeSeconds(link.pty, command, 200);
  }
  QuickRegister reg(link.pty, answer);
  auto& thread = *link.thread;
  if (!thread.Request(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  std::copy(command.begin(), command.end(), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(command.size());
  thread->WaitResponse = true;

  const double perExchange = bench::TimedExchanges(state, thread, 30);
  thread.Request(fiscal::WM_TECH_CLOSEPORT);
  if (perExchange == 0) return;
  // The bytes the register saw and sent, per exchange.
  const double exchanges = static_cast<double>(state.iterations());
  bench::SetWireCounters(state, perExchange, rawSeconds,
                         static_cast<double>(reg.BytesSeen() + reg.BytesSent()) / exchanges);
}
BENCHMARK(BM_OrnikExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

// CPU time of every thread of the process but the calling one, seconds.
double OtherThreadsCpuSeconds() {
  const std::string self = std::to_string(::gettid());
  double total = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    if (e.path().filename().string() == self) continue;
    std::ifstream in(e.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

void BM_OrnikIdleCpu(benchmark::State& state) {
  Link link;
  auto& thread = *link.thread;
  if (!thread.Request(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const double before = OtherThreadsCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cpu += OtherThreadsCpuSeconds() - before;
  }
  thread.Request(fiscal::WM_TECH_CLOSEPORT);
  state.counters["idle_cpu_us_per_s"] =
      cpu * 1e6 / (0.2 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OrnikIdleCpu)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
