#pragma once
// The common part of the exchange benchmarks: a register that answers by
// script on a pseudo-terminal, the bare exchange of the same bytes in plain
// POSIX calls, and the timed exchanges of the software interleaved with bare
// ones, with the counters that relate both to the wire time at 115200 baud.
//
// A pseudo-terminal moves bytes without wire time: the bare exchange costs
// only its own hops (which a real line replaces by its wire time), and what
// the software takes beyond it is the software's share. Both run against the
// same responder, one after the other in every iteration, so that a change of
// the machine's load lands on both.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/interleaved.h"
#include "driver/common/quillsrv_object.h"
#include "platform/serial/serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/common/tech_thread_link.h"

namespace quillon::bench {

using Bytes = std::vector<std::uint8_t>;

// One step of an exchange on the line: what the host sends, then what the
// register answers to it (may be nothing).
struct LineStep {
  Bytes Host;
  Bytes Device;
};
using LineScript = std::vector<LineStep>;

inline double WireBytes(const LineScript& script) {
  double n = 0;
  for (const LineStep& s : script) n += static_cast<double>(s.Host.size() + s.Device.size());
  return n;
}

namespace detail {

using Clock = std::chrono::steady_clock;

inline void MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) throw std::runtime_error("tcgetattr failed");
  ::cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) throw std::runtime_error("tcsetattr failed");
}

// Reads exactly `n` bytes into `out`; false when `wake` is readable first or
// `limit` passes.
inline bool ReadExactly(int fd, int wake, std::uint8_t* out, std::size_t n,
                        std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  std::size_t got = 0;
  while (got < n) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int r = ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (wake >= 0 && (fds[1].revents & POLLIN) != 0)) return false;
    const ssize_t k = ::read(fd, out + got, n - got);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k <= 0) return false;
    got += static_cast<std::size_t>(k);
  }
  return true;
}

inline bool WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace detail

