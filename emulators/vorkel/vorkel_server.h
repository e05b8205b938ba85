#pragma once
// A VorkelEmulator served on the master side of a new pseudo-terminal, in a
// thread of its own. The driver under test opens SlavePath() as its port.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "emulators/vorkel/vorkel_emulator.h"
#include "platform/serial/pseudo_terminal.h"

namespace vorkel_emu {

class VorkelServer {
 public:
  // Opens the pseudo-terminal at once (throws fiscal::EOSError).
  explicit VorkelServer(Profile profile = Profile::Default());
  ~VorkelServer();
  VorkelServer(const VorkelServer&) = delete;
  VorkelServer& operator=(const VorkelServer&) = delete;

  void Start();
  // Ends the thread promptly; output not yet sent is dropped.
  void Stop();
  bool Running() const noexcept { return thread_.joinable(); }

  const std::string& SlavePath() const noexcept { return pty_.SlavePath(); }

  // Runs f(VorkelEmulator&) under the lock and returns its result: for
  // setting up replies and state while the server runs. f must not call back
  // into the server.
  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(emulator_);
  }

  void ScriptFault(Fault fault, std::optional<char> letter = std::nullopt);
  void ScriptXoff(XoffFault fault, std::optional<char> letter = std::nullopt);

  // Copies of what was received so far.
  Bytes Received() const;
  std::vector<Request> Requests() const;
  std::vector<TextStream> Texts() const;
  Bytes EnqAnswers() const;

  // Waits until at least n request frames have been received; false on
  // time-out.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  // Waits until at least n answers to ENQ dialogues have been received.
  bool WaitForEnqAnswers(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  void Run();
  bool WriteAll(const Bytes& bytes);

  fiscal::PseudoTerminal pty_;
  mutable std::mutex mutex_;
  mutable std::condition_variable received_;
  VorkelEmulator emulator_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace vorkel_emu
