/*
 * Runs the emulator behind a pseudo-terminal on one worker thread. Run reads bytes, feeds them to
 * the emulator under the mutex, queues the resulting output events and writes them with the lock
 * released. Other threads reach the emulator through methods that take the same mutex, and the
 * waiting ones sleep on received_, signalled after each feed.
 */
#include "emulators/vorkel/vorkel_server.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <optional>

namespace vorkel_emu {

namespace {
// While a write waits for room, the stop flag is looked at this often.
constexpr int kWritePollMs = 50;
}  // namespace

VorkelServer::VorkelServer(Profile profile) : emulator_(std::move(profile)) {}

VorkelServer::~VorkelServer() { Stop(); }

void VorkelServer::Start() {
  if (thread_.joinable()) return;
  // Cleared before the thread exists; otherwise a start after Stop would end at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void VorkelServer::Stop() {
  if (!thread_.joinable()) return;
  // Set before the wake-up, or the woken thread could find the flag still clear and go back to
  // reading.
  stop_ = true;
  pty_.Wake();
  thread_.join();
}

void VorkelServer::ScriptFault(Fault fault, std::optional<char> letter) {
  std::lock_guard lock(mutex_);
  emulator_.ScriptFault(std::move(fault), letter);
}

void VorkelServer::ScriptXoff(XoffFault fault, std::optional<char> letter) {
  std::lock_guard lock(mutex_);
  emulator_.ScriptXoff(fault, letter);
}

Bytes VorkelServer::Received() const {
  std::lock_guard lock(mutex_);
  return emulator_.Received();
}

std::vector<Request> VorkelServer::Requests() const {
  std::lock_guard lock(mutex_);
  return emulator_.Requests();
}

std::vector<TextStream> VorkelServer::Texts() const {
  std::lock_guard lock(mutex_);
  return emulator_.Texts();
}

Bytes VorkelServer::EnqAnswers() const {
  std::lock_guard lock(mutex_);
  return emulator_.EnqAnswers();
}

bool VorkelServer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so requests that came earlier count too.
  return received_.wait_for(lock, timeout, [&] { return emulator_.Requests().size() >= n; });
}

bool VorkelServer::WaitForEnqAnswers(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, timeout, [&] { return emulator_.EnqAnswers().size() >= n; });
}

bool VorkelServer::WriteAll(const Bytes& bytes) {
  const int fd = pty_.MasterFd();
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (stop_) return false;
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The terminal has no room now. The short time limit brings the loop back to the stop flag
    // even if nobody reads the other side.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kWritePollMs) < 0 && errno != EINTR) return false;
  }
  return true;
}

void VorkelServer::Run() {
  using Clock = std::chrono::steady_clock;
  std::deque<OutputEvent> pending;
  Clock::time_point pauseUntil{};  // output waits while this lies ahead
  std::array<std::uint8_t, 4096> buf;
  while (!stop_) {
    // Send what is due: everything up to the next pause.
    while (!pending.empty()) {
      // The rest stays queued during a pause, while input is still read below.
      if (Clock::now() < pauseUntil) break;
      OutputEvent e = std::move(pending.front());
      pending.pop_front();
      if (e.kind == OutputEvent::Kind::kPause) {
        pauseUntil = Clock::now() + e.pause;
      } else if (!WriteAll(e.bytes)) {
        // A failed write drops everything still queued, later pauses included.
        pending.clear();
      }
    }
    if (stop_) break;
    std::chrono::milliseconds wait{-1};
    // Rounded up, so that a remaining 0.4 ms waits 1 ms instead of spinning with a wait of 0.
    if (const auto now = Clock::now(); now < pauseUntil)
      wait = std::chrono::ceil<std::chrono::milliseconds>(pauseUntil - now);
    const std::size_t n = pty_.Read(buf.data(), buf.size(), wait);
    if (n == 0) continue;
    {
      std::lock_guard lock(mutex_);
      emulator_.Feed(std::span<const std::uint8_t>(buf.data(), n));
      for (auto& e : emulator_.TakeOutput()) pending.push_back(std::move(e));
    }
    received_.notify_all();
  }
}

}  // namespace vorkel_emu
