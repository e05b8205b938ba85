#include "emulators/ornik/ornik_server.h"

#include <array>
#include <optional>

namespace ornik_emu {

OrnikServer::OrnikServer(AnswerTable table, LineTimings timings)
    : emulator_(std::move(table), timings) {}

OrnikServer::~OrnikServer() { Stop(); }

void OrnikServer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void OrnikServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  pty_.Wake();
  thread_.join();
}

void OrnikServer::ScriptFault(Fault fault) {
  std::lock_guard lock(mutex_);
  emulator_.ScriptFault(std::move(fault));
}

void OrnikServer::SetAnswer(const Bytes& command, std::optional<Bytes> answer) {
  std::lock_guard lock(mutex_);
  emulator_.SetAnswer(command, std::move(answer));
}

Bytes OrnikServer::Received() const {
  std::lock_guard lock(mutex_);
  return emulator_.Received();
}

std::vector<ReceivedFrame> OrnikServer::Frames() const {
  std::lock_guard lock(mutex_);
  return emulator_.Frames();
}

std::vector<Bytes> OrnikServer::Commands() const {
  std::lock_guard lock(mutex_);
  return emulator_.Commands();
}

bool OrnikServer::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.Received().size() >= n; });
}

bool OrnikServer::WaitForExchanges(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.ExchangesEnded() >= n; });
}

void OrnikServer::Run() {
  using Clock = std::chrono::steady_clock;
  std::array<std::uint8_t, 4096> buf;
  Clock::time_point last = Clock::now();
  Bytes out;
  while (!stop_) {
    if (!out.empty()) {
      // A write that fails (Wake, or the slave gone for good) drops the
      // output; the model goes on with its time-outs.
      pty_.Write(out.data(), out.size());
      out.clear();
      if (stop_) break;
    }
    std::optional<std::chrono::milliseconds> next;
    {
      std::lock_guard lock(mutex_);
      next = emulator_.NextDeadline();
    }
    const std::chrono::milliseconds wait = next ? *next : std::chrono::milliseconds{-1};
    const std::size_t n = pty_.Read(buf.data(), buf.size(), wait);
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      // Time first, so that a time-out that fell due before the bytes
      // arrived fires before they are handled.
      emulator_.Elapse(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
      if (n > 0) emulator_.Feed(std::span<const std::uint8_t>(buf.data(), n));
      out = emulator_.TakeOutput();
    }
    // The remainder below a millisecond stays for the next round.
    last += std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
    changed_.notify_all();
  }
}

}  // namespace ornik_emu
