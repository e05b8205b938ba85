// What the equipment server adds to one ORNIK exchange: the same short
// request and answer against the register emulator on a pseudo-terminal,
// through the server object in this process, through a server on a Unix
// socket and through one over TLS on the loopback interface. The servers run
// in this process on a thread of their own; the client side is the real link.
//
// Each exchange is timed; added_us is the time beyond the in-process object
// measured in the same run (goal: under 300). The WithResult variants are a
// driver's exchange: SERun, then ERResult as its error check does.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <kj/async-io.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/common/quillsrv_object.h"
#include "driver/remote/quillsrv_link.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/support/quillsrv_certificates.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quillon;
using ornik_emu::Bytes;

constexpr int kCom = 9;
const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

// The register, its port and the process's own shared-memory names.
struct Register {
  ornik_emu::OrnikServer emulator;
  Register() {
    const std::string prefix = "benchq" + std::to_string(::getpid()) + "_";
    ::setenv("FISCAL_IPC_PREFIX", prefix.c_str(), 1);
    ::setenv(("FISCAL_COM" + std::to_string(kCom)).c_str(), emulator.SlavePath().c_str(), 1);
    emulator.SetAnswer(kCommand, kAnswer);
    emulator.Start();
  }
};

bool OpenPort(IKvExecutive& object) {
  auto& port = dynamic_cast<IKvPortConnect&>(object);
  port.SetPCProtocol(kKvProtocolOrnik2);
  port.SetPCBaudRate(18);
  port.SetPCCommNumber(kCom);
  port.SetPCConnected(true);
  return dynamic_cast<IKvError&>(object).ERResult() == 0;
}

// Seconds per exchange over `rounds` exchanges; 0 when one failed.
double ExchangeSeconds(IKvExecutive& object, int rounds) {
  std::vector<std::uint8_t> answer;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    object.SERun(kCommand, answer, true, 0, {}, {});
    if (answer != kAnswer) return 0;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / rounds;
}

// The in-process object's time per exchange on the same register.
double InProcessSeconds(int rounds) {
  auto object = TQuillsrv45::Create();
  if (!OpenPort(*object)) return 0;
  ExchangeSeconds(*object, 20);  // warm-up
  const double s = ExchangeSeconds(*object, rounds);
  object->SetPCConnected(false);
  return s;
}

// Runs the exchanges through `object` as the benchmark's iterations; with
// `readResult` each is followed by ERResult.
void RunExchanges(benchmark::State& state, IKvExecutive& object, double baseline,
                  bool readResult = false) {
  if (!OpenPort(object)) {
    state.SkipWithError("port did not open");
    return;
  }
  auto& error = dynamic_cast<IKvError&>(object);
  std::vector<std::uint8_t> answer;
  std::int64_t exchanges = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    object.SERun(kCommand, answer, true, 0, {}, {});
    if (answer != kAnswer || (readResult && error.ERResult() != 0)) {
      state.SkipWithError("exchange failed");
      break;
    }
    ++exchanges;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  dynamic_cast<IKvPortConnect&>(object).SetPCConnected(false);
  if (exchanges == 0) return;
  const double perExchange = elapsed.count() / static_cast<double>(exchanges);
  state.counters["exchange_us"] = perExchange * 1e6;
  if (baseline > 0) {
    state.counters["in_process_us"] = baseline * 1e6;
    state.counters["added_us"] = (perExchange - baseline) * 1e6;
  }
}

// A server on its own thread for the length of a benchmark.
class ServerThread {
 public:
  explicit ServerThread(TQuillsrvServerConfig config)
      : server_(std::move(config)), thread_([this] {
          try {
            server_.Run();
          } catch (const std::exception& e) {
            std::fprintf(stderr, "server: %s\n", e.what());
          }
        }) {
    server_.WaitListening();
  }
  ~ServerThread() {
    server_.Stop();
    thread_.join();
  }
  TQuillsrvServer& Server() { return server_; }

 private:
  TQuillsrvServer server_;
  std::thread thread_;
};

