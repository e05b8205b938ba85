// What the equipment server adds to one ORNIK exchange: the same short
// request and answer against the register emulator on a pseudo-terminal,
// through the server object in this process and through a server on a Unix
// socket or over TLS on the loopback interface: the real program as a
// process of its own, and the server on a thread of this process. The client
// side is the real link.
//
// Every iteration times one exchange through the server and one through an
// in-process object on a second emulator, in turn first, so that the
// baseline moves with the machine's load; added_us is the median of their
// differences (goal: under 150 for the program on the Unix socket). The
// WithResult variants are a driver's exchange: SERun, then ERResult as its
// error check does. A getter, which reaches no exchange thread, is set
// against a bare round trip of the same bytes on a Unix socket between two
// processes (goal: under twice that).

#include <benchmark/benchmark.h>
#include <kj/async-io.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/exchange_bench.h"
#include "driver/common/quillsrv_object.h"
#include "driver/remote/quillsrv_link.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/server/quillsrv_process.h"
#include "tests/support/quillsrv_certificates.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quillon;
using ornik_emu::Bytes;

constexpr int kCom = 9;        // the server's register
constexpr int kLocalCom = 10;  // the in-process object's register
const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

// The process's own shared-memory names, and registry and state folders of
// its own for a server program it starts.
struct Environment {
  fiscal::test::TempDir dir{"bench-quillsrv"};
  fiscal::test::ScopedEnv prefix{"FISCAL_IPC_PREFIX", "benchq" + std::to_string(::getpid()) + "_"};
  fiscal::test::ScopedEnv registry{"FISCAL_REGISTRY_DIR", (dir.Path() / "registry").string()};
  fiscal::test::ScopedEnv state{"XDG_STATE_HOME", (dir.Path() / "state").string()};
};

// A register on COM `com`.
struct Register {
  ornik_emu::OrnikServer emulator;
  explicit Register(int com = kCom) {
    ::setenv(("FISCAL_COM" + std::to_string(com)).c_str(), emulator.SlavePath().c_str(), 1);
    emulator.SetAnswer(kCommand, kAnswer);
    emulator.Start();
  }
};

bool OpenPort(IKvExecutive& object, int com = kCom) {
  auto& port = dynamic_cast<IKvPortConnect&>(object);
  port.SetPCProtocol(kKvProtocolOrnik2);
  port.SetPCBaudRate(18);
  port.SetPCCommNumber(com);
  port.SetPCConnected(true);
  return dynamic_cast<IKvError&>(object).ERResult() == 0;
}

// One exchange through `object`; false when it failed. With `readResult`
// followed by ERResult.
bool Exchange(IKvExecutive& object, bool readResult = false) {
  static thread_local std::vector<std::uint8_t> answer;
  object.SERun(kCommand, answer, true, 0, {}, {});
  return answer == kAnswer && (!readResult || dynamic_cast<IKvError&>(object).ERResult() == 0);
}

// `measured` next to `baseline` in every iteration. Counters, medians of the
// iterations: time_us, `baselineName`_us, added_us (of each iteration's
// difference) and ratio (time over baseline).
template <class Measured, class Baseline>
void Interleaved(benchmark::State& state, Measured&& measured, Baseline&& baseline,
                 const char* baselineName) {
  bench::Interleaving runs;
  if (!bench::InterleavedRuns(state, measured, baseline, runs)) return;
  const double time = bench::Median(runs.Times);
  const double base = bench::Median(runs.Bases);
  state.counters["time_us"] = time * 1e6;
  state.counters[std::string(baselineName) + "_us"] = base * 1e6;
  state.counters["added_us"] = bench::Median(runs.Added) * 1e6;
  state.counters["ratio"] = base > 0 ? time / base : 0;
}

// Exchanges through `object` (its register on kCom), each next to one
// through an in-process object on a register of its own; `exchange`, when
// given, runs the measured one instead.
void ExchangesAgainstInProcess(benchmark::State& state, IKvExecutive& object,
                               bool readResult = false, double goalUs = 0,
                               std::function<bool(bool)> exchange = nullptr) {
  Register local(kLocalCom);
  auto inProcess = TQuillsrv45::Create();
  if (!OpenPort(object) || !OpenPort(*inProcess, kLocalCom))
    return state.SkipWithError("port did not open");
  if (!exchange) exchange = [&](bool r) { return Exchange(object, r); };
  Interleaved(
      state, [&] { return exchange(readResult); }, [&] { return Exchange(*inProcess, readResult); },
      "in_process");
  dynamic_cast<IKvPortConnect&>(object).SetPCConnected(false);
  inProcess->SetPCConnected(false);
  if (goalUs > 0) state.counters["goal_us"] = goalUs;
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
  Environment env;
  Register reg;
  auto object = TQuillsrv45::Create();
  if (!OpenPort(*object)) return state.SkipWithError("port did not open");
  for (auto _ : state)
    if (!Exchange(*object)) return state.SkipWithError("exchange failed");
  object->SetPCConnected(false);
}
BENCHMARK(BM_QuillsrvInProcess)->UseRealTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// Runs one call at a time on a thread of its own, handed to it and its end
// handed back.
class Worker {
 public:
  Worker() : thread_([this] { Run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool Call(std::function<bool()> call) {
    std::unique_lock lock(mutex_);
    call_ = std::move(call);
    ++asked_;
    wake_.notify_all();
    wake_.wait(lock, [&] { return done_ == asked_; });
    return ok_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || asked_ > done_; });
      if (quit_) return;
      lock.unlock();
      const bool ok = call_();
      lock.lock();
      ok_ = ok;
      ++done_;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<bool()> call_;
  int asked_ = 0, done_ = 0;
  bool ok_ = false, quit_ = false;
  std::thread thread_;
};

// The in-process object driven from a thread of its own: what a hand-over to
// a thread and back costs here (added_us), to tell it from the RPC's costs.
void BM_QuillsrvInProcessFromWorker(benchmark::State& state) {
  Environment env;
  Register reg;
  auto object = TQuillsrv45::Create();
  Worker worker;
  ExchangesAgainstInProcess(state, *object, false, 0, [&](bool readResult) {
    return worker.Call([&] { return Exchange(*object, readResult); });
  });
}
BENCHMARK(BM_QuillsrvInProcessFromWorker)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

// The server program as a process of its own on a Unix socket in `dir`.
class ServerProgram {
 public:
  explicit ServerProgram(const std::filesystem::path& dir)
      : socket_((dir / "quillsrv.sock").string()), process_({"--socket", socket_}, dir) {
    quillsrv_test::WaitUntil(
        [&] { return std::filesystem::exists(socket_) || !process_.Running(); });
  }
  std::shared_ptr<IKvExecutive> Connect() {
    TQuillsrvEndpoint endpoint;
    endpoint.SocketPath = socket_;
    return ConnectQuillsrv(endpoint);
  }