// A register on a pseudo-terminal that answers by script, step after step
// and round after round, on a thread of its own: it reads as many bytes as
// the step's host part has, checks them and writes the step's device part.
class ScriptedPty {
 public:
  explicit ScriptedPty(LineScript script) : script_(std::move(script)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ::ptsname(master_);
    // Held open so that the master never reads end-of-file between clients.
    keeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (keeper_ < 0 || ::pipe(wake_) != 0) throw std::runtime_error("no pseudo-terminal");
    detail::MakeRaw(keeper_);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedPty() {
    const char b = 0;
    (void)!::write(wake_[1], &b, 1);
    thread_.join();
    for (int fd : {keeper_, master_, wake_[0], wake_[1]}) ::close(fd);
  }
  ScriptedPty(const ScriptedPty&) = delete;
  ScriptedPty& operator=(const ScriptedPty&) = delete;

  const std::string& SlavePath() const noexcept { return slavePath_; }
  // A host byte came that the script did not expect.
  bool Failed() const noexcept { return failed_.load(); }

 private:
  void Run() {
    std::vector<std::uint8_t> got;
    for (;;) {
      for (const LineStep& step : script_) {
        got.resize(step.Host.size());
        if (!detail::ReadExactly(master_, wake_[0], got.data(), got.size(), std::chrono::hours(24)))
          return;
        if (!std::equal(got.begin(), got.end(), step.Host.begin())) failed_ = true;
        if (!detail::WriteAll(master_, step.Device)) return;
      }
    }
  }

  LineScript script_;
  int master_ = -1;
  int keeper_ = -1;
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// The bare exchange: the script's bytes written and read on the slave in
// plain POSIX calls, raw mode, blocking reads.
class BareClient {
 public:
  BareClient(const std::string& path, LineScript script) : script_(std::move(script)) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    detail::MakeRaw(fd_);
  }
  ~BareClient() { ::close(fd_); }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // One exchange; false when an answer did not come or differed.
  bool Exchange() {
    for (const LineStep& step : script_) {
      if (!detail::WriteAll(fd_, step.Host)) return false;
      got_.resize(step.Device.size());
      if (!detail::ReadExactly(fd_, -1, got_.data(), got_.size(), std::chrono::seconds(2)))
        return false;
      if (got_ != step.Device) return false;
    }
    return true;
  }

 private:
  LineScript script_;
  int fd_ = -1;
  Bytes got_;
};

// The script of an exchange as a register answers it: each step's host
// bytes written on the device `path` (a register emulator's), and as many
// bytes as the step names read back. Throws std::runtime_error when the
// register answers short.
inline LineScript RecordedScript(const std::string& path,
                                 const std::vector<std::pair<Bytes, std::size_t>>& steps) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  LineScript script;
  bool ok = true;
  try {
    detail::MakeRaw(fd);
    for (const auto& [host, count] : steps) {
      Bytes device(count);
      ok = ok && detail::WriteAll(fd, host) &&
           detail::ReadExactly(fd, -1, device.data(), count, std::chrono::seconds(2));
      script.push_back({host, device});
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("the register did not answer");
  return script;
}

// The register on its own pseudo-terminal for the software and on another for
// the bare exchange, both answering by the same script.
struct ScriptedLines {
  explicit ScriptedLines(const LineScript& script)
      : measured(script), bareLine(script), bare(bareLine.SlavePath(), script) {}
  ScriptedPty measured;
  ScriptedPty bareLine;
  BareClient bare;
};

// Exchanges of the software (`exchange`: false when it failed), each next to
// a bare one. Counters, per exchange, the medians of the iterations (a
// preempted exchange moves them little): time_us and bare_us, wire_us (the
// script's bytes at 115200 baud, 8N1), time_over_wire, and added_pct: the
// median of each iteration's time beyond its bare exchange against the wire
// time, in per cent, with goal_pct beside it.
template <class Exchange>
void InterleavedExchanges(benchmark::State& state, ScriptedLines& lines, const LineScript& script,
                          Exchange&& exchange, double goalPct = 2.0) {
  Interleaving runs;
  if (!InterleavedRuns(
          state, [&] { return exchange() && !lines.measured.Failed(); },
          [&] { return lines.bare.Exchange(); }, runs))
    return;
  const double wire = WireBytes(script) * 10.0 / 115200.0;
  const double time = Median(runs.Times);
  state.counters["time_us"] = time * 1e6;
  state.counters["bare_us"] = Median(runs.Bases) * 1e6;
  state.counters["wire_us"] = wire * 1e6;
  state.counters["time_over_wire"] = time / wire;
  state.counters["added_pct"] = 100.0 * Median(runs.Added) / wire;
  state.counters["goal_pct"] = goalPct;
}

// A thread of class T whose port is the device `path`, at 115200 baud.
template <class T>
test::TechLink<T> LinkOnPath(const std::string& path) {
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(path);
  };
  test::TechLink<T> link(std::move(o));
  link->BaudIndex = 18;
  return link;
}

// One exchange of the thread's command; false when it failed or gave an
// answer of another length.
template <class T>
bool ThreadExchange(test::TechLink<T>& link, std::int32_t answerLength) {
  return link.Request(fiscal::WM_TECH_EXCHANGE) && link->ResultCode == 0 &&
         link->AnswerLength == answerLength;
}

// A server object of `protocol` connected to the device `path` at 115200
// baud, as a driver holds it; null when the port did not open.
inline std::shared_ptr<TQuillsrv45> ObjectOnPath(const std::string& path, std::int32_t protocol) {
  TQuillsrv45::Options o;
  o.LogFileName = (std::filesystem::temp_directory_path() /
                   ("bench_quillsrv_" + std::to_string(::getpid()) + ".log"))
                      .string();
  o.Thread.IpcPorts = std::make_shared<test::FreePorts>();
  o.Thread.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(path);
  };
  auto object = TQuillsrv45::Create(std::move(o));
  object->SetPCProtocol(protocol);
  object->SetPCBaudRate(18);
  object->SetPCCommNumber(1);
  object->SetPCConnected(true);
  if (object->ERResult() != 0 || !object->PCConnected()) return nullptr;
  return object;
}