void BM_QuillsrvInProcess(benchmark::State& state) {
  Register reg;
  auto object = TQuillsrv45::Create();
  RunExchanges(state, *object, 0);
}
BENCHMARK(BM_QuillsrvInProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The in-process object driven from a thread of its own, each exchange
// handed to it and its end handed back: the thread hand-overs of a server
// without its RPC, to tell the two costs apart.
void BM_QuillsrvInProcessFromWorker(benchmark::State& state) {
  Register reg;
  auto object = TQuillsrv45::Create();
  std::mutex mutex;
  std::condition_variable wake;
  int asked = 0, done = 0;
  bool quit = false, opened = false;
  std::vector<std::uint8_t> answer;
  std::thread worker([&] {
    opened = OpenPort(*object);
    std::unique_lock lock(mutex);
    for (;;) {
      ++done;
      wake.notify_all();
      wake.wait(lock, [&] { return quit || asked > done - 1; });
      if (quit) break;
      lock.unlock();
      object->SERun(kCommand, answer, true, 0, {}, {});
      lock.lock();
    }
    object->SetPCConnected(false);
  });
  {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return done == 1; });
  }
  if (!opened) state.SkipWithError("port did not open");
  for (auto _ : state) {
    if (!opened) break;
    std::unique_lock lock(mutex);
    ++asked;
    wake.notify_all();
    wake.wait(lock, [&] { return done == asked + 1; });
    if (answer != kAnswer) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  {
    std::lock_guard lock(mutex);
    quit = true;
  }
  wake.notify_all();
  worker.join();
}
BENCHMARK(BM_QuillsrvInProcessFromWorker)->UseRealTime()->Unit(benchmark::kMicrosecond);

void UnixSocketExchanges(benchmark::State& state, bool readResult) {
  Register reg;
  const double baseline = InProcessSeconds(200);
  fiscal::test::TempDir dir("bench-quillsrv");
  TQuillsrvServerConfig config;
  config.SocketPath = (dir.Path() / "quillsrv.sock").string();
  ServerThread server(config);
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = config.SocketPath;
  auto object = ConnectQuillsrv(endpoint);
  RunExchanges(state, *object, baseline, readResult);
}

void BM_QuillsrvUnixSocket(benchmark::State& state) { UnixSocketExchanges(state, false); }
BENCHMARK(BM_QuillsrvUnixSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_QuillsrvUnixSocketWithResult(benchmark::State& state) { UnixSocketExchanges(state, true); }
BENCHMARK(BM_QuillsrvUnixSocketWithResult)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One call that does not reach the exchange thread: the link's own round trip
// (a getter: the outcome itself comes with the replies, without a call).
void BM_QuillsrvUnixSocketCall(benchmark::State& state) {
  fiscal::test::TempDir dir("bench-quillsrv");
  TQuillsrvServerConfig config;
  config.SocketPath = (dir.Path() / "quillsrv.sock").string();
  ServerThread server(config);
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = config.SocketPath;
  auto object = ConnectQuillsrv(endpoint);
  auto port = QueryKv<IKvPortConnect>(object);
  for (auto _ : state) benchmark::DoNotOptimize(port->PCProtocol());
}
BENCHMARK(BM_QuillsrvUnixSocketCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What one hand-over to a thread running a kj event loop and back costs (the
// client link thread's hop, without any RPC): a no-op executeSync.
void BM_QuillsrvLinkThreadHop(benchmark::State& state) {
  std::promise<kj::Own<const kj::Executor>> started;
  auto executor = started.get_future();
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> stop;
  std::thread loop([&] {
    auto io = kj::setupAsyncIo();
    auto done = kj::newPromiseAndCrossThreadFulfiller<void>();
    stop = kj::mv(done.fulfiller);
    started.set_value(kj::getCurrentThreadExecutor().addRef());
    done.promise.wait(io.waitScope);
  });
  const auto link = executor.get();
  for (auto _ : state) link->executeSync([] {});
  stop->fulfill();
  loop.join();
}
BENCHMARK(BM_QuillsrvLinkThreadHop)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_QuillsrvLoopbackTls(benchmark::State& state) {
  Register reg;
  const double baseline = InProcessSeconds(200);
  fiscal::test::TempDir dir("bench-quillsrv");
  quillsrv_test::MakeCertificates(dir.Path());
  const std::string d = dir.String();
  TQuillsrvServerConfig config;
  config.TcpAddress = "127.0.0.1:0";
  config.CertificateFile = d + "/server.pem";
  config.KeyFile = d + "/server.key";
  config.ClientAuthorityFile = d + "/ca.pem";
  ServerThread server(config);
  TQuillsrvEndpoint endpoint;
  endpoint.Kind = TQuillsrvEndpoint::TKind::Tls;
  endpoint.Host = "localhost";
  endpoint.Port = server.Server().WaitTcpPort();
  endpoint.CertificateFile = d + "/client.pem";
  endpoint.KeyFile = d + "/client.key";
  endpoint.AuthorityFile = d + "/ca.pem";
  auto object = ConnectQuillsrv(endpoint);
  RunExchanges(state, *object, baseline);
}
BENCHMARK(BM_QuillsrvLoopbackTls)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