 private:
  std::string socket_;
  quillsrv_test::QuillsrvProcess process_;
};

void ProgramExchanges(benchmark::State& state, bool readResult) {
  Environment env;
  Register reg;
  ServerProgram server(env.dir.Path());
  auto object = server.Connect();
  ExchangesAgainstInProcess(state, *object, readResult, 150);
}

void BM_QuillsrvProgramUnixSocket(benchmark::State& state) { ProgramExchanges(state, false); }
BENCHMARK(BM_QuillsrvProgramUnixSocket)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

void BM_QuillsrvProgramUnixSocketWithResult(benchmark::State& state) {
  ProgramExchanges(state, true);
}
BENCHMARK(BM_QuillsrvProgramUnixSocketWithResult)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

// The bare round trip of a getter's bytes on a Unix socket between two
// processes: the child reads the request's bytes and writes the reply's.
class BareSocketPeer {
 public:
  BareSocketPeer(std::size_t request, std::size_t reply) : request_(request), reply_(reply) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("no socket pair");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      Serve(fds[1], request, reply);
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~BareSocketPeer() {
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool RoundTrip() {
    std::uint8_t buf[4096] = {};
    return Move(fd_, buf, request_, true) && Move(fd_, buf, reply_, false);
  }

 private:
  // Only read and write: the child of a process with threads.
  static bool Move(int fd, std::uint8_t* buf, std::size_t n, bool write) {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t k =
          write ? ::write(fd, buf + done, n - done) : ::read(fd, buf + done, n - done);
      if (k <= 0) return false;
      done += static_cast<std::size_t>(k);
    }
    return true;
  }
  static void Serve(int fd, std::size_t request, std::size_t reply) {
    std::uint8_t buf[4096] = {};
    while (Move(fd, buf, request, false) && Move(fd, buf, reply, true)) {
    }
  }

  std::size_t request_, reply_;
  int fd_ = -1;
  pid_t pid_ = -1;
};

// Sizes of a getter's call and reply on the socket (Cap'n Proto frames).
constexpr std::size_t kGetterRequestBytes = 112;
constexpr std::size_t kGetterReplyBytes = 88;

void BM_QuillsrvProgramGetter(benchmark::State& state) {
  Environment env;
  ServerProgram server(env.dir.Path());
  auto port = QueryKv<IKvPortConnect>(server.Connect());
  BareSocketPeer bare(kGetterRequestBytes, kGetterReplyBytes);
  Interleaved(
      state, [&] { return port->PCProtocol() == 0; }, [&] { return bare.RoundTrip(); },
      "bare_socket");
  state.counters["goal_ratio"] = 2;
}
BENCHMARK(BM_QuillsrvProgramGetter)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// A server on a thread of this process, on a Unix socket.
void UnixSocketExchanges(benchmark::State& state, bool readResult) {
  Environment env;
  Register reg;
  TQuillsrvServerConfig config;
  config.SocketPath = (env.dir.Path() / "quillsrv.sock").string();
  ServerThread server(config);
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = config.SocketPath;
  auto object = ConnectQuillsrv(endpoint);
  ExchangesAgainstInProcess(state, *object, readResult);
}

void BM_QuillsrvUnixSocket(benchmark::State& state) { UnixSocketExchanges(state, false); }
BENCHMARK(BM_QuillsrvUnixSocket)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

void BM_QuillsrvUnixSocketWithResult(benchmark::State& state) { UnixSocketExchanges(state, true); }
BENCHMARK(BM_QuillsrvUnixSocketWithResult)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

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
  Environment env;
  Register reg;
  quillsrv_test::MakeCertificates(env.dir.Path());
  const std::string d = env.dir.String();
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
  ExchangesAgainstInProcess(state, *object);
}
BENCHMARK(BM_QuillsrvLoopbackTls)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
