#pragma once
// An OrnikEmulator served on the master side of a new pseudo-terminal, in a
// thread of its own, with the wall clock driving the emulator's time-outs.
// The driver under test opens SlavePath() as its port.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulators/ornik/ornik_emulator.h"
#include "platform/serial/pseudo_terminal.h"

namespace ornik_emu {

class OrnikServer {
 public:
  // Opens the pseudo-terminal at once (throws fiscal::EOSError).
  explicit OrnikServer(AnswerTable table = {}, LineTimings timings = {});
  ~OrnikServer();
  OrnikServer(const OrnikServer&) = delete;
  OrnikServer& operator=(const OrnikServer&) = delete;

  void Start();
  // Ends the thread promptly; output not yet sent is dropped.
  void Stop();
  bool Running() const noexcept { return thread_.joinable(); }

  const std::string& SlavePath() const noexcept { return pty_.SlavePath(); }

  // The line speed in baud the register listens at; 0 (the default): any.
  // At another speed it hears nothing and so answers nothing.
  void SetLineSpeed(std::uint32_t baud) noexcept;
  // For an answer handler (it runs under the lock): the line speed once the
  // exchange under way has ended, as a register that was told a new speed
  // switches after its answer.
  void SetLineSpeedAfterExchange(std::uint32_t baud);

  // Runs f(OrnikEmulator&) under the lock and returns its result. f must not
  // call back into the server.
  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(emulator_);
  }

  void ScriptFault(Fault fault);
  void SetAnswer(const Bytes& command, std::optional<Bytes> answer);

  // Copies of what was received so far.
  Bytes Received() const;
  std::vector<ReceivedFrame> Frames() const;
  std::vector<Bytes> Commands() const;

  // Wait until at least n bytes were received, n exchanges have ended;
  // false on time-out.
  bool WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const;
  bool WaitForExchanges(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  void Run();
  // The emulator as the line drives it: a pending speed takes effect once
  // its exchange has ended.
  class Line;

  fiscal::PseudoTerminal pty_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  OrnikEmulator emulator_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> lineSpeed_{0};
  struct PendingSpeed {
    std::size_t exchanges;  // in force once this many have ended
    std::uint32_t baud;
  };
  std::optional<PendingSpeed> pendingSpeed_;  // under the lock
};

}  // namespace ornik_emu