// One exchange through the object; false when it failed or gave an answer of
// another length.
inline bool ObjectExchange(TQuillsrv45& object, const Bytes& command, bool waitResponse,
                           std::int32_t intProtocol, std::size_t answerLength) {
  static thread_local Bytes answer;
  object.SERun(command, answer, waitResponse, intProtocol, {}, {});
  return object.ERResult() == 0 && answer.size() == answerLength;
}

// What an exchange asks besides its command bytes.
struct ExchangeRequest {
  Bytes Command;
  bool WaitResponse = false;
  std::int32_t IntProtocol = 0;
  std::size_t AnswerLength = 0;
};

// Exchanges of thread T on the scripted line, driven as its own caller drives
// it (the request posted, its end awaited in the caller's queue), each next
// to a bare one.
template <class T>
void ThreadExchanges(benchmark::State& state, const LineScript& script,
                     const ExchangeRequest& request) {
  ScriptedLines lines(script);
  auto link = LinkOnPath<T>(lines.measured.SlavePath());
  if (!link.Request(fiscal::WM_TECH_OPENPORT) || link->ResultCode != 0)
    return state.SkipWithError("port did not open");
  std::copy(request.Command.begin(), request.Command.end(), link->Command.begin());
  link->CommandLength = static_cast<std::int32_t>(request.Command.size());
  link->WaitResponse = request.WaitResponse;
  link->IntProtocol = request.IntProtocol;
  InterleavedExchanges(state, lines, script, [&] {
    return ThreadExchange(link, static_cast<std::int32_t>(request.AnswerLength));
  });
  link.Request(fiscal::WM_TECH_CLOSEPORT);
}

// The same exchanges run by the thread object on the calling thread
// (CreateUnstarted): the line protocol's own cost, without the hand-overs.
template <class T>
void OnCallerExchanges(benchmark::State& state, const LineScript& script,
                       const ExchangeRequest& request) {
  ScriptedLines lines(script);
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  const std::string path = lines.measured.SlavePath();
  o.OpenPort = [path](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(path);
  };
  auto thread = TCustomTechThread::CreateUnstarted<T>(nullptr, std::move(o));
  thread->BaudIndex = 18;
  if (!thread->ServeOnCaller(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != 0)
    return state.SkipWithError("port did not open");
  std::copy(request.Command.begin(), request.Command.end(), thread->Command.begin());
  thread->WaitResponse = request.WaitResponse;
  thread->IntProtocol = request.IntProtocol;
  InterleavedExchanges(state, lines, script, [&] {
    thread->CommandLength = static_cast<std::int32_t>(request.Command.size());
    return thread->ServeOnCaller(fiscal::WM_TECH_EXCHANGE) && thread->ResultCode == 0 &&
           thread->AnswerLength == static_cast<std::int32_t>(request.AnswerLength);
  });
  thread->ServeOnCaller(fiscal::WM_TECH_CLOSEPORT);
}

// The same exchanges through a server object of `protocol`, as a driver
// makes them.
inline void ObjectExchanges(benchmark::State& state, const LineScript& script,
                            std::int32_t protocol, const ExchangeRequest& request) {
  ScriptedLines lines(script);
  auto object = ObjectOnPath(lines.measured.SlavePath(), protocol);
  if (!object) return state.SkipWithError("port did not open");
  InterleavedExchanges(state, lines, script, [&] {
    return ObjectExchange(*object, request.Command, request.WaitResponse, request.IntProtocol,
                          request.AnswerLength);
  });
  object->SetPCConnected(false);
}

}  // namespace quillon::bench
