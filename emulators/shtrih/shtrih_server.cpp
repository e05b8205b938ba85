/*
 * Runs the line emulator on a thread of its own while other threads script it and read what it
 * saw. Run hands the pty, the mutex, the condition and the stop flag to RunClockedLine, and the
 * calls here that touch emulator_ take that same mutex. The readers return copies, so a result
 * stays fixed while the line goes on.
 */
#include "emulators/shtrih/shtrih_server.h"

#include "emulators/common/clocked_line.h"

namespace shtrih_emu {

ShtrihServer::ShtrihServer(AnswerTable table, LineTimings timings)
    : emulator_(std::move(table), timings) {}

ShtrihServer::~ShtrihServer() { Stop(); }

void ShtrihServer::SetLineSpeed(std::uint32_t baud) noexcept { lineSpeed_ = baud; }

void ShtrihServer::Start() {
  // A second Start while the thread is there does nothing; after Stop has joined it, Start can run
  // again, which is why stop_ is cleared first.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void ShtrihServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  // stop_ is set before the wake, so the loop finds it set when it comes round; join then waits
  // for Run to return.
  pty_.Wake();
  thread_.join();
}

void ShtrihServer::ScriptFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  emulator_.ScriptFault(fault);
}

void ShtrihServer::SetAnswer(const Bytes& command, Bytes answer) {
  std::lock_guard lock(mutex_);
  emulator_.SetAnswer(command, std::move(answer));
}

Bytes ShtrihServer::Received() const {
  std::lock_guard lock(mutex_);
  return emulator_.Received();
}

std::vector<ReceivedFrame> ShtrihServer::Frames() const {
  std::lock_guard lock(mutex_);
  return emulator_.Frames();
}

std::vector<Bytes> ShtrihServer::Commands() const {
  std::lock_guard lock(mutex_);
  return emulator_.Commands();
}

Bytes ShtrihServer::AnswerReplies() const {
  std::lock_guard lock(mutex_);
  return emulator_.AnswerReplies();
}

bool ShtrihServer::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
  // n is a total, not a number of further bytes: with 5 received, waiting for 5 returns at once.
  // On timeout the result is the condition's last value.
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.Received().size() >= n; });
}

bool ShtrihServer::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.Commands().size() >= n; });
}

bool ShtrihServer::WaitForAnswerReplies(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.AnswerReplies().size() >= n; });
}

void ShtrihServer::Run() {
  fiscal_emu::RunClockedLine(pty_, mutex_, changed_, emulator_, stop_, lineSpeed_);
}

}  // namespace shtrih_emu
